/*
 * Rebuilds the shared taken-place bits from the ids in fp_slot.
 */
#include "model/mapper/issue/fp_queue/fp_taken.hpp"

namespace model::issue {

void rebuild_fp_taken(const mapper& m) {
  FpTaken& t = fp_taken_places;
  t = {};
  // The serial stamp keeps fp_taken from rebuilding again for this mapper.
  t.serial = header_of(const_cast<mapper*>(&m))->serial;
  for (int p = 0; p < kFpPlaces; ++p)
    if (m.fp_slot[p].iid != 0) t.add(p);
}

}  // namespace model::issue
