/*
 * Runs the same id and thread test on both search paths and returns a pointer into the queue
 * itself, not a copy.
 */
#include "model/mapper/issue/fp_queue/fp_lookup.hpp"

#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

Fx_slot_tag* load_store_entry_of(mapper& m, std::int64_t id, std::int64_t trace) {
  const auto holds = [&](const Fx_slot_tag& e) { return e.iid == id && e.trace_iss == trace; };
  const int p = id == 0 ? first_fx_position(m, 0, holds)
                        : first_found(fx_taken(m).half[0], 0, [&](int q) { return holds(fx_entry(m, 0, q)); });
  // A position outside the queue becomes null, so callers must test the result.
  return p >= 0 && p < kFxPositions ? &fx_entry(m, 0, p) : nullptr;
}

}  // namespace model::issue
