// The instruction ERAT as its lookups, installs and clears see it: rows of
// entries, one row searched per lookup, an entry empty while its stamp is 0.
// The one-thread core keeps its ERAT in the fetch unit and compares only the
// page and its context there; the four-thread core splits the L1I's table
// into 64 rows of 2, the odd threads' rows in the upper half.
//
// Beside the model's structures the one-thread core keeps a key word for each
// entry of a unit's ERAT, made from a live entry's page fields (size, page,
// context words): a lookup reads only the entries whose key word is the
// lookup's, a few cache lines in place of the whole row. An entry known to be
// empty has the word kNoKeyWord. The words are made from the entries at the
// unit's first lookup (a parameter file may set entries by name before the
// run); `fill` and the clears keep them after it. An entry becomes live only
// through `fill`, so a live entry always has its fields' word; a word that
// matches an entry that does not translate only costs the entry's read.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/structures.hpp"
#include "model/common/by_serial.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::ierat {

inline constexpr bool kUnitErat = CORVANE_THREADS == 1;
using Entry = std::conditional_t<kUnitErat, Ierat_dir2_tag, Ierat_dir_tag>;
inline constexpr std::int64_t kRows = std::extent_v<decltype(L1Icache::ierat_dir), 0>;
inline constexpr std::int64_t kEntries = std::extent_v<decltype(L1Icache::ierat_dir), 1>;
static_assert(kRows == std::extent_v<decltype(ifetch_unit::ierat_dir), 0> &&
                  kEntries == std::extent_v<decltype(ifetch_unit::ierat_dir), 1>,
              "the unit's ERAT has the L1I's shape");
inline constexpr std::int64_t kValidWords = std::extent_v<decltype(Ierat_dir_tag::valid)>;
inline constexpr std::int64_t kNone = -1;

// What an entry must hold to translate a fetch: the page-size class and
// virtual page number, the two context words, the owning thread and the
// partition word (the last two are not compared in the one-thread core).
struct Key {
  std::int64_t size, page, segment, segment2, owner, part;
};

// The key of an access record (a, z, c and i_addr_c) for a thread.
inline Key key_of(const ref& r, std::int64_t owner) { return {r.a, r.z, r.c, r.i_addr_c, owner, 0}; }

// The row a thread's page is looked up and installed in.
inline std::int64_t row_of(std::int64_t page, std::int64_t thread) {
  if constexpr (kRows == 1) {
    return 0;
  } else {
    return (page & 0x1f) | ((thread & 1) != 0 ? 0x20 : 0);
  }
}

// The first entry of row y of the live ERAT: the unit's own table in the
// one-thread core, else the L1I's.
template <class Unit, class Cache>
auto* row_in(Unit& ifu, Cache& ic, std::int64_t y) {
  if constexpr (kUnitErat)
    return ifu.ierat_dir[y];
  else
    return ic.ierat_dir[y];
}
inline Entry* row(ifetch_unit& ifu, L1Icache& ic, std::int64_t y) { return row_in(ifu, ic, y); }

// The key word of an entry's page fields, or of a lookup's. The seed keeps
// the word of page 0 in context 0, a common one, off kNoKeyWord.
inline std::int64_t key_word(std::int64_t size, std::int64_t page, std::int64_t segment, std::int64_t segment2) {
  const std::uint64_t h = static_cast<std::uint64_t>(page) * 0x9e3779b97f4a7c15u ^
                          static_cast<std::uint64_t>(segment) * 0xc2b2ae3d27d4eb4fu ^
                          static_cast<std::uint64_t>(segment2) * 0x165667b19e3779f9u ^
                          static_cast<std::uint64_t>(size) ^ 0x243f6a8885a308d3u;
  return static_cast<std::int64_t>(h);
}
inline std::int64_t key_word(const Key& k) { return key_word(k.size, k.page, k.segment, k.segment2); }
inline constexpr std::int64_t kNoKeyWord = 0;

// The key words of a unit's ERAT.
struct KeyWords {
  bool made = false;
  std::int64_t words[kEntries] = {};

  // The words of the unit's own entries.
  void make(const ifetch_unit& ifu) {
    for (std::int64_t i = 0; i < kEntries; ++i) {
      const Ierat_dir2_tag& e = ifu.ierat_dir[0][i];
      words[i] = e.tstamp != 0 ? key_word(e.size, e.tag, e.segment, e.segment2) : kNoKeyWord;
    }
    made = true;
  }
  // Every entry is empty.
  void forget() {
    for (std::int64_t& word : words) word = kNoKeyWord;
    made = true;
  }
};
// Room for the units of the largest build.
inline BySerial<KeyWords, 8> key_words;

// The unit's key words (new ones not made).
inline KeyWords& key_words_of(const ifetch_unit& ifu) {
  return key_words.of(&ifu, [](KeyWords& w) { w.made = false; });
}

// The first entry of row y of the live ERAT that translates the key, checking
// valid word b; kNone when none does.
std::int64_t find(ifetch_unit& ifu, L1Icache& ic, std::int64_t y, const Key& k, std::int64_t b);

// The entry an install replaces: the smallest stamp, so an empty entry
// first, and the highest index among equal stamps.
std::int64_t lru_victim(const Entry* row);

// The first empty entry of the row, or kNone.
std::int64_t first_empty(const Entry* row);

// Writes the key into entry i of row y of the live ERAT with stamp now and
// valid word b set.
void fill(ifetch_unit& ifu, L1Icache& ic, std::int64_t y, std::int64_t i, const Key& k, std::int64_t b,
          std::int64_t now);

// Empties every entry of the thread (every entry in the one-thread core).
void clear_thread(ifetch_unit& ifu, L1Icache& ic, std::int64_t thread);

// Thread x's valid word goes in every entry of the L1I's table and its
// entries empty.
void clear_shared(L1Icache& ic, std::int64_t x);

// The unit's own copy loses its pages, contexts and stamps.
void clear_unit_copy(ifetch_unit& ifu);

}  // namespace model::ierat
