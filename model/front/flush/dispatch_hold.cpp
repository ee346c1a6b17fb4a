// The flush that dispatch raises for an operation that cannot dispatch for a
// lasting reason: the thread is flushed from the operation on, its branch
// history and return-address stack go back to the operation's snapshot, and
// decode restarts after it under the hold code the caller left in
// cmp_slot_match, which keeps the thread held until its condition is gone.
// The method always ends its agent: the operation's dispatch is over.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/serializer.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace flush;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr bool kBothWindows = CORVANE_THREADS <= 2;  // the window holds the first two threads' dispatch
constexpr std::int64_t kDispatchFlushed = 3;         // the thread's dispatch_state after the flush
constexpr int kFlushedColumn = 1;                    // "Flushed" in the dispatch stalls and power counts
constexpr std::int64_t kDispatchWindow = 5;
constexpr std::int64_t kCompletionHold = 2;
constexpr std::int64_t kHistorySlots = std::extent_v<decltype(ifetch_unit::ghist)>;

struct HoldCode {
  std::int64_t hold;  // the caller's cmp_slot_match
  std::int64_t type_code;
  std::int64_t milestone;
  bool renames_first;  // the thread's younger renames are flushed before the code is taken
};

constexpr HoldCode kHoldCodes[] = {
    {41, 41, 400, false}, {42, 42, 401, false},  {43, 43, 402, false},  {44, 44, 403, false},
    {45, 45, 404, false}, {46, 46, 405, false},  {53, 53, 406, false},  {55, 55, 407, false},
    {57, 57, 408, false}, {59, 59, 409, false},  {61, 61, 410, false},  {411, 41, 400, true},
    {555, 55, 407, true}, {599, 59, 409, true},  {611, 61, 410, true},
};

// The hold codes take exactly the dispatch-hold codes of the flush code table.
constexpr bool codes_match_table() {
  for (const HoldCode& h : kHoldCodes) {
    const flush_code::Code* c = flush_code::find(h.type_code);
    if (c == nullptr || c->raiser != flush_code::Raiser::dispatch_hold) return false;
  }
  for (const flush_code::Code& c : flush_code::kCodes) {
    if (c.raiser != flush_code::Raiser::dispatch_hold) continue;
    bool taken = false;
    for (const HoldCode& h : kHoldCodes) taken |= h.hold == c.code && h.type_code == c.code;
    if (!taken) return false;
  }
  return true;
}
static_assert(codes_match_table());

const HoldCode* find_hold(std::int64_t code) {
  for (const HoldCode& h : kHoldCodes)
    if (h.hold == code) return &h;
  return nullptr;
}

// Dispatch is blocked in the window from now for five cycles.
void block_dispatch(mapper& map, const inst& op) {
  const Block_completion_tag window{now(), now() + kDispatchWindow};
  map.block_dispatch[op.trace] = window;
  if constexpr (kBothWindows) {
    map.block_dispatch[0] = window;
    map.block_dispatch[1] = window;
  } else {
    map.block_dispatch_grup[op.trace_grup_vsx] = window;
  }
}

// Decode restarts the thread single-instruction after a group of one
// instruction, otherwise precisely at the operation's word.
void restart_decode(ifetch_unit& ifu, Flush_tag& r, const inst& op, const Grup_tag& group) {
  const bool single = group.number_in_group_arch == 1;
  if constexpr (kFourThreads) {
    ifu.cosk_precise_flush_xt = 0;
    ifu.decode_single_inst_group_id = 0;
    r.si_gtag = 0;
    if (single) r.decode_single_inst = 1;
  } else if (single) {
    r.decode_single_inst = 1;
  } else {
    precise_restart(ifu, op.iaddr, op.id);
  }
}

// The global history ring, rotated to the current cycle's slot, and the
// history words from the snapshot the operation carries.
void restore_history(ifetch_unit& ifu, const inst& op) {
  const Flush_info_tag& s = op.flush_info;
  for (std::int64_t k = 1; k <= kHistorySlots; ++k)
    ifu.ghist[ring_index(now() + k, kHistorySlots)].pat = s.ghist[ring_index(s.gclock + k - 1, kHistorySlots)].pat;
  ifu.pad_ghv_cosk = op.pad_ghv;
  ifu.pad_ghv_cosk_val = op.pad_ghv_val;
  ifu.global_pattern = s.global_pattern;
  ifu.compress_flag = s.compress_flag;
  ifu.no_br_counter = s.no_br_counter;
}

