// A loop of 100 trips with calls nested four deep (the trace the build makes
// from testdata/model/loop_nested_calls.lst) on every thread of each program,
// under the shipped finite file: fetch reads the closing branch's table bank
// in nearly every cycle, so its writes are blocked and in the end released
// unwritten, and yet the branch is predicted taken in most trips. The released
// write-queue entry used to go on handing its unwritten state to each later
// execution of the branch, which then wrote nothing: the table stayed
// not-taken and the branch was mispredicted in nearly every trip (one and
// eight threads). On four threads a blocked write is tried again only while
// its stage allows and is then dropped: the loop with all of its code in one
// table bank (testdata/model/loop_bank_calls.lst, beside bank_fetch_calls.lst
// on the other threads) has its first two writes dropped, its entry used to
// keep the dropped state in the same way, and the branch was mispredicted in
// every trip.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr long long kTrips = 100;

struct Case {
  const char* program;
  int threads;
  const char* trace = "loop_nested_calls";   // on thread 0
  const char* others = "loop_nested_calls";  // on the other threads
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.trace << " " << c.others; }

std::string trace_file(const char* name) { return std::string(CORVANE_MODEL_TRACES "/") + name + ".zt"; }

class LoopBranch : public testing::TestWithParam<Case> {};

TEST_P(LoopBranch, IsPredictedTakenInMostTrips) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "run.parms", programs::detailed_report_lines(),
                            "model" + std::to_string(c.threads) + ".parms");
  std::vector<std::string> traces(c.threads, trace_file(c.others));
  traces[0] = trace_file(c.trace);
  const fixture::ModelRun run =
      fixture::run_model(fixture::program(c.program), {traces, "run.parms", {"100000", "test"}}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string r = programs::last_report(run.out);
  for (int t = 0; t < c.threads; ++t) {
    // The loop's closing branch is the trace's one conditional branch.
    const programs::PredictionRow row = programs::prediction_row(r, "BHT CIM", t);
    EXPECT_GT(row.all(), kTrips / 2) << "thread " << t;
    EXPECT_LE(row.all(), kTrips) << "thread " << t;
    EXPECT_GT(row.right(), row.all() * 8 / 10) << "thread " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, LoopBranch,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.smt4", 4}, Case{"corvane.smt8", 8},
                                         Case{"corvane.smt4", 4, "loop_bank_calls", "bank_fetch_calls"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           const std::string name = std::to_string(info.param.threads) + "_threads";
                           return std::string(info.param.trace) == Case{}.trace ? name : name + "_" + info.param.trace;
                         });

}  // namespace
