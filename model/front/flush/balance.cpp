// The balance flush: a thread that holds many completion-table entries behind
// a long miss is flushed back to its oldest group, so that the entries,
// renames and queue places it holds serve the other threads. The flush's
// balance type code keeps the thread's decode held while the miss lasts.
// Two methods of the balance logic that the model never starts sit beside it.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace flush;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kLongDataMiss = 5;  // the kind whose hold ends with the return of a load-miss entry
constexpr int kBalanceColumn = 0;          // balance flushes in the power counts
constexpr std::int64_t kRing = std::extent_v<decltype(trace_read::I)>;

Task<> flush_to_balance(Ctx c) {
  Flush f(c);
  inst& op = *f.op;
  ifetch_unit& ifu = *f.ifu;
  stat_& st = *f.st;
  Flush_tag& r = f.record();
  const trace_read& tr = *deref<trace_read>(ifu.trace_read);
  if (ifu.fetch_state == 3 || ifu.fetch_state == kFlushPending) co_await end_agent();
  op.y = r.gct_used;
  op.c = tr.I[ring_index(op.z, kRing)].arch_id;
  if (in_print_window(st) && (st.umapper_debug > 3 || st.issue_debug > 3)) {
    if (static_cast<std::uint64_t>(op.z) > kLastTracedId)
      std::fprintf(stderr, " balance flush type %d wrong path trace %d total gct used %d t %f \n", as_int(op.w), f.t(),
                   as_int(op.y), pass_time());
    else
      std::fprintf(stderr, " balance flush type %d id %d arch %d trace %d total gct used %d t %f \n", as_int(op.w),
                   as_int(op.z), as_int(op.c), f.t(), as_int(op.y), pass_time());
  }
  --op.z;  // the oldest group is flushed too
  const Mode m = mode(*f.map);
  if (m != Mode::immediate && r.pend_t != 0 && after_pending(r, op.z)) {
    print_reject(f, "flush_to_balance");
    co_await end_agent();
  }
  if constexpr (kFourThreads) {
    ifu.cosk_precise_flush_xt = 0;
    ifu.decode_single_inst_group_id = 0;
  } else {
    precise_restart(ifu, tr.I[ring_index(op.z + 1, kRing)].iaddr, op.z + 1);
  }
  const std::int64_t code = flush_code::balance_code(op.w);
  if (code == 0) {
    std::fprintf(stderr, " flush to w = %d time %f !!!!!!!!!!!!!!!! \n", as_int(op.w), pass_time());
    java_exit(pass_time());
  }
  ifu.type_of_flush = code;
  if (op.w == kLongDataMiss) ifu.lmq_hold_num = op.lmq_num;
  r.type_of_flush = 0;
  st.flush_type[f.t()].type = 2;
  r.br_gtag = op.x;
  ifu.pending_BHT_redirect = 0;
  st.flush_ifetching[ifu.trace_if].xtime = now();
  if ((st.flush_debug & 8) != 0)
    std::fprintf(stderr, "FLUSH -- BALANCE flush - id %d trace %d at %f\n", as_int(op.id), f.t(), pass_time());
  count_flush(st, f.t(), kBalanceColumn);
  ++st.POWER_GTAG_FLUSH;
  switch (m) {
    case Mode::delayed: record_pending(f, "flush_to_balance", code); break;
    case Mode::immediate:
      r.id = op.z;
      r.on = 1;
      wake_flushed_waiters(*f.map, f.t());
      ifu.fetch_state = kFlushPending;
      ifu.stage_state = 1;
      // Tested on the first flushed operation, not on the one whose reject led
      // to the decision: a wrong-path operation past the trace's end may lead
      // to it while the flush takes back the thread's traced groups.
      clear_kill_restart(st, f.t(), op.z + 1);
      co_await call(methods::mapper::flush_renames_and_cmpl_inst, f.mapper_target());
      co_await wait_for(1);
      co_await call(methods::ifetch_unit::reset_flush_inst, c.object);
      break;
    case Mode::invalid: co_await fail(15, here());
  }
  co_await end_agent();
}

// Whether the fetch unit holds instructions on their way to dispatch: a
// decode stage in use, or a decode buffer in use that became valid before
// this cycle.
bool look_at_other_guy(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  for (const Decode_stage2_tag& s : ifu.decode_stage)
    if (s.used == 1) return true;
  const auto now = static_cast<std::uint64_t>(flush::now());
  for (const auto& b : ifu.decode_buf)
    if (b.used == 1 && b.valid_time != 0 && static_cast<std::uint64_t>(b.valid_time) < now) return true;
  return false;
}

// The threads the balance logic weighs against each other.
std::int64_t how_many_traces(Ctx) { return CORVANE_THREADS == 2 ? 2 : 1; }

const bool defined = define_method<&flush_to_balance>(methods::ifetch_unit::flush_to_balance_inst) &&
                     define_method<&look_at_other_guy>(methods::ifetch_unit::look_at_other_guy_inst) &&
                     define_method<&how_many_traces>(methods::ifetch_unit::how_many_traces_inst);

}  // namespace
}  // namespace model
