// The load-store unit's translation lines and the occupancy of its load and
// store reorder queues and load miss queue.
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/power_lsu.hpp"
#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;

// A column of POWER_LSU_REJECT summed over its first four rows.
std::int64_t four_rows(const S& s, int event) {
  // Binds a reference to the whole two-dimensional array, so nothing is copied and the next line
  // can index it as row, then event.
  const auto& r = s.POWER_LSU_REJECT;
  // Adds rows 0 to 3 in either mode. With 4, 1, 0 and 2 in column 2, LSU.TLBHit shows 7, while
  // each ERATHit line shows a single row of column 8.
  return sum(r[0][event].count, r[1][event].count, r[2][event].count, r[3][event].count);
}

// The first index of POWER_LSU_REJECT is a row and the second an event column. The lambda's int
// matters only to LSU.ERATHit.1, which uses it as its row; the LU lines have fixed rows 1 and 3
// and carry the two-sided mode.
constexpr PowerRow kTranslation[] = {
    {"LSU.TLB_Fetch_1", [](const S& s, int) { return s.POWER_LSU_REJECT[0][7].count; },
     "# number of of cycles when the 1 machine for Pending update to TLB is active"},
    {"LSU.TLB_Fetch_2", [](const S& s, int) { return s.POWER_LSU_REJECT[0][9].count; },
     "# number of of cycles when 2 machines for Pending update to TLB are active"},
    {"LSU.ERAT_load", [](const S& s, int) { return s.POWER_LSU_REJECT[0][6].count; },
     "# number of cycles when the Pending update to D ERAT is active"},
    {"LSU.ERATMiss",
     [](const S& s, int) { return sum(s.POWER_LSU_REJECT[1][0].count, s.POWER_LSU_REJECT[0][0].count); },
     "# erat miss"},
    {"LSU.ERAT2Miss",
     [](const S& s, int) { return sum(s.POWER_LSU_REJECT[1][10].count, s.POWER_LSU_REJECT[0][10].count); },
     "# 2nd erat miss"},
    {"LSU.ERATHit.0", [](const S& s, int) { return s.POWER_LSU_REJECT[0][8].count; }, "# erat hit side 0"},
    {"LSU.ERATHit.1", [](const S& s, int side2) { return s.POWER_LSU_REJECT[side2][8].count; }, "# erat hit side 1"},
    {"LU.ERATHit.0", [](const S& s, int) { return s.POWER_LSU_REJECT[1][8].count; }, "# erat hit side 0",
     PowerMode::two_sided},
    {"LU.ERATHit.1", [](const S& s, int) { return s.POWER_LSU_REJECT[3][8].count; }, "# erat hit side 1",
     PowerMode::two_sided},
    {"LSU.TLBHit", [](const S& s, int) { return four_rows(s, 2); }, "# tlb hits"},
    {"LSU.TLBMiss", [](const S& s, int) { return four_rows(s, 3); }, "# tlb misses"},
    {"LSU.PTEUPD", [](const S& s, int) { return four_rows(s, 5); }, "# update to ERAT for PTE R,C,TS"},
};

// Cycles with k entries valid, k = 0 to last, in the all-threads slot.
struct Occupancy {
  const char* label;        // "%d" stands for k
  // The traces value is the first index, so the caller selects the all-threads slot by passing
  // frame.report.traces.
  std::int64_t (*count)(const S&, int traces, int k);
  // Inclusive, so 32 gives 33 lines, the first for an empty queue, and the counter row needs last
  // + 1 entries.
  int last;
  // The width of two pads small values: k = 5 gives " 5" here but "valid5" in the label.
  const char* explanation;  // "%2d" stands for k
};

constexpr Occupancy kOccupancies[] = {
    {"ISU.LRQ.real_entry.valid%d", [](const S& s, int all, int k) { return s.LRQR[all][k].count; }, 32,
     "# number of cycles that %2d real LRQ entries were valid"},
    {"ISU.SRQ.real_entry.valid%d", [](const S& s, int all, int k) { return s.SRQR[all][k].count; }, 32,
     "# number of cycles that %2d real SRQ entries were valid"},
    {"ISU.LMQ.entry.valid%d", [](const S& s, int all, int k) { return s.LMQ[all][k].count; }, 16,
     "# number of cycles that %2d LMQ entries were valid"},
};

}  // namespace

void print_lsu_translation(const PowerFrame& frame) {
  const S& s = *driver::stat_object;
  std::puts("|  ------------------------------ TRANSLATION STATS ---------------------------  |");
  print_rows(kTranslation, frame);
  std::puts("|  ------------------------------ LSU STRUCTURES STATS ------------------------  |");
  // Both patterns are used as format strings with k as the sole argument, so a new entry needs
  // exactly one int conversion in each.
  for (const Occupancy& queue : kOccupancies)
    for (int k = 0; k <= queue.last; ++k)
      power_line(Formatted(queue.label, k), queue.count(s, frame.report.traces, k), Formatted(queue.explanation, k));
}

}  // namespace stats
