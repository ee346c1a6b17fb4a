// A second FP/VSX selection, which no agent runs: eight units, each taking
// the first waiting place of its port's pair of slots from the top of the
// queue down, through the one-place checks.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

using namespace kernel;

constexpr int kUnits = std::extent_v<decltype(mapper::issue_unit_control_fpu)>;
constexpr std::int64_t kNoIssue = 5;  // a port type that issues nothing

int w(std::int64_t v) { return static_cast<int>(v); }

// Serves unit u: the first place of its port's slot pair whose check passes.
Task<> serve(Ctx c, int u) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const bool debug = issue_gate(stat_of(m), 1);
  const std::int64_t t = issue::now();
  s.myside = u;
  if (m.block_fpu[u][t % 256].xtime == t) {
    if (debug) std::fprintf(stderr, "FPU%d BLOCK ISSUE @ %f\n", u, pass_time());
    co_return;
  }
  const Issue_unit_control_lsu_tag& port = m.issue_unit_control_fpu[u];
  if (debug)
    std::fprintf(stderr, "Issuing FPU side %d type %d slot %d order %d tr %d at %f\n", u, w(port.type),
                 w(port.slot), w(port.scan), w(port.tr), pass_time());
  if (port.type == kNoIssue) {
    if (debug) std::fprintf(stderr, "FPU%d SKIP ISSUE @ %f\n", u, pass_time());
    co_return;
  }
  for (int p = kFpPlaces - 1; p >= 0; --p) {
    const Fp_slot_tag& f = m.fp_slot[p];
    if (!waiting(f) || f.slot / 2 != port.slot / 2) continue;
    s.v = p;
    const MethodId check = is_vsx(f) ? methods::mapper::check_vsx_issue_inst : methods::mapper::check_fp_issue_inst;
    if (co_await test(check, c.object)) co_return;
  }
}

Task<bool> schedule_fp_new(Ctx c) {
  inst& s = *c.data<inst>();
  for (int u = 0; u < kUnits; ++u) {
    s.myhalf = u;
    co_await kernel::call<&serve>(c.object, u);
  }
  s.myhalf = 0;
  co_return true;
}

const bool defined = define_method<&schedule_fp_new>(methods::mapper::schedule_fp_new_inst);

}  // namespace
}  // namespace model::issue
