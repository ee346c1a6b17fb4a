// The sampling's read of the kept FX issue slots' rename count.
#include <iterator>

#include "model/front/fetch_stats/fx_rename_count.hpp"

namespace model::fetch_stats {

std::int64_t held_fx_renames(const mapper& map, int floor, std::int64_t now) {
  FxRenameCount& c = fx_rename_count;
  if (c.slots != &map.fx_slot[0][0] || now != c.sampled + 1) {
    c.slots = &map.fx_slot[0][0];
    c.renames = 0;
    for (const auto& side : map.fx_slot)
      for (const Fx_slot_tag* e = side + floor; e != std::end(side); ++e) c.renames += fx_rename_share(*e);
  }
  c.sampled = now;
  return c.renames;
}

}  // namespace model::fetch_stats
