// The FX/LS queue by position: every read and write of a queue entry by its
// position goes through fx_entry, so that where a position's entry is kept is
// decided in one place.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"

namespace model {

// The entry of half z (0 the load-store half, 1 the fixed-point half) at
// position p.
inline Fx_slot_tag& fx_entry(mapper& m, std::int64_t z, std::int64_t p) { return m.fx_slot[z][p]; }
inline const Fx_slot_tag& fx_entry(const mapper& m, std::int64_t z, std::int64_t p) { return m.fx_slot[z][p]; }

// Half z of the queue read by position, for a walk over many positions:
// half[p] is fx_entry(m, z, p), the half found once.
template <class Entry>
class FxHalf {
 public:
  explicit FxHalf(Entry* first) : first_(first) {}
  Entry& operator[](std::int64_t p) const { return first_[p]; }

 private:
  Entry* first_;
};

inline FxHalf<Fx_slot_tag> fx_half(mapper& m, std::int64_t z) { return FxHalf<Fx_slot_tag>(m.fx_slot[z]); }
inline FxHalf<const Fx_slot_tag> fx_half(const mapper& m, std::int64_t z) {
  return FxHalf<const Fx_slot_tag>(m.fx_slot[z]);
}

// The lowest position of half z whose entry `holds`, or -1 when none does.
template <class Holds>
int first_fx_position(const mapper& m, std::int64_t z, Holds holds) {
  constexpr int kPositions = static_cast<int>(std::extent_v<decltype(mapper::fx_slot), 1>);
  for (int p = 0; p < kPositions; ++p)
    if (holds(fx_entry(m, z, p))) return p;
  return -1;
}

}  // namespace model
