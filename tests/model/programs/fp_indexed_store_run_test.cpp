// Indexed floating-point stores (stfsux, stfdux, stfsx) in a row: the address
// op and the data op of each share one unified-queue position, and the quad
// count of the fixed-point queue's occupancy pass counts that position once.
// The address op carried the fixed-point-form mark of the indexed forms and
// counted beside its data op, so eight such stores filled the count of a quad
// and the next dispatch stopped the run on the quad bound with status 1 (one,
// two and eight threads; four threads keep no quads). The hand-made stream on
// every thread of each program runs to the end of its first trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

struct Case {
  const char* program;
  int threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program; }

class FpIndexedStores : public testing::TestWithParam<Case> {};

TEST_P(FpIndexedStores, RunToTheFirstTraceEndWithinTheQuadBound) {
  const Case& c = GetParam();
  const std::string trace = fixture::testdata("model/fp_indexed_stores.zt");
  const std::string parms = "model" + std::to_string(c.threads) + ".parms";
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program),
                         {std::vector<std::string>(c.threads, trace), parms, {"9000000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("> (unified_queue/4)")));
  const std::string end =
      c.threads == 1 ? " trace ended on max inst 112 at time " : " trace 0 lpar 0 completed arch 112 ";
  EXPECT_THAT(r.out, HasSubstr(end));
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, FpIndexedStores,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.scroll.java.smt", 2}, Case{"corvane.smt4", 4},
                                         Case{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.program;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

}  // namespace
