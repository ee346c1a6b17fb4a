// The issue unit's power lines of finish, completion and flushes.
#include <cstdint>

#include "kernel/parms/run_parameters.hpp"
#include "stats/named_line.hpp"
#include "stats/power_lines.hpp"
#include "stats/power_units.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

using S = model::stat_;

// The finish and unit-in-stage lines read a unit instance: side 0 at index 0,
// the second side at the index the frame hands in as the line's first index;
// in the Cosk generation indexes 1 and 3 hold the two load units.
std::int64_t finish(const S& st, int instance, int unit) { return st.POWER_FINISH[instance][unit].count; }
// Sums two slots of the same unit kind, so side2 must not be 0, or side 0 would count twice. With
// side2 = 2 and unit 11 the result is POWER_FINISH[0][11] + POWER_FINISH[2][11]. The sum counts
// finishes, not cycles: a cycle in which both sides finish adds two.
std::int64_t both_sides(const S& st, int side2, int unit) { return finish(st, 0, unit) + finish(st, side2, unit); }
// The unit numbers here are not those of finish(). In POWER_EXE_RF_UNIT 0 is FX, 1 FP and 2 LSU,
// while in POWER_FINISH 0 is LSU, 1 FX and 2 FPU. Copying a unit number from a finish line to an
// in-stage line would therefore read another unit without any error.
std::int64_t in_stage(const S& st, int instance, int unit) { return st.POWER_EXE_RF_UNIT[instance][unit].count; }

