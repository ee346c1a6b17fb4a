#include "model/front/fetch/eat.hpp"

namespace model::fetch {

std::int64_t eat_entries_in_use(const Thread_complete_tag& table, std::int64_t now) {
  const auto at = static_cast<std::uint64_t>(now);
  std::int64_t n = 0;
  // Asked every cycle: unrolled in full, an entry costs its two or three compares.
#pragma clang loop unroll(full)
  for (const Eat_tag& e : table.eat) {
    const bool acquired = static_cast<std::uint64_t>(e.acq_t) <= at;
    if (e.iid != 0 ? acquired : acquired && at <= static_cast<std::uint64_t>(e.rel_t)) ++n;
  }
  return n;
}

}  // namespace model::fetch
