// The test and issue of one FP/VSX place for one unit, which the alternative
// selectors run: the caller names the place in `v` and the unit in `myside`.
// An issue marks the place and the unit; a floating-point op also books the
// unit's pipe. Unlike the active selection they count no long-latency issue
// and stamp no third-cycle dispatch mark.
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

constexpr std::int64_t kSameIssueWindow = kFourThreads ? 3 : 4;  // issued this close to dispatch: issued 2
constexpr int kUnits = std::extent_v<decltype(mapper::fpu_issue)>;

int w(std::int64_t v) { return static_cast<int>(v); }

// The caller's place and unit lie inside the queue and the units.
bool inputs_valid(const inst& s) { return s.v >= 0 && s.v < kFpPlaces && s.myside >= 0 && s.myside < kUnits; }

// Loads the test record from the caller's place; the unit's side and slot stay
// the caller's, and the floating-point test keeps the record's vmx_type.
void load_test_record(inst& s, Header* scratch_header, const Fp_slot_tag& f, bool vector_test) {
  const std::int64_t side = s.myside, slot = s.myslot, vmx_type = s.vmx_type;
  load_fp_entry(s, scratch_header, f);
  s.iaddr = f.iiaddr;
  s.myside = side;
  s.myslot = slot;
  s.vmx_type = vector_test ? f.vmx_type2 : vmx_type;
  s.val1 = 0;
}

// Marks the place issued to the caller's unit.
void mark_issued(mapper& m, const inst& s) {
  Fp_slot_tag& f = m.fp_slot[s.v];
  m.fpu_issue[s.myside].issued = 1;
  f.side = s.myside;
  f.exec = 1;
}

Task<bool> check_fp_issue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  if (!inputs_valid(s)) co_await unhandled_value();
  const bool debug = issue_gate(stat_of(m), 1);
  load_test_record(s, c.agent_data, m.fp_slot[s.v], false);
  if (!co_await test(methods::mapper::test_fp_issue_inst, c.object)) {
    if (debug) std::fprintf(stderr, " - ID %8d failed test_fp from fp_slot[%d] at %f\n", w(s.id), w(s.v), pass_time());
    s.val1 = 0;
    co_return false;
  }
  if (debug)
    std::fprintf(stderr, " - ID %8d issued from fp_slot[%d] to fpu side %d at %f\n", w(s.id), w(s.v), w(s.myside),
                 pass_time());
  const std::int64_t t = issue::now();
  mark_issued(m, s);
  Fp_slot_tag& f = m.fp_slot[s.v];
  f.issued = t <= s.cycle_dispatched + kSameIssueWindow ? 2 : 1;
  f.last_issue_time = t;
  if (!book_fp_pipe(m, s.myside, s.complex, t)) co_await unhandled_value();
  s.u = 0;
  co_return true;
}

Task<bool> check_vsx_issue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  if (!inputs_valid(s)) co_await unhandled_value();
  load_test_record(s, c.agent_data, m.fp_slot[s.v], true);
  if (!co_await test(methods::vmx_unit::test_vmx_issue_inst, m.vmxx)) {
    s.val1 = 0;
    co_return false;
  }
  if (issue_gate(stat_of(m), 1))
    std::fprintf(stderr, " - ID %8d issued from fp_slot[%d] to vmx side %2d at %f\n", w(s.id), w(s.v), w(s.myside),
                 pass_time());
  mark_issued(m, s);
  s.v = 0;
  co_return true;
}

const bool defined = define_method<&check_fp_issue>(methods::mapper::check_fp_issue_inst) &&
                     define_method<&check_vsx_issue>(methods::mapper::check_vsx_issue_inst);

}  // namespace
}  // namespace model::issue
