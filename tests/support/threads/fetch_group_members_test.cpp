// The start-up bound of the fetch groups: the eight-thread build refuses a
// rule that leaves a thread of the run (one with a trace, not left out by the
// end by traces) behind the first four members of its fetch group; the other
// builds take every rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

struct Case {
  int rule;            // trace_grup_alg_ifu
  int traces;          // number_of_traces and gps_number_of_traces
  int enabled;         // ifetcher_thread_enable under the end by traces; -1: the run ends by its limit
  const char* refusal;  // eight-thread build; nullptr when the rule is taken
};

constexpr const char* kThread4 =
    " trace_grup_alg_ifu = 0 ??? it puts thread 4 in fetch group 0 behind 4 other threads; the eight-thread fetch "
    "choice offers the fetch slot to the first 4 threads of a group only";

class FetchGroupMembers : public testing::TestWithParam<Case> {};

TEST_P(FetchGroupMembers, EightThreadsRefuseAThreadBeyondFourMembersTheOthersTakeEveryRule) {
  const Case& c = GetParam();
  kernel::RunParameters& p = kernel::run_parameters;
  const kernel::RunParameters saved = p;
  p.trace_grup_alg_ifu = c.rule;
  p.number_of_traces = c.traces;
  p.gps_number_of_traces = c.traces;
  p.end_of_trace_option = c.enabled < 0 ? 0 : 1;
  p.ifetcher_thread_enable = c.enabled < 0 ? 0 : c.enabled;
  if (CORVANE_THREADS == 8 && c.refusal != nullptr)
    EXPECT_EXIT(check_fetch_group_members(), testing::ExitedWithCode(1), testing::HasSubstr(c.refusal));
  else
    check_fetch_group_members();  // returns
  p = saved;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FetchGroupMembers,
    testing::Values(Case{0, 8, -1, kThread4}, Case{0, 5, -1, kThread4}, Case{0, 4, -1, nullptr},
                    Case{4, 8, -1, " trace_grup_alg_ifu = 4 ??? it puts thread 4 in fetch group 0"},
                    // Rule 1 halves gps_number_of_traces: four traces put threads 2 to 7 in group 1.
                    Case{1, 8, -1, nullptr}, Case{1, 6, -1, nullptr},
                    // A thread the end by traces leaves out takes no fetch turn
                    // but keeps its place in the list.
                    Case{0, 8, 0x0F, nullptr}, Case{0, 8, 0x1F, kThread4},
                    Case{0, 8, 0xEF, " trace_grup_alg_ifu = 0 ??? it puts thread 5 in fetch group 0 behind 5 other"},
                    Case{2, 8, -1, nullptr}, Case{3, 8, -1, nullptr}),
    [](const testing::TestParamInfo<Case>& info) {
      const Case& c = info.param;
      std::string name = "rule" + std::to_string(c.rule) + "_traces" + std::to_string(c.traces);
      if (c.enabled >= 0) name += "_enabled" + std::to_string(c.enabled);
      return name;
    });

}  // namespace
