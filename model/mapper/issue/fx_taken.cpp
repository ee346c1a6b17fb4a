#include "model/mapper/issue/fx_taken.hpp"

namespace model::issue {

void rebuild_fx_taken(const mapper& m) {
  FxTaken& t = fx_taken_positions;
  t.serial = header_of(const_cast<mapper*>(&m))->serial;
  for (int z = 0; z < 2; ++z) {
    t.half[z] = {};
    for (int p = 0; p < kFxPositions; ++p)
      if (present(m.fx_slot[z][p])) t.half[z].add(p);
  }
}

}  // namespace model::issue
