/*
 * Runs the power trace writer in child processes, then unpacks the bzip2 file and compares its
 * text. Counters live in a statistics object that the fixture owns and the writer reaches through
 * the global power settings. A child has to exit normally before the parent reads the file, since
 * that is what completes it. Changes made in a child, to counters or to the writer's state, do not
 * reach the parent, so a later child starts the trace anew.
 */
#include "support/power/power_trace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/parms/run_parameters.hpp"
#include "support/power/power_vectors.hpp"
#include "tests/support/power/decompressed.hpp"

namespace {

class PowerTrace : public testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    // The test's own name goes into the path, so tests do not overwrite each other's traces.
    base = testing::TempDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    kernel::run_parameters.power_name.given = true;
    std::snprintf(kernel::run_parameters.power_name.text, sizeof kernel::run_parameters.power_name.text, "%s",
                  base.c_str());
    // Only a raw pointer is handed over; the fixture keeps ownership, and its member initializer
    // has already created the object by the time this runs.
    power_settings().out = out.get();
  }
  std::unique_ptr<model::stat_> out = std::make_unique<model::stat_>();
  std::string base;
};

// The second line holds differences: 25 - 10 = 15 completed and 6 - 4 = 2 issued, while the
// unchanged ISSUE[0] gives 0. The first line shows the full counts, with 4 + 1 = 5 as the issue
// total. Times are cut to whole cycles, so 100.9 prints as 100.
TEST_F(PowerTrace, BrenLinesAreDeltasOfTheCounters) {
  EXPECT_EXIT(
      {
        out->print_count = 10;
        out->ISSUE[3][0].count = 4;
        out->ISSUE[0][0].count = 1;
        if (write_power_trace(100.9) != 1) std::abort();
        out->print_count = 25;
        out->ISSUE[3][0].count = 6;
        if (write_power_trace(200.0) != 0) std::abort();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[ppc_read_qx\\] Opened bzip2 -9 -c > .*, collecting power trace.\n");
  const std::string text = decompressed("bzip2", base + ".bz2");
  const std::string header =
      "# Zel Bren Power Trace:\n#\n#    TIME      - Current Cycle\n"
      "# 00 CmplAOPs  - Completed architectural instructions for all threads \n"
      "# 01 DPfReqs   - Data Prefetch Requests for all threads\n"
      "# 02 FXU0      - Issued FXU0 IOPS for all threads\n"
      "# 03 FXU1      - Issued FXU1 IOPS for all threads\n"
      "# 04 LSU0      - Issued LSU0 IOPS for all threads\n"
      "# 05 LSU1      - Issued LSU1 IOPS for all threads\n"
      "# 06 VSX0      - Issued VSX0 IOPS for all threads\n"
      "# 07 VSX1      - Issued VSX1 IOPS for all threads\n"
      "# 08 BR        - Issued BR   IOPS for all threads\n"
      "# 09 CR        - Issued CR   IOPS for all threads\n"
      "# 10 ALL       - Issued IOPS for all threads\n"
      "# \n"
      "# Time      CmplAOPs DPrefReqs FXU0 FXU1 LSU0 LSU1 VSX0 VSX1 BR CR IssALLIOPs\n";
  EXPECT_EQ(text, header + "100 10 0 4 0 0 0 0 0 1 0 5 \n200 15 0 2 0 0 0 0 0 0 0 2 \n");
}

TEST_F(PowerTrace, DwynAndCoskHeadersByModelMode) {
  kernel::run_parameters.dwyn_mode = 1;
  IN_CHILD(write_power_trace(1.0));
  const std::string dwyn = decompressed("bzip2", base + ".bz2");
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(dwyn.rfind("# Zel Dwyn Power Trace:\n#\n#    TIME       - Current Cycle\n"
                       "# 00 CmplAOPs   - Completed architectural instructions for all threads \n"
                       "# 01 DPrefReqs  - Data Prefetch Requests for all threads\n"
                       "# 02 FXU0       - Issued FXU0 IOPS for all threads\n",
                       0),
            0u);
  EXPECT_NE(dwyn.find("# 14 IssALLIOPs - Issued IOPS for all threads\n# 15 Uthr0      - Uthrottle Level 0 (throttle "
                      "off)\n"),
            std::string::npos);
  EXPECT_NE(dwyn.find("# 19 LSU0_thr   - Uthrottle LSU0 unit             \n"), std::string::npos);
  kernel::run_parameters.dwyn_mode = 0;
  kernel::run_parameters.cosk_mode = 1;
  // The second child writes to the same path; the shell redirection empties the file first, so the
  // earlier trace does not remain.
  IN_CHILD(out->POWER_UTHROTTLE_LEVEL[1].count = 3; write_power_trace(1.0));
  const std::string cosk = decompressed("bzip2", base + ".bz2");
  EXPECT_NE(cosk.find("# 12 ALL       - Issued IOPS for all threads\n"
                      "# 13 Uthr0     - Uthrottle Level 0 (throttle off)\n"
                      "# 14 Uthr1     - Uthrottle Level 1               \n"),
            std::string::npos);
  // After the time, the 3 stands in column 14, the one the header names Uthr1.
  EXPECT_NE(cosk.find("\n1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3 0 0 0 0 0 0 0 0 \n"), std::string::npos) << cosk;
}

}  // namespace