// The lambdas capture nothing, so whatever varies has to come in through the two ints; in the
// finish tables the first one, s, is the index of the second side. The combined line reads its own
// counter and is not built from the LSU0 and LSU1 lines, so it need not equal their sum.
constexpr PowerLine kLoadStoreFinish[] = {
    {"ISU.LD_OR_ST_FINISH", [](const S& st, int, int) { return st.POWER_LSU_FIN; },
     "# Load unit or store unit finish valid (includes fx ops in lsu)"},
    {"ISU.LSU0_FINISH", [](const S& st, int, int) { return finish(st, 0, 0); },
     "# LSU0 finish valid (includes fx ops in lsu)"},
    {"ISU.LSU1_FINISH", [](const S& st, int s, int) { return finish(st, s, 0); },
     "# LSU1 finish valid (includes fx ops in lsu)"},
};
// These use the same unit number as the LSU lines, 0, and differ just in the instance. The
// instances are fixed at 1 and 3, which mean load units in the Cosk generation alone, so the table
// must stay behind the cosk test in print_finish().
constexpr PowerLine kLoadUnitFinish[] = {
    {"ISU.LU0_FINISH", [](const S& st, int, int) { return finish(st, 1, 0); },
     "# LU0 finish valid (includes fx ops in lu)"},
    {"ISU.LU1_FINISH", [](const S& st, int, int) { return finish(st, 3, 0); },
     "# LU1 finish valid (includes fx ops in lu)"},
};
// FX0 and FX1 get a line per side, while CRU and BRU add both sides into one line. The combined FX
// line has a counter of its own, like the combined load/store line.
constexpr PowerLine kFixedPointFinish[] = {
    {"ISU.FX0_OR_FX1_FINISH", [](const S& st, int, int) { return st.POWER_FXU_FIN; },
     "# FX0 finish valid or FX1 finish valid"},
    {"ISU.FXU0_FINISH", [](const S& st, int, int) { return finish(st, 0, 1); }, "# FX0 unit finish valid"},
    {"ISU.FXU1_FINISH", [](const S& st, int s, int) { return finish(st, s, 1); }, "# FX1 unit finish valid"},
    {"ISU.CRU_FINISH", [](const S& st, int s, int) { return both_sides(st, s, 11); }, "# CRU unit finish valid"},
    {"ISU.BRU_FINISH", [](const S& st, int s, int) { return both_sides(st, s, 10); }, "# BRU unit finish valid"},
};
// The table for generations other than Cosk. Simple, complex, float and permute are one sum over
// both sides; store and load are split by side. Unit 7, crypto, has no line here.
constexpr PowerLine kVectorFinish[] = {
    {"ISU.VMX_SIMPLE_FINISH", [](const S& st, int s, int) { return both_sides(st, s, 3); },
     "# VMX Simple unit finish valid"},
    {"ISU.VMX_COMPLEX_FINISH", [](const S& st, int s, int) { return both_sides(st, s, 4); },
     "# VMX Complex unit finish valid"},
    {"ISU.VMX_FLOAT_FINISH", [](const S& st, int s, int) { return both_sides(st, s, 5); },
     "# Float unit finish valid"},
    {"ISU.VMX_PERMUTE_FINISH", [](const S& st, int s, int) { return both_sides(st, s, 6); },
     "# VMX Permute unit finish valid"},
    {"ISU.VMX_STORE_FINISH.0", [](const S& st, int, int) { return finish(st, 0, 9); },
     "# VMX Store unit finish valid side 0"},
    {"ISU.VMX_STORE_FINISH.1", [](const S& st, int s, int) { return finish(st, s, 9); },
     "# VMX Store unit finish valid side 1"},
    {"ISU.VMX_LOAD_FINISH.0", [](const S& st, int, int) { return finish(st, 0, 8); },
     "# VMX Load unit finish valid side 0"},
    {"ISU.VMX_LOAD_FINISH.1", [](const S& st, int s, int) { return finish(st, s, 8); },
     "# VMX Load unit finish valid side 1"},
};
// The Cosk counterpart of kVectorFinish, from the same counters but split by side throughout, with
// crypto added. If VSX0_SIMPLE shows 40 and VSX1_SIMPLE 25, the summed form would have shown 65. A
// change to a unit number has to be made in both tables.
constexpr PowerLine kVectorSideFinish[] = {
    {"ISU.VSX0_SIMPLE_FINISH", [](const S& st, int, int) { return finish(st, 0, 3); },
     "# VSX Simple unit finish valid"},
    {"ISU.VSX1_SIMPLE_FINISH", [](const S& st, int s, int) { return finish(st, s, 3); },
     "# VSX Simple unit finish valid"},
    {"ISU.VSX0_COMPLEX_FINISH", [](const S& st, int, int) { return finish(st, 0, 4); },
     "# VSX Complex unit finish valid"},
    {"ISU.VSX1_COMPLEX_FINISH", [](const S& st, int s, int) { return finish(st, s, 4); },
     "# VSX Complex unit finish valid"},
    {"ISU.VSX0_FLOAT_FINISH", [](const S& st, int, int) { return finish(st, 0, 5); }, "# Float unit finish valid"},
    {"ISU.VSX1_FLOAT_FINISH", [](const S& st, int s, int) { return finish(st, s, 5); }, "# Float unit finish valid"},
    {"ISU.VSX0_PERMUTE_FINISH", [](const S& st, int, int) { return finish(st, 0, 6); },
     "# VSX Permute unit finish valid"},
    {"ISU.VSX1_PERMUTE_FINISH", [](const S& st, int s, int) { return finish(st, s, 6); },
     "# VSX Permute unit finish valid"},
    {"ISU.VSX0_CRYPTO_FINISH", [](const S& st, int, int) { return finish(st, 0, 7); },
     "# VSX Crypto unit finish valid"},
    {"ISU.VSX1_CRYPTO_FINISH", [](const S& st, int s, int) { return finish(st, s, 7); },
     "# VSX Crypto unit finish valid"},
    {"ISU.VSX0_STORE_FINISH", [](const S& st, int, int) { return finish(st, 0, 9); },
     "# VSX Store unit finish valid side 0"},
    {"ISU.VSX1_STORE_FINISH", [](const S& st, int s, int) { return finish(st, s, 9); },
     "# VSX Store unit finish valid side 1"},
    {"ISU.VSX0_LOAD_FINISH", [](const S& st, int, int) { return finish(st, 0, 8); },
     "# VSX Load unit finish valid side 0"},
    {"ISU.VSX1_LOAD_FINISH", [](const S& st, int s, int) { return finish(st, s, 8); },
     "# VSX Load unit finish valid side 1"},
};
// Printed in both modes. The two FPU rows still count finishes through finish(); the rows after
// them count occupancy, where a unit number means something else. CR, BR, VPS and VA appear here
// with side 0 alone.
constexpr PowerLine kUnitsInStage[] = {
    {"ISU.FPU0_FINISH", [](const S& st, int, int) { return finish(st, 0, 2); }, "# FPU0 unit finish valid"},
    {"ISU.FPU1_FINISH", [](const S& st, int s, int) { return finish(st, s, 2); }, "# FPU1 unit finish valid"},
    {"ISU.VMX_RF_or_EXE", [](const S& st, int, int) { return st.POWER_VMX_RF_EXE; }, "# iop in VMX RF or EXE state"},
    {"ISU.FX0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 0); },
     "# FX0 has an op in RF or EXE stage"},
    {"ISU.FX1_RF_or_EXE", [](const S& st, int s, int) { return in_stage(st, s, 0); },
     "# FX1 has an op in RF or EXE stage"},
    {"ISU.FP0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 1); },
     "# FP0 has an op in RF or EXE stage"},
    {"ISU.FP1_RF_or_EXE", [](const S& st, int s, int) { return in_stage(st, s, 1); },
     "# FP1 has an op in RF or EXE stage"},
    {"ISU.LSU0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 2); },
     "# LSU0 has an op in RF or EXE stage"},
    {"ISU.LSU1_RF_or_EXE", [](const S& st, int s, int) { return in_stage(st, s, 2); },
     "# LSU1 has an op in RF or EXE stage"},
    {"ISU.CR0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 3); },
     "# CR0 has an op in RF or EXE stage"},
    {"ISU.BR0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 4); },
     "# BR0 has an op in RF or EXE stage"},
    {"ISU.VPS0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 5); },
     "# VMX Permute/Store has an op in RF or EXE stage"},
    {"ISU.VA0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 0, 6); },
     "# VMX ALU has an op in RF or EXE stage"},
};
// Cosk rows that complete kUnitsInStage: VPS1 and VA1 take the second side from the frame, while
// the load units sit at the fixed instances 1 and 3, under the LSU unit number 2.
constexpr PowerLine kSecondSideInStage[] = {
    {"ISU.VPS1_RF_or_EXE", [](const S& st, int s, int) { return in_stage(st, s, 5); },
     "# VMX Permute/Store has an op in RF or EXE stage"},
    {"ISU.VA1_RF_or_EXE", [](const S& st, int s, int) { return in_stage(st, s, 6); },
     "# VMX ALU has an op in RF or EXE stage"},
    {"ISU.LU0_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 1, 2); },
     "# LU0 has an op in RF or EXE stage"},
    {"ISU.LU1_RF_or_EXE", [](const S& st, int, int) { return in_stage(st, 3, 2); },
     "# LU1 has an op in RF or EXE stage"},
};
// A ready-made counter of cycles with at least one finish. It cannot be rebuilt from the lines
// above, since several units may finish in the same cycle.
constexpr PowerLine kAnyFinish = {
    "ISU.LS_FX_VS_CRU_FINISH", [](const S& st, int, int) { return st.POWER_ANY_FIN; },
    "# Number of cycles there is any finish of ls0/ls1/fx0/fx1/vmx-alu/fmx-perm/fp0/fp1/cru"};

