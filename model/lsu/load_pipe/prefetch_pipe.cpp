// A prefetch operation in the load pipe: its entry by the prefetch route, the
// top of the pipe, where it holds the cycle it reserved and takes its
// stream's current touch id, the six one-cycle stages to the middle of the
// pipe, where it claims the L1 read cycle of its side and an L1 touch
// reserves an LMQ entry, and the way back to the top after each reject it
// survives.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/miss.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kReuseAfter = kShortPipe ? 11 : 10;    // cycles before the machine may send again
constexpr std::int64_t kPriorityAhead = kShortPipe ? 5 : 6;  // t0 to the middle stage's L1 read
constexpr std::int64_t kLongWait = 1000000;                    // reject_me above it: a longer top wait
constexpr std::int64_t kHitOldMilestone = 253;
constexpr std::int64_t kSecondStageMilestone = 258;  // + side; the four-thread pipe writes 250

// The id of the stream's current touch: its L1 record for an L1 touch, its
// L2 record for the others.
std::int64_t current_touch(const View& v) {
  const inst& op = *v.op;
  if (op.prefetch < 2) return v.l1->L1_base_addr[U(op.stream) % std::extent_v<decltype(L1Dcache::L1_base_addr)>].L1_id;
  return v.l1->L2_base_addr[U(op.stream) % std::extent_v<decltype(L1Dcache::L2_base_addr)>].L1_id;
}

// A prefetch line whose head carries one number of its own.
void print_headed(const View& v, const char* head, std::int64_t n) {
  if (!prefetch::prq_gate(*v.st, 3)) return;
  char what[64];
  std::snprintf(what, sizeof what, head, as_int(n));
  miss::write_prefetch(*v.op, what);
}

// The stream moved on: the operation takes its current touch's id.
void check_touch_id(View& v) {
  inst& op = *v.op;
  const std::int64_t current = current_touch(v);
  if (current == op.id) return;
  print_headed(v, "touch swap ids (new id %d) for", current);
  op.id = current;
}

L1_prefetch_machine_tag& machine(View& v) {
  return v.l1->L1_prefetch_machine[U(v.op->myslot) % std::extent_v<decltype(L1Dcache::L1_prefetch_machine)>];
}

// Another operation holds this cycle's top of the pipe.
bool held_by_other(const L1_prefetch_time_tag& s, const inst& op, std::int64_t now) {
  return s.xtime == now && (s.iid != op.id || s.ttrace != op.trace || s.pprefetch != op.prefetch ||
                            s.aaddr != op.addr || s.sstream != op.stream);
}

// The top of the pipe: takes its stream's touch id and waits while another
// operation holds the cycle, each cycle again, then holds it, and waits out
// the cycles to the first stage.
Task<> top_of_pipe(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (;;) {
    check_touch_id(v);
    L1_prefetch_time_tag& s = lsu::ring_slot(v.l1->L1_prefetch_time, v.now());
    if (!held_by_other(s, op, v.now())) {
      s = {v.now(), op.id, op.trace, op.prefetch, op.addr, op.stream};
      break;
    }
    prefetch_milestone(kHitOldMilestone, op);
    print_headed(v, "hit old (id %d)", s.iid);
    co_await wait_for(1);
  }
  machine(v).earliest_reuse = v.now() + kReuseAfter;
  if (prefetch::prq_gate(*v.st, 3)) {
    op.y = v.now() + kReuseAfter;
    miss::write_prefetch(op, "Top of pipe");
    std::fprintf(stderr, "PREFETCH machine %d earliest reuse at %f\n", as_int(op.y), pass_time());
  }
  ++v.st->POWER_DPF[0].count;
  if (op.reject_me > kLongWait)
    co_await wait_for(op.reject_me - (kLongWait - 3));
  else
    co_await wait_for(kShortPipe ? 2 + op.reject_me : 3);
}

// A stage of one cycle: its count, and on to the next.
Task<> pass_stage(Ctx c) {
  View v(c);
  begin_stage(v);
  co_await wait_for(1);
}

// The six stages from t0, the cycle after the top of the pipe's wait.
Task<> stages_to_middle(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.prefetch == 0)
    std::fprintf(stderr, "load in prefetch code id %d @ %f\n", as_int(op.id), pass_time());
  miss::print_prefetch(v, 3, "Passed test issue");
  op.stage = 0;
  const std::int64_t priority = v.now() + kPriorityAhead;
  lsu::ring_slot(v.map->L1_prefetch_priority_cycle[U(op.myside)], priority).bbusy_time = priority;
  co_await kernel::call<&pass_stage>(c.object);
  prefetch_milestone(kShortPipe ? 250 : kSecondStageMilestone + op.myside, op);
  co_await kernel::call<&pass_stage>(c.object);
  op.x = 1;
  co_await kernel::call<&pass_stage>(c.object);
  if constexpr (!kShortPipe) {
    do co_await kernel::call<&pass_stage>(c.object);
    while (--op.x > 0);
  }
  op.a = 0;
  co_await kernel::call<&pass_stage>(c.object);
  if (v.map->dwyn_extra_cache_access_cycle == 1) {
    ++op.stage;
    co_await wait_for(1);
  }
  begin_stage(v);
  if (const std::int64_t extra = v.l1->extra_cache_access_cycles[op.myside].cyc; extra != 0) {
    op.x = extra;
    for (; op.x > 0; --op.x) {
      co_await wait_for(1);
      begin_stage(v);
    }
  }
  check_touch_id(v);
  if (op.prefetch < 2) {
    if constexpr (kShortPipe)
      co_await call(methods::fx_unit::reserve_lmq_slot_inst, c.object);
    else
      spawn_on_copy(methods::L1Dcache::cosk_reserve_lmq_slot_inst, c.agent_data, v.unit->dcache);
  }
  co_await wait_for(1);
}

// The middle stage: on to the L1 lookup, or rejected while its result bus
// is taken.
Task<Exit> middle_stage(Ctx c) {
  View v(c);
  inst& op = *v.op;
  begin_stage(v);
  miss::print_prefetch(v, 3, "Going to middle of LSU_LOAD pipe");
  if (op.a == 0) co_return co_await kernel::call<&prefetch_lookup>(c.object);
  static constexpr const char* kBusBusy = "Reject due to result bus busy";
  miss::write_prefetch(op, kBusBusy);
  co_return co_await kernel::call<&miss::prefetch_reject>(c.object, kBusBusy, 154, 251);
}

}  // namespace

Task<Exit> prefetch_pipe(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.reject_me = 0;
  Exit e = Exit::PrefetchTop;
  switch (v.st->d_prefetch_select) {
    case 1: e = co_await kernel::call<&lmq_search>(c.object); break;
    case 2: break;
    default: co_await fail(15, Line{__LINE__});
  }
  while (e == Exit::PrefetchTop) {
    co_await kernel::call<&top_of_pipe>(c.object);
    co_await kernel::call<&stages_to_middle>(c.object);
    e = co_await kernel::call<&middle_stage>(c.object);
  }
  co_return e;
}

}  // namespace model::load_pipe
