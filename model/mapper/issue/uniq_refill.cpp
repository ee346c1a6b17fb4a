// Unified-queue position upkeep: dispatch takes positions only from the three
// pre-picked places per half of uniq_buffer, so every cycle the places are
// compacted towards the top, refilled with free ready positions and compacted
// back down; and the dumps of the positions and of the together table.
#include <bit>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/scheduler_callees.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/uniq_held.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

constexpr int kPlaces = 3;

// The empty mark of a place: the number of positions (64, four threads 48).
std::int64_t empty_mark(const mapper& m) { return static_cast<std::int64_t>(std::size(m.uniq_pos)); }

bool free_and_ready(const Uniq_pos_tag& p, std::int64_t t) {
  return p.iid == 0 && p.staged == 0 && p.ready_time <= t;
}

// Moves place `from` to place `to` of a half and marks `from` empty.
void move_place(mapper& m, int h, int from, int to) {
  Uniq_buffer_tag* places = m.uniq_buffer[h];
  places[to] = places[from];
  places[from].index = empty_mark(m);
}

// Phase 1: each empty place of 2 and 1 takes the nearest used place below it.
void compact_up(mapper& m, const stat_& st, int h) {
  const std::int64_t empty = empty_mark(m);
  for (int k = kPlaces - 1; k >= 1; --k) {
    if (m.uniq_buffer[h][k].index != empty) continue;
    for (int j = k - 1; j >= 0; --j) {
      if (m.uniq_buffer[h][j].index == empty) continue;
      move_place(m, h, j, k);
      if (issue_gate(st)) std::fprintf(stderr, "moving used [%d][%d] to empty [%d][%d]\n", h, j, h, k);
      break;
    }
  }
}

// A half's free, ready positions (bit i: position i), and whether their
// numbers ascend with their positions (as start-up numbers them).
struct FreePositions {
  std::uint64_t at = 0;
  bool ascending = true;
  std::int64_t last = 0;  // the number of the highest position listed
};

bool has_empty_place(const mapper& m, int h) {
  for (const Uniq_buffer_tag& place : m.uniq_buffer[h])
    if (place.index == empty_mark(m)) return true;
  return false;
}

// The free, ready positions of the halves that have an empty place, in one
// pass over the positions not marked held. A half's refill stages only
// positions of its own half, so the other half's list is what a later pass
// would find.
void list_free_positions(const mapper& m, const bool (&wanted)[2], FreePositions (&lists)[2]) {
  const std::int64_t t = issue::now();
  for (std::uint64_t rest = positions_maybe_free(m); rest != 0; rest &= rest - 1) {
    const int i = std::countr_zero(rest);
    const Uniq_pos_tag& p = m.uniq_pos[i];
    if (!free_and_ready(p, t) || (p.half != 0 && p.half != 1) || !wanted[p.half]) continue;
    FreePositions& l = lists[p.half];
    if (l.at != 0 && p.number <= l.last) l.ascending = false;
    l.at |= std::uint64_t{1} << i;
    l.last = p.number;
  }
}

// Phase 2: each empty place takes a free, ready position of the half: places
// 0 and 1 the smallest number, place 2 the largest; a tie goes to the later
// position. A place's pick stages its position, which leaves it out of the
// later places' picks. With ascending numbers the picks are the set's ends.
void refill(mapper& m, int h, const FreePositions& free) {
  const std::int64_t empty = empty_mark(m);
  std::uint64_t left = free.at;  // not yet picked
  for (int k = 0; k < kPlaces; ++k) {
    Uniq_buffer_tag& place = m.uniq_buffer[h][k];
    if (place.index != empty) continue;
    if (left == 0) return;  // nor is there one for a later place
    const bool largest = k == kPlaces - 1;
    int chosen = -1;
    if (free.ascending) {
      chosen = largest ? 63 - std::countl_zero(left) : std::countr_zero(left);
    } else {
      for (std::uint64_t rest = left; rest != 0; rest &= rest - 1) {
        const int j = std::countr_zero(rest);
        const std::int64_t number = m.uniq_pos[j].number;
        if (chosen < 0 || (largest ? number >= m.uniq_pos[chosen].number : number <= m.uniq_pos[chosen].number))
          chosen = j;
      }
    }
    left &= ~(std::uint64_t{1} << chosen);
    place.index = chosen;
    m.uniq_pos[chosen].staged = 1;
    mark_held(m, chosen);
  }
}

