// The load-store unit's issue lines: by side, by thread and unit, by source,
// the vector-scalar pipes and the completed register targets.
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/power_lsu.hpp"
#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;
using enum PowerMode;

// Bounds the slot loops of print_thread_runs and print_completed_targets, so the arrays they index
// by thread need at least eight rows.
constexpr int kThreadSlots = 8;  // per-thread lines run over every slot

// POWER_LSU_ISS has one element for each side and the combined count in element 2, which is
// printed first. The index of side 1 is fixed at 1 here, so these rows do not use side2.
constexpr PowerRow kSideIssues[] = {
    {"LSU.Ld_or_Str_Iss", [](const S& s, int) { return s.POWER_LSU_ISS[2].count; },
     "# Load or Store issued to side0 or side1; when a load or a store is issued (real issue) (Including rejected "
     "ones)"},
    {"LSU.0.Ld_or_Str_Iss", [](const S& s, int) { return s.POWER_LSU_ISS[0].count; },
     "# Load or Store issued to side 0; when a load or a store is issued (real issue) (Including rejected ones)"},
    {"LSU.1.Ld_or_Str_Iss", [](const S& s, int) { return s.POWER_LSU_ISS[1].count; },
     "# Load or Store issued to side 1; when a load or a store is issued (real issue) (Including rejected ones)"},
};

// Eight lines, one per thread slot; the explanation is followed by the slot.
struct ThreadRun {
  const char* label;  // "%d" stands for the slot
  // Receives the slot and the instance of the second load-store side. Rows for a fixed instance
  // leave side2 unnamed, so a single signature serves the whole table.
  std::int64_t (*count)(const S&, int thread, int side2);
  // Inserted as a string and followed by a space and the slot, so it takes no %d of its own: "#
  // Load Issued to LSU-0, thread" becomes "# Load Issued to LSU-0, thread 5".
  const char* explanation;
  // Decides whether the whole run of eight lines is printed; print_thread_runs tests it once for
  // each run.
  PowerMode mode;
};

// The second index of the counters is the unit instance: 0 for LSU-0, side2 for LSU-1, 1 for LU-0
// and 3 for LU-1. The LU rows carry two_sided because these load units are reported only in that
// mode. Loads and FX operations have rows for both kinds of unit, stores only for the LSUs.
constexpr ThreadRun kThreadRuns[] = {
    {"LSU.0.LdIssT%d", [](const S& s, int t, int) { return s.POWER_LOAD_ISS[t][0].count; },
     "# Load Issued to LSU-0, thread", both},
    {"LSU.1.LdIssT%d", [](const S& s, int t, int side2) { return s.POWER_LOAD_ISS[t][side2].count; },
     "# Load Issued to LSU-1, thread", both},
    {"LU.0.LdIssT%d", [](const S& s, int t, int) { return s.POWER_LOAD_ISS[t][1].count; },
     "# Load Issued to LU-0, thread", two_sided},
    {"LU.1.LdIssT%d", [](const S& s, int t, int) { return s.POWER_LOAD_ISS[t][3].count; },
     "# Load Issued to LU-1, thread", two_sided},
    {"LSU.0.StIssT%d", [](const S& s, int t, int) { return s.POWER_STORE_ISS[t][0].count; },
     "# Store Issued to LSU-0, thread", both},
    {"LSU.1.StIssT%d", [](const S& s, int t, int side2) { return s.POWER_STORE_ISS[t][side2].count; },
     "# Store Issued to LSU-1, thread", both},
    {"LSU.0.FX2LSIssT%d", [](const S& s, int t, int) { return s.POWER_FX_LSU_ISS[t][0].count; },
     "# FX op Issued to LSU-0, thread", both},
    {"LSU.1.FX2LSIssT%d", [](const S& s, int t, int side2) { return s.POWER_FX_LSU_ISS[t][side2].count; },
     "# FX op Issued to LSU-1, thread", both},
    {"LU.0.FX2LSIssT%d", [](const S& s, int t, int) { return s.POWER_FX_LSU_ISS[t][1].count; },
     "# FX op Issued to LU-0, thread", two_sided},
    {"LU.1.FX2LSIssT%d", [](const S& s, int t, int) { return s.POWER_FX_LSU_ISS[t][3].count; },
     "# FX op Issued to LU-1, thread", two_sided},
};

