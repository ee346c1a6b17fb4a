// The drain after a short multi-thread run: the run driver fills no fetch
// group once the run has ended, so a thread's fetch holds after its first
// unfilled group and decode leaves that group alone, whether it starts a
// group there or reaches it from the buffer before. In a run this short the
// eight-thread rings hold fetch groups that were never filled; decoding one
// made operations without an instruction that broke their dispatch group's
// bookkeeping and stopped the finished run with status 1. The viewer scroll
// keeps the statistics step going after the report, so more of the front end
// runs in the drain and reaches the unfilled group from the one before.
//
// Nor does the stage take that group: its records are the buffer's earlier
// group's, and a taken branch among them redirected fetch and flushed from its
// old id, back over completed groups. On the four- and eight-thread programs a
// heavyweight sync still in flight after its group completed was flushed with
// them and gave its member back to the group that had taken its
// completion-table entry since; that group's slot count then went below zero
// and stopped the finished run with " slots_used error".
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* limit;  // all threads' completed instructions
  bool scroll = false;  // the viewer scroll on
};

// The viewer scroll, with its text area's bounds.
constexpr const char* kScrollLines =
    "begin_type Stat stat\n  set_num num_insts 40\n  set_num num_cycles 40\n  set_num scroll_pipe 1\nend_type\n";

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " limit " << c.limit << (c.scroll ? " scroll" : "");
}

class ShortRunDrain : public testing::TestWithParam<Case> {};

TEST_P(ShortRunDrain, EndsWithTheReportAndStatusZero) {
  const Case& c = GetParam();
  const char* const mix[] = {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt"};
  std::vector<std::string> traces;
  for (int t = 0; t < c.threads; ++t) traces.push_back(fixture::program_trace(mix[t % 5]));
  const fixture::ModelDirectory dir;
  std::string parms = "model" + std::to_string(c.threads) + ".parms";
  if (c.scroll) {
    fixture::write_parms_with(dir, "scroll.parms", kScrollLines, parms);
    parms = "scroll.parms";
  }
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, parms, {c.limit, "test"}}, dir);
  fixture::expect_clean_end(r, {"couldnt find grup", "lies outside its table"},
                            std::string(" trace ended on max inst ") + c.limit + " at time ");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShortRunDrain,
    testing::Values(Case{"corvane.smt8", 8, "337"}, Case{"corvane.smt8", 8, "748"}, Case{"corvane.smt8", 8, "1001"},
                    Case{"corvane.scroll.java.smt8", 8, "1001"}, Case{"corvane.smt8", 8, "20000"},
                    Case{"corvane.smt4", 4, "1001"}, Case{"corvane.scroll.java", 1, "1001"},
                    Case{"corvane.smt8", 8, "200", true}, Case{"corvane.scroll.java.smt8", 8, "337", true},
                    Case{"corvane.smt8", 8, "20000", true}, Case{"corvane.scroll.java", 1, "1001", true}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      name = fixture::param_name(name);
      return name + "_" + info.param.limit + (info.param.scroll ? "_scroll" : "");
    });

// The drain mixes with the ideal file: the four-thread one on every thread,
// the eight-thread one's listings on the threads in their order; the
// end-of-run check ends them.
struct Mix {
  const char* program;
  const char* parms;
  std::vector<std::string> listings;  // made at build time, one a thread
};

void PrintTo(const Mix& m, std::ostream* os) { *os << m.program; }

class MixDrain : public testing::TestWithParam<Mix> {};

TEST_P(MixDrain, EndsWithStatusZero) {
  const Mix& m = GetParam();
  std::vector<std::string> traces;
  for (const std::string& l : m.listings) traces.push_back(CORVANE_MODEL_TRACES "/" + l + ".zt");
  const fixture::ModelRun r = fixture::run_model(fixture::program(m.program), {traces, m.parms, {"100000", "test"}});
  fixture::expect_clean_end(r, {"slots_used error", "still holds"});
  fixture::expect_end_through_the_check(r);
}

const std::vector<std::string> kFourThreadMix(4, "drain_mix4");
const std::vector<std::string> kEightThreadMix = {"drain_mix8_1", "drain_mix8_2", "drain_mix8_3", "drain_mix8_4",
                                                  "drain_mix8_5", "drain_mix8_6", "drain_mix8_2", "drain_mix8_1"};

INSTANTIATE_TEST_SUITE_P(Programs, MixDrain,
                         testing::Values(Mix{"corvane.smt4", "model4.ideal.parms", kFourThreadMix},
                                         Mix{"corvane.scroll.java.smt4", "model4.ideal.parms", kFourThreadMix},
                                         Mix{"corvane.smt8", "model8.ideal.parms", kEightThreadMix},
                                         Mix{"corvane.scroll.java.smt8", "model8.ideal.parms", kEightThreadMix}),
                         [](const testing::TestParamInfo<Mix>& info) {
                           std::string name = info.param.program;
                           name = fixture::param_name(name);
                           return name;
                         });

}  // namespace