Task<> flush_on_dispatch_hold(Ctx c) {
  Flush f(c);
  inst& op = *f.op;
  mapper& map = *f.map;
  stat_& st = *f.st;
  ifetch_unit& ifu = *f.ifu;
  Flush_tag& r = f.record();
  auto* group = static_cast<Grup_tag*>(op.my_grup.addr);
  if constexpr (dispatch::kBuild.flush_clears_has_trace) {
    if (group == nullptr) co_await fail(15, here());
    group->has_trace[op.trace].iid = 0;
  }
  if (ifu.fetch_state == 3) {
    r.dispatch_hold = 0;
    dispatch::release(map.serializer, op.trace_grup_ifu);
    co_await end_agent();
  }
  map.dispatch[op.trace].dispatch_state = kDispatchFlushed;
  map.dispatch_info[op.trace_grup_ifu].flushed = now();
  dispatch::count_stall(st, op, kFlushedColumn);
  if (dispatch::debug(st, st.gct_debug > 1))
    std::fprintf(stderr, "in flush_on_dispatch_hold - id %d trace %d for group %d at %f\n", as_int(op.id), f.t(),
                 as_int(op.gtag), pass_time());
  r.dispatch_hold = 0;
  dispatch::release(map.serializer, op.trace_grup_ifu);
  op.z = op.id - 1;
  if ((st.flush_debug & 16) != 0)
    std::fprintf(stderr, "FLUSH -- DISPATCH flush - id %d trace %d at %f\n", as_int(op.id), f.t(), pass_time());
  count_flush(st, f.t(), kFlushedColumn);
  const Mode m = mode(map);
  if (m != Mode::immediate && r.pend_t != 0 && after_pending(r, op.z)) {
    print_reject(f, "flush_on_dispatch_hold");
    co_await end_agent();
  }
  block_dispatch(map, op);
  auto* hold = static_cast<ref*>(user_part(spawn(methods::mapper::delay_completion_ref, f.mapper_target())));
  hold->x = 0;
  hold->y = kCompletionHold;
  if (group == nullptr) co_await fail(15, here());
  restart_decode(ifu, r, op, *group);
  clear_kill_restart(st, op);
  co_await call(methods::ifetch_unit::flush_px_link_stack_inst, c.object);
  restore_history(ifu, op);
  st.flush_type[f.t()].type = 2;
  ++ifu.resolve_btag;
  const HoldCode* code = find_hold(op.cmp_slot_match);
  if (code == nullptr) co_await fail(15, here());
  if (code->renames_first) co_await call(methods::mapper::flush_renames_and_cmpl_inst, f.mapper_target());
  dispatch::dispatch_milestone(code->milestone, op);
  ifu.type_of_flush = code->type_code;
  r.type_of_flush = 0;
  ifu.decode_break_group_id = op.id;
  if (op.id == 0 || static_cast<std::uint64_t>(op.id) > kLastTracedId) ifu.resolve_addr = op.iaddr;
  r.br_gtag = 0;
  ifu.pending_BHT_redirect = 0;
  switch (m) {
    case Mode::delayed: record_pending(f, "flush_on_dispatch_hold", code->type_code); break;
    case Mode::immediate:
      r.id = op.z;
      r.on = 1;
      wake_flushed_waiters(*f.map, f.t());
      co_await call(methods::mapper::flush_renames_and_cmpl_inst, f.mapper_target());
      ifu.fetch_state = kFlushPending;
      ifu.stage_state = 1;
      st.flush_ifetching[ifu.trace_if].xtime = now();
      co_await wait_for(1);
      close_if_done(ifu, r, op.z);
      break;
    case Mode::invalid: co_await fail(15, here());
  }
  co_await end_agent();
}

const bool defined = define_method<&flush_on_dispatch_hold>(methods::ifetch_unit::flush_on_dispatch_hold_inst);

}  // namespace
}  // namespace model
