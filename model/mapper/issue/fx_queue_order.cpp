// Keeping the FX/LS queue in order each cycle: released entries become free
// once their ready time has come, and entries move up into free positions.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "model/common/host_stores.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/meta/structure_catalog.hpp"

namespace model::issue {
namespace {

constexpr int kReach = 10;  // the farthest an entry moves in a cycle

// The model pointers of an entry whose moves may change a count: all of
// them; all but the alternative sources, while no entry's point anywhere
// (FxTaken::alt_sources_unset: every pair of them is two nulls); or the
// mailbox pointer alone, while every other points nowhere or into the mapper
// (FxTaken::pointers_in_mapper), whose pointers to itself no count takes.
enum class Counted { kAll, kNoAlt, kMailbox };

constexpr Counted counted_for(bool alt, bool in_mapper) {
  return in_mapper ? Counted::kMailbox : alt ? Counted::kAll : Counted::kNoAlt;
}

// Visits the counted model pointers of two entries pairwise, in one fixed
// order; the sources written out, not in a loop.
template <Counted C, class Visit, std::size_t... K>
void each_pointer(const Fx_slot_tag& to, const Fx_slot_tag& from, Visit visit, std::index_sequence<K...>) {
  visit(to.exec, from.exec);
  if constexpr (C != Counted::kMailbox) {
    visit(to.issue_srq_held, from.issue_srq_held);
    const auto source = [&](std::size_t k) {
      visit(to.read[k].rename, from.read[k].rename);
      if constexpr (C == Counted::kAll) visit(to.read_alt[k].rename, from.read_alt[k].rename);
    };
    (source(K), ...);
  }
}

template <Counted C, class Visit>
void each_pointer(const Fx_slot_tag& to, const Fx_slot_tag& from, Visit visit) {
  each_pointer<C>(to, from, visit, std::make_index_sequence<5>{});
}

// The bits in which the target structures of two pointers differ.
std::uintptr_t target_bits_apart(const FatPtr& a, const FatPtr& b) {
  return reinterpret_cast<std::uintptr_t>(a.hdr) ^ reinterpret_cast<std::uintptr_t>(b.hdr);
}

// The bits in which the target structures of the model pointers of two
// entries differ, all pairs or-ed together.
template <Counted C>
std::uintptr_t targets_apart(const Fx_slot_tag& to, const Fx_slot_tag& from) {
  std::uintptr_t apart = 0;
  each_pointer<C>(to, from, [&apart](const FatPtr& a, const FatPtr& b) { apart |= target_bits_apart(a, b); });
  return apart;
}

// The same test in 32-byte lanes, for a host with 32-byte vectors: each lane
// set holds the pointer pairs of two adjacent sources (a source's target in
// lane 0, the next source's in lane 3) or one single pointer (lane 0), so
// that five lane sets (eight with Alt) give the twelve pairs' test.
using Lanes = std::uint64_t __attribute__((vector_size(32)));

template <bool Alt>
bool targets_apart_in_lanes(const Fx_slot_tag& to, const Fx_slot_tag& from) {
  constexpr std::size_t kTarget = offsetof(FatPtr, hdr);
  constexpr std::size_t kSources = offsetof(Fx_slot_tag, read) + offsetof(Read_tag, rename) + kTarget;
  constexpr std::size_t kPair = 2 * sizeof(Read_tag);
  static_assert(sizeof(Read_tag) == 3 * sizeof(std::uint64_t), "the next source's target is lane 3");
  static_assert(offsetof(Fx_slot_tag, read_alt) == offsetof(Fx_slot_tag, read) + sizeof(Fx_slot_tag::read),
                "the alternative sources follow the sources");
  static_assert(offsetof(Fx_slot_tag, issue_srq_held) + kTarget + sizeof(Lanes) <= sizeof(Fx_slot_tag));
  constexpr std::size_t kExec = offsetof(Fx_slot_tag, exec) + kTarget;
  constexpr std::size_t kHeld = offsetof(Fx_slot_tag, issue_srq_held) + kTarget;
  // Two adjacent sources a lane set, and the single pointers.
  constexpr std::size_t kPairs[] = {kSources, kSources + kPair, kSources + 2 * kPair, kSources + 3 * kPair,
                                    kSources + 4 * kPair};
  constexpr std::size_t kSingles[] = {kExec, kHeld, kSources + 2 * kPair};
  constexpr std::size_t kPairSets = Alt ? 5 : 2, kSingleSets = Alt ? 2 : 3;
  Lanes pairs{}, singles{};
  for (std::size_t k = 0; k < kPairSets + kSingleSets; ++k) {
    const std::size_t offset = k < kPairSets ? kPairs[k] : kSingles[k - kPairSets];
    Lanes a, b;
    __builtin_memcpy(&a, reinterpret_cast<const char*>(&to) + offset, sizeof a);
    __builtin_memcpy(&b, reinterpret_cast<const char*>(&from) + offset, sizeof b);
    (k < kPairSets ? pairs : singles) |= a ^ b;
  }
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  return __builtin_reduce_or((pairs & Lanes{kAll, 0, 0, kAll}) | (singles & Lanes{kAll, 0, 0, 0})) != 0;
}

// Whether any target structure of the counted model pointers of two entries
// differs, by the test in lanes (Wide, for more than the mailbox pointer) or
// the plain one.
template <Counted C, bool Wide>
bool targets_differ(const Fx_slot_tag& to, const Fx_slot_tag& from) {
  if constexpr (Wide && C != Counted::kMailbox)
    return targets_apart_in_lanes<C == Counted::kAll>(to, from);
  else
    return targets_apart<C>(to, from) != 0;
}

// Counts the moves of an entry's model pointers to where those of `from`
// point, only where the target structure changes (as move_pointer does);
// the slots themselves are written by the entry's copy.
template <Counted C>
void count_pointer_moves(const Fx_slot_tag& to, const Fx_slot_tag& from, Header* owner) {
  each_pointer<C>(to, from, [owner](const FatPtr& slot, const FatPtr& target) {
    if (target_bits_apart(slot, target) == 0) return;
    FatPtr counted = slot;
    ptr_assign(&counted, owner, target.addr, target.hdr);
  });
}

// The untouched halves of the queue, whose copies change nothing. Whether
// there are any is fixed when compiled, so that the usual case (none, once
// ops have been placed in both halves) pays nothing for them.
template <bool Any>
struct Untouched {
  bool half[2] = {};
  bool operator[](int z) const { return Any && half[z]; }
};

// Counts the pointer moves of both halves of a move from position q to p,
// the load-store half first. Most halves' moves change no target, which one
// test of the half's twelve pointer pairs finds (a test of both halves'
// together first would add a branch that half the moves take); an untouched
// half holds the same bytes in both, and is left out.
template <bool Any, Counted C, bool Wide>
void count_move(mapper& m, int q, int p, Untouched<Any> untouched, Header* owner) {
  if (untouched[0] || untouched[1]) {
    if (untouched[0] && untouched[1]) return;
    const int z = untouched[0] ? 1 : 0;
    if (targets_differ<C, Wide>(m.fx_slot[z][p], m.fx_slot[z][q]))
      count_pointer_moves<C>(m.fx_slot[z][p], m.fx_slot[z][q], owner);
    return;
  }
  for (int z = 0; z < 2; ++z)
    if (targets_differ<C, Wide>(m.fx_slot[z][p], m.fx_slot[z][q]))
      count_pointer_moves<C>(m.fx_slot[z][p], m.fx_slot[z][q], owner);
}

// Adjacent entries that move up by the same distance, from positions
// low..high, copied together a half.
struct Run {
  int low, high, by;
};

// Counts a run's moves one at a time from the top. The run is taken by value,
// so that no count's call makes the loop read its bounds again.
template <bool Any, Counted C, bool Wide>
void count_moves(mapper& m, Run run, Untouched<Any> untouched, Header* owner) {
  for (int q = run.high; q >= run.low; --q) count_move<Any, C, Wide>(m, q, q + run.by, untouched, owner);
}

// Counts the references a run's copies move, in one of two ways that give
// the same counts and lose each target's last reference at the same point.
// One move at a time from the top (count_move), for a run that moves by as
// much as half its length or more. Or, for a run of many entries moving a
// little, by its ends: every destination that is also a source of the run
// gains, by the move into it, the references the move out of it takes
// again, so only the destinations no move leaves lose theirs and only the
// sources no move takes gain a copy. A target can lose its last reference
// only to those destinations (while the top moves are made every source
// still holds its own), and they lose theirs in the order the moves would
// take them: from the top, the load-store half first, each entry's pointers
// in one fixed order.
template <bool Any, Counted C, bool Wide>
void count_run_references(mapper& m, const Run& run, Untouched<Any> untouched, Header* owner) {
  const int length = run.high - run.low + 1;
  if (2 * run.by >= length) return count_moves<Any, C, Wide>(m, run, untouched, owner);
  const auto each_half = [&m, untouched](int p, auto visit) {
    for (int z = 0; z < 2; ++z)
      if (!untouched[z])
        each_pointer<C>(m.fx_slot[z][p], m.fx_slot[z][p], [&visit](const FatPtr& e, const FatPtr&) { visit(e); });
  };
  // The run is longer than its distance: the destinations no move leaves are
  // the top `by`, the sources no move takes the bottom `by`.
  for (int p = run.high + run.by; p > run.high; --p)
    each_half(p, [owner](const FatPtr& slot) {
      FatPtr dropped = slot;
      ptr_assign(&dropped, owner, nullptr, nullptr);
    });
  for (int q = run.low + run.by - 1; q >= run.low; --q)
    each_half(q, [owner](const FatPtr& slot) {
      FatPtr copied{};
      ptr_assign(&copied, owner, slot.addr, slot.hdr);
    });
}

// What the compaction copies of a free entry: two spans, the entry's start to
// `cmpl_index` and the sources to `uses_a_srq`, which hold every field that
// may be read of a free entry (kFxReadWhenFree).
struct FreeCopy {
  static constexpr std::size_t kHeadEnd = offsetof(Fx_slot_tag, cmpl_index);
  static constexpr std::size_t kTailBegin = offsetof(Fx_slot_tag, read);
  static constexpr std::size_t kTailEnd = offsetof(Fx_slot_tag, uses_a_srq);