// Phase 4: each empty place of 0 and 1 takes the nearest used place above it.
void compact_down(mapper& m, const stat_& st, int h) {
  const std::int64_t empty = empty_mark(m);
  for (int k = 0; k < kPlaces - 1; ++k) {
    if (m.uniq_buffer[h][k].index != empty) continue;
    for (int j = k + 1; j < kPlaces; ++j) {
      if (m.uniq_buffer[h][j].index == empty) continue;
      move_place(m, h, j, k);
      if (issue_gate(st)) std::fprintf(stderr, "moving empty [%d][%d] to used [%d][%d]\n", h, k, h, j);
      break;
    }
  }
}

}  // namespace

void backfill_uniq_quads(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  for (int h = 0; h < 2; ++h) compact_up(m, st, h);
  const bool wanted[2] = {has_empty_place(m, 0), has_empty_place(m, 1)};
  FreePositions free[2];
  if (wanted[0] || wanted[1]) list_free_positions(m, wanted, free);
  for (int h = 0; h < 2; ++h)
    if (wanted[h]) refill(m, h, free[h]);
  if (window_open(st) && st.issue_debug > 6) run_now<methods::mapper::look_at_uniq_pos_inst>(c.object);
  for (int h = 0; h < 2; ++h) compact_down(m, st, h);
}

namespace {

int word(std::int64_t v) { return static_cast<int>(v); }

void print_position(const Uniq_pos_tag& p, int half, int number, const char* end) {
  std::fprintf(stderr, "| uniq_pos[%d].%2d index %2d iid %9d trace %d staged %d cnt %d ready %8d %s", half, number,
               word(p.index), word(p.iid), word(p.ttrace), word(p.staged), word(p.count), word(p.ready_time), end);
}

void look_at_uniq_pos(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const double time = pass_time();
  const std::int64_t t = issue::now();
  const int positions = word(empty_mark(m));
  std::fprintf(stderr, "half0 %2d half1 %2d - quad0 %2d quad1 %2d quad2 %2d quad3 %2d at %f\n",
               word(m.unified_queue_count[0].count), word(m.unified_queue_count[1].count),
               word(m.unified_queue_quad[0].count), word(m.unified_queue_quad[1].count),
               word(m.unified_queue_quad[2].count), word(m.unified_queue_quad[3].count), time);
  for (int q = 0; q < 4; ++q) {
    int free = 0;
    for (int i = 0; i < positions; ++i)
      if (m.uniq_pos[i].number / 16 == q && free_and_ready(m.uniq_pos[i], t)) ++free;
    const int held = 16 - free;
    if (held != m.unified_queue_quad[q].count)
      std::fprintf(stderr, "mismatch quad%d count is %d array says %d at %f\n", q,
                   word(m.unified_queue_quad[q].count), held, time);
  }
  for (int h = 0; h < 2; ++h) {
    std::fprintf(stderr, "+--- Side %d --- at %f\n", h, time);
    for (int k = 0; k < kPlaces; ++k) std::fprintf(stderr, "| x%d index %4d\n", k, word(m.uniq_buffer[h][k].index));
  }
  std::fprintf(stderr, "+--------------\n\n");
  std::fprintf(stderr,
               "+---- uniq_pos state at %10.0f ------------------------------------------+-----------------------"
               "-----------------------------------------------------+\n",
               time);
  const int rows = positions / 2;
  for (int i = 0; i < rows; ++i) {
    print_position(m.uniq_pos[i], 0, i, "");
    print_position(m.uniq_pos[i + rows], 1, i + rows, "|\n");
    if (i == rows / 2 - 1 || i == rows - 1)
      std::fprintf(stderr,
                   "+---------------------------------------------------------------------------+-------------------"
                   "--------------------------------------------------------+\n");
  }
}

void look_at_together(Ctx c) {
  const mapper& m = *c.self<mapper>();
  std::fprintf(stderr, "together state %f\n", pass_time());
  for (std::size_t i = 0; i < std::size(m.together); ++i) {
    const Together_tag& g = m.together[i];
    if (g.used == 0) continue;
    std::fprintf(stderr, "together[%03d] srch_id %8d trace %d gtagb %8d gtage %d ddtag %d\n", static_cast<int>(i),
                 word(g.aarch_id), word(g.ttrace), word(g.gtag_bgn), word(g.gtag_end), word(g.ddtag));
  }
}

const bool defined = define_method<&backfill_uniq_quads>(methods::mapper::backfill_uniq_quads_inst) &&
                     define_method<&look_at_uniq_pos>(methods::mapper::look_at_uniq_pos_inst) &&
                     define_method<&look_at_together>(methods::mapper::look_at_together_inst);

}  // namespace
}  // namespace model
