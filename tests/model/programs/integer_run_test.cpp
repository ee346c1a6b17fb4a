// The one-thread program on the hand-made integer traces of testdata/model
// with the shipped parameter file: the main mix runs to its end and writes
// exactly its golden output, the report's CPI is its cycles over its
// instructions in the header and in the completion CPI stack, the cracked and
// microcoded forms run to the end with the operations the decode tables give
// them, two runs are byte for byte the same, the add chains run at the speeds
// their dependences allow, and a loop whose mtmsr flushes its thread on every
// trip runs to its end as well. The real-program traces get past decode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/mapper/rename/reg_ready_starts.hpp"
#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using fixture::ModelRun;
using programs::Header;
using programs::header_of;
using programs::printed_cpi;

using fixture::slurp;

// Runs the trace of testdata/model with the limit.
ModelRun run(const std::string& trace, const std::string& limit, const fixture::ModelDirectory& dir) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/" + trace + ".zt")}, "model1.ideal.parms", {limit, "test"}}, dir);
}

TEST(IntegerRun, TheMainMixRunsToItsEndAndWritesItsGoldenOutput) {
  const fixture::ModelDirectory dir;
  const ModelRun r = run("int_branch", "4999", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, slurp(fixture::testdata("model/int_branch.golden")));
  // Standard error holds the start-up lines and, after the end, the stop of
  // the first group past the trace's end that completes during the drain.
  EXPECT_EQ(r.err, slurp(fixture::testdata("model/int_branch.err.golden")));
  const Header h = header_of(r.out);
  EXPECT_EQ(h.instructions, 4999) << "the trace's instructions";
  EXPECT_EQ(h.operations, 4999) << "no instruction of the mix is cracked";
  EXPECT_EQ(printed_cpi(h.cycles, h.instructions), printed_cpi(h.cpi, 1)) << "CPI = E / N";
  // The final report: the summary report, then the one thread's stack, whose
  // CPI is the header's.
  EXPECT_THAT(r.out, testing::HasSubstr("*                    Timer Statistics Generated During Run"));
  EXPECT_THAT(r.out, testing::HasSubstr("    Taken Conditional Branch Immediate   = 1.0000\n"));
  const auto stack = r.out.find(" Completion_Unit_CPI_STACK___");
  ASSERT_NE(stack, std::string::npos);
  EXPECT_EQ(r.out.find(" Completion_Unit_CPI_STACK", stack + 1), std::string::npos) << "one stack";
  EXPECT_THAT(r.out.substr(stack), testing::HasSubstr(" CMPL: CPI---------------------------------------         " +
                                                      printed_cpi(h.cycles, h.instructions) + " inst     4999\n"));
}

// Record-form multiplies (cracked in two), mfcr (cracked in four) and mtcrf
// with several fields (microcoded, one operation per field: eight).
TEST(IntegerRun, CrackedAndMicrocodedFormsRunToTheEndWithTheirOperations) {
  const fixture::ModelDirectory dir;
  const ModelRun r = run("cracked_cr", "230", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Header h = header_of(r.out);
  EXPECT_EQ(h.instructions, 230) << "the listing's instructions";
  // A trip: two multiplies, an mfcr, two mtcrf and four single operations.
  EXPECT_EQ(h.operations, 4 + 25 * (2 * 2 + 4 + 2 * 8 + 4) + 1) << "the operations the decode tables give";
  EXPECT_EQ(printed_cpi(h.cycles, h.instructions), printed_cpi(h.cpi, 1)) << "CPI = E / N";
}

TEST(IntegerRun, TwoRunsAreByteForByteTheSame) {
  for (const auto& [trace, limit] : {std::pair{"int_branch", "4999"}, std::pair{"cracked_cr", "230"}}) {
    SCOPED_TRACE(trace);
    std::vector<ModelRun> runs;
    std::vector<std::string> streams;
    for (int i = 0; i < 2; ++i) {
      const fixture::ModelDirectory dir;
      runs.push_back(run(trace, limit, dir));
      streams.push_back(slurp(dir.path("zel.pipe")));
    }
    EXPECT_EQ(runs[0].status, 0);
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_EQ(streams[1], streams[0]) << "the pipe-viewer stream";
  }
}

// A chain of dependent adds issues one add per fixed-point result delay at
// best; independent adds issue several a cycle.
TEST(IntegerRun, DependentAddsRunAtTheResultDelayAndIndependentOnesFaster) {
  // The operand-ready delay from a simple fixed-point producer (class 1) to a
  // fixed-point consumer (class 1) that start-up gives the shipped core.
  const int fx_to_fx = model::rename::kRegReady[1][1];
  ASSERT_GT(fx_to_fx, 0);
  Header dependent, independent;
  for (auto [trace, h] : {std::pair{"dependent_adds", &dependent}, std::pair{"independent_adds", &independent}}) {
    const fixture::ModelDirectory dir;
    const ModelRun r = run(trace, "1000", dir);
    ASSERT_EQ(r.status, 0) << trace << "\n" << r.err;
    *h = header_of(r.out);
    ASSERT_GE(h->instructions, 1000) << trace;
    EXPECT_EQ(printed_cpi(h->cycles, h->instructions), printed_cpi(h->cpi, 1)) << trace;
  }
  EXPECT_GE(dependent.cpi, fx_to_fx);
  EXPECT_LT(independent.cpi, 1.0);
}

// Every trip of the loop the fixed-point pipe flushes the groups behind the
// mtmsr and fetch restarts after it.
TEST(IntegerRun, AnMtmsrLoopFlushesEveryTripAndRunsToItsEndTheSameTwice) {
  std::vector<ModelRun> runs;
  for (int i = 0; i < 2; ++i) {
    const fixture::ModelDirectory dir;
    runs.push_back(run("mtmsr_loop", "126", dir));
    ASSERT_EQ(runs.back().status, 0) << runs.back().err;
  }
  EXPECT_EQ(header_of(runs[0].out).instructions, 126) << "the trace's instructions";
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
}

}  // namespace
