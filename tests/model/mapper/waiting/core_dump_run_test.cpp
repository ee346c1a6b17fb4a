// The one-thread program whose thread hangs from the start: the hang
// watchdog's dumps run and the core dump, the last of them, ends the run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

TEST(CoreDumpRun, AHungThreadEndsTheRunThroughTheCoreDump) {
  const fixture::ModelDirectory dir;
  // The thread's last completion lies a million cycles back.
  std::string text = fixture::slurp(dir.path("model1.ideal.parms"));
  const std::size_t map = text.find("\nstructure MAP ");
  ASSERT_NE(map, std::string::npos);
  text.insert(text.find('\n', map + 1) + 1, "assign_num hang_detect[0].last_cmpl_time -1000000\n");
  std::ofstream(dir.path("hang.parms"), std::ios::binary) << text;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata("model/int_branch.zt")}, "hang.parms", {"4999", "test"}}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("THREAD 0 is HUNG"), std::string::npos) << r.out.substr(0, 2000);
  // The watchdog's other dumps, then the core dump's six in their order.
  fixture::expect_in_order(r.err, {" gps reqs - trace 0", "LMQs at 1.000000\n", " gct list for id ",
                                   "+--- GPR AMC STATE at 1.000000", "+--- FPR AMC STATE at 1.000000",
                                   "load_q_used 0 ", " ORDER FX/LSU Queue time 1.000000\n"});
  const std::size_t order = r.err.find(" ORDER FX/LSU Queue time ");
  ASSERT_NE(order, std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(fixture::count_of(r.err.substr(order), "| [0]["), 112);
  // Nothing follows the issue-tag blocks but the stop's own lines.
  const std::string tail =
      "| [0][111] id 0      tr 0 go 0 side 0 tstamp 0      | [1][111] id 0      tr 0 go 0 side 0 tstamp 0      |\n"
      "+---- gpr_issue_rtag[0] at 1.000000\n+------------\n"
      "+---- fpr_issue_rtag[0] at 1.000000\n+------------\n"
      "FATAL INTERNAL ERROR: zel based time 1.000000.\nJava Scrolling - scroll off time 1.000000.\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

}  // namespace
