// With the ideal instruction side the groups behind the trace's end complete,
// and a cycle after the first the end-of-run check waits until the machine
// has given back what the trace's operations took, then ends the run: a few
// dozen cycles after the last "wg complete", on every program. The check used
// to count as held what a build's own steps leave: on four threads the
// interleave credits, which a store takes by its address and gets back by its
// entry's index, and on two to eight threads the GPR and FPR rename counts,
// which the start-up's register-cache placement and the swaps into the cache
// move off their valid entries. It then waited until the drain cut the run
// off, 500 cycles after the run's end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* trace;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.trace; }

class DrainedRun : public testing::TestWithParam<Case> {};

TEST_P(DrainedRun, EndsThroughTheEndOfRunCheck) {
  const Case& c = GetParam();
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {fixture::program_mix(c.threads, {c.trace}),
                                                       "model" + std::to_string(c.threads) + ".ideal.parms",
                                                       {"1000000", "test"}});
  fixture::expect_clean_end(r, {"still holds", "ERROR"});
  fixture::expect_end_through_the_check(r);
}

// matrix-fp swaps FPR values into the register cache; the 10k cuts do not on
// two threads.
INSTANTIATE_TEST_SUITE_P(Programs, DrainedRun,
                         testing::Values(Case{"corvane.scroll.java", 1, "lz-10k.zt"},
                                         Case{"corvane.smt", 2, "matrix-fp.zt"},
                                         Case{"corvane.scroll.java.smt", 2, "matrix-fp.zt"},
                                         Case{"corvane.smt4", 4, "lz-10k.zt"},
                                         Case{"corvane.scroll.java.smt4", 4, "lz-10k.zt"},
                                         Case{"corvane.smt8", 8, "lz-10k.zt"},
                                         Case{"corvane.scroll.java.smt8", 8, "lz-10k.zt"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.program;
                           name = fixture::param_name(name);
                           return name;
                         });

}  // namespace
