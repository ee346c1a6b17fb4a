// The release of an issued (or flushed) FP/VSX operation's queue places, in
// an agent of its own on a copy of the operation: the occupancy counts at
// once, its queue entry and unified-queue position after its class's delay,
// and for a store the address partner's hold.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/place_hint.hpp"
#include "model/mapper/issue/fp_queue/fp_lookup.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/uniq_release.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::fp_wait {
namespace {

using namespace kernel;
using namespace operands;
using issue::kReleased;

// The operation's entry of the FP queue, the first by index; stops the run
// when it holds none.
Fp_slot_tag& fp_entry(mapper& map, const inst& op) {
  if (const int p = PlaceHint::first_place(map, op.id, op.trace); p >= 0) return map.fp_slot[p];
  std::fprintf(stderr, "7 issue slot dispeared id %d time %f\n", as_int(op.id), time_now());
  java_exit(time_now());
}

void hold(Fp_slot_tag& e, std::int64_t until) {
  e.iid = kReleased;
  e.ready_time = until;
}

// The release delay of a class-2 or class-3 operation of the four-thread core:
// from its finish time less 2 when the bus is reserved there, else less 4;
// never below 0.
Task<std::int64_t> four_thread_long_delay(Ctx c, std::int64_t none) {
  inst& op = *pinned(c.data<inst>());
  if (op.finish_time == 0) co_return none;
  const std::int64_t now = issue::now();
  op.finish_time -= 2;
  const bool reserved = co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, c.self<fp_unit>()->cmpl);
  if (reserved) op.finish_time += 2;
  const std::int64_t delay = reserved ? op.finish_time - now : op.finish_time - 2 - now;
  co_return delay > 0 ? delay : 0;
}

// The four-thread core's rule: no unified-queue position, the entry held by
// tests in order (a later one overrides), s one cycle more on side 0.
Task<> four_thread_release(Ctx c, Fp_slot_tag* e) {
  inst& op = *pinned(c.data<inst>());
  const std::int64_t now = issue::now(), s = op.myside == 0 ? 1 : 0;
  const bool store = op.access == 2;
  if (!store && op.vmx_type == 0) {
    e->iid = 0;
    co_return;
  }
  if (store && op.vmx_type == 0) hold(*e, now + 1 + s);
  if ((store && op.vmx_type != 0) || op.vmx_type == 4 || op.vmx_type == 5 || op.vmx_type == 1) hold(*e, now + s);
  if (op.vmx_type == 7) hold(*e, now + 1 + s);
  if (op.vmx_type == 2 || op.vmx_type == 3) {
    const std::int64_t delay = co_await kernel::call<&four_thread_long_delay>(c.object, op.vmx_type == 2 ? s : 1 + s);
    if (delay == 0)
      e->iid = 0;
    else
      hold(*e, now + delay);
  }
}

// The release delay by the operation's class, and the word of its debug line.
Task<std::int64_t> release_delay(Ctx c) {
  inst& op = *pinned(c.data<inst>());
  const char* word = "long fast";
  std::int64_t delay = 2;
  if (op.access == 2 || op.vmx_type == 1 || op.vmx_type == 5) {
    word = "normal short";
  } else if (op.vmx_type == 2) {
    op.finish_time -= 5;
    const bool reserved = co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, c.self<fp_unit>()->cmpl);
    word = reserved ? "failed long" : "long 8 cyc fast";
    delay = reserved ? 8 : 3;
  } else if (op.vmx_type == 0) {
    delay = 4;
  }
  if (issue::issue_gate(stat_of(*deref<mapper>(c.self<fp_unit>()->cmpl))))
    std::fprintf(stderr, "id %d trace %d %s uniq_pos, x %d at %f\n", as_int(op.id), as_int(op.trace), word,
                 as_int(delay), time_now());
  co_return delay;
}

Task<> clear_fp_issue(Ctx c) {
  fp_unit& unit = *c.self<fp_unit>();
  mapper& map = *deref<mapper>(unit.cmpl);
  inst& op = *pinned(c.data<inst>());
  --unit.issue_q_used;
  --map.fp_issue_q;
  spawn_on_copy(methods::mapper::clear_ntf_issue_hold_inst, c.agent_data, unit.cmpl);
  Fp_slot_tag& entry = fp_entry(map, op);
  if constexpr (kFourThreads) {
    co_await kernel::call<&four_thread_release>(c.object, &entry);
    co_return;
  }
  op.x = co_await kernel::call<&release_delay>(c.object);
  op.y = issue::now() + op.x;
  hold(entry, op.y);
  const bool print = issue::issue_gate(stat_of(map));
  if (print)
    std::fprintf(stderr, "id %d trace %d clear uniq_pos, ready_time %d finish_time %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.y), as_int(op.finish_time), time_now());
  if (op.access == 2) {
    Fx_slot_tag* partner = issue::load_store_entry_of(map, op.id - 1, op.trace);
    if (partner && partner->really_a_storagen_fx == 0) {
      partner->force_count = op.y;
      issue::fx_entry_written(map, 0);  // free when op.id is 1
    }
  }
  if (!issue::release_position(map, op)) issue::foreign_position(map, op, 1);
}

const bool defined = define_method<&clear_fp_issue>(methods::fp_unit::clear_fp_issue_inst);

}  // namespace
}  // namespace model::fp_wait
