/*
 * Keeps the issue micro-throttle's figures and plans its pipe blocks. The sampling gathers issue
 * events into a running count; when an interval closes, that count goes into a ring of recent
 * intervals, whose sum feeds the histograms. Separately, a task draws blocks for cycles to come
 * and writes them into per-pipe rings, which the power sampling reads as those cycles arrive. Both
 * sides share the mapper's uthrottle_vs_inq, which picks the control table for the draws and is
 * cleared as an interval closes.
 */
#include "model/front/fetch_stats/uthrottle.hpp"

#include <cstdio>
#include <type_traits>

#include "kernel/agents.hpp"
#include "kernel/parm_replace.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/random/random_streams.hpp"

namespace model::fetch_stats {

using fetch::kBuild;

namespace {

using namespace kernel;

// Sums of 600 and above share entry 600, so the histogram rows need at least 601 entries.
constexpr std::int64_t kLastSum = 600;
constexpr std::int64_t kSlots = std::extent_v<decltype(mapper::uthrottle_status)>;
constexpr std::int64_t kLevels = std::extent_v<decltype(stat_::POWER_UTHROTTLE_LEVEL)>;
constexpr std::int64_t kBlockRows = std::extent_v<decltype(mapper::block_lsu)>;
constexpr std::int32_t kBadBlockCount = 127720;
constexpr std::int32_t kBadBlockDraw = 127721;

// Also indexes the 256-entry block rows, so uthrottle_status must not become longer than they are.
std::int64_t slot_of(std::int64_t cycle) { return ring_index(cycle, kSlots); }

// A pipe is blocked in cycle t when its slot t mod 256 holds t from a block.
template <class Block>
bool blocked(const Block (&row)[256], std::int64_t t) {
  // Comparing the full cycle lets marks go uncleared: one left from 256 cycles earlier lies in the
  // same slot but holds another xtime.
  const Block& b = row[slot_of(t)];
  return b.xtime == t && b.xsrc == 1;
}

// The load-store pipes that issue beside fixed-point pipe 0 (and 2) add an
// issue event of the previous cycle when they did not issue themselves.
void count_previous_issues(mapper& map, std::int64_t previous) {
  // Pipe 0 looks at load-store pipes 0 and 1, pipe 2 at 2 and 3. If fixed-point pipe 0 and
  // load-store pipe 0 issued but pipe 1 did not, one event is added.
  for (int fx : {0, 2})
    if (map.uthrottle_fxu[fx].xtime == previous)
      for (int ls : {fx, fx + 1})
        if (map.uthrottle_lsu[ls].xtime != previous) ++map.uthrottle_issues;
}

void close_interval(Sampled& s) {
  mapper& map = s.map;
  stat_& st = s.st;
  const std::int64_t ring = kBuild.uthrottle_ring;
  // The new count replaces the oldest one in the ring. With an interval of 32 and a ring of 3,
  // cycle 320 would give 10 % 3 = 1.
  const std::int64_t k = (s.now / kBuild.uthrottle_interval) % ring;
  map.uthrottle_blocks[k].count = map.uthrottle_issues;
  const bool debug = in_print_window(st) && st.issue_debug > 2;
  if (debug)
    std::fprintf(stderr, "uthrottle @ %8.0f - %d + %d + %d = ", pass_time(), static_cast<int>(map.uthrottle_blocks[k].count),
                 static_cast<int>(map.uthrottle_blocks[(k + ring - 1) % ring].count),
                 static_cast<int>(map.uthrottle_blocks[(k + ring - 2) % ring].count));
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < ring; ++i) sum += map.uthrottle_blocks[i].count;
  if (debug) std::fprintf(stderr, "%d\n", static_cast<int>(sum));
  capped(st.uTHROTTLE, sum, kLastSum);
  // uTHROTTLE2 gets one sample an interval either way: entry 0 when the flag stayed clear, with
  // the sum going to uTHROTTLE3 instead, otherwise the sum itself.
  if (map.uthrottle_vs_inq == 0) {
    ++st.uTHROTTLE2[0].count;
    capped(st.uTHROTTLE3, sum, kLastSum);
  } else {
    capped(st.uTHROTTLE2, sum, kLastSum);
  }
  map.uthrottle_issues = 0;
  map.uthrottle_vs_inq = 0;
}

void sample_level_and_blocks(Sampled& s) {
  const std::int64_t slot = slot_of(s.now);
  // Tested ahead of the return on power, so a level outside the row is caught in runs that leave
  // the power rows alone too.
  const std::int64_t level = s.map.uthrottle_status[slot].level;
  if (level < 0 || level >= kLevels) {
    std::fprintf(stderr, "ERROR: uthrottle_status[%lld].level = %lld lies outside the throttle levels 0 to %lld\n",
                 static_cast<long long>(slot), static_cast<long long>(level), static_cast<long long>(kLevels - 1));
    java_exit(pass_time());
  }
  if (!s.power) return;
  ++s.st.POWER_UTHROTTLE_LEVEL[level].count;
  for (std::int64_t p = 0; p < kBlockRows; ++p) {
    if (blocked(s.map.block_lsu[p], s.now)) ++s.st.POWER_UTHROTTLE_LSU[p].count;
    if (blocked(s.map.block_fpu[p], s.now)) ++s.st.POWER_UTHROTTLE_FPU[p].count;
  }
}

// The answer of check_prob_block_ctrl for the control count in dummy2.
bool check_prob_block(Ctx c) {
  ctrl& d = *c.data<ctrl>();
  const std::int64_t count = d.dummy2;
  if constexpr (!kBuild.coded_block_draw) {
    d.dummy4 = 32;
    d.dummy4 = check_prob_rn(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(d.dummy4));
    return d.dummy4 != 0;
  } else {
    // Counts 2 to 8 are drawn; 1, negative counts and those above 10 fail the run's check. A count
    // of 5 becomes code 85, a yes in 4 of 8 draws.
    if (count == 0) return false;
    if (count == 9 || count == 10) return true;
    if (count < 2 || count > 10) {
      kernel::fail_body(15, kBadBlockCount);
      return false;
    }
    // Codes 82 to 88: a draw of 1 with probability (count - 1) / 8.
    std::int64_t draw = 80 + count;
    T_parm_replace(&draw);
    // T_parm_replace overwrites the code in place, so a code left as it was, such as 85, also ends
    // up here.
    if (draw != 0 && draw != 1) {
      kernel::fail_body(15, kBadBlockDraw);
      return false;
    }
    return draw == 1;
  }
}

}  // namespace

