// The pre-picked places of the unified issue queue as dispatch sees them:
// which operations take a position of their own, and which place of its
// half's three an operation takes (uniq_slots.cpp takes it; the admission
// test looks ahead with the same choice).
#pragma once

#include <cstdint>

#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

inline constexpr std::int64_t kEmptyPlace = 64;  // the index of an empty place
inline constexpr int kPlaces = 3;                // places per half

// A paired store shares the position of the operation placed before it.
bool paired_store(const inst& op);
// Shares the position of the operation placed before it: a paired store or,
// but with four threads, the data part of a store.
bool paired(const inst& op);
// Whether the operation, placed by its issue-queue manager, takes a position
// of its own from its half's places (never with four threads).
bool takes_own_position(const inst& op);

// The place an operation of group slot `groop_slot` takes in its half's
// places, by its slot within a triple; `place` is -1 when that place (all
// three for the third slot) is empty, and `miss` names the test that found
// it so. `earlier` is the group member one place before it in its triple
// that uses the same half (second slot only; -1 when there is none).
struct PlaceChoice {
  enum Miss { none, first, first_alone, second, any } miss = none;
  int place = -1;
  std::int64_t earlier = -1;
};
PlaceChoice choose_place(const Grup_tag& g, std::int64_t groop_slot, std::int64_t half,
                         const Uniq_buffer_tag (&places)[kPlaces]);

}  // namespace model::dispatch
