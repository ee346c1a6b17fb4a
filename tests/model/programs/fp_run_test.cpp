// The one-thread program on integer operations with floating-point and
// vector arithmetic: the single add and the dependent chain (add, multiply,
// multiply-add, divide, square root) run to their ends through the
// floating-point pipes, two runs are byte for byte the same, and the chain
// takes at least the latencies of its classes; the vector chain (simple,
// permute, complex and float operations) runs to its end through the vector
// pipes the same twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using fixture::ModelRun;

ModelRun run(const std::string& trace, const std::string& limit, const fixture::ModelDirectory& dir) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/" + trace + ".zt")}, "model1.ideal.parms", {limit, "test"}}, dir);
}

struct Header {
  long long completed = -1;  // architected instructions
  double cycles = -1;
};

Header header_of(const std::string& out) {
  Header h;
  const auto arch = fixture::find_line(out, "\n arch inst ");
  const auto trace = fixture::find_line(out, " trace 0 lpar ");
  if (!arch || !trace) return h;
  long long instructions = 0;
  std::sscanf(arch->c_str(), " arch inst %lld time %lf", &instructions, &h.cycles);
  std::sscanf(trace->c_str(), " trace 0 lpar %*d completed arch %lld", &h.completed);
  return h;
}

TEST(FpRun, TheFloatingPointAddRunsToTheEnd) {
  const fixture::ModelDirectory dir;
  const ModelRun r = run("int_fadd", "6", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(header_of(r.out).completed, 6);
  EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("is not built yet")));
}

TEST(FpRun, TheDependentChainRunsToItsEndTheSameTwiceAndTakesItsClassLatencies) {
  const fixture::ModelDirectory dir;
  const ModelRun first = run("fp_chain", "12", dir);
  ASSERT_EQ(first.status, 0) << first.err;
  const Header h = header_of(first.out);
  EXPECT_EQ(h.completed, 12) << "the trace's instructions";
  // Six dependent operations: four of the short class (10 cycles each) and
  // the divide and square root of the long classes (29 cycles at least).
  EXPECT_GE(h.cycles, 4 * 10 + 2 * 29);
  const ModelRun second = run("fp_chain", "12", dir);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
}

TEST(FpRun, TheVectorChainRunsToItsEndTheSameTwice) {
  const fixture::ModelDirectory dir;
  const ModelRun first = run("vector_mix", "12", dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(header_of(first.out).completed, 12) << "the trace's instructions";
  EXPECT_THAT(first.err, testing::Not(testing::HasSubstr("is not built yet")));
  EXPECT_THAT(first.err, testing::Not(testing::HasSubstr("impossible finish time")));
  const ModelRun second = run("vector_mix", "12", dir);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
}

}  // namespace
