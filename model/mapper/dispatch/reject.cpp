// The reject of a failed dispatch attempt: it books the attempt, blocks the
// next cycle when the thread's virtual LRQ/SRQ room is short, gives the
// balance-flush decision its chance, waits a cycle and samples the thread's
// delay rings; an op flushed meanwhile ends its dispatch instead of
// returning. Given its caller's retry, it rejects again while that test
// fails.
#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/admission.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/process_callees.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kRejected = 2;  // the thread's dispatch state after a reject

Task<bool> dispatch_reject(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  // Two and eight threads give up the attempt after a reject: no retry.
  const RejectRepeat repeat = kBuild.reject_retries ? take_reject_repeat() : RejectRepeat{nullptr, nullptr};
  for (;;) {
    co_await group_record(d);
    mapper& map = *d.map;
    inst& op = *d.op;
    stat_& st = *d.st;
    const int t = d.t();
    map.dispatch[t].dispatch_state = kRejected;
    count_stall(st, op, 2);
    map.dispatch_info[op.trace_grup_ifu].failed = now();
    mark_stage_slot(d, st, op.groop_slot < 8 ? 1 : 0);
    map.first_try_dsp = 0;
    trace_line(d, "dispatch rejecting");
    ++st.dispatch_reject[t].count;
    ++st.POWER_DSP[3].count;
    op.c = 0;
    if (!co_await test_built<methods::mapper::test_virtual_hold_inst, &test_virtual_hold>(c, c.object))
      block_next_cycle(d);
    if (now() != map.balanced_flush_other_guy_time) {
      op.x = 0;
      // The balance-flush step as a function; a stand-in takes the call by id.
      if (!record_balance_reject(c)) co_await call(methods::mapper::check_balance_flush_inst, c.object);
    }
    co_await call_built<methods::mapper::reset_units_inst, &reset_units>(c, c.object);
    co_await wait_for(1);
    op.x = kSampleOwnThread;
    co_await call_built<methods::mapper::update_delay_array_inst, &update_delay_array>(c, c.object);
    co_await call_built<methods::mapper::count_in_setup_inst, &count_in_setup>(c, c.object);
    if (d.flushed()) {
      if constexpr (kBuild.flush_clears_has_trace) d.group()->has_trace[t].iid = 0;
      co_await end_dispatch(d);
    }
    co_await call_built<methods::mapper::assign_phantoms_inst, &assign_phantoms>(c, c.object);
    trace_line(d, kBuild.reject_retries ? "dispatch reject return true" : "dispatch reject return false");
    // The caller's retry: its flush check is the one above (nothing since
    // writes a flush record), then the test, which books the row and calls
    // the reject again while it fails.
    if (repeat.still_fails == nullptr || !repeat.still_fails(d)) co_return kBuild.reject_retries;
    book_reject(d, *repeat.row);
  }
}

const bool defined = define_method<&dispatch_reject>(methods::mapper::dispatch_reject_inst);

}  // namespace
}  // namespace model
