// Whether a fetch unit's mask of taken BIQ entries names exactly the entries
// whose `used` is 1, for tests of the paths that take and free entries.
#pragma once

#include <vector>

#include "model/front/branch/biq_busy.hpp"

namespace model::branch {

inline bool biq_mask_agrees(const ifetch_unit& ifu) {
  std::vector<const My_BIQ_tag*> visited, used;
  visit_taken_biq(ifu, [&](const My_BIQ_tag& e) { visited.push_back(&e); });
  for (const My_BIQ_tag& e : ifu.BIQ)
    if (e.used == 1) used.push_back(&e);
  return visited == used;
}

}  // namespace model::branch
