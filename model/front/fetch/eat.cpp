#include "model/front/fetch/eat.hpp"

namespace model::fetch {

std::int64_t eat_entries_in_use(const Thread_complete_tag& table, std::int64_t now) {
  const auto at = static_cast<std::uint64_t>(now);
  std::int64_t n = 0;
  // Asked twice a cycle: unrolled by four, an entry costs its two or three
  // compares and the walk stays within a few cache lines of code (unrolled in
  // full, the 24 entries of one and two threads took 16 lines, nearly all of
  // them missed on every call of a one-thread run).
#pragma clang loop unroll_count(4)
  for (const Eat_tag& e : table.eat) {
    const bool acquired = static_cast<std::uint64_t>(e.acq_t) <= at;
    if (e.iid != 0 ? acquired : acquired && at <= static_cast<std::uint64_t>(e.rel_t)) ++n;
  }
  return n;
}

}  // namespace model::fetch
