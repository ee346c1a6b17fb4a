// The front-end part of the detailed report on hand-filled statistics
// objects: the per-thread passes, the combined pass with several threads, and
// the balance-flush and decode-cache statistics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "section_output.hpp"
#include "stats/fetch_state_rows.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

class IfetchReport : public StatsTest {
 protected:
  static std::string section(int traces) {
    return section_text(stats::print_header_ifetch, {.cycles = 100, .instructions = 50, .traces = traces});
  }
};

// One thread: the combined heading right after the thread's, the fetcher's
// all-threads CLB histogram from slot 1, no combined pass or all-traces block.
TEST_F(IfetchReport, OneThreadPrintsNoCombinedPass) {
  stat->IF[0][0][4].count = 7;
  stat->IF[0][1][4].count = 2;
  stat->IF_CLB[0][0][2].count = 1;
  stat->IF_CLB[1][0][3].count = 4;
  stat->IF_CLB[1][0][5].count = 4;
  stat->WG_FLUSHES = 2;
  stat->WG_FLUSHED_BR = 5;
  const std::string out = section(1);
  // The banner as a line, a newline of its own, then the section's title.
  EXPECT_THAT(out, testing::StartsWith(std::string(stats::kConfidentialBanner) +
                                       "\n\nheader_ifetch\nIFETCH STATE: Trace 0  \nIFETCH STATE: Combined Traces\n"
                                       "IFETCH STATE: cache_wait                                         (CG:"));
  EXPECT_THAT(out, HasSubstr("\nIFETCH STATE: fetch                                              (CG:       7) "
                             "(WG:       2)\n"));
  EXPECT_THAT(out, HasSubstr("IFETCH STATE: flush_mtmsr_rfid_sc "));
  // The decoder's view of a thread that never decoded: its mean line only.
  expect_in_order(out, {"IFETCH CLBS             2 (CG:       1) (WG:       0)\n\n"
                        "AVERAGE                   (CG:    2.00) (WG:    -nan)\n\n",
                        "IFETCH CLBS             3 (ALL:       4)\nIFETCH CLBS             5 (ALL:       4)\n\n"
                        "AVERAGE TOTAL CLBs        (ALL:    4.00) \n\n",
                        "\nAVERAGE                   (CG:    -nan) (WG:    -nan)\n\nheader_misc\n"});
  // An integer division: 5 / 2 prints 2.00.
  EXPECT_THAT(out, HasSubstr("by branch mispredict: "
                             "    2.00\n\n\n"));
  EXPECT_EQ(occurrences(out, "IFETCH STATE: Combined Traces"), 1);
  EXPECT_THAT(out, Not(HasSubstr("All Traces")));
  EXPECT_THAT(out, Not(HasSubstr("Balance Flush Cycles")));
  EXPECT_THAT(out, HasSubstr("\nheader_misc\nMisaligned Access Flushes Trace 0\n"));
}

