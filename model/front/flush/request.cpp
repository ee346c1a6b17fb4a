// The common flush request of the units, the close of a request's flush, and
// the fetch-state step that completion takes to apply a pending flush. A
// request classifies its flush by the reason the raiser left in the
// operation's cmp_slot_match, marks the completion table, holds the thread's
// completion and dispatch for a few cycles, and applies the flush at once or
// records it as pending. Some requests of a finished group first take the
// core's single interrupt token and wait out the interrupt latency.
#include <cstdio>
#include <iterator>
#include <utility>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace flush;

constexpr std::int64_t kCrRefetch = 51;      // the reason of the CR-unit, upper-pipe and finish flushes ...
constexpr std::int64_t kCrRefetchAs = 1;     // ... which every later step sees as this one
constexpr std::int64_t kContextSync = 6;     // the flush after a context-synchronising operation
constexpr std::int64_t kDcbzOtherGroup = 3;  // restarts at the next instruction when the flush point is past it
constexpr std::int64_t kMarkBase = 120;      // completion mark: reason + this
constexpr std::int64_t kMarkRow = 4;         // the stall row of most marks
constexpr std::int64_t kInterruptWait = 20;  // cycles an interrupt-path request holds the token
constexpr std::int64_t kTraceRows = std::extent_v<decltype(stat_::cmpl_trace_info), 1>;

enum class Mark { none, fixed_row, row_of_id };
enum class Interrupt { never, finished_group, when_asked };  // when_asked: the operation's x is 1

struct Reason {
  std::int64_t reason;
  std::int64_t type_code;
  std::int64_t flush_type;  // the statistics' flush_type of the thread
  Mark mark;
  bool pass_down;    // the youngest older entry of the thread is marked too
  bool single_inst;  // decode's next group of the thread is a single instruction
  bool precise;      // decode restarts at the operation's instruction word
  Interrupt interrupt;
};

constexpr Reason kReasons[] = {
    {0, 0, 1, Mark::none, true, true, true, Interrupt::finished_group},
    {1, 2, 1, Mark::none, true, false, false, Interrupt::never},
    {2, 2, 1, Mark::none, true, true, true, Interrupt::finished_group},
    {3, 3, 1, Mark::none, false, true, true, Interrupt::when_asked},
    {4, 4, 1, Mark::fixed_row, false, true, false, Interrupt::never},
    {5, 5, 1, Mark::fixed_row, false, true, true, Interrupt::never},
    {6, 6, 4, Mark::row_of_id, false, true, false, Interrupt::never},
    {7, 7, 1, Mark::fixed_row, false, true, true, Interrupt::finished_group},
    {8, 8, 1, Mark::none, true, true, false, Interrupt::never},
    {kCrRefetch, 1, 5, Mark::none, true, true, false, Interrupt::never},
};

constexpr bool codes_are_requests() {
  for (const Reason& r : kReasons) {
    const flush_code::Code* c = flush_code::find(r.type_code);
    if (c == nullptr || c->raiser != flush_code::Raiser::request) return false;
  }
  return true;
}
static_assert(codes_are_requests(), "every request's type code is a request code of the flush code table");

const Reason* find_reason(std::int64_t reason) {
  for (const Reason& r : kReasons)
    if (r.reason == reason) return &r;
  return nullptr;
}

// The cycles from the request after which the thread's completion and
// dispatch are held, and for how many cycles.
struct Hold {
  std::int64_t after, cycles;
};
struct Holds {
  Hold completion, dispatch;
};
constexpr Holds kHolds{{1, 5}, {1, 1}};
constexpr Holds kContextSyncHolds{{1, 4}, {0, 1}};

// The operation's flush point lies just before the oldest valid entry of its
// thread younger than it (the later entry on equal first ids): the younger
// group's context switch is taken back.
void release_context_switch(mapper& map, inst& op, const Cmpl_tag& own) {
  const std::int64_t tag = map.complete[op.trace].cur_gtag;
  bool at_completion = false;
  for (const Gid_tag& s : own.sub_gid) at_completion |= s.gid != 0 && s.gid == tag;
  if (!at_completion) return;
  const Cmpl_tag* younger = nullptr;
  for (const Cmpl_tag& e : map.cmpl) {
    const auto first = static_cast<std::uint64_t>(e.iid);
    if (e.valid == 0 || e.trace_cmp != op.trace || first <= static_cast<std::uint64_t>(op.id)) continue;
    if (younger == nullptr || first <= static_cast<std::uint64_t>(younger->iid)) younger = &e;
  }
  if (younger != nullptr && op.z == younger->iid - 1) {
    op.csi = 0;
    map.flush[op.trace].context_switch = 0;
  }
}