  static constexpr bool covers(const FxField& f) {
    return f.offset + f.size <= kHeadEnd || (f.offset >= kTailBegin && f.offset + f.size <= kTailEnd);
  }
};
static_assert(std::ranges::all_of(kFxReadWhenFree, FreeCopy::covers), "a free entry's copy takes every field read");

// Copies the n entries from `from` to `to`, a whole entry or more above: one
// memmove, or on a host with 32-byte vector stores an entry at a time from
// the top, in line, each in 32-byte pieces (the last piece of a stretch
// overlapping the one before it), which takes a third fewer instructions
// than the library's loop; with Alt false these leave out the alternative
// sources, the same bytes in every entry (FxTaken::alt_sources_unset). An
// entry's destination never overlaps its source, and every entry of the run
// above it is copied before its destination is written.
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
template <std::size_t Begin, std::size_t End, std::size_t... Piece>
void copy_stretch(char* to, const char* from, std::index_sequence<Piece...>) {
  constexpr std::size_t kPiece = 32, kLast = End - kPiece;
  static_assert(End - Begin >= kPiece);
  (__builtin_memcpy_inline(to + Begin + Piece * kPiece, from + Begin + Piece * kPiece, kPiece), ...);
  if constexpr ((End - Begin) % kPiece != 0) __builtin_memcpy_inline(to + kLast, from + kLast, kPiece);
}

// Bytes Begin..End-1 of an entry.
template <std::size_t Begin, std::size_t End>
void copy_bytes(char* to, const char* from) {
  copy_stretch<Begin, End>(to, from, std::make_index_sequence<(End - Begin) / 32>{});
}

// The same, with Alt false leaving out the alternative sources, which lie
// within Begin..End-1.
template <bool Alt, std::size_t Begin, std::size_t End>
void copy_bytes_but_alt(char* to, const char* from) {
  constexpr std::size_t kAlt = offsetof(Fx_slot_tag, read_alt), kAfterAlt = offsetof(Fx_slot_tag, issue_srq_held);
  static_assert(Begin <= kAlt && kAfterAlt <= End);
  if constexpr (Alt) {
    copy_bytes<Begin, End>(to, from);
  } else {
    copy_bytes<Begin, kAlt>(to, from);
    copy_bytes<kAfterAlt, End>(to, from);
  }
}

// One entry: a free one's spans (FreeCopy), and for one that is not free
// the rest after them. Written as a second, whole copy of the entry, the
// compiler would merge the two copies' tails into one walk of offsets held
// in registers.
template <bool Alt>
void copy_entry(char* to, const char* from, bool free) {
  copy_bytes<0, FreeCopy::kHeadEnd>(to, from);
  copy_bytes_but_alt<Alt, FreeCopy::kTailBegin, FreeCopy::kTailEnd>(to, from);
  if (free) return;
  copy_bytes<FreeCopy::kHeadEnd, FreeCopy::kTailBegin>(to, from);
  copy_bytes<FreeCopy::kTailEnd, sizeof(Fx_slot_tag)>(to, from);
}

// The entries of one half or, with Halves 2, the same positions of both
// halves in one walk (the fixed-point half a half's size above), from
// position `low` on: each whole where its half's taken bit (`bits`, one set a
// half) is set, else free, in part. The walk goes by the byte offset of the
// entry from the run's first, which the loop steps down by an entry's size,
// so that no entry's address is worked out from its index.
template <bool Alt, int Halves>
void copy_entries_wide(Fx_slot_tag* to, const Fx_slot_tag* from, int n, const FxPositions* bits, int low) {
  constexpr std::ptrdiff_t kEntry = sizeof(Fx_slot_tag), kHalf = sizeof(mapper::fx_slot[0]);
  char* const first_to = reinterpret_cast<char*>(to);
  const char* const first_from = reinterpret_cast<const char*>(from);
  int q = low + n - 1;
  for (std::ptrdiff_t at = (n - 1) * kEntry; at >= 0; at -= kEntry, --q)
    for (int h = 0; h < Halves; ++h)
      copy_entry<Alt>(first_to + at + h * kHalf, first_from + at + h * kHalf, !bits[h].has(q));
}
#pragma clang attribute pop

// Copies a run's entries, both halves (but an untouched one, where the copies
// would change nothing); the taken bits of before the pass tell the free
// entries, which every entry holding an id is not.
template <bool Any, bool Alt, bool Wide>
void copy_run(mapper& m, const Run& run, Untouched<Any> untouched, const FxTaken& taken) {
  const int n = run.high - run.low + 1;
  if constexpr (Wide)
    if (!untouched[0] && !untouched[1])
      return copy_entries_wide<Alt, 2>(&m.fx_slot[0][run.low + run.by], &m.fx_slot[0][run.low], n, taken.half,
                                       run.low);
  for (int z = 0; z < 2; ++z) {
    if (untouched[z]) continue;
    Fx_slot_tag* const to = &m.fx_slot[z][run.low + run.by];
    const Fx_slot_tag* const from = &m.fx_slot[z][run.low];
    if constexpr (Wide)
      copy_entries_wide<Alt, 1>(to, from, n, &taken.half[z], run.low);
    else
      std::memmove(to, from, static_cast<std::size_t>(n) * sizeof(Fx_slot_tag));
  }
}

// The positions low..high (0 <= low <= high < kFxPositions).
FxPositions span(int low, int high) {
  FxPositions set;
  for (int k = 0; k < kFxWords; ++k) {
    const int first = std::max(low - 64 * k, 0), last = std::min(high - 64 * k, 63);  // in word k
    if (first <= last) set.word[k] = (~std::uint64_t{0} >> (63 - last)) & (~std::uint64_t{0} << first);
  }
  return set;
}

// The set with each position p at p + by (0 < by < 64); no position of the
// set may end above the queue's last.
FxPositions raised(FxPositions set, int by) {
  for (int k = kFxWords - 1; k > 0; --k) set.word[k] = set.word[k] << by | set.word[k - 1] >> (64 - by);
  set.word[0] <<= by;
  return set;
}

// The positions the moves of a pass leave and those they take, the taken
// bits each half's entries bring to the positions they take, and the LSQA
// marks the load-store entries bring (FxTaken::ignored).
struct Moved {
  FxPositions left, taken_in, brought[2], ignored;