// Side 0 is instance 0 and side 1 is whatever instance side2 names, so the labels stay LSU.0 and
// LSU.1 in both modes.
constexpr PowerRow kStoreSources[] = {
    {"LSU.0.FPStr", [](const S& s, int) { return s.POWER_FPU_ST_ISSUE[0].count; }, "# FPU Store Issue to LSU0"},
    {"LSU.1.FPStr", [](const S& s, int side2) { return s.POWER_FPU_ST_ISSUE[side2].count; },
     "# FPU Store Issue to LSU1"},
    {"LSU.0.VOPStr", [](const S& s, int) { return s.POWER_VMX_ST_ISSUE[0].count; }, "# VMX Store Issue to LSU0"},
    {"LSU.1.VOPStr", [](const S& s, int side2) { return s.POWER_VMX_ST_ISSUE[side2].count; },
     "# VMX Store Issue to LSU1"},
};

// A load source: its label after the unit, its counter by unit instance and
// its explanation before the unit's name.
struct LoadSource {
  // Becomes the last part of the label, after the unit and the side, as in LSU.0.FPULd.
  const char* label;
  // Takes the instance already worked out by print_load_sources, so the rows need no knowledge of
  // the mode.
  std::int64_t (*count)(const S&, int instance);
  // Must end in a blank, because the unit name and side are appended without a separator: "# FPU
  // Load Issue to " becomes "# FPU Load Issue to LU1".
  const char* explanation;
};

// Each row is printed for two units, so the four sources make eight lines in either mode.
constexpr LoadSource kLoadSources[] = {
    {"FPULd", [](const S& s, int i) { return s.POWER_FPU_LD_ISSUE[i].count; }, "# FPU Load Issue to "},
    {"VOPLd", [](const S& s, int i) { return s.POWER_VMX_LD_ISSUE[i].count; }, "# VMX Load Issue to "},
    {"VSX_FPU_Ld_DW", [](const S& s, int i) { return s.POWER_VMX_LD_ISSUE_DW[i].count; },
     "# VSX/FPU doubleword Load Issue to "},
    {"VSX_FPU_Ld_QW", [](const S& s, int i) { return s.POWER_VMX_LD_ISSUE_QW[i].count; },
     "# VSX/FPU quadword Load Issue to "},
};

