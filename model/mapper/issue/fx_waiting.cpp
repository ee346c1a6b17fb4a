/*
 * Returns the stored waiting sets when serial and cycle match, and otherwise refills them from the
 * taken positions.
 */
#include "model/mapper/issue/fx_waiting.hpp"

#include "model/mapper/issue/fx_entry.hpp"

namespace model::issue {

const FxPositions (&waiting_positions(const mapper& m, std::int64_t now))[2] {
  FxWaiting& w = fx_waiting_positions;
  const std::int32_t serial = header_of(const_cast<mapper*>(&m))->serial;
  if (w.serial == serial && w.cycle == now) return w.half;
  // Serial 0 keeps a later call from taking these sets for the occupancy pass's.
  w.serial = 0;
  for (int z = 0; z < 2; ++z) {
    w.half[z] = {};
    first_found(fx_taken(m).half[z], 0, [&](int p) {
      if (waiting(fx_entry(m, z, p))) w.half[z].add(p);
      // Returning false makes the search visit every taken position.
      return false;
    });
  }
  return w.half;
}

}  // namespace model::issue
