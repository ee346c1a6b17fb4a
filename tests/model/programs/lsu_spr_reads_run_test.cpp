// Reads of load-store special registers into all 32 GPRs on every thread
// (testdata/model/lsu_spr_reads.lst). Such an mfspr ends with the store
// pipe's bookkeeping, and its result entered the register cache through the
// dependency agent's write at finish only once that agent was given the
// op's targets: before, no castout could free the result's rename entry, and
// eight threads (four a thread group, 128 last writes for a pool of 124)
// took every GPR entry of their group and hung ("THREAD t is HUNG"). Each
// program runs to the end of its first trace, and every thread completes
// instructions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

struct Case {
  const char* program;
  int threads;
  const char* parms;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms; }

constexpr int kLastInstruction = 64;  // two passes of 32 reads

class LsuSprReads : public testing::TestWithParam<Case> {};

TEST_P(LsuSprReads, RunToTheFirstTraceEnd) {
  const Case& c = GetParam();
  const fixture::ModelRun r = fixture::run_listing_on_every_thread(c.program, c.threads, c.parms, "lsu_spr_reads");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("is HUNG")));
  const std::string last = std::to_string(kLastInstruction);
  EXPECT_THAT(r.out, HasSubstr(c.threads == 1 ? " trace ended on max inst " + last + " at time "
                                              : " last arch inst " + last + " completed"));
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, LsuSprReads,
                         testing::Values(Case{"corvane.scroll.java", 1, "model1.parms"},
                                         Case{"corvane.smt", 2, "model2.parms"},
                                         Case{"corvane.smt4", 4, "model4.parms"},
                                         Case{"corvane.smt8", 8, "model8.parms"},
                                         Case{"corvane.smt8", 8, "model8.ideal.parms"},
                                         Case{"corvane.scroll.java.smt8", 8, "model8.parms"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.program) + "_" + info.param.parms;
                           name = fixture::param_name(name);
                           return name;
                         });

}  // namespace
