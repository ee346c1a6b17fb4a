// The end of a dispatch that goes no further: the logjam flags are cleared,
// and an op whose thread was flushed while it waited keeps its thread
// group's serializer and dispatcher four more cycles before it frees them and
// its agent ends.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/serializer.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kHoldCycles = 4;
constexpr std::int64_t kStallRing = std::extent_v<decltype(mapper::decoder_cyc_stall)>;

void clear_lj(Ctx c) {
  mapper& map = *c.self<mapper>();
  map.lj_rename = map.lj_cmpl = map.lj_fx_issue_q = map.lj_fp_issue_q = 0;
  map.lj_load_q_used = map.lj_store_q_used = map.lj_serialize = map.lj_vmx_issue_q = map.lj_biq = 0;
  map.test_grup_logjam = 0;
}

void hold_line(const Dispatch& d, const char* what) {
  const inst& op = *d.op;
  if (debug(*d.st, d.st->gct_debug > 1))
    std::fprintf(stderr, "%s clean_up_disp - id %d trace %d for group %d x %d at %f\n", what, w(op.id),
                 w(op.trace), w(op.gtag), w(op.x), pass_time());
}

Task<> clean_up_dispatch(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  co_await call(methods::mapper::clear_lj_inst, c.object);
  op.x = kHoldCycles;
  hold_line(d, "in");
  const std::int64_t T = now();
  if (map.decoder_cyc_stall[ring_index(T, kStallRing)].xt == T) {
    map.decoder_cyc_stall[ring_index(T + 5, kStallRing)].xt_block = T + 5;
    map.decoder_cyc_stall[ring_index(T + 6, kStallRing)].xt_block = T + 6;
  }
  while (op.x != 0) {
    --op.x;
    dispatch_milestone(65, op);
    hold_line(d, "holding");
    map.lj_vmx_issue_q = 1;
    co_await wait_for(1);
  }
  release(map.serializer, op.trace_grup_ifu);
  release(map.dispatcher_busy, op.trace_grup_ifu);
  hold_line(d, "DONE");
  map.lj_vmx_issue_q = 0;
  co_await end_agent();
}

const bool defined = define_method<&clear_lj>(methods::mapper::clear_lj_inst) &&
                     define_method<&clean_up_dispatch>(methods::mapper::clean_up_dispatch_inst);

}  // namespace
}  // namespace model
