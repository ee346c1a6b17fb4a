// The FX/LS queue's taken positions: a bit per position and half, set where
// an entry is placed or moved in and cleared where an entry is freed, so
// that the queue's walks visit the taken positions only instead of reading
// the id of every entry (each on a host cache line of its own). Every entry
// that holds an id has its bit; a bit may outlive its entry (freed where the
// bits are not kept, or a free half beside a held one), and the walks test
// the entry: the occupancy pass clears the bits of every free position. The
// bits describe one mapper, known by its creation serial: the first use on
// another builds them from the entries. Beside them, whether a half is still
// untouched: every entry free and holding the same bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/position_bits.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

// A set of positions of one half.
using FxPositions = PositionBits<kFxPositions>;
constexpr int kFxWords = FxPositions::kWords;

// The lowest position of a set at or above `from` (at most kFxPositions)
// for which `found(first, b)` holds, the position's bit b of the word whose
// first position is `first`; kFxPositions when there is none.
template <class Found>
int first_found_by_word(const FxPositions& set, int from, Found found) {
  for (int k = from >> 6; k < kFxWords; ++k) {
    std::uint64_t bits = set.word[k];
    if (k == from >> 6) bits &= ~std::uint64_t{0} << (from & 63);
    const int first = 64 * k;
    for (; bits != 0; bits &= bits - 1)
      if (const int b = std::countr_zero(bits); found(first, b)) return first + b;
  }
  return kFxPositions;
}

// The same for `found(p)`, p the position.
template <class Found>
int first_found(const FxPositions& set, int from, Found found) {
  return first_found_by_word(set, from, [&found](int first, int b) { return found(first + b); });
}

// Visits the positions of a set from the highest down while `visit` returns
// true.
template <class Visit>
void each_falling(const FxPositions& set, Visit visit) {
  for (int k = kFxWords - 1; k >= 0; --k)
    for (std::uint64_t bits = set.word[k]; bits != 0;) {
      const int top = 63 - std::countl_zero(bits);
      bits &= ~(std::uint64_t{1} << top);
      if (!visit(64 * k + top)) return;
    }
}

// The highest position of a set at or above `from` and below `end` (at most
// kFxPositions) for which `found(p)` holds; kFxPositions when there is none.
template <class Found>
int last_found(const FxPositions& set, int from, int end, Found found) {
  const int top = (end - 1) >> 6;  // -1 for an end of 0: no word
  for (int k = top; k >= from >> 6; --k) {
    std::uint64_t bits = set.word[k];
    if (k == top) bits &= ~std::uint64_t{0} >> (63 - ((end - 1) & 63));
    if (k == from >> 6) bits &= ~std::uint64_t{0} << (from & 63);
    for (const int first = 64 * k; bits != 0;) {
      const int b = 63 - std::countl_zero(bits);
      if (found(first + b)) return first + b;
      bits ^= std::uint64_t{1} << b;
    }
  }
  return kFxPositions;
}

struct FxTaken {
  std::int32_t serial = 0;  // the creation serial of the mapper described; 0: none yet
  FxPositions half[2];      // the load-store and the fixed-point halves

  // The positions whose load-store entry is marked for the LSQA
  // (`ignore_count` not 0), held or free, so that the occupancy pass reads a
  // position's mark here, on the taken bits' line, and not from a free
  // load-store entry's. Kept by every writer of a load-store entry's mark
  // (set_fx_ignore_count) and by the compaction, whose moves bring a moved
  // entry's mark and leave a freed position's own.
  FxPositions ignored;

  // Whether every entry of a half is free and holds the same bytes (a run
  // whose ops never take the half: an integer program's load-store half), so
  // that the compaction's copies within it change nothing. A half is touched
  // where an entry is placed in it or something else may write one of its
  // free entries (`written`).
  bool untouched[2] = {};

  // Whether no entry's alternative sources (`read_alt`) point anywhere and
  // every entry's hold the same bytes, so that the compaction's counts and
  // copies pass them. Besides the compaction's copies of whole entries, only
  // the swap watch writes them, and it clears this (`fx_alt_sources_written`).
  bool alt_sources_unset = false;

  // Whether every entry's sources, alternative sources and SRQ claim
  // (`read`, `read_alt`, `issue_srq_held`) point nowhere or into the mapper
  // itself, whose pointers to itself no count takes (ptr_assign): then no
  // copy of them changes a count, and the compaction's tests and counts
  // visit each entry's mailbox pointer (`exec`) alone. Every writer of those
  // pointers in an entry tells of the target it wrote
  // (fx_entry_pointer_written); once one points elsewhere this stays false.
  bool pointers_in_mapper = false;

