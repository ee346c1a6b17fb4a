// The records the load-store and fixed-point methods share: the sizes of the
// load-store queues in this build, and the rule of the cycle rings (result
// buses, bank requests, prefetch slots): slot = cycle mod ring size; a slot
// is taken for cycle c exactly when its time word holds c; nothing clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"

namespace model::lsu {

inline constexpr std::int64_t kLmqEntries = std::extent_v<decltype(L1Dcache::LMQ)>;
inline constexpr std::int64_t kSrqEntries = std::extent_v<decltype(L1Dcache::SRQ)>;

// The sizes the load-store methods rely on, by build (1, 2, 4, 8 threads).
struct LsuSizes {
  std::int64_t srq, lrq, lmq, l1d_sets;
};
constexpr LsuSizes sizes_of_build(int threads) {
  switch (threads) {
    case 1: return {127, 256, 16, 64};
    case 2: return {254, 256, 16, 64};
    case 4: return {252, 256, 8, 32};
    default: return {1016, 256, 16, 64};
  }
}
inline constexpr LsuSizes kSizes = sizes_of_build(CORVANE_THREADS);
static_assert(kSrqEntries == kSizes.srq);
static_assert(std::extent_v<decltype(L1Dcache::LRQ)> == kSizes.lrq);
static_assert(kLmqEntries == kSizes.lmq);
static_assert(std::extent_v<decltype(L1Dcache::dir)> == kSizes.l1d_sets);

// The low address bits an SRQ entry keeps in start0 and end0: 16 with four
// threads, 20 otherwise.
inline constexpr std::uint64_t kSrqAddressBits = CORVANE_THREADS == 4 ? 0xffff : 0xfffff;

// The slot of cycle c in a ring.
template <class Slot, std::size_t N>
Slot& ring_slot(Slot (&ring)[N], std::int64_t c) {
  return ring[static_cast<std::uint64_t>(c) % N];
}

// True when the ring's slot of cycle c is taken for c.
template <class Slot, std::size_t N>
bool ring_taken(const Slot (&ring)[N], std::int64_t c) {
  return ring[static_cast<std::uint64_t>(c) % N].bbusy_time == c;
}

}  // namespace model::lsu
