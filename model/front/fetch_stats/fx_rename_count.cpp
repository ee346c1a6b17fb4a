// The sampling's read of the kept FX issue slots' rename count.
#include <type_traits>

#include "model/front/fetch_stats/fx_rename_count.hpp"

#include "model/mapper/issue/fx_entry.hpp"

namespace model::fetch_stats {

std::int64_t held_fx_renames(const mapper& map, int floor, std::int64_t now) {
  FxRenameCount& c = fx_rename_count;
  // After a sample at cycle 10, only cycle 11 reuses the sum; a second call in cycle 10 counts the
  // queue again, as does a different mapper.
  if (c.slots != &map.fx_slot[0][0] || now != c.sampled + 1) {
    c.slots = &map.fx_slot[0][0];
    c.renames = 0;
    constexpr int kPositions = static_cast<int>(std::extent_v<decltype(mapper::fx_slot), 1>);
    for (int z = 0; z < 2; ++z)
      for (int p = floor; p < kPositions; ++p) c.renames += fx_rename_share(fx_entry(map, z, p));
  }
  // Stamped on both paths, or the next cycle would recount.
  c.sampled = now;
  return c.renames;
}

}  // namespace model::fetch_stats
