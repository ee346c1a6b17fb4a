// The issue unit's power lines of issue, the issue queues, back-to-back issue
// and register bypass.
#include <cstdint>
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/labels.hpp"
#include "stats/named_line.hpp"
#include "stats/power_lines.hpp"
#include "stats/power_units.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

using S = model::stat_;

// The operation kind is a template argument, so each issued<N> is a separate plain function whose
// address fits PowerCount. Thread t picks the row and kKind the column: issued<12> with t = 3
// reads POWER_ISSUE_OPS[3][12], which prints as ISU.T3_RFID. The unnamed last index is there for
// the signature and has no effect.
template <int kKind>
std::int64_t issued(const S& s, int t, int) {
  return s.POWER_ISSUE_OPS[t][kKind].count;
}
// Gives a constant zero to rows that have no counter, so that their lines keep their place in the
// report for each thread.
std::int64_t never(const S&, int, int) { return 0; }

// print_per_thread walks the table once per slot, so the report shows all 20 rows for T0, then all
// 20 for T1, 160 lines in total. A row's kind is not its position: MTHEIR and MTCFAR use no kind,
// so MTHID1 in the 17th row reads kind 14. Give a new row its kind explicitly rather than counting
// rows.
constexpr PowerLine kIssuedOps[] = {
    {"ISU.T%d_MFSPR", issued<0>, "# T%d_mfspr issued"},
    {"ISU.T%d_MTSPR", issued<1>, "# T%d_mtspr issued"},
    {"ISU.T%d_MTTSCR", issued<2>, "# T%d_mtspr TSCR issued"},
    {"ISU.T%d_MTTST", issued<3>, "# T%d_mtspr TST issued"},
    {"ISU.T%d_MTHSRR0", issued<4>, "# T%d mtspr HSRR0 issued"},
    {"ISU.T%d_MTHSRR1", issued<5>, "# T%d mtspr HSRR1 issued"},
    {"ISU.T%d_MTSIAR", issued<6>, "# T%d mtsiar issued"},
    {"ISU.T%d_MTVRSAVE", issued<7>, "# T%d mtvrsav issued"},
    {"ISU.T%d_MTMSR", issued<8>, "# T%d mtmsr issued"},
    {"ISU.T%d_MTMSRD", issued<9>, "# T%d mtmsrd issued"},
    {"ISU.T%d_MTMSREE", issued<10>, "# T%d mtmsree issued"},
    {"ISU.T%d_RFSCV", issued<11>, "# T%d rfscv issued"},
    {"ISU.T%d_RFID", issued<12>, "# T%d rfid issued"},
    {"ISU.T%d_HRFID", issued<13>, "# T%d hrfid issued"},
    {"ISU.T%d_MTHEIR", never, "# T%d mtspr HEIR issued"},
    {"ISU.T%d_MTCFAR", never, "# T%d mtspr CFAR issued"},
    {"ISU.T%d_MTHID1", issued<14>, "# T%d_mtspr HID1 issued"},
    {"ISU.T%d_MTLINK", issued<15>, "# T%d_mtspr LINK issued"},
    {"ISU.T%d_MTCNT", issued<16>, "# T%d_mtspr CNT issued"},
    {"ISU.T%d_MTSRR0", issued<17>, "# T%d_mtspr SSR0 issued"},
};

// The last index of a run is inclusive, hence kPowerThreads - 1 for lines of threads 0 to 7. The
// run's index arrives as t and also fills the %d of both texts.
constexpr PowerRun kDebugBus = {
    {"ISU.T%d.DEBUG_BUS_ACTIVE", [](const S& s, int t, int) { return s.POWER_DEBUG_ACTIVE[t].count; },
     "# number of cycles there is a flush, disaptch, completion or uniq issue for thread %d"}, 0, kPowerThreads - 1};

