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
#include "model/common/position_bits.hpp"

namespace model::issue {

constexpr int kFpPlaces = std::extent_v<decltype(mapper::fp_slot)>;
constexpr int kFpWords = PositionBits<kFpPlaces>::kWords;

struct FpTaken : PositionBits<kFpPlaces> {
  std::int32_t serial = 0;  // the creation serial of the mapper described; 0: none yet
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
