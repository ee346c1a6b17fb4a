// The issue unit's power lines of the mappers, the SAR and dispatch.
#include <cstdint>

#include "stats/power_lines.hpp"
#include "stats/power_units.hpp"

namespace stats {
namespace {

using S = model::stat_;

// The outer index of POWER_DSP_WRITE and POWER_DSP_READ, and the second %d in the mapper names.
constexpr int kTraceGroups = 2;

// Register classes of the dispatch mappers.
constexpr int kCr = 0, kGpr = 1, kVsr = 2, kXer = 3, kVr = 5, kCtrlr = 6;

// The register class is a template argument because the two ints of a line function are already
// taken by the count n and the trace group g. Each instance then has the plain signature that the
// table rows take.
template <int kClass>
std::int64_t mapped_destinations(const S& s, int n, int g) {
  // The array order is group, class, count, not the order of the arguments. MAP_3_DEST_TRGRP1 of
  // the GPR mapper calls with n = 3, g = 1 and reads POWER_DSP_WRITE[1][1][3].
  return s.POWER_DSP_WRITE[g][kClass][n].count;
}
// The same scheme for sources, from POWER_DSP_READ; n may go higher here, up to 12 for some
// classes.
template <int kClass>
std::int64_t mapped_sources(const S& s, int n, int g) {
  return s.POWER_DSP_READ[g][kClass][n].count;
}

// Both bounds are printed, and 0 stands for cycles with nothing mapped. The upper bounds differ by
// class: sources reach 12 for GPR, VSR and VR, 9 for XER and CR, and 4 for CTRLR. One trace group
// gives 45 destination and 64 source lines, 109 in all. A larger bound needs a counter array that
// is long enough.
constexpr PowerRun kMapperRuns[] = {
    {{"ISU.GPRM.MAP_%d_DEST_TRGRP%d", mapped_destinations<kGpr>,
      "# number of cycles %d GPR destination is mapped for trace group %d"}, 0, 7},
    {{"ISU.GPRM.MAP_%d_SRC_TRGRP%d", mapped_sources<kGpr>,
      "# number of cycles %d GPR source is mapped for trace group %d"}, 0, 12},
    {{"ISU.VSRM.MAP_%d_DEST_TRGRP%d", mapped_destinations<kVsr>,
      "# number of cycles %d VSR destination is mapped for trace group %d"}, 0, 7},
    {{"ISU.VSRM.MAP_%d_SRC_TRGRP%d", mapped_sources<kVsr>,
      "# number of cycles %d VSR source is mapped for trace group %d"}, 0, 12},
    {{"ISU.VRM.MAP_%d_DEST_TRGRP%d", mapped_destinations<kVr>,
      "# number of cycles %d VR destination is mapped for trace group %d"}, 0, 7},
    {{"ISU.VRM.MAP_%d_SRC_TRGRP%d", mapped_sources<kVr>,
      "# number of cycles %d VR source is mapped for trace group %d"}, 0, 12},
    {{"ISU.XER.MAP_%d_DEST_TRGRP%d", mapped_destinations<kXer>,
      "# number of cycles %d XER destination is mapped for trace group %d"}, 0, 7},
    {{"ISU.XER.MAP_%d_SRC_TRGRP%d", mapped_sources<kXer>,
      "# number of cycles %d XER source is mapped for trace group %d"}, 0, 9},
    {{"ISU.CR.MAP_%d_DEST_TRGRP%d", mapped_destinations<kCr>,
      "# number of cycles %d CR destination is mapped for trace group %d"}, 0, 7},
    {{"ISU.CR.MAP_%d_SRC_TRGRP%d", mapped_sources<kCr>,
      "# number of cycles %d CR source is mapped for trace group %d"}, 0, 9},
    {{"ISU.CTRLR.MAP_%d_DEST_TRGRP%d", mapped_destinations<kCtrlr>,
      "# number of cycles %d CTRLR destination is mapped for trace group %d"}, 0, 4},
    {{"ISU.CTRLR.MAP_%d_SRC_TRGRP%d", mapped_sources<kCtrlr>,
      "# number of cycles %d CTRLR source is mapped for trace group %d"}, 0, 4},
};

// Rename quadrants 0 to 3 of register files 0 and 1.
constexpr int kRegisterFiles = 2;
// Together with the two register files and the two rows of kRenameQuadrants this makes the 16
// events that the text of kAnyRename speaks of; changing either constant makes that text wrong.
constexpr int kQuadrants = 4;
// Here the two ints are the register file and the quadrant, in the order of the %d marks in both
// name and text.
constexpr PowerLine kRenameQuadrants[] = {
    {"ISU.GPR.%d.DISP_COMP_FLUSH_Q.%d", [](const S& s, int i, int q) { return s.POWER_GPR_DCF[i][q].count; },
     "# number of cycles that GPR %d rename quadrant %d is allocated (dispatch allocates) or deallocated (completion "
     "or flush deallocates)"},
    {"ISU.FPR.%d.DISP_COMP_FLUSH_Q.%d", [](const S& s, int i, int q) { return s.POWER_FPR_DCF[i][q].count; },
     "# number of cycles that FPR %d rename quadrant %d is allocated (dispatch allocates) or deallocated (completion "
     "or flush deallocates)"},
};
// An OR over the quadrants with its own counter: a cycle in which three quadrants are active
// counts once here but adds one to three separate lines. Its text says "above", so it has to be
// printed after them.
constexpr PowerLine kAnyRename = {
    "ISU.GPR_VSR.TGT.DISP_COMP_FLUSH", [](const S& s, int, int) { return s.POWER_ALL_RENAME_DCF; },
    "# number of cycles that GPR or FPR or VRF rename is allocated (any quadrant) or deallocated (OR of the 16 events "
    "above)"};

// These runs start at 1, so cycles without a castout, swap or bypass get no line. The counters are
// still indexed by n itself, with no shift: CASTOUT_1 reads slot 1, and slot 0 stays unprinted.
constexpr PowerRun kSarRuns[] = {
    {{"VSU.VRF_CASTOUT_%d_TO_SAR", [](const S& s, int n, int) { return s.POWER_VRF_SAR_CASTOUT[n].count; },
      "# number of cycles where %d VRF entry is cast out to SAR"}, 1, 4},
    {{"VSU.VRF_SWAP_%d_WITH_SAR", [](const S& s, int n, int) { return s.POWER_VRF_SAR_SWAP[n].count; },
      "# number of cycles where %d entry is swapped between the VRF and SAR"}, 1, 4},
    {{"VSU.SAR_%d_BYPASS", [](const S& s, int n, int) { return s.POWER_VRF_SAR_BYPASS[n].count; },
      "# number of cycles where %d VSX SAR bypass is active"}, 1, 4},
    {{"FXU.GPR_CASTOUT_%d_TO_SAR", [](const S& s, int n, int) { return s.POWER_GPR_SAR_CASTOUT[n].count; },
      "# number of cycles where %d GPR entry is cast out to SAR"}, 1, 4},
    {{"FXU.GPR_SWAP_%d_WITH_SAR", [](const S& s, int n, int) { return s.POWER_GPR_SAR_SWAP[n].count; },
      "# number of cycles where %d entry is swapped between the GPR and SAR"}, 1, 4},
    {{"FXU.SAR_%d_BYPASS", [](const S& s, int n, int) { return s.POWER_GPR_SAR_BYPASS[n].count; },
      "# number of cycles where %d GPR SAR bypass is active"}, 1, 4},
};

// Counts sorted by dispatch size, from 0 to 9, ten lines a run. To get iops, weight the lines: a
// count of 10 at size 3 stands for 30 iops. In POWER_DSP_UNIQ the first index picks the queue, 0
// or 1, while 2 is used for the line that names no single queue.
constexpr PowerRun kDispatchRuns[] = {
    {{"ISU.DISP_%d_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_TOT[n].count; }, "# dispatch of %d iops"},
     0, 9},
    {{"ISU.DISP_%d_UNIQ_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_UNIQ[2][n].count; },
      "# dispatch of %d UNIQ iops"}, 0, 9},
    {{"ISU.DISP_%d_UNIQ0_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_UNIQ[0][n].count; },
      "# dispatch of %d UNIQ0 iops"}, 0, 9},
    {{"ISU.DISP_%d_UNIQ1_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_UNIQ[1][n].count; },
      "# dispatch of %d UNIQ1 iops"}, 0, 9},
    {{"ISU.DISP_%d_FXQ_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_FXQ[n].count; },
      "# dispatch of %d FXQ iops"}, 0, 9},
    {{"ISU.DISP_%d_LSQ_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_LSQ[n].count; },
      "# dispatch of %d LSQ iops"}, 0, 9},
    {{"ISU.DISP_%d_FPQ_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_FPQ[n].count; },
      "# dispatch of %d FPQ iops"}, 0, 9},
    {{"ISU.DISP_%d_BRQ_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_BRQ[n].count; },
      "# dispatch of %d BRQ iops"}, 0, 9},
    {{"ISU.DISP_%d_CRQ_IOPS", [](const S& s, int n, int) { return s.POWER_DSP_CRQ[n].count; },
      "# dispatch of %d CRQ iops"}, 0, 9},
};

// Slots 0 and 1 of POWER_DSP. The later slots are in kDispatchEvents, so that the lines per thread
// can come right after the total for the Dispatch stage.
constexpr PowerLine kGroupStages[] = {
    {"ISU.SETUP", [](const S& s, int, int) { return s.POWER_DSP[0].count; }, "# group is valid in Setup stage"},
    {"ISU.DISPATCH", [](const S& s, int, int) { return s.POWER_DSP[1].count; }, "# group is valid in Dispatch stage"},
};
// The run covers the thread numbers up to kPowerThreads - 1, whatever number of threads is
// running.
constexpr PowerRun kThreadDispatch = {
    {"ISU.DISPATCH_T%d", [](const S& s, int t, int) { return s.POWER_DSP_THREAD[t].count; },
     "# T%d group is valid in Dispatch stage"}, 0, kPowerThreads - 1};
// The rows are in report order, not slot order, so take the slot from the lambda and not from the
// position. In POWER_DSP_HOLD index 1 counts held cycles and index 0 the starts of a hold: one
// hold of five cycles adds 5 to DISP_HOLD and 1 to DISP_HOLD_0_to_1.
constexpr PowerLine kDispatchEvents[] = {
    {"ISU.DISPATCH_P1", [](const S& s, int, int) { return s.POWER_DSP[2].count; },
     "# group is valid in Dispatch +1 stage"},
    {"ISU.SETUP_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP[4].count; },
     "# group is valid in Setup or Dispatch stage"},
    {"ISU.UNIQ.0.SETUP_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP[9].count; },
     "# group with uniq0 ops in Setup or Dispatch stage"},
    {"ISU.UNIQ.1.SETUP_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP[10].count; },
     "# group with uniq1 ops in Setup or Dispatch stage"},
    {"ISU.GCT_V_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP[5].count; },
     "# GCT has valid entry or Dispatch valid"},
    {"ISU.GCT_V_OR_SETUP_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP[6].count; },
     "# GCT has valid entry or Setup valid or Dispatch valid"},
    {"ISU.DISP_HOLD", [](const S& s, int, int) { return s.POWER_DSP_HOLD[1].count; }, "# dispatch_hold active"},
    {"ISU.DISP_HOLD_0_to_1", [](const S& s, int, int) { return s.POWER_DSP_HOLD[0].count; },
     "# dispatch_hold transitions 0->1"},
    {"ISU.DISP_FPQ_GRP", [](const S& s, int, int) { return s.POWER_DSP[8].count; },
     "# disptach valid for group with FPQ iops (VMX or FP) (not disp_hold)"},
    {"ISU.DISP_GRP_AND_NOT_DISP_HOLD", [](const S& s, int, int) { return s.POWER_DSP[7].count; },
     "# dispatch valid and not dispatch hold"},
    {"ISU.DISP_I0_OR_I1_AND_NOT_DISP_HOLD", [](const S& s, int, int) { return s.POWER_DSP[11].count; },
     "# number of cycles successful dispatches of either slot i0 or slot i1"},
    {"ISU.DISP_I2_OR_I3_AND_NOT_DISP_HOLD", [](const S& s, int, int) { return s.POWER_DSP[12].count; },
     "# number of cycles successful dispatches of either slot i2 or slot i3"},
};
// The first index of POWER_DSP_SLOT is 1 with held cycles included and 0 without them, so for a
// slot the first run minus the second gives the cycles it was valid but held. Those two runs cover
// slots 0 to 7, the queue runs 0 to 5.
constexpr PowerRun kSlotRuns[] = {
    {{"ISU.DISP_I%d", [](const S& s, int i, int) { return s.POWER_DSP_SLOT[1][i].count; },
      "# dispatch valid with i%d slot valid, including dispatch hold"}, 0, 7},
    {{"ISU.DISP_I%d_AND_NOT_DISP_HOLD", [](const S& s, int i, int) { return s.POWER_DSP_SLOT[0][i].count; },
      "# dispatch valid with i%d slot valid, no dispatch hold"}, 0, 7},
    {{"ISU.DISP.UNIQ.0.I%d", [](const S& s, int i, int) { return s.POWER_DSP_SLOT_UNIQ[0][0][i].count; },
      "# number of cycles there is dispatch of iop slot i%d to UQ0"}, 0, 5},
    {{"ISU.DISP.UNIQ.1.I%d", [](const S& s, int i, int) { return s.POWER_DSP_SLOT_UNIQ[1][0][i].count; },
      "# number of cycles there is dispatch of iop slot i%d to UQ1"}, 0, 5},
};
// These names differ from two in kDispatchEvents by a single character, UNIQ.0_SETUP against
// UNIQ.0.SETUP, and read other counters. Keep the spelling exact, or two different values would
// share a name.
constexpr PowerLine kSetupRoutes[] = {
    {"ISU.UNIQ.0_SETUP_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP_STP_ANY_UNIQ[0].count; },
     "# number of cycles any iops in the setup or disp stages route to UQ0"},
    {"ISU.UNIQ.1_SETUP_OR_DISP", [](const S& s, int, int) { return s.POWER_DSP_STP_ANY_UNIQ[1].count; },
     "# number of cycles any iops in the setup or disp stages route to UQ1"},
};

void print_mappers() {
  power_heading("|  ------------------------------ MAPPER STATS --------------------------------  |");
  // The group is the outer loop, so the runs of group 0 are all printed before group 1 starts. g
  // goes along as the extra argument and reaches the line function as its second int.
  for (int g = 0; g < kTraceGroups; ++g)
    for (const PowerRun& run : kMapperRuns) print_power_run(run, g);
  // Prints the four quadrants of GPR file 0, then those of file 1, then the same for FPR.
  for (const PowerLine& file : kRenameQuadrants)
    for (int i = 0; i < kRegisterFiles; ++i)
      for (int q = 0; q < kQuadrants; ++q) print_power_line(file, i, q);
  print_power_line(kAnyRename);
}

void print_sar() {
  power_heading("|  ------------------------------ SAR STATS --------------------------------  |");
  // No second argument is needed: the names hold one %d, and the lambdas ignore the second int.
  for (const PowerRun& run : kSarRuns) print_power_run(run);
}

void print_dispatch() {
  power_heading("|  ------------------------------ DISPATCH STATS ------------------------------  |");
  for (const PowerRun& run : kDispatchRuns) print_power_run(run);
  // From here on stage lines, thread lines and event lines alternate between tables and runs; the
  // order of these calls alone sets their order in the report.
  print_power_lines(kGroupStages);
  print_power_run(kThreadDispatch);
  print_power_lines(kDispatchEvents);
  for (const PowerRun& run : kSlotRuns) print_power_run(run);
  print_power_lines(kSetupRoutes);
}

}  // namespace

// Takes no frame, unlike the completion part: no line here depends on the second side's index, the
// trace count or the cycles.
void print_power_isu_dispatch() {
  print_mappers();
  print_sar();
  print_dispatch();
}

}  // namespace stats
