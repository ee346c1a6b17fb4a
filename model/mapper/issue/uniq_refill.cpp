// Unified-queue position upkeep: dispatch takes positions only from the three
// pre-picked places per half of uniq_buffer, so every cycle the places are
// compacted towards the top, refilled with free ready positions and compacted
// back down; and the dumps of the positions and of the together table.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_words.hpp"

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

// Phase 2: each empty place takes a free, ready position of the half: places
// 0 and 1 the smallest number, place 2 the largest; a tie goes to the later
// position. The half's free, ready positions are listed once, at the first
// empty place; a place's pick stages its position, which leaves it out of
// the later places' picks.
void refill(mapper& m, int h) {
  const std::int64_t empty = empty_mark(m);
  const std::int64_t t = issue::now();
  std::int64_t free[std::size(m.uniq_pos)];
  int n = -1;  // not listed yet
  for (int k = 0; k < kPlaces; ++k) {
    Uniq_buffer_tag& place = m.uniq_buffer[h][k];
    if (place.index != empty) continue;
    if (n < 0) {
      n = 0;
      for (std::int64_t i = 0; i < empty; ++i)
        if (m.uniq_pos[i].half == h && free_and_ready(m.uniq_pos[i], t)) free[n++] = i;
    }
    const bool largest = k == kPlaces - 1;
    std::int64_t chosen = -1;
    for (int j = 0; j < n; ++j) {
      const Uniq_pos_tag& p = m.uniq_pos[free[j]];
      if (p.staged != 0) continue;
      if (chosen < 0 || (largest ? p.number >= m.uniq_pos[chosen].number : p.number <= m.uniq_pos[chosen].number))
        chosen = free[j];
    }
    if (chosen < 0) return;  // nor is there one for a later place
    place.index = chosen;
    m.uniq_pos[chosen].staged = 1;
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

void backfill_uniq_quads(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  for (int h = 0; h < 2; ++h) compact_up(m, st, h);
  for (int h = 0; h < 2; ++h) refill(m, h);
  if (window_open(st) && st.issue_debug > 6) run_now<methods::mapper::look_at_uniq_pos_inst>(c.object);
  for (int h = 0; h < 2; ++h) compact_down(m, st, h);
}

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