// The label ISU.VSQ1.SQ.ISSUES has two rows with different modes. The two_sided one reads instance
// 2 alone, while the one_sided one adds instances 0 and 1 and has no VSQ0 line beside it. Their
// modes keep the two from being printed together, so a change to one mode has to be weighed
// against the other row. Rows that give no mode take the default of PowerRow.
constexpr PowerRow kVectorScalar[] = {
    {"ISU.VSQ0.SD.ISSUES", [](const S& s, int) { return s.POWER_VMX_ST_ISSUE_DW[0].count; },
     "# FPU/VSX store data doubleword pipe 0 issues"},
    {"ISU.VSQ1.SD.ISSUES", [](const S& s, int side2) { return s.POWER_VMX_ST_ISSUE_DW[side2].count; },
     "# FPU/VSX store data doubleword pipe 1 issues"},
    {"ISU.VSQ0.SQ.ISSUES", [](const S& s, int) { return s.POWER_VMX_ST_ISSUE_QW[0].count; },
     "# FPU/VSX store data quadword word issues", two_sided},
    {"ISU.VSQ1.SQ.ISSUES", [](const S& s, int) { return s.POWER_VMX_ST_ISSUE_QW[2].count; },
     "# FPU/VSX store data quadword word issues", two_sided},
    {"ISU.VSQ1.SQ.ISSUES",
     [](const S& s, int) { return sum(s.POWER_VMX_ST_ISSUE_QW[0].count, s.POWER_VMX_ST_ISSUE_QW[1].count); },
     "# FPU/VSX store data quadword word issues", one_sided},
    {"ISU.VSQ.FPEST.issue_v", [](const S& s, int) { return s.POWER_FPEST_ISSUE; },
     "# number of cycles in which a non-vector floating-point divide [estimate] or square root [esitmate] was "
     "issued\n"},
    {"ISU.VSQ.VFEST.issue_v", [](const S& s, int) { return s.POWER_VFEST_ISSUE; },
     "# number of cycles in which a vector floating-point divide [estimate], square root [esitmate] or "
     "exponentiation estimate or log estimate was issued"},
    {"ISU.VSQ.issue_v", [](const S& s, int) { return s.POWER_ANY_VMX_ISS; },
     "# Cycles in which any op is issued to the VSU"},
    {"ISU.VSQ.STD.issue_v", [](const S& s, int) { return s.POWER_VMX_STD_ISS; },
     "# Cycles in which a store data is issued to the VSU"},
    {"LSU.LS0Complt", [](const S& s, int) { return s.POWER_LSU_CMPL[0].count; }, "# LS0 Completion"},
    {"LSU.LS1Complt", [](const S& s, int side2) { return s.POWER_LSU_CMPL[side2].count; }, "# LS1 Completion"},
    {"LU.LU0Complt", [](const S& s, int) { return s.POWER_LSU_CMPL[1].count; }, "# LU0 Completion", two_sided},
    {"LU.LU1Complt", [](const S& s, int) { return s.POWER_LSU_CMPL[3].count; }, "# LU1 Completion", two_sided},
    {"LSU.MTSPR", [](const S& s, int) { return s.POWER_LSU_MTSPR; }, "# Issued MTSPR for LSU registers"},
    {"LSU.MFSPR", [](const S& s, int) { return s.POWER_LSU_MFSPR; }, "# Issued MFSPR for LSU registers "},
    {"LSU.REJECT.ERAT.LOAD", [](const S& s, int) { return s.POWER_LSU_REJECT[1][0].count; },
     "# load iop was rejected due to erat miss"},
    {"LSU.REJECT.OTHER.LOAD", [](const S& s, int) { return s.POWER_LSU_REJECT[1][1].count; },
     "# load iop was rejected due to other"},
    {"LSU.REJECT.ERAT.STORE", [](const S& s, int) { return s.POWER_LSU_REJECT[0][0].count; },
     "# store iop was rejected due to erat miss"},
    {"LSU.REJECT.OTHER.STORE", [](const S& s, int) { return s.POWER_LSU_REJECT[0][1].count; },
     "# store iop was rejected due to other"},
    {"LSU.ISU_GtagFlush", [](const S& s, int) { return s.POWER_GTAG_FLUSH; },
     "# ISU Gtag Flush req to LSU (from any source , not including Dispatch flushes)"},
    {"ISU.VSQ.CONFLICT.SD.SQ", [](const S& s, int) { return s.POWER_VSQ_SD_SQ_CONFLICT; },
     "# Pipe 0 store doubleword and pipe 1 store quadword conflicts"},
    {"ISU.VSQ.CONFLICT.VS.FP", [](const S& s, int) { return s.POWER_VSQ_VS_FP_CONFLICT; },
     "# Pipe 0 vector single precision and pipe 1 floating point conflicts"},
    {"ISU.VSQ0.ST.ISSUES", [](const S& s, int) { return s.POWER_STR[0][0][0].count; }, "# VMX/VSX store side 0 issues"},
    {"ISU.VSQ1.ST.ISSUES", [](const S& s, int side2) { return s.POWER_STR[side2][0][0].count; },
     "# VMX/VSX store side 1 issues"},
    {"ISU.VSQ0.XS.ISSUES", [](const S& s, int) { return s.POWER_SIM[0][0][0].count; },
     "# VMX/VSX simple side 0 issues"},
    {"ISU.VSQ1.XS.ISSUES", [](const S& s, int side2) { return s.POWER_SIM[side2][0][0].count; },
     "# VMX/VSX simple side 1 issues"},
    {"ISU.VSQ0.VX.ISSUES", [](const S& s, int) { return s.POWER_CPX[0][0][0].count; }, "# VMX complex side 0 issues"},
    {"ISU.VSQ1.VX.ISSUES", [](const S& s, int side2) { return s.POWER_CPX[side2][0][0].count; },
     "# VMX complex side 1 issues"},
    {"ISU.VSQ0.PM.ISSUES", [](const S& s, int) { return s.POWER_PER[0][0][0].count; },
     "# VMX/VSX permute side 0 issues"},
    {"ISU.VSQ1.PM.ISSUES", [](const S& s, int side2) { return s.POWER_PER[side2][0][0].count; },
     "# VMX/VSX permute side 1 issues"},
    {"ISU.VSQ0.CY.ISSUES", [](const S& s, int) { return s.POWER_CYP[0][0][0].count; },
     "# VMX/VSX crypto side 0 issues"},
    {"ISU.VSQ1.CY.ISSUES", [](const S& s, int side2) { return s.POWER_CYP[side2][0][0].count; },
     "# VMX/VSX ctypto side 1 issues"},
    {"ISU.VSQ0.VS.ISSUES", [](const S& s, int) { return s.POWER_VS_ISS; }, "# VMX/VSX vector single-precision issues"},
    {"ISU.VSQ0.ST.ISSUES",
     [](const S& s, int) { return sum(s.POWER_VMX_ST_ISSUE_QW[0].count, s.POWER_VMX_ST_ISSUE_DW[0].count); },
     "# VMX store data issues"},
    {"ISU.VSQ1.ST.ISSUES",
     [](const S& s, int side2) {
       // Quadword and doubleword store data are added for the same instance; the VSQ0 row above
       // does this for instance 0. With 30 quadword and 12 doubleword issues the line shows 42.
       return sum(s.POWER_VMX_ST_ISSUE_QW[side2].count, s.POWER_VMX_ST_ISSUE_DW[side2].count);
     },
     "# VMX store data issues"},
    {"ISU.VSQ0.FD.ISSUES", [](const S& s, int) { return s.POWER_FD_ISS[0].count; },
     "# FPU + VSX scalar double-precision pipe 0 issues"},
    {"ISU.VSQ1.FD.ISSUES", [](const S& s, int side2) { return s.POWER_FD_ISS[side2].count; },
     "# FPU + VSX scalar double-precision pipe 1 issues"},
    {"ISU.VSQ0.VD.ISSUES", [](const S& s, int) { return s.POWER_VMX_VDOUBLE_ISS[0].count; },
     "# VSX vector double-precision pipe 0 issues"},
    {"ISU.VSQ1.VD.ISSUES", [](const S& s, int side2) { return s.POWER_VMX_VDOUBLE_ISS[side2].count; },
     "# VSX vector double-precision pipe 1 issues"},
    {"ISU.VSQ0.FS.ISSUES", [](const S& s, int) { return s.POWER_VMX_VSINGLE_ISS[0].count; },
     "# VSX scalar single-precision pipe 0 issues"},
    {"ISU.VSQ1.FS.ISSUES", [](const S& s, int side2) { return s.POWER_VMX_VSINGLE_ISS[side2].count; },
     "# VSX scalar single-precision pipe 1 issues"},
};

