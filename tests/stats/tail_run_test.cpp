// The one-thread program on the integer-and-branch mix with an access code:
// the register, rename, reservation and tail sections of the detailed report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"
#include "text_checks.hpp"

namespace {

class DetailedTail : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fixture::ModelDirectory dir;
    fixture::write_parms_with(dir, "detailed.parms",
                              "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                  "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\nend_type\n");
    const fixture::ModelCommand command{{fixture::testdata("model/int_branch.zt")}, "detailed.parms", {"4999", "test"}};
    for (fixture::ModelRun*& run : runs) run = new fixture::ModelRun(fixture::run_model(program(), command, dir));
  }
  static void TearDownTestSuite() {
    for (fixture::ModelRun*& run : runs) {
      delete run;
      run = nullptr;
    }
  }
  static std::string program() { return fixture::program("corvane.scroll.java"); }
  static fixture::ModelRun* runs[2];
};

fixture::ModelRun* DetailedTail::runs[2] = {};

// The number after a label, from `at` on; NaN when the label is missing.
double number_after(const std::string& text, const std::string& label, std::size_t at = 0) {
  const std::size_t found = text.find(label, at);
  EXPECT_NE(found, std::string::npos) << label;
  return found == std::string::npos ? NAN : std::stod(text.substr(found + label.size()));
}

TEST_F(DetailedTail, SectionsInReportOrderAndTheSameInTwoRuns) {
  ASSERT_EQ(runs[0]->status, 0) << runs[0]->err;
  expect_in_order(runs[0]->out, {"\nheader_wait\n", "\nheader_unknown\nIOP NUMBER GPR SOURCES HISTOGRAM:\n",
                                 "\nheader_regs\n", "\nheader_rename\n", "\nheader_larx_stcx\n",
                                 "\nheader_hang_buster\n", "\nheader_arch_ops\n", "\nheader_grp_cmpl\n",
                                 "\nheader_b2b_issue\n", "\nTOTAL FXU b2b (back to back): ", "\nheader_ops\n"});
  EXPECT_EQ(runs[1]->out, runs[0]->out);
}

// The completed groups have sizes and their means are numbers (the trace has
// no microcoded instructions, so the first is 0); GPR renames were in use.
TEST_F(DetailedTail, GroupSizesAndGprRenames) {
  const std::string& out = runs[0]->out;
  const std::size_t sizes = out.find("     Group_sizes_at_completion \n");
  ASSERT_NE(sizes, std::string::npos);
  std::istringstream rows(out.substr(sizes));
  std::string line;
  std::getline(rows, line);
  std::getline(rows, line);
  long groups = 0;
  while (std::getline(rows, line) && line.rfind(" AVG  ", 0) != 0) groups += std::stol(line.substr(5, 10));
  EXPECT_GT(groups, 0);
  std::istringstream means(line.substr(6));
  int measures = 0;
  for (std::string mean; means >> mean; ++measures) EXPECT_TRUE(std::isfinite(std::stod(mean))) << line;
  EXPECT_EQ(measures, 5) << line;
  EXPECT_GT(std::stod(line.substr(16)), 0) << "the architected instructions per group: " << line;
  const double renames = number_after(out, "  Average GPR renames in use ", out.find("     Gpr_usage: Mapper 0\n"));
  EXPECT_TRUE(std::isfinite(renames) && renames > 0) << renames;
}

// The total after the report body is the 32-bit sum of the matrix's cells.
TEST_F(DetailedTail, BackToBackTotalIsTheMatrixSum) {
  const std::string& out = runs[0]->out;
  const std::size_t matrix = out.find("\nheader_b2b_issue\n");
  ASSERT_NE(matrix, std::string::npos);
  std::istringstream in(out.substr(out.find(" DESTINATION |", matrix)));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // the rule
  std::uint32_t sum = 0;
  for (int d = 0; d < 9 && std::getline(in, line); ++d) {
    std::istringstream cells(line.substr(line.find('|') + 1));
    int cells_read = 0;
    for (long cell; cells >> cell; ++cells_read) sum += static_cast<std::uint32_t>(cell);
    EXPECT_EQ(cells_read, 9) << line;
  }
  EXPECT_EQ(number_after(out, "\nTOTAL FXU b2b (back to back): ", matrix), static_cast<int>(sum));
}

}  // namespace