// The two numbers closing a run are its first and last value, both included, hence kPowerThreads -
// 1. The running value fills the %d and is also the lambda's first int, here the thread.
constexpr PowerRun kIopsCompleted = {
    {"ISU.T%d_TOT_IOP_COMP", [](const S& st, int t, int) { return st.CMPL_WAIT[t][140].count; },
     "# T%d total number of iop completed"}, 0, kPowerThreads - 1};
// In POWER_CMPL the thread comes first and the event second: slot 0 is completion, 2 and 3 serve
// the stall lines and 4 the taken branches.
constexpr PowerRun kCompletes = {{"ISU.T%d_COMP", [](const S& st, int t, int) { return st.POWER_CMPL[t][0].count; },
                                  "# T%d completes"}, 0, kPowerThreads - 1};
// Written out for threads 0 and 1 because the combined rows name both threads, with their roles
// swapped, which a run over one thread number cannot form. Higher threads have no stall line here.
constexpr PowerLine kCompletionStalls[] = {
    {"ISU.T0_COMP_STALL", [](const S& st, int, int) { return st.POWER_CMPL[0][2].count; },
     "# T0 GCT not empty and not T0 complete"},
    {"ISU.T1_COMP_STALL", [](const S& st, int, int) { return st.POWER_CMPL[1][2].count; },
     "# T0 GCT not empty and not T1 complete"},
    {"ISU.T0_COMP_OR_T1_COMP_T0_STALL", [](const S& st, int, int) { return st.POWER_CMPL[0][3].count; },
     "# T0 complete or (T1 complete and not T0 complete and not T0_gct_empty)"},
    {"ISU.T1_COMP_OR_T0_COMP_T1_STALL", [](const S& st, int, int) { return st.POWER_CMPL[1][3].count; },
     "# T1 complete or (T0 complete and not T1 complete and not T1_gct_empty)"},
};
// Kept apart from kCompletes so that the stall lines can be printed between the two runs.
constexpr PowerRun kTakenBranches = {
    {"ISU.T%d_BRTAKEN_COMP", [](const S& st, int t, int) { return st.POWER_CMPL[t][4].count; },
     "# T%d completes a taken branch"}, 0, kPowerThreads - 1};

