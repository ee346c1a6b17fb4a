// The one-thread program with the rename dumps on for a few cycles: the run
// ends as without them, and standard error holds the dumps before and after
// the promotion of each cycle of the print window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

TEST(RenameDumpRun, TheDumpsOfEachCycleOfTheWindowPrintAndTheReportStaysTheSame) {
  const fixture::ModelDirectory dir;
  // The viewer window follows the same cycles (by instruction its close
  // would print on standard output).
  fixture::write_parms_with(dir, "dumps.parms",
                            "begin_type Stat Stat\n  set_num scroll_begin 200\n  set_num scroll_end 202\n"
                            "  set_num tolvane 3\nend_type\n"
                            "begin_type Mapper Mapper\n  set_num rename_debug 31\nend_type\n");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata("model/int_branch.zt")}, "dumps.parms", {"4999", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(r.out, fixture::slurp(fixture::testdata("model/int_branch.golden")));
  for (const char* moment : {"BEFORE", "AFTER "}) {
    std::vector<std::string> lines;
    for (int c = 200; c <= 202; ++c) {
      const std::string at = std::to_string(c);
      lines.push_back(std::string("RENAME ") + moment + " PROMOTE " + at +
                      ".000000\n ----- REMANE STATES trace_grup 0 at " + std::string(10 - at.size(), ' ') + at +
                      "\n\n+----- GPR ------\n");
      lines.push_back(" ----- REMANE STATES trace_grup 1 at " + std::string(10 - at.size(), ' ') + at +
                      "\n\n+----- GPR ------\n");
    }
    fixture::expect_in_order(r.err, lines);
  }
  EXPECT_EQ(fixture::count_of(r.err, "PROMOTE "), 6) << "the window's three cycles, both ends included";
  EXPECT_EQ(fixture::count_of(r.err, " ----- REMANE STATES "), 12);
  for (const char* block : {"GPR", "FPR", "XER"})
    EXPECT_EQ(fixture::count_of(r.err, std::string("+----- ") + block + " ------\n"), 12);
  for (const char* block : {"LKCT", "cr"})
    EXPECT_EQ(fixture::count_of(r.err, std::string("+----- ") + block + " ------\n"), 6) << "group 0 only";
  EXPECT_EQ(fixture::count_of(r.err, "+----- UMAPPER"), 0);
}

}  // namespace