// Issues of operations with 0 to 3 inputs, by pipe instance.
constexpr std::int64_t (*kInputCounts[])(const S&, int) = {
    [](const S& s, int i) { return s.POWER_VSX_0_INPUT_ISS[i].count; },
    [](const S& s, int i) { return s.POWER_VSX_1_INPUT_ISS[i].count; },
    [](const S& s, int i) { return s.POWER_VSX_2_INPUT_ISS[i].count; },
    [](const S& s, int i) { return s.POWER_VSX_3_INPUT_ISS[i].count; },
};

// This is a number of cases, not the largest one: n runs from 0 to 4, so a cycle that completes no
// target has a line of its own.
constexpr int kCompletedTargets = 5;  // cycles with exactly 0 to 4 targets completed

// In a table of its own because these lines come last, after the loops over pipes and threads.
// Both counters are plain numbers without a count member.
constexpr PowerRow kTagWakeups[] = {
    {"ISU.uniq.ltag_virtual_to_real", [](const S& s, int) { return s.POWER_LTAG_REAL; },
     "# whenever a virtual ltag in the uniq is changed to real, thus waking an entry in the UniQ."},
    {"ISU.uniq.stag_virtual_to_real", [](const S& s, int) { return s.POWER_STAG_REAL; },
     "# whenever a virtual stag in the uniq is changed to real, thus waking an entry in the UniQ."},
};

