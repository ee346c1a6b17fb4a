// Whether the real programs' figures are plausible: the integer programs'
// CPI lies between that of independent adds (the machine's width) and 3, and
// matrix-fp's CPI rises when its floating-point latencies are doubled (a test
// program, fp_latency_doubled.cpp, doubles them).
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr double kSlowestPlausible = 3;

programs::Header run(const std::string& program, const std::string& trace, const char* limit) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = fixture::run_model(program, {{trace}, "model1.ideal.parms", {limit, "test"}}, dir);
  EXPECT_EQ(r.status, 0) << trace << "\n" << r.err;
  return programs::header_of(r.out);
}

const std::string kShipped = fixture::program("corvane.scroll.java");

TEST(Plausibility, IntegerProgramsRunBetweenIndependentAddsAndThreeCyclesAnInstruction) {
  const double adds = run(kShipped, fixture::testdata("model/independent_adds.zt"), "1000").cpi;
  ASSERT_GT(adds, 0);
  for (const char* name : {"sort-search-10k", "strings"}) {
    SCOPED_TRACE(name);
    const double cpi = run(kShipped, fixture::program_trace(std::string(name) + ".zt"), "10000").cpi;
    EXPECT_GT(cpi, adds);
    EXPECT_LT(cpi, kSlowestPlausible);
  }
}

TEST(Plausibility, MatrixFpRunsSlowerWithDoubledFloatingPointLatencies) {
  const programs::Header shipped = run(kShipped, fixture::program_trace("matrix-fp.zt"), "10000");
  const programs::Header doubled = run(FP_LATENCY_DOUBLED_PROGRAM, fixture::program_trace("matrix-fp.zt"), "10000");
  ASSERT_GT(shipped.cpi, 0);
  EXPECT_EQ(doubled.instructions, shipped.instructions);
  EXPECT_GT(doubled.cpi, shipped.cpi);
}

}  // namespace
