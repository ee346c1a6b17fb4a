// The FP/VSX queue's taken places: a bit per place, set where an op is placed
// or moved in and cleared where the manager frees a place or moves one out,
// so that the queue's walks visit the taken places only instead of reading
// the id of every place (each on host cache lines of its own). Every place
// that holds an id has its bit; a bit may outlive its place's id (an id
// cleared where the bits are not kept), so the walks test the place, and the
// manager's walks clear the bits of the free places they meet. The bits
// describe one mapper, known by its creation serial: the first use on
// another builds them from the places.
#pragma once

#include <bit>
#include <cstdint>

#include <type_traits>

#include "kernel/structures.hpp"
#include "model/common/common.hpp"

namespace model::issue {

constexpr int kFpPlaces = std::extent_v<decltype(mapper::fp_slot)>;
constexpr int kFpWords = (kFpPlaces + 63) / 64;

struct FpTaken {
  std::int32_t serial = 0;  // the creation serial of the mapper described; 0: none yet
  std::uint64_t word[kFpWords] = {};

  // Places are never negative: a shift and a mask find their word and bit.
  bool has(int p) const { return (word[p >> 6] >> (p & 63) & 1) != 0; }
  void add(int p) { word[p >> 6] |= std::uint64_t{1} << (p & 63); }
  void remove(int p) { word[p >> 6] &= ~(std::uint64_t{1} << (p & 63)); }
  bool none() const {
    std::uint64_t any = 0;
    for (const std::uint64_t w : word) any |= w;
    return any == 0;
  }

  // The highest place with a bit at or below p (-1 <= p < kFpPlaces); -1
  // when there is none.
  int highest_at_or_below(int p) const {
    if (p < 0) return -1;
    int k = p >> 6;
    std::uint64_t bits = word[k] & (~std::uint64_t{0} >> (63 - (p & 63)));
    while (bits == 0) {
      if (--k < 0) return -1;
      bits = word[k];
    }
    return 64 * k + 63 - std::countl_zero(bits);
  }

  // The lowest place with a bit at or above p (0 <= p <= kFpPlaces); -1
  // when there is none.
  int lowest_at_or_above(int p) const {
    if (p >= kFpPlaces) return -1;
    int k = p >> 6;
    std::uint64_t bits = word[k] & (~std::uint64_t{0} << (p & 63));
    while (bits == 0) {
      if (++k == kFpWords) return -1;
      bits = word[k];
    }
    return 64 * k + std::countr_zero(bits);
  }
};

inline FpTaken fp_taken_places;

// Builds the bits of mapper m from its places.
void rebuild_fp_taken(const mapper& m);

// The taken places of mapper m.
inline FpTaken& fp_taken(const mapper& m) {
  if (fp_taken_places.serial != header_of(const_cast<mapper*>(&m))->serial) rebuild_fp_taken(m);
  return fp_taken_places;
}

// Visits the places with a bit from the lowest up while `visit` returns
// true; a visit may remove the bit of the place it is given.
template <class Visit>
void each_taken_rising(const FpTaken& t, Visit visit) {
  for (int k = 0; k < kFpWords; ++k)
    for (std::uint64_t bits = t.word[k]; bits != 0; bits &= bits - 1)
      if (!visit(64 * k + std::countr_zero(bits))) return;
}

}  // namespace model::issue