// Delayed flushing: whether the request comes behind the thread's pending (or
// just closed) flush and is dropped.
bool dropped_behind_pending(const Flush& f) {
  const inst& op = *f.op;
  const Flush_tag& r = f.record();
  if (r.pend_t == 0 && r.pend_reset_t != now() + 1) return false;
  if (delayed_debug(*f.map, *f.st))
    std::fprintf(stderr,
                 " handle_flush : inspect flush in progress id %d trace %d z %d pend_id %d pend_t %d pend_reset_t %d "
                 "time %f \n",
                 as_int(op.id), f.t(), as_int(op.z), as_int(r.pend_id), as_int(r.pend_t), as_int(r.pend_reset_t),
                 pass_time());
  if (!after_pending(r, op.z)) return false;
  print_reject(f, "handle_flush");
  return true;
}

void mark_completion(const Reason& r, const inst& op, Cmpl_tag* own) {
  if (own == nullptr || r.mark == Mark::none) return;
  const std::int64_t row = r.mark == Mark::fixed_row ? kMarkRow : ring_index(op.id, 16);
  own->stall_reason[row].flushed = r.reason + kMarkBase;
}

bool takes_interrupt_path(const Reason& r, const inst& op, const Cmpl_tag* own, Mode m) {
  const bool asked = r.interrupt == Interrupt::finished_group || (r.interrupt == Interrupt::when_asked && op.x == 1);
  return asked && m == Mode::immediate && own != nullptr && own->all_finished_xt != 0;
}

// The raising operation is flushed itself by a newer flush of its thread.
bool raiser_flushed(const Flush& f) {
  const Flush_tag& r = f.record();
  return r.on != 0 && static_cast<std::uint64_t>(f.op->id) > static_cast<std::uint64_t>(r.id);
}

// The interrupt path: takes the core's interrupt token, holds it for the
// interrupt latency and then widens the flush to the operation's whole
// group. False when the operation was flushed while it waited; the token is
// given back then.
Task<bool> interrupt_path(Ctx c, std::int64_t entry) {
  Flush f(c);
  mapper& map = *f.map;
  f.ifu->cosk_precise_flush_xt = 0;
  while (map.interrupt_queue != 0) {
    co_await wait_for(1);
    if (raiser_flushed(f)) co_return false;
  }
  map.interrupt_queue = 1;
  for (std::int64_t k = 0; k < kInterruptWait; ++k) {
    co_await wait_for(1);
    if (raiser_flushed(f)) {
      --map.interrupt_queue;
      co_return false;
    }
  }
  Flush_tag& r = f.record();
  r.decode_single_inst = 1;
  f.op->z = map.cmpl[entry].iid - 1;
  r.br_gtag = f.op->gtag;
  --map.interrupt_queue;
  co_return true;
}

// Holds the thread's completion and dispatch, each from the next cycle after
// its delay, for its number of cycles.
void start_holds(const Flush& f, const Holds& h) {
  for (auto [id, hold] : {std::pair{methods::mapper::delay_completion_ref, h.completion},
                          std::pair{methods::mapper::delay_dispatch_ref, h.dispatch}}) {
    auto* r = static_cast<ref*>(user_part(spawn(id, f.mapper_target())));
    r->x = hold.after;
    r->y = hold.cycles;
  }
}

void apply(const Flush& f) {
  Flush_tag& r = f.record();
  ifetch_unit& ifu = *f.ifu;
  r.id = f.op->z;
  r.on = 1;
  wake_flushed_waiters(*f.map, f.t());
  ++ifu.resolve_btag;
  ifu.pending_BHT_redirect = 0;
  ifu.fetch_state = kFlushPending;
  ifu.stage_state = 1;
  f.st->flush_ifetching[ifu.trace_if].xtime = now();
  f.st->decoder[f.t()].flx_origin_time = now();
}

