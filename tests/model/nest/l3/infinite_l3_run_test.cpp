// Whole runs of every thread count on the hand-made streams, one copy per
// thread, with the shipped finite parameter file in which only the L3 is
// infinite. Every read then hits way 0 of its L3 class, mostly a way that
// never held a line; the lines it supplied once came without a line state,
// and the first of them that the L1.5 cast back into the L2 stopped the run.
// Now the runs end with their traces.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr const char* kLimit = "3000";  // past the streams' ends: the runs end with a trace

struct Case {
  const char* program;
  int threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program; }

class InfiniteL3Run : public testing::TestWithParam<Case> {};

TEST_P(InfiniteL3Run, StreamsRunToTheirEnd) {
  const Case& c = GetParam();
  for (const char* stream : {"stream_l15.zt", "stream_l2.zt", "memory_stride.zt"}) {
    SCOPED_TRACE(stream);
    const fixture::ModelDirectory dir;
    // In place: the nest reads it before a block put at the end would set it.
    const std::string parms = "infinite_l3.parms";
    fixture::write_parms_replacing(dir, parms, {{"set_num inf_L3 0\n", "set_num inf_L3 1\n"}},
                                   "model" + std::to_string(c.threads) + ".parms");
    const std::vector<std::string> traces(c.threads, fixture::testdata(std::string("model/") + stream));
    const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, parms, {kLimit, "test"}}, dir);
    fixture::expect_clean_end(r, {"line state 0", "line_state 0", "ERROR"});
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, InfiniteL3Run,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.smt4", 4}, Case{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.program;
                           name = fixture::param_name(name);
                           return name;
                         });

}  // namespace