// The rows do not follow the slot order: store unit is slot 4 and comp is slot 3, so the slots
// print as 0, 1, 2, 4, 3, 5. Do not renumber them by position.
constexpr PowerLine kFlushTotals[] = {
    {"ISU.BALANCE_FLUSH", [](const S& st, int, int) { return st.POWER_FLUSH_TOT[0].count; }, "# balance flush"},
    {"ISU.DISPATCH_FLUSH", [](const S& st, int, int) { return st.POWER_FLUSH_TOT[1].count; }, "# dispatch flush"},
    {"ISU.LOAD_UNIT_FLUSH", [](const S& st, int, int) { return st.POWER_FLUSH_TOT[2].count; }, "# Load unit flush"},
    {"ISU.STORE_UNIT_FLUSH", [](const S& st, int, int) { return st.POWER_FLUSH_TOT[4].count; },
     "# Store unit flush"},
    {"ISU.COMP_FLUSH ", [](const S& st, int, int) { return st.POWER_FLUSH_TOT[3].count; },
     "# Comp flush (context switch, exceptions, etc)"},
    {"ISU.MISPRED_FLUSH", [](const S& st, int, int) { return st.POWER_FLUSH_TOT[5].count; }, "# mipredict flush"},
};
// Here the first int is the thread. The causes use the same slot numbers as kFlushTotals,
// including store at 4 and comp at 3, so the two tables must change together. The any-flush row
// comes from a separate array, any_flush_tr.
constexpr PowerLine kThreadFlushes[] = {
    {"ISU.T%d_ANY_FLUSH", [](const S& st, int t, int) { return st.any_flush_tr[t].count; }, "# T%d any flush"},
    {"ISU.T%d_BALANCE_FLUSH", [](const S& st, int t, int) { return st.POWER_FLUSH[t][0].count; },
     "# T%d balance flush"},
    {"ISU.T%d_DISPATCH_FLUSH", [](const S& st, int t, int) { return st.POWER_FLUSH[t][1].count; },
     "# T%d dispatch flush"},
    {"ISU.T%d_LOAD_UNIT_FLUSH", [](const S& st, int t, int) { return st.POWER_FLUSH[t][2].count; },
     "# T%d Load unit flush"},
    {"ISU.T%d_STORE_UNIT_FLUSH", [](const S& st, int t, int) { return st.POWER_FLUSH[t][4].count; },
     "# T%d Store unit flush"},
    {"ISU.T%d_COMP_FLUSH ", [](const S& st, int t, int) { return st.POWER_FLUSH[t][3].count; },
     "# T%d Comp flush (context switch, exceptions, etc)"},
    {"ISU.T%d_MISPRED_FLUSH", [](const S& st, int t, int) { return st.POWER_FLUSH[t][5].count; },
     "# T%d mipredict flush"},
};
// Slots 0 and 1 of POWER_FLUSH_TIME; print_flushes() continues from slot 2 in a loop, so a row
// added here for a later slot would print twice.
constexpr PowerLine kFlushValid[] = {
    {"ISU.flush_valid", [](const S& st, int, int) { return st.POWER_FLUSH_TIME[0].count; },
     "# number of cycles a flush occurs (any flush)"},
    {"ISU.flush_valid_2cyc_or", [](const S& st, int, int) { return st.POWER_FLUSH_TIME[1].count; },
     "# flush_valid or flush_valid 1 cycle ago"},
};
constexpr int kLongestFlushWindow = 9;  // POWER_FLUSH_TIME[k]: this cycle or the k before

