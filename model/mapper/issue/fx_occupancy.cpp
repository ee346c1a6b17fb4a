// The FX/LS queue's occupancy each cycle: positions held per thread and per
// quad, live entries per half, entries waiting for selection, and the
// histograms and empty-run lengths of the power statistics. A position whose
// load-store entry has moved into the LSQA is left out of all of these, but
// its operation keeps its unified-queue position, so it still counts in the
// per-half and per-quad counts that dispatch tests.
#include <array>
#include <bit>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/fx_waiting.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/unified_queue.hpp"

namespace model::issue {
namespace {

constexpr std::int64_t kBuckets = 100;  // fx_ready buckets; element 100 collects the cycle
constexpr int kReadyRows = (kOneThread ? 2 : CORVANE_THREADS) + 1;
constexpr int kLongestRun = 21;

int w(std::int64_t v) { return static_cast<int>(v); }

// The positions the entry histogram counts: 0 to 99.
constexpr int kHistogramPositions = static_cast<int>(std::extent_v<decltype(stat_::POWER_FXQ_ENTRY_HISTO)>);

// Books last cycle's count of waiting entries. A count of 100 or more has no
// bucket and is left out, as every histogram here leaves out what does not fit:
// it goes to the collecting element, which is cleared next, so that the test
// takes no branch.
void close_ready_counts(stat_& st) {
  for (int r = 0; r < kReadyRows; ++r)
    for (auto& half : st.fx_ready[r]) {
      const std::int64_t n = half[kBuckets].count;
      ++half[static_cast<std::uint64_t>(n) < kBuckets ? n : kBuckets].count;
      half[kBuckets].count = 0;
    }
}

// A floating-point store's address op (etype bit 0x10) leaves its quad to the
// data op that shares its unified-queue position, and counts once the data op
// has left (force_count). The indexed forms too: their fixed-point-form mark
// (issue_flag bit 0x40) would count the one position twice, as the data op
// waits in a fixed-point entry of its own.
bool counts_for_quad(const Fx_slot_tag& e, std::int64_t now) {
  return (e.etype & 0x10) == 0 || (e.force_count != 0 && e.force_count <= now);
}

// Adds an entry that counts for its quad to the quad's field of the row;
// false when the quad is above 7.
bool count_quad(Temp_q_count_tag& row, const Fx_slot_tag& e) {
  if (e.slot < 0 || e.slot > 7) return false;
  ++quad_count(row, e.slot);
  return true;
}

// The counts a pass keeps in its own frame and books once, where it ends:
// the scratch's counts of held entries by half, of counted positions and of
// waiting entries by half, and the all-threads row of the position counts
// (the statistics' row, which a thread's counts may share, takes it then).
struct Tally {
  std::int64_t held[2] = {};
  std::int64_t counted = 0;
  std::int64_t waiting[2] = {};
  Temp_q_count_tag all{};
};

// What a pass reads once: its statistics, their all-threads row and cycle,
// and whether it prints its quad counts; the waiting entries it notes; and
// its tally.
struct Pass {
  stat_& st;
  std::int64_t all;
  std::int64_t now;
  bool print;
  FxWaiting& waiting;
  Tally& tally;
};

// The quad count's debug print, kept out of the walk's line.
[[gnu::cold, gnu::noinline]] void print_quad_count(const Fx_slot_tag& e, int half, int p) {
  std::fprintf(stderr, "count fx%d quad id %d trace %d slot %d at [%d] at %f\n", half, w(e.iid_orig), w(e.trace_iss),
               w(e.slot), p, kernel::pass_time());
}

// Counts a present entry's position for its thread and, when it counts for
// its quad, for the quad; false when the quad is above 7.
[[gnu::always_inline]] inline bool count_position(const Pass& pass, const Fx_slot_tag& e, int half, int p) {
  Temp_q_count_tag& own = pass.st.temp_q_count[e.trace_iss];
  Temp_q_count_tag& all = pass.tally.all;
  ++own.count;
  ++all.count;
  if (!counts_for_quad(e, pass.now)) return true;
  if (!count_quad(all, e)) return false;
  count_quad(own, e);
  if (pass.print) print_quad_count(e, half, p);
  return true;
}

// Counts a position that the statistics leave out (its load-store entry is
// in the LSQA) into the row that only the unified-queue counts take.
bool count_lsqa_position(Temp_q_count_tag& lsqa_held, const Fx_slot_tag& e, std::int64_t now) {
  return !counts_for_quad(e, now) || count_quad(lsqa_held, e);
}

// An entry's id, read once after its release check: the counts the pass
// writes lie in other structures, which the compiler cannot tell from the
// entry, so that it would read the id again after every count.
struct SeenId {
  std::int64_t iid;
  bool present() const { return iid != 0; }
  bool held() const { return iid != 0 && iid != kReleased; }
};

// A live entry waiting for selection counts in its thread's ready row of its
// half, and is noted for the readiness scan.
void count_waiting(const Pass& pass, const Fx_slot_tag& e, int half, int p) {
  if (mailbox_of(e).go != kGoWaiting) return;
  pass.waiting.half[half].add(p);
  ++pass.tally.waiting[half];
  ++pass.st.fx_ready[e.trace_iss][half][kBuckets].count;
}

// Books the pass's tally; each entry noted waiting counts in the scratch's
// total and in the all-threads ready row of its half.
void book_tally(const Pass& pass, inst& scratch) {
  const Tally& tally = pass.tally;
  Temp_q_count_tag& row = pass.st.temp_q_count[pass.all];
  row.count += tally.all.count;
  for (int q = 0; q < 8; ++q) quad_count(row, q) += quad_count(tally.all, q);
  scratch.y = tally.held[0];
  scratch.v = tally.held[1];
  scratch.z = tally.counted;
  scratch.w = tally.waiting[0] + tally.waiting[1];
  for (int half = 0; half < 2; ++half) pass.st.fx_ready[pass.all][half][kBuckets].count += tally.waiting[half];
}

// The end of a pass whose count failed at position `stopped`, out of the
// walk's lines: it books the tally and leaves no released entry whose time
// has come.
[[gnu::cold, gnu::noinline]] bool fail_pass(mapper& m, inst& s, const Pass& pass, std::int64_t now, int stopped) {
  s.x = stopped;
  book_tally(pass, s);
  free_released_entries(m, now);
  fx_taken(m).exact_from = kFxPositions;  // entries freed where the walk did not clear their bits
  return false;
}

void book_empty_run(stat_& st, int kind, std::int64_t count, std::int64_t& run) {
  if (count == 0) {
    ++run;
    return;
  }
  if (run == 0) return;
  ++st.POWER_FXQ_EMPTY_HISTO[kind][run <= 20 ? run : kLongestRun].count;
  run = 0;
}

// The positions of word k from `floor` up by the halves that have bits, in
// the order of the walk by halves: the fixed-point half alone (the most),
// both, the load-store half alone.
constexpr int kHalfSets = 3;
std::array<std::uint64_t, kHalfSets> by_halves(const FxPositions& ls_bits, const FxPositions& fx_bits, int floor,
                                                int k) {
  const std::uint64_t ls = ls_bits.word[k], fx = fx_bits.word[k];
  const std::uint64_t range = k == floor >> 6 ? ~std::uint64_t{0} << (floor & 63) : ~std::uint64_t{0};
  return {fx & ~ls & range, fx & ls & range, ls & ~fx & range};
}

// Takes back what a walk by halves that failed at position `at` of half set
// `failed_set` counted in the statistics: the entry histogram's buckets of
// the positions it visited that hold an entry and are not marked for the
// LSQA, and the rows, which the pass starts from zero. The sets come as
// copies, so that the walk's own stay where no store reaches them.
[[gnu::cold, gnu::noinline]] void take_back_walk(const mapper& m, stat_& st, FxPositions ls_bits, FxPositions fx_bits,
                                                 FxPositions ignored, int floor, int at, int failed_set) {
  for (int k = floor >> 6; k <= at >> 6; ++k) {
    const auto sets = by_halves(ls_bits, fx_bits, floor, k);
    std::uint64_t visited = 0;
    for (int set = 0; set < kHalfSets; ++set)
      if (k < at >> 6 || set < failed_set)
        visited |= sets[set];
      else if (set == failed_set)
        visited |= sets[set] & ~std::uint64_t{0} >> (63 - (at & 63));
    for (visited &= ~ignored.word[k]; visited != 0; visited &= visited - 1) {
      const int b = std::countr_zero(visited);
      const int p = 64 * k + b;
      if ((ls_bits.has(p) && fx_entry(m, 0, p).iid != 0) || (fx_bits.has(p) && fx_entry(m, 1, p).iid != 0)) {
        const bool in_histogram = p < kHistogramPositions;
        st.POWER_FXQ_ENTRY_HISTO[in_histogram ? p : 0].count -= in_histogram;
      }
    }
  }
  for (Temp_q_count_tag& row : st.temp_q_count) row = {};
  for (int r = 0; r < kReadyRows; ++r)
    for (auto& half : st.fx_ready[r]) half[kBuckets].count = 0;
}

template <bool InOrder>
bool walk_and_book(mapper& m, inst& s, stat_& st, std::int64_t now);

// The pass in position order: for the quad prints, and for a pass that
// fails, which counts the positions below the one it stops at.
[[gnu::cold, gnu::noinline]] bool walk_in_order(mapper& m, inst& s, stat_& st, std::int64_t now) {
  return walk_and_book<true>(m, s, st, now);
}

// The walk of the pass and its booking, from the rows cleared and last
// cycle's ready counts booked. InOrder: by position; otherwise by the halves
// that have bits, a loop for each set built for its halves, in place of a
// mispredicted choice at every position. The counts are sums and sets, the
// same in any order; a walk by halves that fails is taken back and walked
// again in order.
template <bool InOrder>
bool walk_and_book(mapper& m, inst& s, stat_& st, std::int64_t now) {
  Temp_q_count_tag lsqa_held{};
  FxWaiting& waiting = fx_waiting_positions;
  waiting = {};
  Tally tally;
  const Pass pass{st, all_threads_row(), now, InOrder && issue_gate(st, 6), waiting, tally};
  FxTaken& taken = fx_taken(m);
  // The bits as the walk starts: it clears those of free positions.
  const FxPositions bits[2] = {taken.half[0], taken.half[1]};
  const FxPositions ignored = taken.ignored;
  // Counts a taken position; true when its count fails (a quad above 7).
  // Only positions below kHistogramPositions have an entry histogram bucket;
  // the walk has one body for all positions, which adds the test's outcome
  // to a bucket (position 0's for the others) in place of a branch.
  // A half without its bit is free: its entry is neither freed nor read for
  // its id, and the position's body is built for the halves with bits. The
  // load-store entry's LSQA mark comes from FxTaken::ignored, which spares
  // the read of a free load-store entry beside a fixed-point one.
  const auto fails_at = [&]<bool LsBit, bool FxBit>(int p, bool marked) {
    Fx_slot_tag& load_store = fx_entry(m, 0, p);
    Fx_slot_tag& fixed_point = fx_entry(m, 1, p);
    if constexpr (LsBit) free_if_due(load_store, now);
    if constexpr (FxBit) free_if_due(fixed_point, now);
    const SeenId ls{LsBit ? load_store.iid : 0}, fx{FxBit ? fixed_point.iid : 0};
    if (!ls.present() && !fx.present()) {
      taken.half[0].remove(p);
      taken.half[1].remove(p);
      return false;
    }
    // The load-store entry's kind is read only where both halves hold an op
    // (a store pair): elsewhere it is a cache line the count does not need.
    const bool fixed_point_counts =
        fx.present() && (!ls.present() || (load_store.access_fx == 2 && (load_store.issue_flag & 0x40) != 0));
    if (!marked) {
      ++tally.counted;
      const bool in_histogram = p < kHistogramPositions;
      st.POWER_FXQ_ENTRY_HISTO[in_histogram ? p : 0].count += in_histogram;
      if (ls.present() && !count_position(pass, load_store, 0, p)) return true;
      if (fixed_point_counts && !count_position(pass, fixed_point, 1, p)) return true;
    } else {
      // Marked for the LSQA: only the counts that dispatch tests take it.
      if (ls.present() && !count_lsqa_position(lsqa_held, load_store, now)) return true;
      if (fixed_point_counts && !count_lsqa_position(lsqa_held, fixed_point, now)) return true;
    }
    if (ls.held()) {
      ++tally.held[0];
      count_waiting(pass, load_store, 0, p);
    }
    if (fx.held()) {
      ++tally.held[1];
      count_waiting(pass, fixed_point, 1, p);
    }
    return false;
  };
  // The walk goes word by word, each word's bits as the walk starts (it
  // clears those of free positions) held in locals; it gives the position it
  // stopped at, kFxPositions when it went through (and the half set it
  // stopped in).
  const int floor = queue_floor(m);
  int failed_set = 0;
  const int stopped = [&] {
    for (int k = floor >> 6; k < kFxWords; ++k) {
      const std::uint64_t ls_bits = bits[0].word[k], fx_bits = bits[1].word[k], marks = ignored.word[k];
      if constexpr (InOrder) {
        std::uint64_t left = ls_bits | fx_bits;
        if (k == floor >> 6) left &= ~std::uint64_t{0} << (floor & 63);
        for (; left != 0; left &= left - 1) {
          const int b = std::countr_zero(left);
          const std::uint64_t bit = std::uint64_t{1} << b;
          const int p = 64 * k + b;
          const bool marked = (marks & bit) != 0;
          bool failed;
          if ((ls_bits & bit) == 0)
            failed = fails_at.template operator()<false, true>(p, marked);
          else if ((fx_bits & bit) == 0)
            failed = fails_at.template operator()<true, false>(p, marked);
          else
            failed = fails_at.template operator()<true, true>(p, marked);
          if (failed) return p;
        }
      } else {
        const auto sets = by_halves(bits[0], bits[1], floor, k);
        const auto visit = [&]<bool LsBit, bool FxBit>(std::uint64_t left) {
          for (; left != 0; left &= left - 1) {
            const int b = std::countr_zero(left);
            if (fails_at.template operator()<LsBit, FxBit>(64 * k + b, (marks >> b & 1) != 0)) return 64 * k + b;
          }
          return kFxPositions;
        };
        if (const int p = visit.template operator()<false, true>(sets[0]); p != kFxPositions) return p;
        if (const int p = visit.template operator()<true, true>(sets[1]); p != kFxPositions)
          return (failed_set = 1, p);
        if (const int p = visit.template operator()<true, false>(sets[2]); p != kFxPositions)
          return (failed_set = 2, p);
      }
    }
    return kFxPositions;
  }();
  if constexpr (!InOrder)
    if (stopped != kFxPositions) [[unlikely]] {
      take_back_walk(m, st, bits[0], bits[1], ignored, floor, stopped, failed_set);
      return walk_in_order(m, s, st, now);
    }
  // s.x names the position the walk stopped at, the last when it went through.
  if (stopped != kFxPositions) return fail_pass(m, s, pass, now, stopped);
  // Every bit from the floor up is left on a position that holds an id (the
  // walk writes no floor).
  taken.exact_from = floor;

  s.x = kFxPositions - 1;
  book_tally(pass, s);
  waiting.serial = header_of(&m)->serial;
  waiting.cycle = now;
  add_to_unified_counts(m, st.temp_q_count[pass.all]);
  add_to_unified_counts(m, lsqa_held);
  auto& held_now = m.unified_queue_thread[now % 10];
  for (std::size_t t = 0; t < std::size(held_now); ++t) held_now[t].count = st.temp_q_count[t].count;

  for (std::size_t k = 0; k < std::size(st.temp_q_count); ++k) {
    const std::int64_t n = st.temp_q_count[k].count;
    if (n >= 0 && n < 200) ++st.FXQ[k][n].count;
  }
  if (s.z < 100) ++st.POWER_FXQ_HISTO[s.z].count;
  book_empty_run(st, 0, s.y, m.ls_fxq_empty_in_a_row);
  book_empty_run(st, 1, s.v, m.fx_fxq_empty_in_a_row);
  book_empty_run(st, 2, s.z, m.fxq_empty_in_a_row);
  return true;
}

}  // namespace

bool count_fx_occupancy(mapper& m, inst& s, stat_& st, std::int64_t now) {
  close_ready_counts(st);
  for (Temp_q_count_tag& row : st.temp_q_count) row = {};
  if (issue_gate(st, 6)) [[unlikely]]
    return walk_in_order(m, s, st, now);
  return walk_and_book<false>(m, s, st, now);
}

}  // namespace model::issue
