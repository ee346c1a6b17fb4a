// The per-cycle sampling of the statistics step: the per-cycle counters that
// other units raise and the occupancy they keep become the activity, occupancy
// and PMU statistics of the report, and the per-cycle counters are cleared.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

// What one call of the step samples: the objects behind thread 0's unit, the
// current cycle, the build's threads and the threads in use (whose count is
// also the index of the per-thread histograms' total row).
struct Sampled {
  const ifetch_unit& ifu;  // thread 0's unit, whose links lead to the others
  stat_& st;
  mapper& map;
  L1Dcache& dc;
  br_unit& bru;
  gps& nest;
  ctrl& scratch;     // the caller's record
  int self;          // the calling unit's thread
  std::int64_t now;  // the current cycle
  int traces;        // threads in use: the total row
  bool power;        // the power rows have a reader in this run (power_rows_read)
  bool detail;       // the detailed report's rows have a reader: an access code given
};
// The steps' tests of `power` and `detail` are [[unlikely]]: a run without an
// access code or power vectors never takes them, and their code then lies
// apart from the cycle's path instead of between its lines.

// The power rows (POWER_...) are read only by the power and PMU statistics,
// which print only with an access code in hide_stats, and by the power
// vectors. Without either in a run nothing reads what the sampling would add
// to them, so the sampling leaves them alone; it clears the per-cycle
// counters they are sampled from all the same, as other rows read those.
// `code_given` is stats::access_code_given(), asked once a step.
inline bool power_rows_read(const stat_& st, bool code_given) { return code_given || st.power_scroll2 != 0; }

// One sample in a histogram row (n samples of the same value when given).
// Capped at c: entry min(v, c), so the last entry collects every larger
// value. Below b: dropped when v >= b. A value below 0 has no entry.
template <class Entry, std::size_t N>
void capped(Entry (&row)[N], std::int64_t v, std::int64_t cap, std::int64_t n = 1) {
  static_assert(std::is_same_v<Entry, Count_tag> || std::is_same_v<Entry, Num_tag>);
  if (v < 0) return;
  const std::int64_t k = v < cap ? v : cap;
  if constexpr (std::is_same_v<Entry, Count_tag>) row[k].count += n;
  else row[k].num += n;
}
template <std::size_t N>
void below(Count_tag (&row)[N], std::int64_t v, std::int64_t bound, std::int64_t n = 1) {
  if (v >= 0 && v < bound) row[v].count += n;
}
// A sample whose value the unit keeps within the row.
template <std::size_t N>
void sample(Count_tag (&row)[N], std::int64_t v, std::int64_t n = 1) {
  row[v].count += n;
}

// Adds one when `when` holds, without a branch: the per-cycle flags tested
// change from cycle to cycle, so a branch on them is often mispredicted.
inline void count_when(Count_tag& entry, bool when) { entry.count += when ? 1 : 0; }

// The unroll count of a walk of each thread's entries run every cycle
// (`#pragma clang loop unroll_count`): with more than two threads the walk
// stays rolled, as its unrolled copies take several code lines a cycle; a
// walk of two entries or one is unrolled.
inline constexpr int kThreadWalkUnroll = fetch::kBuild.threads > 2 ? 1 : 2;

// Per-cycle counters set to 0: every entry of each row, in stores in line.
// The mapper's per-cycle rows that no step of the model writes or reads
// (seen_uniq_slot, dyn_uniq_hold, assign_uniq_slot, power_decode_cnt and
// power_decode_stl) are not cleared: a new writer or reader of one clears it
// here. The statistics object's dispatched_vxq, which only a parameter file
// writes but the power sampling reads, is still cleared each cycle.
template <class... Rows>
void clear(Rows&... rows) {
  (clear_in_line(rows), ...);
}

// Runs the sampling, a function taken in line, in the build for the host's
// stores (run_for_host_stores) with both builds out of line: the caller then
// only tests the host, where a build in line would save and restore the
// sampling's registers around the test.
template <auto Step>
[[gnu::noinline]] void run_narrow(Sampled& s) {
  Step(s);
}
template <auto Step>
[[gnu::always_inline]] inline void sample_for_host_stores(Sampled& s) {
  run_for_host_stores<&run_narrow<Step>, Step>(s);
}

// The cycle's sampling: its four steps in their order (sample_cycle.cpp),
// taken in line into one build, so that the registers are saved once a cycle,
// not once a step. Stops the run on a rename total above 512.
void sample_cycle(Sampled& s);

}  // namespace model::fetch_stats
