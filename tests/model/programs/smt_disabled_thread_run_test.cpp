// Runs that end by their traces with threads left out of
// ifetcher_thread_enable. A disabled thread's ring is never filled; its fetch
// looked up fetch addresses there and stopped every such run at cycle 2 with
// an internal error. Now it takes no fetch turn and fetches nothing, and the
// enabled threads run their traces to the end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  int enabled;  // the ifetcher_thread_enable mask
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " mask " << c.enabled; }

class DisabledThreads : public testing::TestWithParam<Case> {};

TEST_P(DisabledThreads, EnabledThreadsRunTheirTracesToTheEnd) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "mask.parms",
                            "begin_type Stat stat\n  set_num end_of_trace_option 1\nend_type\n"
                            "begin_type Mapper mapper\n  set_num ifetcher_thread_enable " +
                                std::to_string(c.enabled) + "\nend_type\n",
                            "model" + std::to_string(c.threads) + ".parms");
  const std::vector<std::string> traces(static_cast<std::size_t>(c.threads), fixture::testdata("model/int_branch.zt"));
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, "mask.parms", {"100000", "test"}},
                                                 dir, {.timeout_seconds = 120});
  fixture::expect_clean_end(r, {"ERROR", "FATAL", "HUNG"}, " trace ended on both trace ending");
  for (int t = 0; t < c.threads; ++t) {
    const auto count = fixture::report_figure(r.out, " trace " + std::to_string(t) + " lpar 0 completed arch");
    ASSERT_TRUE(count.has_value()) << "thread " << t;
    if ((c.enabled >> t) & 1)
      EXPECT_GT(*count, 0) << "thread " << t;
    else
      EXPECT_EQ(*count, 0) << "thread " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DisabledThreads,
    testing::Values(Case{"corvane.smt", 2, 1}, Case{"corvane.smt", 2, 2}, Case{"corvane.smt", 2, 3},
                    Case{"corvane.smt4", 4, 1}, Case{"corvane.smt4", 4, 10}, Case{"corvane.smt4", 4, 14},
                    Case{"corvane.smt4", 4, 15}, Case{"corvane.smt8", 8, 1}, Case{"corvane.smt8", 8, 129},
                    Case{"corvane.smt8", 8, 254}, Case{"corvane.smt8", 8, 255}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      name = fixture::param_name(name);
      return name + "_mask_" + std::to_string(info.param.enabled);
    });

}  // namespace
