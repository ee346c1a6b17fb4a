// The multi-thread programs on a real program, one copy of the trace per
// thread, with the shipped parameter files: the run reaches the end of the
// first trace to end and every thread completes instructions of its own. The
// trace opens with a condition-register move that decode cracks into four
// ops, one more than a thread's dispatch group has non-branch slots in these
// builds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Program {
  const char* name;
  int threads;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class SortSearch : public testing::TestWithParam<Program> {};

TEST_P(SortSearch, EveryThreadRunsToTheEndOfTheFirstTraceToEnd) {
  const Program& p = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name),
      {std::vector<std::string>(p.threads, fixture::program_trace("sort-search-10k.zt")),
       "model" + std::to_string(p.threads) + ".ideal.parms", {"100000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" last arch inst 10000 completed, all threads "), std::string::npos) << r.out;
  fixture::expect_threads_complete(r.out, p.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, SortSearch,
                         testing::Values(Program{"corvane.smt", 2}, Program{"corvane.smt4", 4}, Program{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Program>& info) {
                           return "threads_" + std::to_string(info.param.threads);
                         });

// A floating-point program fills one half of the unified queue with the
// stores of each thread: the queue's counts must cover every position held,
// or dispatch admits a group that finds no free position (the store address
// ops wait long for the store queue after their data ops have issued).
struct RunSetup {
  const char* program;
  int threads;
  const char* parms;
};

void PrintTo(const RunSetup& s, std::ostream* os) { *os << s.program << " " << s.parms; }

class MatrixFp : public testing::TestWithParam<RunSetup> {};

TEST_P(MatrixFp, EveryThreadRunsToTheAllThreadsLimit) {
  const RunSetup& s = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(s.program),
      {std::vector<std::string>(s.threads, fixture::program_trace("matrix-fp.zt")), s.parms, {"4000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" trace ended on max inst 4000 at time "), std::string::npos) << r.out;
  fixture::expect_threads_complete(r.out, s.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, MatrixFp,
                         testing::Values(RunSetup{"corvane.smt", 2, "model2.ideal.parms"},
                                         RunSetup{"corvane.smt", 2, "model2.parms"},
                                         RunSetup{"corvane.smt8", 8, "model8.ideal.parms"},
                                         RunSetup{"corvane.smt8", 8, "model8.parms"}),
                         [](const testing::TestParamInfo<RunSetup>& info) {
                           const std::string parms = info.param.parms;
                           return "threads_" + std::to_string(info.param.threads) +
                                  (parms.find("ideal") != std::string::npos ? "_ideal" : "_finite");
                         });

// One trace on every thread of a multi-thread program with its ideal file:
// the run ends normally and every thread completes instructions of its own.
// Four copies of the loads and stores trace put a load on a side in the
// cycle after a store of the same side, whose address generation then checks
// the result bus.
struct EveryThread {
  const char* name;
  int threads;
  const char* trace;  // in testdata/
  const char* label;  // of the case
};

void PrintTo(const EveryThread& p, std::ostream* os) { *os << p.name << " " << p.trace; }

class OneTraceOnEveryThread : public testing::TestWithParam<EveryThread> {};

TEST_P(OneTraceOnEveryThread, RunsToItsEndWithEveryThreadCompleting) {
  const EveryThread& p = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name), {std::vector<std::string>(p.threads, fixture::testdata(p.trace)),
                                 "model" + std::to_string(p.threads) + ".ideal.parms", {"100000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" trace ended on trace "), std::string::npos) << r.out;
  fixture::expect_threads_complete(r.out, p.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, OneTraceOnEveryThread,
                         testing::Values(EveryThread{"corvane.smt4", 4, "model/loads_stores.zt", "loads_stores"}),
                         [](const testing::TestParamInfo<EveryThread>& info) {
                           return "threads_" + std::to_string(info.param.threads) + "_" + info.param.label;
                         });

}  // namespace
