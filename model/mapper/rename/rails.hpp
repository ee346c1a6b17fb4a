// The rails of the rename pools: how start-up cuts a pool half into the fixed
// index ranges of its quad records, per register class and build.
#pragma once

#include <cstdint>
#include <iterator>

#include "model/mapper/rename/full_ranges.hpp"
#include "model/mapper/rename/open_rails.hpp"
#include "model/mapper/rename/rename_words.hpp"

namespace model::rename {

enum class Cut : std::uint8_t {
  Thirds,         // record q covers third q mod 3; the last third reaches the end
  Quarters,       // record q covers quarter q
  PairHalves,     // records 0, 1 the lower half, 2, 3 the upper half
  ParityHalves,   // even records the lower half, odd records the upper half
  SingleEntry,    // every record [0, -1] but the last, [0, 0]
};

struct RailRange {
  std::int64_t begin;
  std::int64_t end;      // inclusive
  std::int64_t cut_end;  // end while the record is cut (the quad marks stop here)
};

RailRange rail_range(Cut cut, int q, int records, std::int64_t n);

// The quad number start-up writes into the entries of rail q of a GPR or FPR
// pool: the one-thread build's six records give q / 2.
inline std::int64_t quad_of_rail(int q) { return kOneThread ? q / 2 : q; }

// How each class is cut in this build.
constexpr Cut kWideCut = kFourThreads ? Cut::Quarters : Cut::Thirds;     // GPR, FPR, VMX
constexpr Cut kCrCut = kFourThreads ? Cut::PairHalves : Cut::Thirds;
constexpr Cut kXerCut = kFourThreads ? Cut::ParityHalves : Cut::Thirds;
constexpr Cut kLkctCut = Cut::ParityHalves;
constexpr Cut kUmapperCut = kFourThreads ? Cut::SingleEntry : Cut::Thirds;

// Empties every stage place of the records and gives them their ranges over a
// pool of n entries.
template <class Rail, int Records>
void cut_rails(Rail (&rails)[Records], Cut cut, std::int64_t n) {
  for (int q = 0; q < Records; ++q) {
    Rail& rail = rails[q];
    rail.b_index = rail.h_index = rail.s_index = kEmpty;
    if constexpr (requires { rail.i_index; }) rail.i_index = kEmpty;
    const RailRange range = rail_range(cut, q, Records, n);
    rail.begin_index = range.begin;
    rail.end_index = range.end;
  }
  forget_full_ranges();
  reopen_rails();
}

// Cuts the records of a GPR or FPR pool half and marks every entry with the
// rail that cut it (before the last rail is extended to the pool's end).
template <class Rail, int Records, class Entry, int N>
void cut_rails_marking_quads(Rail (&rails)[Records], Entry (&pool)[N]) {
  cut_rails(rails, kWideCut, N);
  for (int q = 0; q < Records; ++q) {
    const RailRange range = rail_range(kWideCut, q, Records, N);
    for (std::int64_t i = range.begin; i <= range.cut_end; ++i) pool[i].quad = quad_of_rail(q);
  }
}

}  // namespace model::rename
