#include "model/front/fetch/eat.hpp"

#include <type_traits>

namespace model::fetch {

std::int64_t eat_entries_in_use(const Thread_complete_tag& table, std::int64_t now) {
  const auto at = static_cast<std::uint64_t>(now);
  std::int64_t n = 0;
  const auto count = [at, &n](const Eat_tag& e) {
    const bool acquired = static_cast<std::uint64_t>(e.acq_t) <= at;
    if (e.iid != 0 ? acquired : acquired && at <= static_cast<std::uint64_t>(e.rel_t)) ++n;
  };
  // Asked twice a cycle, an entry costs its two or three compares. The tables
  // of six and seven entries (four and eight threads) are unrolled in full;
  // the 24 entries of one and two threads by four, which keeps the walk to a
  // few cache lines of code (in full it took 16, nearly all of them missed on
  // every call of a one-thread run).
  if constexpr (std::extent_v<decltype(Thread_complete_tag::eat)> > 8) {
#pragma clang loop unroll_count(4)
    for (const Eat_tag& e : table.eat) count(e);
  } else {
#pragma clang loop unroll(full)
    for (const Eat_tag& e : table.eat) count(e);
  }
  return n;
}

}  // namespace model::fetch
