// The FX/LS issue test's failures: where each is recorded (stall reason,
// milestone, counters) and when its debug line prints. A header of its own,
// so that the readiness census records a source failure in line as the test
// does.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/waiting/fx_loop.hpp"

namespace model::waiting {

// Where a failure is recorded (stall reason, milestone, counters): outside
// probe mode, inside it, or in both.
enum class Recorded : std::uint8_t { Outside, Inside, Always };
// When its debug line prints.
enum class LineIn : std::uint8_t { Both, OutsideProbe, Probe, None };

constexpr int kStallByUnit = -1;     // 5 for a fixed-point unit, 6 for a load-store unit
constexpr int kStallBySource = -2;   // 7 + the failing source's class
constexpr int kMilestoneBySource = -1;

struct Failure {
  const char* word;  // in the debug line
  Recorded recorded;
  int stall;
  int milestone;
  int issue_debug_above;
  LineIn line;
};

enum Kind : std::uint8_t {
  kNotNtf, kNotNtcPlease, kSerialize, kUnitBusy2, kResultBus, kUnitBusy, kSources, kWaitSrqPartner, kWaitLrq,
  kWaitSrq, kLhs, kDataNotWithAgen, kFxdataWaitAgen
};

constexpr std::array<Failure, 13> kFailures = {{
    {"NOT_NTF_ID", Recorded::Outside, 33, 455, 4, LineIn::Both},
    {"NOT NTC PLEASE", Recorded::Outside, 33, 455, 0, LineIn::Both},
    {"SERIALIZE", Recorded::Outside, 18, 450, 4, LineIn::Both},
    {"UNIT_BUSY2", Recorded::Outside, kStallByUnit, 44, 4, LineIn::Both},
    {"RESULT_BUS", Recorded::Always, 5, 454, 4, LineIn::Both},
    {"UNIT_BUSY", Recorded::Always, kStallByUnit, 44, 4, LineIn::Both},
    {"SOURCES", Recorded::Inside, kStallBySource, kMilestoneBySource, 4, LineIn::OutsideProbe},
    {"WAIT_SRQ", Recorded::Inside, 84, 48, 4, LineIn::Probe},
    {"WAIT_LRQ", Recorded::Inside, 83, 47, 4, LineIn::Probe},
    {"WAIT_SRQ", Recorded::Inside, 84, 48, 4, LineIn::Probe},
    {"LHS", Recorded::Inside, 83, 322, 0, LineIn::None},
    {"DATA_NOT_WITH_AGEN", Recorded::Outside, 34, 456, 4, LineIn::Both},
    {"FXDATA_WAIT_AGEN", Recorded::Outside, 34, 456, 4, LineIn::Both},
}};
static_assert(kFailures.size() == kFxdataWaitAgen + 1, "one row per failure, in the order of the kinds");
// A failure whose milestone is by its source is recorded in probe mode only,
// that is by the readiness census, which never runs inside the selection's
// pass of fixed-point operations to the load-store units (an assert at its
// entry): so `record` sets that milestone without the pass's test
// (`testing_fx_ops_to_lsu`, in which the milestone is left out). A row that
// records such a milestone outside probe mode needs the test again.
static_assert(std::ranges::none_of(kFailures, [](const Failure& f) {
  return f.milestone == kMilestoneBySource && f.recorded != Recorded::Inside;
}));

[[gnu::always_inline]] inline void record(mapper& map, inst& op, Kind kind, bool probe) {
  const Failure& f = kFailures[kind];
  stat_& st = stat_of(map);
  const bool line = f.line == LineIn::Both || (f.line == LineIn::OutsideProbe && !probe) ||
                    (f.line == LineIn::Probe && probe);
  if (line && operands::shows(st, st.issue_debug > f.issue_debug_above)) {
    std::fprintf(stderr, "fail in test_fx_issue %s id %d trace %d myside %d mode %d", f.word, as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(op.mode));
    if (kind == kNotNtcPlease) std::fprintf(stderr, " gtag %d", as_int(op.gtag));
    std::fprintf(stderr, " at %f\n", operands::time_now());
  }
  if ((f.recorded == Recorded::Outside && probe) || (f.recorded == Recorded::Inside && !probe)) return;
  int stall = f.stall;
  if (stall == kStallByUnit) stall = op.fxu == 1 ? 5 : 6;
  if (stall == kStallBySource) stall = static_cast<int>(7 + op.x);
  count_stall(map, op, stall);
  if (f.milestone != kMilestoneBySource)
    op_milestone(f.milestone, op);
  else
    op_milestone(op.x == 4 ? 72 : 43, op);
  if (kind == kWaitLrq) {
    ++st.BLOCK_ISSUE_LRQ[op.trace].count;
    ++st.BLOCK_ISSUE_LRQ[all_threads_row()].count;
  }
  if (kind == kWaitSrq) {
    ++st.BLOCK_ISSUE_SRQ[op.trace].count;
    ++st.BLOCK_ISSUE_SRQ[all_threads_row()].count;
  }
  if (kind == kLhs) {
    ++st.LHS_TABLE[op.trace][2].count;
    ++st.LHS_TABLE[all_threads_row()][2].count;
  }
}

}  // namespace model::waiting
