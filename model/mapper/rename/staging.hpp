// The rename staging pipelines: every rail of a pool moves free entries
// through a Buffer, a Hold and a Select place (1000 = empty). The sweeps here
// work on any quad record type; the classes, their sources and their order are
// in staged_classes.hpp. Each sweep takes the rails as their array and the
// rails to visit, and is built in line in its caller: the staged classes visit
// only the rails the open-rail mark names (open_rails.hpp), most cycles none
// or a few, so their records stay out of the cache; the unified mapper visits
// all of its rails in a walk unrolled in full. The sweeps run once a cycle,
// when their code has left the instruction cache, so the work of a rail that
// is not passed is placed apart from its test ([[likely]]) and the Buffer's
// range search is a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "model/mapper/rename/full_ranges.hpp"
#include "model/mapper/rename/open_rails.hpp"
#include "model/mapper/rename/rename_words.hpp"

namespace model::rename {

// Advances a rotation counter by one modulo `modulus`; true when it comes
// round to 0. The division is made only for a counter that reaches the
// modulus: below it the remainder is the counter itself.
inline bool advance(std::int64_t& counter, int modulus) {
  const auto m = static_cast<std::uint64_t>(modulus);
  std::uint64_t next = static_cast<std::uint64_t>(counter) + 1;
  if (next >= m) next %= m;
  counter = static_cast<std::int64_t>(next);
  return counter == 0;
}

// The Buffer rail that the wrap half and a rail number name among n rails.
inline std::int64_t wrapped_rail(std::int64_t wrap, std::int64_t rail, int n) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(3 * wrap + rail) % n);
}

// Sets a wrap from its override table when the entry of this cycle is due.
inline void apply_wrap_override(std::int64_t& wrap, const Override_wrap_umap_tag (&table)[16]) {
  const Override_wrap_umap_tag& e = table[now() & 15];
  if (e.xtime == now()) wrap = e.wrap;
}

// The rotation of a class with a wrap: advance, toggle the wrap on coming
// round to 0, then apply the override of this cycle.
inline void rotate_with_wrap(std::int64_t& rot, std::int64_t& wrap, const Override_wrap_umap_tag (&table)[16]) {
  if (advance(rot, 3)) wrap ^= 1;
  apply_wrap_override(wrap, table);
}

// Hold to Select, within each rail `visit` names.
template <class Rail, std::size_t N, class Rails>
[[gnu::always_inline]] inline void select_sweep(Rail (&rails)[N], std::int64_t& demand, const Rails& visit) {
  visit.each([&](std::size_t r) {
    Rail& q = rails[r];
    if (q.s_index != kEmpty) [[likely]]
      return;
    demand = now();
    if (q.h_index != kEmpty) {
      q.s_index = q.h_index;
      q.h_index = kEmpty;
    }
  });
}

// Buffer to Hold: the Hold of rail r takes from the Buffer of rail source(r).
template <class Rail, std::size_t N, class Rails, class Source>
[[gnu::always_inline]] inline void hold_sweep(Rail (&rails)[N], std::int64_t& demand, const Rails& visit,
                                              Source source) {
  visit.each([&](std::size_t r) {
    if (rails[r].h_index != kEmpty) [[likely]]
      return;
    demand = now();
    const std::int64_t s = source(r);
    Rail& from = rails[s];
    if (from.b_index != kEmpty) {
      rails[r].h_index = from.b_index;
      from.b_index = kEmpty;
      visit.opened(static_cast<std::size_t>(s));
    }
  });
}

// Stages entry i of a rail's range in its Buffer.
template <class Rail, class Entry>
void stage(Rail& q, Entry& e, std::int64_t i) {
  e.staged = 1;
  q.b_index = i;
  if constexpr (requires { q.fill_time; }) q.fill_time = now();
}

// The first entry of a rail's range that `wanted` accepts, from begin_index
// (always looked at) up to end_index; -1 when there is none. A full pool has
// every empty Buffer pass its whole range each cycle: the walk reads the end
// once (it writes nothing) and takes the entries four at a time with one test
// of the end, inline in the sweeps.
template <class Rail, class Entry, class Wanted>
[[gnu::always_inline]] inline std::int64_t first_in_range(const Rail& q, Entry* pool, Wanted wanted) {
  const std::int64_t begin = q.begin_index;
  const std::int64_t end = q.end_index;
  if (wanted(pool[begin])) return begin;
  std::int64_t i = begin + 1;
  for (; i + 3 <= end; i += 4) {
    if (wanted(pool[i])) return i;
    if (wanted(pool[i + 1])) return i + 1;
    if (wanted(pool[i + 2])) return i + 2;
    if (wanted(pool[i + 3])) return i + 3;
  }
#pragma clang loop unroll(disable)
  for (; i <= end; ++i)
    if (wanted(pool[i])) return i;
  return -1;
}

