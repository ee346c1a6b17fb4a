// The places of the dispatch-bypass log claimed since their row was last
// arbitrated: a bit per op number, set by the claim and cleared by the
// arbitration, so that the arbitration reads the claimed places only instead
// of the target cycle of every place (each on a host cache line of its own).
// The bits are a superset: the arbitration still tests each place's cycle,
// so a bit whose claim was never arbitrated (or went stale) is passed over.
// They describe one mapper, known by its creation serial: the first use on
// another sets every bit, as every place may then hold a live claim.
#pragma once

#include <cstdint>
#include <iterator>

#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/mapper/issue/bypass/bypass_log.hpp"

namespace model::issue::bypass {

constexpr int kHalves = std::extent_v<decltype(mapper::dsp_bypass_log), 0>;
static_assert(kPlaces <= 32);

struct ClaimedPlaces {
  std::int32_t serial = 0;  // the creation serial of the mapper described; 0: none yet
  std::uint32_t row[kHalves][kRows] = {};
};

inline ClaimedPlaces claimed_places;

// The claimed places of mapper m.
inline ClaimedPlaces& claimed(const mapper& m) {
  const std::int32_t serial = header_of(const_cast<mapper*>(&m))->serial;
  if (claimed_places.serial != serial) {
    claimed_places.serial = serial;
    for (auto& half : claimed_places.row)
      for (std::uint32_t& bits : half) bits = ~std::uint32_t{0} >> (32 - kPlaces);
  }
  return claimed_places;
}

// Notes a claim of place `number` of half h's row for target cycle t.
inline void note_claim(const mapper& m, std::int64_t h, std::int64_t t, std::int64_t number) {
  claimed(m).row[h][t % kRows] |= std::uint32_t{1} << number;
}

}  // namespace model::issue::bypass
