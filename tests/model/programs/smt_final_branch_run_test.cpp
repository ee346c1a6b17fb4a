// The final branch the feed puts at a trace's end, on the two-thread
// programs, whose finite file puts thread 1 in thread group 1. The branch's
// slot holds no record of the thread, and the branch kept the groups of
// thread 0: it passed the decode pipe in group 0's place, where group 0's
// held stages kept it back while the rest of its dispatch group went on. It
// reached dispatch after the filler groups behind it and merged into the
// youngest of their completion-table entries, which the next flush then left
// behind with its position; the run stopped with status 1 on "gct_pos != 1"
// as the thread's last group completed. The stops came with timing-only
// settings of the finite file; the short trace on thread 0 (group 0) ran
// through before as well.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  std::vector<const char*> traces;  // "model/x.zt" a hand-made trace of testdata, else a real program's
  int ending;                       // the thread whose trace ends the run
};

// A timing-only setting of the finite file under which the stop came.
constexpr const char* kPerfectLinkStack = "begin_type Ifetch_unit ifetch_unit\n  set_num perfect_link_stack 1\nend_type\n";

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " trace ending on thread " << c.ending; }

std::string trace_file(const std::string& name) {
  return name.starts_with("model/") ? fixture::testdata(name) : fixture::program_trace(name);
}

class FinalBranch : public testing::TestWithParam<Case> {};

TEST_P(FinalBranch, ThreadCompletesItsTraceAndTheRunEndsCleanly) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "timing.parms", kPerfectLinkStack, "model2.parms");
  std::vector<std::string> traces;
  for (const char* t : c.traces) traces.push_back(trace_file(t));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "timing.parms", {"4999", "bench"}}, dir);
  const std::string t = std::to_string(c.ending);
  fixture::expect_clean_end(r, {"gct_pos", "ERROR"},
                            " trace ended on trace " + t + " ending, last arch inst 64 completed, all threads ");
  EXPECT_EQ(fixture::report_figure(r.out, " trace " + t + " lpar 0 completed arch"), 64);
}

// Stopped at cycle 11751 with the short trace on thread 1.
INSTANTIATE_TEST_SUITE_P(
    Programs, FinalBranch,
    testing::Values(Case{"corvane.smt", {"strings.zt", "model/stream_l2.zt"}, 1},
                    Case{"corvane.scroll.java.smt", {"strings.zt", "model/stream_l2.zt"}, 1},
                    Case{"corvane.smt", {"model/stream_l2.zt", "strings.zt"}, 0},
                    Case{"corvane.scroll.java.smt", {"model/stream_l2.zt", "strings.zt"}, 0}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      name = fixture::param_name(name);
      return name + "_thread_" + std::to_string(info.param.ending);
    });

}  // namespace
