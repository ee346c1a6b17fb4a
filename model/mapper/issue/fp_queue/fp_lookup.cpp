#include "model/mapper/issue/fp_queue/fp_lookup.hpp"

#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

Fx_slot_tag* load_store_entry_of(mapper& m, std::int64_t id, std::int64_t trace) {
  auto& half = m.fx_slot[0];
  const auto holds = [&](int p) { return half[p].iid == id && half[p].trace_iss == trace; };
  int p = 0;
  if (id == 0)
    while (p < kFxPositions && !holds(p)) ++p;
  else
    p = first_found(fx_taken(m).half[0], 0, holds);
  return p < kFxPositions ? &half[p] : nullptr;
}

}  // namespace model::issue