  // How many entries of each half name an operation (an id neither 0 nor
  // kReleased), by the id's low byte. Where one entry of a half names an
  // id's byte, at most one holds the id, and a search for it may go either
  // way. Kept where an entry is filled and where it is released; the
  // freeing of a released entry and the compaction's moves (an entry moves
  // into a free position, and the one it leaves is freed) change no count.
  std::array<std::array<std::uint8_t, 256>, 2> holders{};

  // From this position up, every position with a bit in either half holds an
  // id in one of them, so that the compaction finds its runs by the bits
  // alone there. Entries are freed only by the occupancy pass, which clears
  // the bits of the free positions it finds from the queue's floor and then
  // sets this to that floor, by the compaction, which clears the bits of the
  // positions it frees, and by the pass's failing end, which sets this back
  // to kFxPositions (nothing is known), as the bits' build does. A new writer
  // that frees an entry elsewhere clears the position's bits or sets this to
  // kFxPositions.
  int exact_from = kFxPositions;

  // By half, the position of the entry the last flushed op's release found.
  // A flush releases its ops from the oldest, which lie highest, so the next
  // one's entry most likely lies just below it: where the search starts.
  int flushed_at[2] = {kFxPositions, kFxPositions};

  void written(int z) { untouched[z] = false; }
  // Entry p of half z takes the LSQA mark `value` (without a branch: the
  // placement clears it at every fill).
  void ignore_count_written(int z, int p, std::int64_t value) {
    const std::uint64_t bit = std::uint64_t{z == 0} << (p & 63);
    std::uint64_t& word = ignored.word[p >> 6];
    word = (word & ~bit) | (value != 0 ? bit : 0);
  }

  static bool names_op(std::int64_t iid) { return iid != 0 && iid != kReleased; }
  std::uint8_t& holders_of(int z, std::int64_t iid) { return holders[z][static_cast<std::uint8_t>(iid)]; }
  // An entry of half z comes to hold `iid`, or one holding it gives it up.
  void holder_in(int z, std::int64_t iid) {
    if (names_op(iid)) ++holders_of(z, iid);
  }
  void holder_out(int z, std::int64_t iid) {
    if (names_op(iid)) --holders_of(z, iid);
  }
  // Whether at most one entry of half z holds operation id `iid` (and one
  // names its byte).
  bool sole_holder(int z, std::int64_t iid) { return names_op(iid) && holders_of(z, iid) == 1; }
};

alignas(64) inline FxTaken fx_taken_positions;

// Builds the bits of mapper m from its entries.
void rebuild_fx_taken(const mapper& m);

// The taken positions of mapper m.
inline FxTaken& fx_taken(const mapper& m) {
  if (fx_taken_positions.serial != header_of(const_cast<mapper*>(&m))->serial) rebuild_fx_taken(m);
  return fx_taken_positions;
}

// Marks half z of mapper m touched: for a write to an entry that may be
// free, outside the queue's own methods.
inline void fx_entry_written(const mapper& m, int z) { fx_taken(m).written(z); }

// Sets the LSQA mark of the entry of half z at position p: every write of an
// entry's `ignore_count` goes through here (with the taken bits of m at
// hand, or found).
inline void set_fx_ignore_count(mapper& m, FxTaken& taken, std::int64_t z, std::int64_t p, std::int64_t value) {
  fx_entry(m, z, p).ignore_count = value;
  taken.ignore_count_written(static_cast<int>(z), static_cast<int>(p), value);
}
inline void set_fx_ignore_count(mapper& m, std::int64_t z, std::int64_t p, std::int64_t value) {
  set_fx_ignore_count(m, fx_taken(m), z, p, value);
}

// Tells the taken bits that an entry's alternative sources were written.
inline void fx_alt_sources_written(const mapper& m) { fx_taken(m).alt_sources_unset = false; }

// Whether a pointer of mapper m points nowhere or into m itself.
inline bool points_into(const mapper& m, const FatPtr& slot) {
  return slot.hdr == nullptr || slot.hdr == header_of(const_cast<mapper*>(&m));
}

// Tells the taken bits that an entry's source, alternative source or SRQ
// claim `slot` was written.
inline void fx_entry_pointer_written(const mapper& m, const FatPtr& slot) {
  if (!points_into(m, slot)) fx_taken(m).pointers_in_mapper = false;
}

// The same for the sources and the SRQ claim of an entry just filled.
inline void fx_entry_filled(const mapper& m, const Fx_slot_tag& e) {
  bool in_mapper = points_into(m, e.issue_srq_held);
  for (const Read_tag& r : e.read) in_mapper &= points_into(m, r.rename);
  if (!in_mapper) fx_taken(m).pointers_in_mapper = false;
}

}  // namespace model::issue