// Two threads: the combined pass once, after thread 1's block; fetch states
// summed in 32 bits; the hold reasons summed into slot 2 afresh each report;
// every balance-flush cell; the all-traces blocks numbered 2.
TEST_F(IfetchReport, TwoThreadsPrintTheCombinedPassOnce) {
  stat->IF[0][0][0].count = 0xFFFFFFFF;
  stat->IF[1][0][0].count = (std::int64_t{1} << 32) + 2;
  stat->IF[0][1][78].count = 3;
  stat->IFU_HOLD[0][1].cnt = 3;
  stat->IFU_HOLD[1][1].cnt = 4;
  stat->IFU_HOLD[2][1].cnt = 100;
  stat->IFU_HOLD[0][19].cnt = 5;
  stat->balance_flush_cycle[0].count = 8;
  stat->balance_flush_cycle[499].count = 9;
  stat->LHS_TABLE[2][2].count = 5;
  stat->LHS_TABLE[2][16].count = 2;
  const std::string first = section(2);
  EXPECT_EQ(stat->IFU_HOLD[2][1].cnt, 7);
  EXPECT_EQ(stat->IFU_HOLD[2][19].cnt, 5);
  EXPECT_EQ(section(2), first);
  EXPECT_EQ(stat->IFU_HOLD[2][1].cnt, 7);

  EXPECT_THAT(first, HasSubstr("IFETCH STATE: Trace 0  \nIFETCH STATE: cache_wait "));
  EXPECT_EQ(occurrences(first, "IFETCH STATE: Combined Traces"), 1);
  expect_in_order(first, {"IFETCH STATE: Trace 1  \n", "Addis Histogram", "IFETCH STATE: Combined Traces\n"
                          "IFETCH STATE: cache_wait                                         (CG:       1) (WG:"});
  const std::string combined = first.substr(first.find("IFETCH STATE: Combined Traces"));
  EXPECT_THAT(combined, HasSubstr("IFETCH STATE: flush_mtmsr_dd2 "));
  EXPECT_THAT(combined, HasSubstr("\nIFETCH STATE: redir_BTACBHT (CG:       0) (WG:       3)\n\n"
                                  "IFETCH STATE: HOLD_CLB      (CG:"));
  EXPECT_THAT(combined, HasSubstr("IFAR HOLDS \nIFETCH STATE: TRANS                0\n"
                                  "IFETCH STATE: MISS                 7\n"));
  EXPECT_THAT(combined, HasSubstr("IFETCH STATE: TOTAL                5\n\n"));
  EXPECT_THAT(combined, HasSubstr("Balance Flush Cycles (cycles between 2 adjacent balance flushes:\n"
                                  "           0     1     2     3     4     5     6     7     8     9\n"
                                  "     0     8     0"));
  EXPECT_THAT(combined, HasSubstr("\n    49     0     0     0     0     0     0     0     0     0     9\n\n"));
  EXPECT_EQ(occurrences(combined, "\n    4"), 10);  // rows 40 .. 49
  expect_in_order(combined, {"Misaligned load flushes All Traces\n", "------LOADS 64b--   ",
                             "Store Hit Lod (SHL) Predictor Stats ALL TRACES\n", "both x-form one  same reg",
                             "Load Hit Store (LHS) Predictor Stats trace 2\n",
                             " total cycles load stalled                                 5 avg wait time   2.50\n",
                             "ZERO Op Stats trace 2\n", " Balanced Flush Multiplicity "});
  EXPECT_THAT(combined, Not(HasSubstr("128b contained")));
  EXPECT_THAT(combined, Not(HasSubstr("RA same RB diff")));
  EXPECT_THAT(combined, Not(HasSubstr("Addi Histogram")));
}

// The all-traces rejects of a load on a store whose data is not ready: each
// d-form row of one base register holds the GPR1 and the other bases, so the
// form rows add up to the group's total as each thread's rows do.
TEST_F(IfetchReport, AllTracesLoadHitStoreRowsAddUpToTheirGroup) {
  auto& all = stat->LHS_STATS[2];
  all[8].count = 8;  // not ready: 2 + 3 GPR1, 1 + 1 other, 1 different forms
  all[9].count = 2;
  all[10].count = 3;
  all[1].count = 1;
  all[2].count = 1;
  all[7].count = 1;
  const std::string out = section(2);
  const std::string combined = out.substr(out.find("Store Hit Lod (SHL) Predictor Stats ALL TRACES"));
  EXPECT_THAT(combined, HasSubstr("SDQ Not Ready LHS Rejects                                      8\n"
                                  "-------------------------                        ----------\n"
                                  "  both d-form same base reg + disp                                3\n"
                                  "  both d-form same base reg + diff disp                           4\n"));
}

// Flushed instructions without a counted flush: the single-precision
// division's infinity, not a stop.
TEST_F(IfetchReport, FlushedInstructionsWithoutAFlushPrintInfinity) {
  stat->WG_FLUSHED_BR = 5;
  EXPECT_THAT(section(1), HasSubstr("by branch mispredict:      inf\n\n\n"));
  stat->WG_FLUSHED_BR = 0;
  EXPECT_THAT(section(1), Not(HasSubstr("Average number of dispatched")));
}

// The flush-to-dispatch table and the final CR write probability.
TEST_F(IfetchReport, FlushToDispatchGates) {
  stat->FLSH_DSP[0][0].count = 3;
  stat->FLSH_DSP_CR[0][19].count = 4;
  stat->FLSH_DSP[0][18].count = 6;
  stat->completed_cr_write[0].count = 1;
  stat->print_trace[0].number = 4;
  p.dynamic_wg_cr_write = 1;
  EXPECT_THAT(section(1), Not(HasSubstr("Branch Mispredict Flush to")));
  p.count_fcmp_stats = 1;
  const std::string out = section(1);
  expect_in_order(out, {"\nBranch Mispredict Flush to ... time\n", "  1      -         0      |",
                        " 18      -         6      |            0        |         0   \n",
                        "No Disp  -         3      |            0        |         0   \n",
                        "Over 19  -         0      |            4        |         0   \n\n",
                        "Final cr wite prob used for wrong guess insts is 1/4 = 0.2500\n\n\n"});
  p.dynamic_wg_cr_write = 0;
  EXPECT_THAT(section(1), Not(HasSubstr("Final cr wite")));
}