// The caller passes the position in dummy; dummy1 and dummy2 of the same record are overwritten,
// as dummy4 may be by the check.
Task<> generate_uthrottle_blocks(Ctx c) {
  mapper& map = *deref<mapper>(c.self<ifetch_unit>()->cmpl);
  stat_& st = *deref<stat_>(c.self<ifetch_unit>()->stat_);
  ctrl& d = *c.data<ctrl>();
  static constexpr const char* kBlockLine[] = {"block VSU side %d time %d + 5\n", "block LSU side %d time %d + 5\n",
                                               "block LU  side %d time %d + 5\n", "block FXU side %d time %d + 5\n"};
  static constexpr const char* kAnnounce[] = {nullptr, "set LSU block", "set LU  block", nullptr};
  for (int unit = 0; unit < 4; ++unit) {
    const std::int64_t position = d.dummy;
    const std::int64_t control = map.uthrottle_block_control[map.uthrottle_vs_inq][unit][position].count;
    if (kAnnounce[unit] && in_print_window(st) && st.issue_debug != 0)
      std::fprintf(stderr, "%s uthrottle_issues %d uthrottle_vs_inq %d count %d on %f\n", kAnnounce[unit],
                   static_cast<int>(map.uthrottle_issues), static_cast<int>(map.uthrottle_vs_inq),
                   static_cast<int>(control), pass_time());
    if (control == 0) continue;
    ++st.uTHROTTLE_block[map.uthrottle_vs_inq][unit][position].count;
    for (d.dummy1 = 0; d.dummy1 < 32; ++d.dummy1) {
      for (int side = 0; side < 2; ++side) {
        // The check takes its count from this field, not as an argument.
        d.dummy2 = control;
        if (!co_await test(methods::ifetch_unit::check_prob_block_ctrl, c.object)) continue;
        // Blocks fall 32 to 63 cycles ahead, well within the 256 slots. From cycle 1000 with
        // dummy1 at 5, t is 1037, slot 13.
        const std::int64_t t = static_cast<std::int64_t>(cycle()) + d.dummy1 + 32;
        const auto mark = [t](auto& entry) {
          entry.xtime = t;
          entry.xsrc = 1;
        };
        // Sides: vector-scalar FPU rows 0 and 2, load-store LSU rows 0 and 2,
        // load LSU rows 1 and 3, fixed-point FXU row 0 and LSU row 2.
        const int row = unit == 2 ? 1 + 2 * side : 2 * side;
        if (unit == 0) mark(map.block_fpu[row][slot_of(t)]);
        // Units 1 and 3 can both mark row 2 for one cycle; the second write stores the same
        // values, so the sampling counts one block.
        if (unit == 1 || unit == 2 || (unit == 3 && side == 1)) mark(map.block_lsu[row][slot_of(t)]);
        if (unit == 3 && side == 0) mark(map.block_fxu[0][slot_of(t)]);
        if (in_print_window(st) && st.issue_debug != 0)
          std::fprintf(stderr, kBlockLine[unit], row, static_cast<int>(d.dummy1));
      }
    }
  }
}

void account_uthrottle(Sampled& s) {
  // Must precede the close, so that the previous cycle's events enter the interval that ends here.
  count_previous_issues(s.map, s.now - 1);
  if (s.now % kBuild.uthrottle_interval == 0) close_interval(s);
  sample_level_and_blocks(s);
}

namespace {
const bool defined = define_method<&check_prob_block>(methods::ifetch_unit::check_prob_block_ctrl, 11896);
}  // namespace

}  // namespace model::fetch_stats