// Each line of the unified queue is printed for half 0, then half 1; its
// texts name the half once in the label and twice in the explanation.
constexpr int kQueueHalves = 2;
// Lambdas without captures convert to the plain function pointer PowerCount; one that captured
// something would not compile here. The 16 rows make 32 lines. A text may hold at most two integer
// conversions, since only a and b are passed to the formatting, and a text with a single %d leaves
// the second argument unused.
constexpr PowerLine kQueueHalfLines[] = {
    {"ISU.UNIQ.%d.fx_ready", [](const S& s, int h, int) { return s.POWER_FX_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least one entry ready to issue to fxu"},
    {"ISU.UNIQ.%d.ls_ready", [](const S& s, int h, int) { return s.POWER_LS_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least one entry ready to issue to lsu"},
    {"ISU.UNIQ.%d.vs_ready", [](const S& s, int h, int) { return s.POWER_VS_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least one entry ready to issue to vsu"},
    {"ISU.UNIQ.%d.2fx_0ls_ready", [](const S& s, int h, int) { return s.POWER_2FX_NOLS_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least 2 ready fxu instruction and no ready LS "
     "instruction"},
    {"ISU.UNIQ.%d.2fx_0ls_rdy_or_disp", [](const S& s, int h, int) { return s.POWER_2FX_NOLS_RDY_OR_1FX[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least 2 ready fxu instruction and no ready LS "
     "instruction or there is dispatch of at least one fxu instruction to UNIQ half %d"},
    {"ISU.UNIQ.%d.2fx_0ls_rdy_or_disp_2", [](const S& s, int h, int) { return s.POWER_2FX_NOLS_RDY_OR_2FX[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least 2 ready fxu instruction and no ready LS "
     "instruction or there is dispatch of at least two fxu instruction to UNIQ half %d"},
    {"ISU.UNIQ.%d.fx_or_ls_ready", [](const S& s, int h, int) { return s.POWER_FX_OR_LS_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains at least one entry ready to issue to fxu or lsu"},
    {"ISU.UNIQ.%d.fx_ready_or_dispatch", [](const S& s, int h, int) { return s.POWER_FX_OR_DSP_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready fxu instruction or there is dispatch of at "
     "least one fxu instruction to UNIQ half %d"},
    {"ISU.UNIQ.%d.ls_ready_or_dispatch", [](const S& s, int h, int) { return s.POWER_LS_OR_DSP_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready lsu instruction or there is dispatch of at "
     "least one lsu instruction to UNIQ half %d"},
    {"ISU.UNIQ.%d.fx_or_ls_ready_or_disp", [](const S& s, int h, int) { return s.POWER_FX_OR_LS_OR_DSP_RDY[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready (fxu or lsu) instruction or there is dispatch "
     "of at least one fxu or lsu instruction to UNIQ half %d"},
    {"ISU.UNIQ.%d.any_fx_ready_or_disp_1src", [](const S& s, int h, int) { return s.POWER_FX_DSP_RDY_1SRC[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready fxu instruction or there is dispatch of at "
     "least one fxu instruction with 1 valid src to UNIQ half %d"},
    {"ISU.UNIQ.%d.any_fx_ready_or_disp_2src", [](const S& s, int h, int) { return s.POWER_FX_DSP_RDY_2SRC[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready fxu instruction or there is dispatch of at "
     "least one fxu instruction with 1 valid src to UNIQ half %d"},
    {"ISU.UNIQ.%d.any_ls_ready_or_disp_1src", [](const S& s, int h, int) { return s.POWER_LS_DSP_RDY_1SRC[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready lsu instruction or there is dispatch of at "
     "least one lsu instruction with 1 valid src to UNIQ half %d"},
    {"ISU.UNIQ.%d.any_ls_ready_or_disp_2src", [](const S& s, int h, int) { return s.POWER_LS_DSP_RDY_2SRC[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready lsu instruction or there is dispatch of at "
     "least one lsu instruction with 1 valid src to UNIQ half %d"},
    {"ISU.UNIQ.%d.any_ready_or_disp_1src", [](const S& s, int h, int) { return s.POWER_FX_LS_DSP_RDY_1SRC[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready lsu or fxu instruction or there is dispatch of "
     "at least one lsu or fxu instruction with 1 valid src to UNIQ half %d"},
    {"ISU.UNIQ.%d.any_ready_or_disp_2src", [](const S& s, int h, int) { return s.POWER_FX_LS_DSP_RDY_2SRC[h].count; },
     "# number of cycles any row of the UNIQ half %d contains a ready lsu or fxu instruction or there is dispatch of "
     "at least one lsu or fxu instruction with 1 valid src to UNIQ half %d"},
};
// UNIQ is indexed by half first, with row 2 holding the counts of the whole queue, and element 0
// counts the cycles with no valid entry. These rows ignore their indexes and their texts have no
// %d, so the default zeros of print_power_lines are enough.
constexpr PowerLine kQueueEmpty[] = {
    {"ISU.UNIQ.empty", [](const S& s, int, int) { return s.UNIQ[2][0].count; },
     "# number of cycles that UNIQ was empty"},
    {"ISU.UNIQ.0_empty", [](const S& s, int, int) { return s.UNIQ[0][0].count; },
     "# number of cycles that UNIQ0 was empty"},
    {"ISU.UNIQ.1_empty", [](const S& s, int, int) { return s.UNIQ[1][0].count; },
     "# number of cycles that UNIQ1 was empty"},
};
// Entry n of a half repeats the count of cycles with n valid entries; entry 0
// is the half's empty count.
constexpr int kLastQueueEntry = 35;
// Each run makes 36 lines, entries 0 to 35, and half 0 is finished before half 1 starts, unlike
// kQueueHalfLines, whose lines alternate between the halves. For n = 7 the first run prints
// UNIQ[0][7] as ISU.UNIQ.0.entry.valid7; the %2d pads a one-digit entry in the explanation only.
constexpr PowerRun kQueueEntries[] = {
    {{"ISU.UNIQ.0.entry.valid%d", [](const S& s, int n, int) { return s.UNIQ[0][n].count; },
      "# number of cycles that UNIQ side 0 entry %2d was valid"}, 0, kLastQueueEntry},
    {{"ISU.UNIQ.1.entry.valid%d", [](const S& s, int n, int) { return s.UNIQ[1][n].count; },
      "# number of cycles that UNIQ side 1 entry %2d was valid"}, 0, kLastQueueEntry},
};

// Element 0 counts issue in the current cycle and element 1 issue in this cycle or the one before,
// so a _2cyc line reads element 1. The lines for either pipe read an array of their own instead of
// adding the FX0 and FX1 lines: a cycle in which both pipes issue would be counted twice in such a
// sum.
constexpr PowerLine kFixedPointIssue[] = {
    {"ISU.FXQ.fx_issue_v", [](const S& s, int, int) { return s.POWER_FXU_ISS[0].count; }, "# FX0 or FX1 issue_valid"},
    {"ISU.FXQ.fx_issue_v_2cyc", [](const S& s, int, int) { return s.POWER_FXU_ISS[1].count; },
     "# FX0 or FX1 issue_valid or issue_valid 1 cycle ago"},
    {"ISU.FXQ.fx0_issue_v", [](const S& s, int, int) { return s.POWER_FXU0_ISS[0].count; }, "# FX0 issue_valid"},
    {"ISU.FXQ.fx0_issue_v_2cyc", [](const S& s, int, int) { return s.POWER_FXU0_ISS[1].count; },
     "# FX0 issue_valid or issue_valid 1 cycle ago"},
    {"ISU.FXQ.fx1_issue_v", [](const S& s, int, int) { return s.POWER_FXU1_ISS[0].count; }, "# FX1 issue_valid"},
    {"ISU.FXQ.fx1_issue_v_2cyc", [](const S& s, int, int) { return s.POWER_FXU1_ISS[1].count; },
     "# FX1 issue_valid or issue_valid 1 cycle ago"},
};

// Element k of a floating-point port: issue valid now or in the k cycles before.
std::int64_t fp_issue(const S& s, int port, int k) {
  // Any port other than 0 falls through to POWER_FPU1_ISS, so a port of 2 would repeat the counts
  // of port 1 instead of failing. k is not checked either; the table below passes 0 to 3.
  return port == 0 ? s.POWER_FPU0_ISS[k].count : s.POWER_FPU1_ISS[k].count;
}
// Bounds the port loop in print_queues. Raising it also needs a new case in fp_issue, which tells
// only port 0 from the rest.
constexpr int kFpPorts = 2;
// The number in a label is one more than the element read: issue_v_3cyc covers this cycle and the
// two before it, so it passes k = 2. The windows overlap, each one containing the shorter ones, so
// the four counts of a port must not be added up.
constexpr PowerLine kFloatingPointIssue[] = {
    {"ISU.FPQ%d.issue_v", [](const S& s, int p, int) { return fp_issue(s, p, 0); }, "# FP%d issue_valid"},
    {"ISU.FPQ%d.issue_v_2cyc", [](const S& s, int p, int) { return fp_issue(s, p, 1); },
     "# FP%d issue_valid or issue_valid 1 cycle ago"},
    {"ISU.FPQ%d.issue_v_3cyc", [](const S& s, int p, int) { return fp_issue(s, p, 2); },
     "# FP%d issue_valid or issue_valid 1 or 2 cycle ago"},
    {"ISU.FPQ%d.issue_v_4cyc", [](const S& s, int p, int) { return fp_issue(s, p, 3); },
     "# FP%d issue_valid or issue_valid 1, 2, or 3 cycle ago"},
};

// POWER_BRQ_READY is read directly as a number, whereas the other rows read the count member of an
// array element. The empty line takes element 0 of POWER_BRQ_HISTO, which is a different array
// from the POWER_BRQ_ENTRY_HISTO of the runs below.
constexpr PowerLine kBranchQueue[] = {
    {"ISU.BRQ.empty", [](const S& s, int, int) { return s.POWER_BRQ_HISTO[0].count; },
     "# number of cycles that BRQ was empty"},
    {"ISU.BRQ.any_ready", [](const S& s, int, int) { return s.POWER_BRQ_READY; },
     "# any row of the BRQ contains a ready instruction"},
    {"ISU.BRQ.issue_v", [](const S& s, int, int) { return s.POWER_BRU_ISS[0].count; }, "# BRQ issue_valid"},
    {"ISU.BRQ.issue_v_2cyc", [](const S& s, int, int) { return s.POWER_BRU_ISS[1].count; },
     "# BRQ issue_valid or issue_valid 1 cycle ago"},
};
// The trickle kinds of a queue entry: 0 source only, 1 destination only, 2 both.
constexpr int kLastBranchEntry = 17;
// Four runs of 18 lines, entries 0 to 17, each finished before the next begins, 72 lines in all.
// The kind is the first index of POWER_BRQ_TRICKLE, and the runs do not follow its numbering: they
// take kind 1, then 2, then 0. When moving a run, keep its index and its label together.
constexpr PowerRun kBranchQueueEntries[] = {
    {{"ISU.BRQ.entry.valid%d", [](const S& s, int n, int) { return s.POWER_BRQ_ENTRY_HISTO[n].count; },
      "# number of cycles that BRQ entry %2d was valid"}, 0, kLastBranchEntry},
    {{"ISU.BRQ.entry.dest%d", [](const S& s, int n, int) { return s.POWER_BRQ_TRICKLE[1][n].count; },
      "# number of cycles that BRQ entry %2d was a destination (excluding source/destination)"}, 0, kLastBranchEntry},
    {{"ISU.BRQ.entry.src_dest%d", [](const S& s, int n, int) { return s.POWER_BRQ_TRICKLE[2][n].count; },
      "# number of cycles that BRQ entry %2d was both destination and source"}, 0, kLastBranchEntry},
    {{"ISU.BRQ.entry.src%d", [](const S& s, int n, int) { return s.POWER_BRQ_TRICKLE[0][n].count; },
      "# number of cycles that BRQ entry %2d was a source (excluding source/destination)"}, 0, kLastBranchEntry},
};
// Laid out like kBranchQueue with one more issue window: element 2 of POWER_CRU_ISS covers this
// cycle and the two before it. POWER_CRQ_READY is again a number without a count member.
constexpr PowerLine kCrQueue[] = {
    {"ISU.CRQ.empty", [](const S& s, int, int) { return s.POWER_CRQ_HISTO[0].count; },
     "# number of cycles that CRQ was empty"},
    {"ISU.CRQ.any_ready", [](const S& s, int, int) { return s.POWER_CRQ_READY; },
     "# any row of the CRQ contains a ready instruction"},
    {"ISU.CRQ.issue_v", [](const S& s, int, int) { return s.POWER_CRU_ISS[0].count; }, "# CRQ issue_valid"},
    {"ISU.CRQ.issue_v_2cyc", [](const S& s, int, int) { return s.POWER_CRU_ISS[1].count; },
     "# CRQ issue_valid or issue_valid 1 cycle ago"},
    {"ISU.CRQ.issue_v_3cyc", [](const S& s, int, int) { return s.POWER_CRU_ISS[2].count; },
     "# CRQ issue_valid or issue_valid 1 or 2 cycle ago"},
};
// This is the last index and not the size: entries 0 to 11 make 12 lines per run.
constexpr int kLastCrEntry = 11;
// Uses the same four views and the same kind numbers as the branch queue, so its 48 lines come in
// the order valid, destination, both, source. print_power_run does not check its bounds, so
// kLastCrEntry must stay inside the entry dimension of both arrays.
constexpr PowerRun kCrQueueEntries[] = {
    {{"ISU.CRQ.entry.valid%d", [](const S& s, int n, int) { return s.POWER_CRQ_ENTRY_HISTO[n].count; },
      "# number of cycles that CRQ entry %2d was valid"}, 0, kLastCrEntry},
    {{"ISU.CRQ.entry.dest%d", [](const S& s, int n, int) { return s.POWER_CRQ_TRICKLE[1][n].count; },
      "# number of cycles that CRQ entry %2d was a destination (excluding source/destination)"}, 0, kLastCrEntry},
    {{"ISU.CRQ.entry.src_dest%d", [](const S& s, int n, int) { return s.POWER_CRQ_TRICKLE[2][n].count; },
      "# number of cycles that CRQ entry %2d was both destination and source"}, 0, kLastCrEntry},
    {{"ISU.CRQ.entry.src%d", [](const S& s, int n, int) { return s.POWER_CRQ_TRICKLE[0][n].count; },
      "# number of cycles that CRQ entry %2d was a source (excluding source/destination)"}, 0, kLastCrEntry},
};

// Producer and consumer kinds of the bypass paths: 0 load-store, 1 fixed
// point, 2 floating point.
constexpr int kLs = 0, kFx = 1, kFp = 2;
// The producer comes first and the consumer second, in the template arguments, the array and the
// label alike. bypass<kFp, kLs> reads POWER_REG_BYPASS[2][0] for the FPU.stf line; with the
// arguments swapped it would read [0][2], which belongs to the lfd.FPU line.
template <int kFrom, int kTo>
std::int64_t bypass(const S& s, int, int) {
  return s.POWER_REG_BYPASS[kFrom][kTo].count;
}
// Keeps the same index order over the separate array POWER_REG_BYPASS2. The table below uses it
// only for the four pairings of load-store and fixed point, so no bypass+1 line involves floating
// point.
template <int kFrom, int kTo>
std::int64_t bypass_plus_one(const S& s, int, int) {
  return s.POWER_REG_BYPASS2[kFrom][kTo].count;
}
// Vector bypass producers 0 write-back, 1 load doubleword, 2 load quadword;
// consumer stages 1 XFER, 2 RF1, 3 RF2, 4 EX1.
template <int kFrom, int kStage>
std::int64_t vector_bypass(const S& s, int, int) {
  // Stages are numbered from 1, so vector_bypass<1, 3> reads element [1][3], load doubleword to
  // RF2, and no line reads column 0. Only the write-back producer is paired with stage 4 in the
  // table.
  return s.POWER_VSX_BYPASS[kFrom][kStage].count;
}

// None of these texts holds a %d, yet print_power_line still uses each one as a format, so a
// literal percent sign in a new row has to be doubled. The 21 rows print once, in table order. By
// their explanations the ISU rows count cycles while the VSU rows count operands, so figures of
// the two groups are not directly comparable.
constexpr PowerLine kRegisterBypass[] = {
    {"ISU.REG.BYPASSp1.LSU.LSU", bypass_plus_one<kLs, kLs>,
     "# number of cycles in which the register bypass+1 was used when a LSU op was feeding a LSU op"},
    {"ISU.REG.BYPASSp1.LSU.FXU", bypass_plus_one<kLs, kFx>,
     "# number of cycles in which the register bypass+1 was used when a LSU op was feeding a FXU op"},
    {"ISU.REG.BYPASSp1.FXU.LSU", bypass_plus_one<kFx, kLs>,
     "# number of cycles in which the register bypass+1 was used when a FXU op was feeding a LSU op"},
    {"ISU.REG.BYPASSp1.FXU.FXU", bypass_plus_one<kFx, kFx>,
     "# number of cycles in which the register bypass+1 was used when a FXU op was feeding a FXU op"},
    {"ISU.REG.BYPASS.LSU.LSU", bypass<kLs, kLs>,
     "# number of cycles in which the register bypass was used when a LSU op was feeding a LSU op"},
    {"ISU.REG.BYPASS.LSU.FXU", bypass<kLs, kFx>,
     "# number of cycles in which the register bypass was used when a LSU op was feeding a FXU op"},
    {"ISU.REG.BYPASS.FXU.LSU", bypass<kFx, kLs>,
     "# number of cycles in which the register bypass was used when a FXU op was feeding a LSU op"},
    {"ISU.REG.BYPASS.FXU.FXU", bypass<kFx, kFx>,
     "# number of cycles in which the register bypass was used when a FXU op was feeding a FXU op"},
    {"ISU.REG.BYPASS.FPU.FPU", bypass<kFp, kFp>,
     "# number of cycles in which the register bypass was used when a FPU op was feeding a FPU op"},
    {"ISU.REG.BYPASS.FPU.stf", bypass<kFp, kLs>,
     "# number of cycles in which the register bypass was used when a FPU op was feeding a fp store op"},
    {"ISU.REG.BYPASS.lfd.FPU", bypass<kLs, kFp>,
     "# number of cycles in which the register bypass was used when a fp load op was feeding FPU op"},
    {"VSU.BYPASS.WB.EX1", vector_bypass<0, 4>,
     "# Total operands bypassed from prod.WB -> cons.EX1 (6-cycle FP-FP bypass only)"},
    {"VSU.BYPASS.WB.RF2", vector_bypass<0, 3>, "# Total operands bypassed from prod.WB -> cons.RF2"},
    {"VSU.BYPASS.WB.RF1", vector_bypass<0, 2>, "# Total operands bypassed from prod.WB -> cons.RF1"},
    {"VSU.BYPASS.WB.XFER", vector_bypass<0, 1>, "# Total operands bypassed from prod.WB -> cons.XFER"},
    {"VSU.BYPASS.LD.RF2", vector_bypass<1, 3>, "# Total operands bypassed from load doubleword -> cons.RF2"},
    {"VSU.BYPASS.LD.RF1", vector_bypass<1, 2>, "# Total operands bypassed from load doubleword -> cons.RF1"},
    {"VSU.BYPASS.LD.XFER", vector_bypass<1, 1>, "# Total operands bypassed from load doubleword -> cons.XFER"},
    {"VSU.BYPASS.LQ.RF2", vector_bypass<2, 3>, "# Total operands bypassed from load quadword -> cons.RF2"},
    {"VSU.BYPASS.LQ.RF1", vector_bypass<2, 2>, "# Total operands bypassed from load quadword -> cons.RF1"},
    {"VSU.BYPASS.LQ.XFER", vector_bypass<2, 1>, "# Total operands bypassed from load quadword -> cons.XFER"},
};

// Fixed-point operation kinds 1 to 9 of the back-to-back matrix, which is
// kept by source row (the producing op's kind) and printed source-major.
constexpr int kFirstKind = 1, kLastKind = 9;

// Writes 9 x 9 = 81 lines through named_line directly, because the texts need names from unit_name
// and a PowerLine format is only ever filled with integers.
void print_back_to_back() {
  // power_stat dereferences driver::stat_object without a test, so the statistics object must
  // exist before any of these lines are printed.
  const S& s = power_stat();
  // Both buffers are refilled on each pass, so named_line must be done with the text when it
  // returns. snprintf cuts a text that does not fit: a label keeps at most 95 characters and an
  // explanation 159.
  char label[96];
  char explanation[160];
  for (int i = kFirstKind; i <= kLastKind; ++i)
    for (int j = kFirstKind; j <= kLastKind; ++j) {
      // The source kind i stands before B2B and the destination kind j after it. For i = 1 and j =
      // 2 the label has unit_name[1] and then unit_name[2], and unit_name must have entries up to
      // index 9.
      std::snprintf(label, sizeof label, "ISU.FXU.ISSUE.%s.B2B.%s", unit_name[i], unit_name[j]);
      std::snprintf(explanation, sizeof explanation,
                    "# number of cycles that a FXU %s op (source) was issued back to back with a %s (destination) op",
                    unit_name[i], unit_name[j]);
      // The indexes have to follow the order of the names in the label; reversed, each count would
      // appear under the mirrored pair, such as [2][1] under the names of 1 and 2.
      named_line(label, low32(s.fxu_b2b[i][j].count), explanation);
    }
}

// A heading is tied to its lines only by the order of the calls, so a new table or run has to be
// printed before the next heading. The five sub-sections all read the same statistics object, and
// none depends on a result of another.
void print_queues() {
  power_heading("|  ------------------------------ UNIQ STATS-----------------------------------  |");
  print_power_run(kDebugBus);
  // The table is the outer loop, which puts the two halves of a line side by side:
  // ISU.UNIQ.0.fx_ready, ISU.UNIQ.1.fx_ready, then ISU.UNIQ.0.ls_ready. Passing h twice matters
  // for texts that name the half twice; with the second argument left out, the default b = 0 would
  // make them say half 0 for half 1.
  for (const PowerLine& line : kQueueHalfLines)
    for (int h = 0; h < kQueueHalves; ++h) print_power_line(line, h, h);
  print_power_lines(kQueueEmpty);
  for (const PowerRun& run : kQueueEntries) print_power_run(run);
  power_heading("|  ------------------------------ FX  STATS -----------------------------------  |");
  print_power_lines(kFixedPointIssue);
  power_heading("|  ------------------------------ FP  STATS -----------------------------------  |");
  // Here the port is the outer loop, so the four windows of port 0 come first and then those of
  // port 1. Only the first index is needed, as no text in this table has a second %d.
  for (int p = 0; p < kFpPorts; ++p) print_power_lines(kFloatingPointIssue, p);
  power_heading("|  ------------------------------ BRQ STATS -----------------------------------  |");
  print_power_lines(kBranchQueue);
  for (const PowerRun& run : kBranchQueueEntries) print_power_run(run);
  power_heading("|  ------------------------------ CRQ STATS -----------------------------------  |");
  print_power_lines(kCrQueue);
  for (const PowerRun& run : kCrQueueEntries) print_power_run(run);
}

}  // namespace

// Prints the issue counts by thread, the queues, the back-to-back matrix and the bypass lines, in
// that order. print_queues writes its own headings, which is why none precedes its call here.
void print_power_isu_issue() {
  power_heading("|  ------------------------------ ISSUE STATS ---------------------------------  |");
  print_per_thread(kIssuedOps);
  print_queues();
  power_heading("|  ------------------------------ Back to Back Issue STATS---------------------  |");
  // Only the lines depend on the setting. With track_fxu_b2b at 0 the heading above is still
  // printed and is followed directly by the register bypass heading.
  if (kernel::run_parameters.track_fxu_b2b > 0) print_back_to_back();
  power_heading("|  ------------------------------ REGISTER BYPASS -----------------------------  |");
  print_power_lines(kRegisterBypass);
}

}  // namespace stats