// Prints run by run, so the eight slots of one label stand together. This is the opposite of
// print_per_thread, which prints a whole table for one slot before going on to the next.
void print_thread_runs(const S& s, int side2) {
  for (const ThreadRun& run : kThreadRuns) {
    // Tested before the slot loop, so a run that does not belong to the current mode leaves out
    // all eight of its lines instead of printing zeros.
    if (!printed_in_mode(run.mode)) continue;
    for (int t = 0; t < kThreadSlots; ++t)
      power_line(Formatted(run.label, t), run.count(s, t, side2), Formatted("%s %d", run.explanation, t));
  }
}

// The load sources of the load-store sides, or in the two-sided mode of the
// two load units.
void print_load_sources(const S& s, int side2) {
  // The unit name and the instances below must be chosen by the same test, or the counts of one
  // kind of unit would appear under the name of the other.
  const char* unit = two_sided_mode() ? "LU" : "LSU";
  // In the two-sided mode this gives {1, 3}, the load units; otherwise it gives {0, side2}, the
  // load-store sides. In the two-sided mode LU.1.FPULd therefore reads POWER_FPU_LD_ISSUE[3].
  const int instances[] = {two_sided_mode() ? 1 : 0, two_sided_mode() ? 3 : side2};
  for (const LoadSource& source : kLoadSources)
    for (int x = 0; x < 2; ++x)
      power_line(Formatted("%s.%d.%s", unit, x, source.label), source.count(s, instances[x]),
                 Formatted("%s%s%d", source.explanation, unit, x));
}

// Makes eight lines, the four input counts of pipe 0 and then those of pipe 1. The position in
// kInputCounts is the number of inputs shown in the label, so the functions there must stay in the
// order 0 to 3.
void print_input_counts(const S& s, int side2) {
  // p is the pipe number in the text, while pipes[p] is the instance read; the two may differ for
  // pipe 1, whose instance is side2.
  const int pipes[] = {0, side2};
  for (int p = 0; p < 2; ++p)
    for (int n = 0; n < static_cast<int>(std::size(kInputCounts)); ++n)
      power_line(Formatted("ISU.VSQ%d.%d_INPUT.ISSUES", p, n), kInputCounts[n](s, pipes[p]),
                 Formatted("# VSX/FPU %d-input op issues on pipe %d", n, p));
}

// Prints 8 x 5 = 40 lines and reads the num member, where the other array counters in these tables
// use count. The label names the slot before the number of targets and the explanation names them
// the other way round, so the argument orders differ on purpose: t = 2 and n = 3 give
// ISU.T2_COMP_UMAP_TGT.3 and "exactly 3 targets ... for thread 2".
void print_completed_targets(const S& s) {
  for (int t = 0; t < kThreadSlots; ++t)
    for (int n = 0; n < kCompletedTargets; ++n)
      power_line(Formatted("ISU.T%d_COMP_UMAP_TGT.%d", t, n), s.POWER_GPR_VSX_RENAME_CMPL[t][n].num,
                 Formatted("# number of cycles that exactly %d targets of any of GPR or EGPR or FP or VMX are "
                           "completed for thread %d",
                           n, t));
}

}  // namespace

// Tables of rows receive the frame itself, while the functions with loops receive the statistics
// object and only the frame's side2. The order of the calls is the order of the lines under the
// single heading, so moving a call moves its block in the report.
void print_lsu_issue(const PowerFrame& frame) {
  // The object is read through a reference and must already exist; nothing here checks the
  // pointer.
  const S& s = *driver::stat_object;
  std::puts("|  ------------------------------ ISSUE STATS ---------------------------------  |");
  print_rows(kSideIssues, frame);
  print_thread_runs(s, frame.side2);
  print_rows(kStoreSources, frame);
  print_load_sources(s, frame.side2);
  print_rows(kVectorScalar, frame);
  print_input_counts(s, frame.side2);
  print_completed_targets(s);
  print_rows(kTagWakeups, frame);
}

}  // namespace stats