void print_finish(const PowerFrame& frame) {
  // Read at print time from the global run parameters, which must be set by then. It picks tables
  // here; the matching second-side index comes separately from the frame, and the two have to
  // agree.
  const bool cosk = kernel::run_parameters.cosk_mode != 0;
  power_heading("|  ------------------------------ FINISH STATS --------------------------------  |");
  print_power_lines(kLoadStoreFinish, frame.side2);
  // No side index is passed, as these rows ignore it.
  if (cosk) print_power_lines(kLoadUnitFinish);
  print_power_lines(kFixedPointFinish, frame.side2);
  // The two arrays differ in length and thus in type, so the conditional needs one branch spelled
  // as a span; the other then converts to it.
  print_power_lines(cosk ? std::span<const PowerLine>(kVectorSideFinish) : kVectorFinish, frame.side2);
  print_power_lines(kUnitsInStage, frame.side2);
  if (cosk) print_power_lines(kSecondSideInStage, frame.side2);
  print_power_line(kAnyFinish);
}

void print_completion(const PowerFrame& frame) {
  const S& st = power_stat();
  const int traces = frame.report.traces;
  power_heading("|  ------------------------------ COMPLETION STATS ----------------------------  |");
  print_power_run(kIopsCompleted);
  print_power_run(kCompletes);
  print_power_lines(kCompletionStalls);
  print_power_run(kTakenBranches);
  // The combined count sits just past the running threads: slot 1 with one trace, slot 2 with two.
  // That is why the loop below must not take CMPL[t] at t == traces for a thread's count.
  named_line("ISU.GCT_EMPTY", low32(st.CMPL[traces][0].count), "# GCT empty");
  // Thread 0 stays out of the loop: its slot is its own for any trace count of one or more.
  named_line("ISU.T0_GCT_EMPTY", low32(st.CMPL[0][0].count), "# T0 has no valid groups in GCT");
  // A thread that does not run never holds a group. With more threads slot
  // CMPL[traces] is the combined one, no thread's: its thread line prints 0.
  for (int t = 1; t < kPowerThreads; ++t) {
    // The order of the tests matters. With one trace, t = 1 also equals traces, and testing that
    // first would print 0 instead of the full cycle count. With two traces, T1 reads CMPL[1], T2
    // prints 0 and T3, if there is one, reads CMPL[3].
    const int empty = traces == 1 ? frame.cycles : t == traces ? 0 : low32(st.CMPL[t][0].count);
    named_line(WithThread("ISU.T%d_GCT_EMPTY", t), empty, WithThread("# T%d has no valid groups in GCT", t));
  }
}

void print_flushes() {
  const S& st = power_stat();
  power_heading("|  ------------------------------ FLUSH STATS ---------------------------------  |");
  print_power_lines(kFlushTotals);
  print_per_thread(kThreadFlushes);
  print_power_lines(kFlushValid);
  // Slot k covers this cycle and the k before it, so the name says k + 1 and the text says k: k =
  // 2 gives flush_valid_3cyc_or with "1-2 cycle ago", and k = 9 gives 10cyc. WithThread serves
  // here just to put a number into the text.
  for (int k = 2; k <= kLongestFlushWindow; ++k)
    named_line(WithThread("ISU.flush_valid_%dcyc_or", k + 1), low32(st.POWER_FLUSH_TIME[k].count),
               WithThread("# flush_valid or flush_valid 1-%d cycle ago", k));
}

}  // namespace

// The order of the calls is the order of the report. The flush section takes no frame, as none of
// its lines depends on the side index, the trace count or the cycles.
void print_power_isu_completion(const PowerFrame& frame) {
  print_finish(frame);
  print_completion(frame);
  print_flushes();
}

}  // namespace stats
