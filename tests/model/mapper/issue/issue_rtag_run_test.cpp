// The one-thread program with the issue-tag dumps on for a few cycles: each
// cycle of the print window dumps both tables, and the report stays the same.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

// Runs the whole model with a print window of cycles 200 to 202 and the issue-tag dump on, then
// compares standard output with the golden report and looks for the dumps on the error stream.
TEST(IssueRtagRun, EachCycleOfTheWindowDumpsBothTablesAndTheReportStaysTheSame) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "rtags.parms",
                            "begin_type Stat Stat\n  set_num scroll_begin 200\n  set_num scroll_end 202\n"
                            "  set_num tolvane 3\nend_type\n"
                            "begin_type Mapper Mapper\n  set_num issue_rtag_debug 6\nend_type\n");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata("model/int_branch.zt")}, "rtags.parms", {"4999", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(r.out, fixture::slurp(fixture::testdata("model/int_branch.golden")));
  // Both ends of the window count. The fpr header must follow the gpr footer directly, so the two
  // dumps have to be adjacent and empty.
  for (int c = 200; c <= 202; ++c) {
    const std::string at = " at " + std::to_string(c) + ".000000\n";
    EXPECT_NE(r.err.find("+---- gpr_issue_rtag[0]" + at + "+------------\n+---- fpr_issue_rtag[0]" + at +
                         "+------------\n"),
              std::string::npos)
        << c;
  }
  // An exact count also rules out dumps outside the window: 202 - 200 + 1 = 3.
  EXPECT_EQ(fixture::count_of(r.err, "+---- gpr_issue_rtag["), 3) << "the window's three cycles, group 0 only";
  EXPECT_EQ(fixture::count_of(r.err, "+---- fpr_issue_rtag["), 3);
  EXPECT_EQ(fixture::count_of(r.err, "| "), 0) << "no held entry";
}

}  // namespace