Task<> handle_flush(Ctx c) {
  Flush f(c);
  inst& op = *f.op;
  Flush_tag& r = f.record();
  ifetch_unit& ifu = *f.ifu;
  Cmpl_tag* own = gct_entry(*f.map, op);
  r.stop_gct_merge = 1;
  if (own != nullptr) release_context_switch(*f.map, op, *own);
  const Mode m = mode(*f.map);
  if (m != Mode::immediate) {
    op.flushed_last_cycle = 0;
    if (dropped_behind_pending(f)) co_return;
  }
  ifu.decode_single_inst_group_id = 0;
  ifu.cosk_precise_flush_xt = 0;
  const Reason* reason = find_reason(op.cmp_slot_match);
  if (op.cmp_slot_match != kCrRefetch && op.cmp_slot_match != kContextSync && f.st->write_cmpl_trace_mode != 0 &&
      static_cast<std::uint64_t>(op.id) <= kLastTracedId)
    ++f.st->cmpl_trace_info[f.t()][ring_index(op.arch_id, kTraceRows)].flush;
  if (reason == nullptr) co_await fail(15, here());
  if (reason->reason == kCrRefetch) op.cmp_slot_match = kCrRefetchAs;
  ifu.type_of_flush = reason->type_code;
  r.type_of_flush = reason->type_code;
  f.st->flush_type[f.t()].type = reason->flush_type;
  ifu.decode_break_group_id = 0;
  mark_completion(*reason, op, own);
  if (reason->pass_down) co_await call(methods::mapper::pass_reason_down_inst, f.mapper_target());
  if (reason->single_inst) r.decode_single_inst = 1;
  if (reason->precise) {
    r.decode_single_inst = 0;
    const bool next = reason->reason == kDcbzOtherGroup && static_cast<std::uint64_t>(op.z) > static_cast<std::uint64_t>(op.id);
    precise_restart(ifu, next ? op.iaddr + 4 : op.iaddr, op.id);
    if (takes_interrupt_path(*reason, op, own, m) &&
        !co_await kernel::call<&interrupt_path>(c.object, op.cmpl_index)) {
      if (!(op.cmp_slot_match == 7 && op.access == 1))
        co_await call(methods::mapper::flush_fx_issue_inst, f.mapper_target());
      co_await transfer(methods::mapper::clear_and_die_inst, f.mapper_target());
    }
  }
  start_holds(f, op.cmp_slot_match == kContextSync ? kContextSyncHolds : kHolds);
  clear_kill_restart(*f.st, op);
  switch (m) {
    case Mode::delayed: record_pending(f, "handle_flush", ifu.type_of_flush); break;
    case Mode::immediate: apply(f); break;
    case Mode::invalid: co_await fail(15, here());
  }
}

void reset_flush(Ctx c) {
  Flush f(c);
  if (mode(*f.map) == Mode::immediate) close_if_done(*f.ifu, f.record(), f.op->z);
}

// Completion applies a pending flush (or the restart wait of one that must
// wait) to the fetch unit of thread x.
void set_state(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const ctrl& k = *c.data<ctrl>();
  stat_& st = stat_of(ifu);
  if (k.x < 0 || k.x >= static_cast<std::int64_t>(std::size(st.decoder))) return kernel::fail_body(15, here().value);
  ifu.fetch_state = k.dummy;
  ifu.type_of_flush = k.dummy1;
  if (k.dummy == 9) ifu.spin_wait_time = 10;
  if (k.dummy == 3) {
    ifu.resolve_btag = k.dummy2;
    ifu.resolve_addr = k.dummy3;
  }
  ifu.pending_BHT_redirect = 0;
  ifu.stage_state = 1;
  if (delayed_debug(*deref<mapper>(ifu.cmpl), st))
    std::fprintf(stderr, " set_state : flush trace %d state %d type_of_flush %d time %f \n", as_int(k.x),
                 as_int(k.dummy), as_int(k.dummy1), pass_time());
  st.flush_ifetching[k.x].xtime = now();
  st.decoder[k.x].flx_origin_time = now();
}

const bool defined = define_method<&handle_flush>(methods::ifetch_unit::handle_flush_inst) &&
                     define_method<&reset_flush>(methods::ifetch_unit::reset_flush_inst) &&
                     define_method<&set_state>(methods::ifetch_unit::set_state_ctrl);

}  // namespace
}  // namespace model
