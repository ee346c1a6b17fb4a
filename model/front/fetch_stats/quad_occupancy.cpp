// The unified issue queue's quad rows: each cycle, the occupancy and the
// ready counts of each of its eight quads.
#include <cstdint>
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/front/fetch_stats/quad_occupancy.hpp"
#include "stats/pending_samples.hpp"

namespace model::fetch_stats {
namespace {

constexpr int kQuads = 8, kHalf = kQuads / 2;
constexpr int kRows = 6;

using QuadRow = Count_tag[kQuads][200];

// The rows, in the order of the values in quad_values.
QuadRow stat_::*const kQuadRows[kRows] = {&stat_::UNIQ_QUAD,   &stat_::UNIQ_QUADfx, &stat_::UNIQ_QUADfxls,
                                          &stat_::UNIQ_QUADld, &stat_::UNIQ_QUADlu, &stat_::UNIQ_QUADst};

// A half of a row whose four quads are empty samples bucket 0 of each, every
// such cycle the same entries (the second half in a one-thread run, always).
// Those samples are counted here and added to the entries when a reader of
// the rows asks (stats::add_pending_samples) or the statistics object changes.
struct IdleHalves {
  stat_* st = nullptr;
  std::int64_t halves[kRows][2] = {};
};
constinit IdleHalves idle;

void add_idle_halves() {
  IdleHalves& s = idle;
  if (s.st == nullptr) return;
  for (int r = 0; r < kRows; ++r)
    for (int h = 0; h < 2; ++h) {
      QuadRow& row = s.st->*kQuadRows[r];
      for (int q = h * kHalf; q < (h + 1) * kHalf; ++q) row[q][0].count += s.halves[r][h];
      s.halves[r][h] = 0;
    }
}

const bool kept = stats::keeps_pending_samples(&add_idle_halves);

template <class Entry>
void sample_row(std::int64_t (&idle_halves)[2], QuadRow& row, const Entry (&values)[kQuads]) {
  for (int h = 0; h < 2; ++h) {
    const int first = h * kHalf;
    std::int64_t any = 0;
    for (int q = first; q < first + kHalf; ++q) any |= values[q].count;
    if (any == 0) {
      ++idle_halves[h];
      continue;
    }
    for (int q = first; q < first + kHalf; ++q) ++row[q][values[q].count].count;
  }
}

}  // namespace

void sample_quad_occupancy(const mapper& map, stat_& st, bool print) {
  if (print)
    for (int q = 0; q < kQuads; ++q)
      std::fprintf(stderr, "cmpl.unified_queue_quad[%d].count % d %f\n", q,
                   static_cast<int>(map.unified_queue_quad[q].count), kernel::pass_time());
  if (idle.st != &st) {
    add_idle_halves();
    idle.st = &st;
  }
  sample_row(idle.halves[0], st.UNIQ_QUAD, map.unified_queue_quad);
  sample_row(idle.halves[1], st.UNIQ_QUADfx, map.fxu_issue_ready);
  sample_row(idle.halves[2], st.UNIQ_QUADfxls, map.fxls_issue_ready);
  sample_row(idle.halves[3], st.UNIQ_QUADld, map.load_issue_ready);
  sample_row(idle.halves[4], st.UNIQ_QUADlu, map.lu_load_issue_ready);
  sample_row(idle.halves[5], st.UNIQ_QUADst, map.store_issue_ready);
}

}  // namespace model::fetch_stats
