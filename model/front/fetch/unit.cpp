/*
 * Forwards fetch events to milestone, so thread 1 reports under context 101.
 */
#include "model/front/fetch/unit.hpp"

#include "kernel/pipeview/pipeview.hpp"

namespace model::fetch {

void fetch_milestone(std::int64_t value, int thread, std::int64_t id) {
  if (id != 0) milestone(value, 100 + thread, id);
}

}  // namespace model::fetch
