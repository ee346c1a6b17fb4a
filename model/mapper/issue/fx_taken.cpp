#include "model/mapper/issue/fx_taken.hpp"

#include <cstring>

namespace model::issue {

void rebuild_fx_taken(const mapper& m) {
  FxTaken& t = fx_taken_positions;
  t.serial = header_of(const_cast<mapper*>(&m))->serial;
  t.alt_sources_unset = true;
  for (int z = 0; z < 2; ++z) {
    const auto& half = m.fx_slot[z];
    t.half[z] = {};
    t.untouched[z] = true;
    for (int p = 0; p < kFxPositions; ++p) {
      if (present(half[p])) t.half[z].add(p);
      if (present(half[p]) || std::memcmp(&half[0], &half[p], sizeof half[p]) != 0) t.untouched[z] = false;
      for (const Read_tag& r : half[p].read_alt)
        if (r.rename.hdr != nullptr) t.alt_sources_unset = false;
      if (std::memcmp(m.fx_slot[0][0].read_alt, half[p].read_alt, sizeof half[p].read_alt) != 0)
        t.alt_sources_unset = false;
    }
  }
}

}  // namespace model::issue
