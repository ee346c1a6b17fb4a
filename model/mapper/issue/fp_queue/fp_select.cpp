// The FP/VSX selection: once a cycle the four floating-point units, in order,
// each take at most one waiting entry under the ports the readiness scan set
// (units 0 and 2 by slot, in the port's scan order; units 1 and 3 by side),
// the first whose issue test passes. The entry is marked issued and its unit
// booked; the op, waiting on its place, sees the mark. Four threads: units 0
// and 1, by side, without ports.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_pipe.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/scratch_load.hpp"

namespace model::issue {
namespace {

using namespace kernel;

constexpr int kUnits = kFourThreads ? 2 : 4;
constexpr std::int64_t kSameIssueWindow = kFourThreads ? 3 : 4;  // issued this close to dispatch: issued 2
constexpr std::int64_t kNoIssue = 5;                             // a port type that issues nothing

int w(std::int64_t v) { return static_cast<int>(v); }

// Moves to and from the floating-point status and control register.
bool fpscr_op(const inst& s) {
  if (s.opcode != 63) return false;
  for (std::int64_t ext : {38, 64, 70, 134, 583, 711})
    if (s.opcode_ext == ext) return true;
  return false;
}

// Whether an issue counts as long latency for its pair of sides.
bool long_issue(const inst& s, bool vsx, int unit) {
  if (vsx) return s.access != 2 && s.vmx_type != 1 && s.vmx_type != 4 && s.vmx_type != 5;
  return unit < 2 && s.access == 0 && !fpscr_op(s);
}

// The entry at place k issues on unit u (the test record's side).
void issue(Ctx c, int u, int k) {
  mapper& m = *c.self<mapper>();
  const inst& s = *c.data<inst>();
  Fp_slot_tag& f = m.fp_slot[k];
  const bool vsx = is_vsx(f);
  const std::int64_t t = issue::now(), side = s.myside;
  if (issue_gate(stat_of(m), 1))
    std::fprintf(stderr, " - ID %8d issued from fp_slot[%d] to %s%d side %2d at %f\n", w(s.id), k,
                 vsx ? "vmx" : "fpu", u, w(side), pass_time());
  m.fpu_issue[side].issued = 1;
  if (long_issue(s, vsx, u)) ++m.vsx_long_issued[side / 2].count;
  f.side = side;
  f.exec = 1;
  if (!vsx || u != 0) {
    f.issued = t <= s.cycle_dispatched + kSameIssueWindow ? 2 : 1;
    f.last_issue_time = t;
  }
  if (t == s.cycle_dispatched + 3) m.allow_dsp_3_fp[side][(t + 1) % 2].xtime = t + 1;
  if (!vsx && !book_fp_pipe(m, side, s.complex, t)) {
    fail_unhandled();
    return;
  }
}

// Whether the waiting entry at place p is unit u's to test.
bool candidate(const mapper& m, const Fp_slot_tag& f, int u, int p) {
  if (kFourThreads || u % 2 == 1) return f.side == u;
  const Issue_unit_control_lsu_tag& port = m.issue_unit_control_fpu[u];
  const stat_& st = stat_of(m);
  const bool fp_on_unit_2 = u == 2 && !is_vsx(f);
  if (fp_on_unit_2 && issue_gate(st, 6))
    std::fprintf(stderr, "fpu2 testing id %d trace %d from fp_slot[%2d] slot %d at %f\n", w(f.iid), w(f.trace_iss),
                 p, w(f.slot), pass_time());
  if (f.slot == port.slot) return true;
  if (fp_on_unit_2 && issue_gate(st, 4))
    std::fprintf(stderr, "fpu2 skip wrong quad id %d trace %d from fp_slot[%2d] slot %d at %f\n", w(f.iid),
                 w(f.trace_iss), p, w(f.slot), pass_time());
  return false;
}

// Tests the entry at place p for unit u; true when it issues.
Task<bool> try_place(Ctx c, int u, int p) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const Fp_slot_tag& f = m.fp_slot[p];
  const bool vsx = is_vsx(f);
  load_fp_entry(s, c.agent_data, f);
  s.iaddr = f.iiaddr;
  s.myside = u;
  s.val1 = s.val2 = 0;
  const bool passed = vsx ? co_await test(methods::vmx_unit::test_vmx_issue_inst, m.vmxx)
                          : co_await test(methods::mapper::test_fp_issue_inst, c.object);
  s.val1 = s.val2 = 0;
  if (passed) {
    co_await kernel::call<&issue>(c.object, u, p);
    co_return true;
  }
  if (u == 2 && !vsx && issue_gate(stat_of(m), 1))
    std::fprintf(stderr, "fpu2 fail test id %d trace %d from fp_slot[%2d] at %f\n", w(s.id), w(s.trace), p,
                 pass_time());
  co_return false;
}

Task<> serve(Ctx c, int u) {
  const mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  const std::int64_t t = issue::now();
  if (m.block_fpu[u][t % 256].xtime == t) {
    if (issue_gate(st, 1)) std::fprintf(stderr, "FPU%d BLOCK ISSUE @ %f\n", u, pass_time());
    co_return;
  }
  bool downward = true;
  if constexpr (!kFourThreads) {
    const Issue_unit_control_lsu_tag& port = m.issue_unit_control_fpu[u];
    if (issue_gate(st, 1))
      std::fprintf(stderr, "Issuing FPU side %d type %d slot %d order %d tr %d at %f\n", u, w(port.type),
                   w(port.slot), w(port.scan), w(port.tr), pass_time());
    if (port.type == kNoIssue) {
      if (issue_gate(st, 1)) std::fprintf(stderr, "FPU%d SKIP ISSUE @ %f\n", u, pass_time());
      co_return;
    }
    if (u % 2 == 0) {
      if (port.scan != 0 && port.scan != 1) co_await unhandled_value();
      downward = port.scan == 0;
    }
  }
  // Only places with a bit can hold a waiting op; the next is looked up after
  // each test, which may change the queue.
  const auto next = [&m, downward](int p) {
    const FpTaken& taken = fp_taken(m);
    return downward ? taken.highest_at_or_below(p - 1) : taken.lowest_at_or_above(p + 1);
  };
  for (int p = next(downward ? kFpPlaces : -1); p >= 0; p = next(p)) {
    const Fp_slot_tag& f = m.fp_slot[p];
    if (!waiting(f) || !candidate(m, f, u, p)) continue;
    if (co_await kernel::test<&try_place>(c.object, u, p)) co_return;
  }
}

Task<bool> schedule_fp_old(Ctx c) {
  for (int u = 0; u < kUnits; ++u) co_await kernel::call<&serve>(c.object, u);
  co_return true;
}

const bool defined = define_method<&schedule_fp_old>(methods::mapper::schedule_fp_old_inst);

}  // namespace
}  // namespace model::issue