// A rename entry that may be staged.
inline bool free_entry(const Rename_entry_tag& e) {
  return e.valid == 0 && e.staged == 0 && e.ready_time <= now();
}

// A unified-mapper entry that may be staged.
inline bool free_umapper_entry(const Umapper_tag& e) { return e.iid == 0 && e.staged == 0 && e.ready_time <= now(); }

// Marks a rail whose walk found no free entry. The earliest ready time of the
// range's entries that are neither valid nor staged is looked for only at a
// second failure in the same epoch: where entries are freed nearly every
// cycle the look would not pay.
template <class Rail, class Entry>
[[gnu::noinline]] void mark_full_range(FullRange& mark, const Rail& q, Entry* pool) {
  if (mark.epoch != full_range_epoch || mark.rail != &q) {
    mark = {&q, full_range_epoch, 0};
    return;
  }
  std::int64_t until = std::numeric_limits<std::int64_t>::max();
  first_in_range(q, pool, [&until](const Entry& e) {
    if (e.valid == 0 && e.staged == 0 && e.ready_time < until) until = e.ready_time;
    return false;
  });
  mark.until = until;
}

// Stages the first free entry of an empty Buffer's range, or marks the range
// full.
template <class Rail, class Entry>
[[gnu::noinline]] void fill_buffer(Rail& q, Entry* pool, FullRange& mark) {
  if (const std::int64_t i = first_in_range(q, pool, free_entry); i >= 0)
    stage(q, pool[i], i);
  else
    mark_full_range(mark, q, pool);
}

// A free entry to every empty Buffer of the rails `visit` names, the lowest
// index of the range first; a rail left with its three places filled leaves
// the open-rail mark. A range found without one is marked (full_ranges.hpp)
// and not walked again while its mark holds: its time first, which a rail
// never found full leaves at 0.
template <class Rail, std::size_t N, class Entry>
[[gnu::always_inline]] inline void buffer_sweep(Rail (&rails)[N], Entry* pool, std::int64_t& demand,
                                                const MarkedRails& visit, FullRange (&marks)[kMostRails]) {
  static_assert(N <= kMostRails);
  visit.each([&](std::size_t r) {
    Rail& q = rails[r];
    if (q.b_index == kEmpty) {
      demand = now();
      FullRange& mark = marks[r];
      if (now() < mark.until && mark.epoch == full_range_epoch && mark.rail == &q) return;
      fill_buffer(q, pool, mark);
      if (q.b_index == kEmpty) return;
    }
    if (q.s_index != kEmpty && q.h_index != kEmpty) visit.closed(r);
  });
}

// A second chance for the Holds still empty among the rails `visit` names:
// the Buffer of rail source(r) when it was not filled in this cycle.
// `print`(rail, source, entry) reports a steal.
template <class Rail, std::size_t N, class Rails, class Source, class Print>
[[gnu::always_inline]] inline void steal_sweep(Rail (&rails)[N], std::int64_t& demand, const Rails& visit,
                                               Source source, Print print) {
  visit.each([&](std::size_t r) {
    if (rails[r].h_index != kEmpty) [[likely]]
      return;
    demand = now();
    const std::int64_t s = source(r);
    Rail& from = rails[s];
    if (from.b_index == kEmpty || from.fill_time == now()) return;
    rails[r].h_index = from.b_index;
    from.b_index = kEmpty;
    visit.opened(static_cast<std::size_t>(s));
    print(r, s, rails[r].h_index);
  });
}

// Writes the wrap override of the next cycle towards the half whose Selects
// are empty (rails 0 to 2 are half 0, rails from 3 half 1) among the rails
// `visit` names; `print`(bit, half 0 count, half 1 count) reports it.
template <class Rail, std::size_t N, class Rails, class Print>
[[gnu::always_inline]] inline void wrap_check(const Rail (&rails)[N], const Rails& visit,
                                              Override_wrap_umap_tag (&table)[16], Print print) {
  int empty[2] = {0, 0};
  visit.each([&](std::size_t r) { empty[r >= 3] += rails[r].s_index == kEmpty; });
  if ((empty[0] > 0) == (empty[1] > 0)) return;
  const int bit = empty[1] > 0 ? 1 : 0;
  table[(now() + 1) & 15] = {now() + 1, bit};
  print(bit, empty[0], empty[1]);
}

// The wrap override line of a class.
inline void print_wrap_line(const char* name, int bit, int half0, int half1) {
  std::fprintf(stderr, "set wrap_%s bit to %d since half 0 %d half 1 %d need at %f\n", name, bit, half0, half1,
               kernel::pass_time());
}

}  // namespace model::rename