// The misalignment notes by the two run parameters: values outside the
// known load definitions print no load note.
TEST_F(IfetchReport, MisalignmentNotes) {
  struct Case {
    int load, store;
    const char* load_note;  // null: none
    bool store_note;
  };
  const Case cases[] = {
      {0, 0, "a 32B boundary if miss and 64B if hit\n", true},
      {1, 0, "a 32B boundary\n", true},
      {2, 1, "a 16B boundary\n", false},
      {3, 1, "a 32B boundary if miss and 128B if hit\n", false},
      {-1, 0, nullptr, true},
      {5, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    p.misallign_load_alg = c.load;
    p.misallign_store_alg = c.store;
    const std::string out = section(1);
    const std::string load = "\nNOTE: Misaligned load is defined as crossing ";
    if (c.load_note)
      EXPECT_THAT(out, HasSubstr(load + c.load_note)) << c.load;
    else
      EXPECT_THAT(out, Not(HasSubstr(load))) << c.load;
    EXPECT_EQ(occurrences(out, "NOTE: Misaligned store is defined"), c.store_note ? 1 : 0) << c.store;
  }
}

// The decode cache: an entry set only in a thread slot is skipped; entry 48
// adds attempts only, 49 instructions only, the others r attempts' worth.
TEST_F(IfetchReport, DecodeCacheTotals) {
  for (int s : {0, 1}) {
    stat->decode_cache[s][0][3].count = 4;
    stat->decode_cache[s][0][48].count = 2;
    stat->decode_cache[s][0][49].count = 5;
  }
  stat->decode_cache[0][0][7].count = 9;
  stat->decode_cache[0][0][50].count = 11;
  const std::string out = section(1);
  EXPECT_THAT(out, HasSubstr(" rec used            tr 0                 tr 1             \n\n num  3 "));
  EXPECT_THAT(out, Not(HasSubstr(" num  7 ")));
  EXPECT_THAT(out, HasSubstr(" total attempts \n                 6         0          6         0 \n"));
  EXPECT_THAT(out, HasSubstr(" total inst     \n                17         0         17         0 \n"));
  EXPECT_THAT(out, HasSubstr(" average per attempt \n" + std::string(16, ' ') + "2.83 "));
  EXPECT_THAT(out, HasSubstr(" completed inst      \n" + std::string(27, ' ') + "11" + std::string(20, ' ') + "0  \n"));
}

// The fixed parts of the last section: headings only when nothing counted.
TEST_F(IfetchReport, BalanceFusionAndHedge) {
  stat->BAL_FLUSH[2].count = 3;
  stat->balance_stall[0][1][9].count = 4;
  stat->FUSION[12].count = 1;
  stat->FUSION_FAILS[0].count = 2;
  stat->hedge[9].count = 5;
  const std::string out = section(1);
  EXPECT_THAT(out, HasSubstr("\n Balanced Flush Multiplicity \nmultiple  2               3 \n\n Balanced Flush types \n"));
  EXPECT_THAT(out, HasSubstr("        0         0         4  side 1&2 flushes \n\n\n Decode Loop Cache  \n\n\n"));
  EXPECT_THAT(out, HasSubstr("fx_agen      |         1 |         0 |         0 |\n"));
  EXPECT_THAT(out, HasSubstr("addis_ld     |         0 |         0 |         2 |\n"
                             "-------------+-----------+-----------+-----------+\n\n"));
  EXPECT_TRUE(out.ends_with(" Hedge fetching \nhedge type  9               5 \n\n"));
  stat->hedge[9].count = 0;
  EXPECT_TRUE(section(1).ends_with(" Hedge fetching \n\n"));
}

// The glossaries keep their line counts: 48 and 30 lines, the first opening
// with a newline and the last ending in two; the first entry of the states
// also opens with one.
TEST_F(IfetchReport, GlossaryLineCounts) {
  const std::string states = printed(stats::print_state_glossary);
  const std::string redirects = printed(stats::print_redirect_glossary);
  EXPECT_EQ(occurrences(states, "\n"), 48 + 4);  // and the newlines in the first line and entry
  EXPECT_EQ(occurrences(redirects, "\n"), 30 + 3);
  EXPECT_THAT(states, HasSubstr("\nand: cache_wait" + std::string(39, ' ') + "= "));
  EXPECT_THAT(states, HasSubstr("     flush_mtmsr_dd2 "));
  EXPECT_TRUE(states.ends_with("\n\n\n"));
  EXPECT_TRUE(redirects.ends_with("       OVERFLOW_5    = Unused\n\n\n"));
  p.explain_stats = 1;
  EXPECT_EQ(occurrences(section(2), "Where: spin_flush    = "), 3);  // each thread and the combined pass
}

}  // namespace