  // Books a run's moves, with the taken bits of before the pass. A run whose
  // positions and destinations lie in one word (most) is booked in line with
  // that word's masks alone.
  [[gnu::always_inline]] void add(const Run& run, const FxTaken& taken) {
    const int w = run.low >> 6;
    if (w != (run.high + run.by) >> 6) return add_across_words(run, taken);
    // Fewer than 64 positions: the run ends at least one below its word's end.
    const std::uint64_t from = ((std::uint64_t{1} << (run.high - run.low + 1)) - 1) << (run.low & 63);
    left.word[w] |= from;
    taken_in.word[w] |= from << run.by;
    for (int z = 0; z < 2; ++z) brought[z].word[w] |= (from & taken.half[z].word[w]) << run.by;
    ignored.word[w] |= (from & taken.ignored.word[w]) << run.by;
  }

  // A run across the words' boundary, kept out of the walk's line.
  [[gnu::noinline]] void add_across_words(const Run& run, const FxTaken& taken) {
    const FxPositions from = span(run.low, run.high);
    const FxPositions to = raised(from, run.by);
    for (int w = 0; w < kFxWords; ++w) {
      left.word[w] |= from.word[w];
      taken_in.word[w] |= to.word[w];
    }
    const auto bring = [&](FxPositions& into, const FxPositions& marks) {
      FxPositions marked_from;
      for (int w = 0; w < kFxWords; ++w) marked_from.word[w] = from.word[w] & marks.word[w];
      const FxPositions in = raised(marked_from, run.by);
      for (int w = 0; w < kFxWords; ++w) into.word[w] |= in.word[w];
    };
    for (int z = 0; z < 2; ++z) bring(brought[z], taken.half[z]);
    bring(ignored, taken.ignored);
  }
};

// The highest of the n positions from `top` down with both halves free, or
// top - n when every one is taken (position_taken): a walk by the byte offset
// of the load-store entry, the fixed-point one a half's size above it, two
// positions a step (an odd one first), so that the loop steps one offset.
int first_free_from(const mapper& m, int top, int n) {
  constexpr std::ptrdiff_t kEntry = sizeof(Fx_slot_tag), kHalf = sizeof(mapper::fx_slot[0]);
  const char* const first = reinterpret_cast<const char*>(&m.fx_slot[0][0]);
  const auto free = [first](std::ptrdiff_t at) {
    return (reinterpret_cast<const Fx_slot_tag*>(first + at)->iid |
            reinterpret_cast<const Fx_slot_tag*>(first + at + kHalf)->iid) == 0;
  };
  std::ptrdiff_t at = top * kEntry;
  const std::ptrdiff_t stop = (top - n) * kEntry;
  if (n % 2 != 0) {
    if (free(at)) return top;
    at -= kEntry;
  }
  for (; at != stop; at -= 2 * kEntry) {
    if (free(at)) return static_cast<int>(at / kEntry);
    if (free(at - kEntry)) return static_cast<int>(at / kEntry) - 1;
  }
  return top - n;
}

// The highest position at or below `limit` and at or above `floor` that has
// no bit in `bits` or no entry, or floor - 1 when there is none: a word's
// bits give the stretch of set bits below `limit` at once, and only their
// entries below `exact_from` are read, each with one test (from it up a bit
// stands for an entry, FxTaken::exact_from).
[[gnu::always_inline]] inline int first_gap_at_or_below(const mapper& m, const FxPositions& bits, int limit, int floor,
                                                         int exact_from) {
  while (limit >= floor) {
    const int b = limit & 63;  // limit's bit in its word; the bits below it there follow
    const int set = std::countl_one(bits.word[limit >> 6] << (63 - b));
    const int stretch = std::min(set, limit - floor + 1);
    const int known = std::clamp(limit - exact_from + 1, 0, stretch);  // the stretch's top ones, taken
    const int free = first_free_from(m, limit - known, stretch - known);
    if (free != limit - stretch) return free;
    limit = free;
    if (stretch <= b) return limit;  // a bit not set, or the floor, within the word
  }
  return limit;
}

// Wide: the build for a host with 32-byte vectors, taken in line by the
// build of run_for_host_stores whose target gives its copies and tests those
// vectors.
template <bool Any, bool Alt, bool InMapper, bool Wide>
[[gnu::always_inline]] inline void compact(mapper& m, FxTaken& taken, Untouched<Any> untouched, Header* owner) {
  // One pass from the top. Each entry moves to the nearer of kReach above it
  // and the position below the one the entry above it took (an entry with no
  // empty position above it stays): the same moves as filling each empty
  // position, from the top, with the nearest entry at most kReach below it.
  // So every entry of a block of adjacent ones moves by the distance of the
  // block's top entry (the entry below one moving by d <= kReach finds its
  // limit d above it), at least one, and the blocks are the runs. No move writes a
  // position a later move reads (each writes its own destination and frees
  // its source), so every move reads what the queue held before the pass,
  // whether the moves before it were copied or not: each run's references
  // are counted and the run copied as the walk finds it.
  int limit = kFxPositions - 1;  // the highest position the next entry may take
  const int floor = queue_floor(m);
  // The entries at the top with no free position above them stay (each
  // finds the limit at its own position); below the first free position,
  // or a bit without an entry, every entry moves. The walk passes the top
  // ones, and finds each run's entries below its top, by one test each.
  const FxPositions bits = taken.half[0] | taken.half[1];
  const int exact_from = taken.exact_from;
  limit = first_gap_at_or_below(m, bits, limit, floor, exact_from);
  Moved moved;  // booked a run at a time, as each run is copied
  for (int top = bits.highest_at_or_below(limit); top >= floor; top = bits.highest_at_or_below(top - 1)) {
    if (top < exact_from && !position_taken(m, top)) continue;  // a bit left by an entry freed elsewhere
    Run run{top, top, std::min(limit, top + kReach) - top};
    run.low = first_gap_at_or_below(m, bits, run.low - 1, floor, exact_from) + 1;
    limit = run.low + run.by - 1;
    moved.add(run, taken);
    count_run_references<Any, counted_for(Alt, InMapper), Wide>(m, run, untouched, owner);
    copy_run<Any, Alt, Wide>(m, run, untouched, taken);
    top = run.low;  // the walk goes on below the run's lowest entry
  }
  if (moved.left.none()) return;
  // Frees the positions left that no move takes, after all the copies (a
  // copy reads only positions its own run leaves); each keeps its other
  // contents. One walk of their bits a pass, in place of a loop of a
  // data-dependent length after each run.
  FxPositions freed;
  for (int w = 0; w < kFxWords; ++w) freed.word[w] = moved.left.word[w] & ~moved.taken_in.word[w];
  each_falling(freed, [&m](int q) {
    m.fx_slot[0][q].iid = m.fx_slot[1][q].iid = 0;
    return true;
  });
  for (int w = 0; w < kFxWords; ++w) {
    for (int z = 0; z < 2; ++z)
      taken.half[z].word[w] =
          (taken.half[z].word[w] & ~(moved.left.word[w] | moved.taken_in.word[w])) | moved.brought[z].word[w];
    // A position left and not taken again keeps its entries' marks; an
    // untouched load-store half is not copied, and its marks stay.
    if (!untouched[0])
      taken.ignored.word[w] = (taken.ignored.word[w] & ~moved.taken_in.word[w]) | moved.ignored.word[w];
  }
  garbage_collection();
}

}  // namespace

void free_released_entries(mapper& m, std::int64_t now) {
  for (auto& half : m.fx_slot)
    for (Fx_slot_tag& e : half) free_if_due(e, now);
}

namespace {

// The compaction in the build for the host's stores: with 32-byte vectors,
// its copies and its pointer tests in them.
template <bool Any, bool Alt, bool InMapper>
void compact_for_host(mapper& m, FxTaken& taken, Untouched<Any> untouched, Header* owner) {
  run_for_host_stores<&compact<Any, Alt, InMapper, false>, &compact<Any, Alt, InMapper, true>>(m, taken, untouched,
                                                                                              owner);
}

template <bool Any, bool Alt>
void compact_copying(mapper& m, FxTaken& taken, Untouched<Any> untouched, Header* owner) {
  if (taken.pointers_in_mapper)
    compact_for_host<Any, Alt, true>(m, taken, untouched, owner);
  else
    compact_for_host<Any, Alt, false>(m, taken, untouched, owner);
}

template <bool Any>
void compact_counting(mapper& m, FxTaken& taken, Untouched<Any> untouched, Header* owner) {
  if (taken.alt_sources_unset)
    compact_copying<Any, false>(m, taken, untouched, owner);
  else
    compact_copying<Any, true>(m, taken, untouched, owner);
}

}  // namespace

void compact_fx_queue(mapper& m, Header* owner) {
  assert(owner == header_of(&m));  // the owner FxTaken::pointers_in_mapper names
  FxTaken& taken = fx_taken(m);
  if (taken.untouched[0] || taken.untouched[1])
    compact_counting(m, taken, Untouched<true>{{taken.untouched[0], taken.untouched[1]}}, owner);
  else
    compact_counting(m, taken, Untouched<false>{}, owner);
}

}  // namespace model::issue
