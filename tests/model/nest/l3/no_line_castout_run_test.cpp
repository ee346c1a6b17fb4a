// Castout policy 3 in the shipped finite set-up: the L2 casts out every
// victim way, one that holds no line too, under an address of the
// requester's class (the class bits of the requester's address, high word
// 0). With the hand-made streams' low addresses that is the address of a
// line the run reads; the L3 once installed such a castout as a line, a read
// hit it and handed the L1.5 a line of state 0, and the run stopped with
// " return finite L15/L2/L3 line_state 0 ". Now the way it takes in the L3
// holds no line, and the lines really cast out are still found there.
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* trace;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.trace; }

class NoLineCastout : public testing::TestWithParam<Case> {};

TEST_P(NoLineCastout, RunsToItsLimitAndTheL3StillServesCastOutLines) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  // In place: the nest reads it before a block put at the end would set it.
  fixture::write_parms_replacing(dir, "policy3.parms",
                                 {{"set_num L2_castout_policy 1\n", "set_num L2_castout_policy 3\n"}},
                                 "model" + std::to_string(c.threads) + ".parms");
  const std::vector<std::string> traces(c.threads, fixture::testdata(std::string("model/") + c.trace));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "policy3.parms", {"3000", "test"}}, dir);
  fixture::expect_clean_end(r, {"line_state 0", "FATAL"});
  if (std::string(c.trace) != "stream_l15.zt") return;
  // Its later passes find lines that the L2 cast out in the L3.
  const std::vector<double> from_l3 = fixture::report_row(r.out, "Upon L1 dcache miss / L1 dcache prefetch", "L3 ");
  EXPECT_GT(std::accumulate(from_l3.begin(), from_l3.end(), 0.0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoLineCastout,
    testing::Values(Case{"corvane.scroll.java", 1, "stream_l15.zt"}, Case{"corvane.scroll.java", 1, "memory_stride.zt"},
                    Case{"corvane.scroll.java", 1, "stream_up.zt"}, Case{"corvane.smt", 2, "stream_l15.zt"},
                    Case{"corvane.smt", 2, "stream_up.zt"}, Case{"corvane.smt4", 4, "stream_l15.zt"},
                    Case{"corvane.smt4", 4, "memory_stride.zt"}, Case{"corvane.smt8", 8, "stream_l15.zt"},
                    Case{"corvane.smt8", 8, "memory_stride.zt"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.program) + "_" + info.param.trace;
      name = fixture::param_name(name);
      return name;
    });

}  // namespace
