// The multi-thread programs with the shipped finite parameter files (finite
// caches, translation, data prefetch, real branch prediction): each run ends
// with status 0 under the end rule, and every thread completes instructions
// of its own.
//
// Two copies of a hand-made stream: the run ends while the other thread still
// has loads to send; those requests come in the drain after the end, when the
// statistics step no longer runs. Four copies: L1.5 misses of one set cast
// out their victims while other requests pass through the L1.5 pipeline.
// Eight copies of the integer-and-branch mix: with real prediction the CR
// unit's ops of section B's function (its CR logicals and the link register's
// restore from R0) wait for sources swapped back from the SAR; unless a
// waiting CR op takes the swap's answer, the threads hang in the first pass.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<std::string> traces;  // one per thread
  const char* end;                  // in the end line
};

void PrintTo(const Case& r, std::ostream* os) { *os << r.name; }

std::string model_trace(const char* name) { return fixture::testdata(std::string("model/") + name); }

class SmtFinite : public testing::TestWithParam<Case> {};

TEST_P(SmtFinite, RunsToItsEndWithEveryThreadCompleting) {
  const Case& r = GetParam();
  const fixture::ModelRun run =
      fixture::run_model(fixture::program(r.program), {r.traces, r.parms, {"100000", "test"}});
  fixture::expect_clean_end(run, {" twice time "}, r.end);
  fixture::expect_threads_complete(run.out, static_cast<int>(r.traces.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SmtFinite,
    testing::Values(
        Case{"stream_l15_twice", "corvane.smt", "model2.parms",
             {model_trace("stream_l15.zt"), model_trace("stream_l15.zt")}, " last arch inst 64 completed, all threads "},
        Case{"stream_l2_twice", "corvane.smt", "model2.parms",
             {model_trace("stream_l2.zt"), model_trace("stream_l2.zt")}, " last arch inst 64 completed, all threads "},
        Case{"stream_l15_four_times", "corvane.smt4", "model4.parms",
             std::vector<std::string>(4, model_trace("stream_l15.zt")), " last arch inst 64 completed, all threads "},
        Case{"int_branch_eight_times", "corvane.smt8", "model8.parms",
             std::vector<std::string>(8, model_trace("int_branch.zt")), " last arch inst 4999 completed, all threads "}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
