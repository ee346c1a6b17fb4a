// The start-up bound of the rename thread groups: the four-thread build
// refuses a rule that puts more threads in a GPR pool half than 3 or in an
// FPR pool half than 2, on either half; the other builds take every rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

struct Case {
  int gpr_rule, fpr_rule;  // trace_grup_alg, trace_grup_alg_vsx
  int traces;              // gps_number_of_traces, which rule 1 halves
  const char* refusal;     // four-thread build; nullptr when the rules are taken
};

constexpr const char* kGprGroup0 =
    " trace_grup_alg = 0 ??? it puts 4 threads in thread group 0; a group's 112 GPR rename entries hold the 32 "
    "architected GPRs of at most 3 threads";
constexpr const char* kGprGroup1 =
    " trace_grup_alg = 1 ??? it puts 4 threads in thread group 1; a group's 112 GPR rename entries";
constexpr const char* kFprGroup0 =
    " trace_grup_alg_vsx = 0 ??? it puts 4 threads in thread group 0; a group's 172 FPR rename entries hold the 64 "
    "architected FPRs of at most 2 threads";
constexpr const char* kFprRule7 = " trace_grup_alg_vsx = 7 ??? it puts 4 threads in thread group 0";

class RenameGroups : public testing::TestWithParam<Case> {};

TEST_P(RenameGroups, FourThreadsRefuseAFullHalfTheOthersTakeEveryRule) {
  const Case& c = GetParam();
  kernel::RunParameters& p = kernel::run_parameters;
  const kernel::RunParameters saved = p;
  p.trace_grup_alg = c.gpr_rule;
  p.trace_grup_alg_vsx = c.fpr_rule;
  p.gps_number_of_traces = c.traces;
  if (CORVANE_THREADS == 4 && c.refusal != nullptr)
    EXPECT_EXIT(check_rename_group_parameters(), testing::ExitedWithCode(1), testing::HasSubstr(c.refusal));
  else
    check_rename_group_parameters();  // returns
  p = saved;
}

INSTANTIATE_TEST_SUITE_P(Rules, RenameGroups,
                         testing::Values(Case{0, 0, 4, kGprGroup0}, Case{0, 2, 4, kGprGroup0},
                                         Case{1, 2, 1, kGprGroup1}, Case{2, 0, 4, kFprGroup0},
                                         Case{2, 7, 4, kFprRule7}, Case{2, 2, 4, nullptr}, Case{1, 1, 4, nullptr},
                                         Case{3, 3, 4, nullptr}, Case{4, 4, 4, nullptr}, Case{2, 1, 4, nullptr}));

}  // namespace
