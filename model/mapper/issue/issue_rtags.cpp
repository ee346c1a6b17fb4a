// Issue tags per register class: an op that writes a general-purpose or a
// floating-point register holds its thread group's tag of that class from
// allocation until a reject, its completion or a flush releases it; a
// released tag can be taken again from the next cycle on.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_rtags.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;
using namespace issue_rtags;
namespace ids = methods::mapper;

bool debug_gate(const stat_& st) { return st.issue_rtag_debug != 0 && in_print_window(st); }

bool free_entry(const Gpr_issue_rtag_tag& e) {
  return e.iid == 0 && e.ntf == 0 && cycle() >= static_cast<std::uint64_t>(e.ready_time);
}

// A second allocation by an op that holds a tag ends the run.
void refuse_second_allocation(const inst& op, const char* method) {
  if (op.issue_rtag_i == kNoIssueRtag) return;
  std::fprintf(stderr, "ERROR: %s - id %d trace %d alreay has issue_rtag_i -> gpr_issue_rtag[%d][%d] at %f\n", method,
               as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.issue_rtag_i), pass_time());
  java_exit(pass_time());
}

// Takes the first free entry of the class's row for the op.
void take(mapper& m, inst& op, const RtagClass& k) {
  const bool debug = debug_gate(stat_of(m));
  Gpr_issue_rtag_tag* row = (m.*k.table)[rtag_row(op.*k.group)];
  for (int i = 0; i < kRtagEntries; ++i) {
    Gpr_issue_rtag_tag& e = row[i];
    if (!free_entry(e)) continue;
    op.issue_rtag_i = i;
    if (debug)
      std::fprintf(stderr, "allocate_issue_rtag OK - id %d trace %d %s[%d][%d] at %f\n", as_int(op.id),
                   as_int(op.trace), k.name, as_int(op.*k.group), i, pass_time());
    e.iid = op.id;
    e.ttrace = op.trace;
    return;
  }
  if (debug)
    std::fprintf(stderr, "allocate_issue_rtag FAIL - id %d trace %d %s[%d] at %f\n", as_int(op.id), as_int(op.trace),
                 k.name, as_int(op.*k.group), pass_time());
}

void allocate_issue_rtag(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  refuse_second_allocation(op, "allocate_issue_rtag");
  for (const RtagClass& k : kRtagClasses)
    if (writes_class(op, k.reg_class)) take(m, op, k);
}

void allocate_issue_rtag_ntf(Ctx c) {
  refuse_second_allocation(*c.data<inst>(), "allocate_issue_rtag_ntf");
  fail_unhandled();
}

// A release frees, in each class the op writes, the entry of its group's row
// at the index it holds when that entry names the op; an op that got only one
// of its two entries never frees another op's entry of the other class.
template <const char* Name>
void release_issue_rtag(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (op.issue_rtag_i == kNoIssueRtag) return;
  const std::int64_t i = op.issue_rtag_i;
  const bool debug = debug_gate(stat_of(m));
  const std::int64_t ready = issue::now() + 1;
  for (const RtagClass& k : kRtagClasses) {
    if (!writes_class(op, k.reg_class) || i < 0 || i >= kRtagEntries) continue;
    Gpr_issue_rtag_tag& e = (m.*k.table)[rtag_row(op.*k.group)][i];
    if (e.iid != op.id || e.ttrace != op.trace) continue;
    if (debug)
      std::fprintf(stderr, "%s - id %d trace %d %s[%d][%d] ready %d at %f\n", Name, as_int(op.id), as_int(op.trace),
                   k.name, as_int(op.*k.group), as_int(i), as_int(ready), pass_time());
    e.iid = 0;
    e.ready_time = ready;
  }
  op.issue_rtag_i = kNoIssueRtag;
}

constexpr char kReject[] = "reject_issue_rtag";
constexpr char kComplete[] = "complete_issue_rtag";
constexpr char kFlush[] = "flush_issue_rtag";

bool check_issue_rtag(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  const bool needs_tag = writes_class(op, 0) || writes_class(op, 1);
  if (!needs_tag || op.issue_rtag_i != kNoIssueRtag) return true;
  if (debug_gate(stat_of(m)))
    std::fprintf(stderr, "check_issue_rtag - FAIL id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                 pass_time());
  return false;
}

const bool defined = define_method<&allocate_issue_rtag>(ids::allocate_issue_rtag_inst) &&
                     define_method<&allocate_issue_rtag_ntf>(ids::allocate_issue_rtag_ntf_inst) &&
                     define_method<&release_issue_rtag<kReject>>(ids::reject_issue_rtag_inst) &&
                     define_method<&release_issue_rtag<kComplete>>(ids::complete_issue_rtag_inst) &&
                     define_method<&release_issue_rtag<kFlush>>(ids::flush_issue_rtag_inst) &&
                     define_method<&check_issue_rtag>(ids::check_issue_rtag_inst);

}  // namespace
}  // namespace model
