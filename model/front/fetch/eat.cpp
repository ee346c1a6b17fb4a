#include "model/front/fetch/eat.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <type_traits>

namespace model::fetch {
namespace {

struct Walk {
  std::int64_t count;
  std::uint64_t end;  // the first cycle after the walk's at which an entry's times change the count
};

Walk walk(const Thread_complete_tag& table, std::uint64_t at) {
  Walk w{0, std::numeric_limits<std::uint64_t>::max()};
  const auto look = [at, &w](const Eat_tag& e) {
    const auto acq = static_cast<std::uint64_t>(e.acq_t), rel = static_cast<std::uint64_t>(e.rel_t);
    const bool acquired = acq <= at;
    const bool released_counted = e.iid == 0 && acquired && at < rel;
    if (e.iid != 0 ? acquired : released_counted) ++w.count;
    // An entry not yet acquired counts from its acquire, a released one up to
    // the cycle it is free again at.
    w.end = std::min(w.end, !acquired ? acq : released_counted ? rel : std::numeric_limits<std::uint64_t>::max());
  };
  // An entry costs its few compares. The tables of six and seven entries
  // (four and eight threads) are unrolled in full; the 24 entries of one and
  // two threads by four, which keeps the walk to a few cache lines of code
  // (in full it took 16, nearly all of them missed on every call of a
  // one-thread run).
  if constexpr (std::extent_v<decltype(Thread_complete_tag::eat)> > 8) {
#pragma clang loop unroll_count(4)
    for (const Eat_tag& e : table.eat) look(e);
  } else {
#pragma clang loop unroll(full)
    for (const Eat_tag& e : table.eat) look(e);
  }
  return w;
}

}  // namespace

std::int64_t eat_entries_in_use(const Thread_complete_tag& table, std::int64_t now) {
  return walk(table, static_cast<std::uint64_t>(now)).count;
}

std::int64_t EatCount::in_use(const ifetch_unit& u, const Thread_complete_tag& table, std::int64_t now) {
  const auto at = static_cast<std::uint64_t>(now);
  if (const Kept* k = Record::known(u); k != nullptr && at < k->end) {
    assert(k->count == eat_entries_in_use(table, now));
    return k->count;
  }
  const Walk w = walk(table, at);
  Record::learn(u, {w.count, w.end});
  return w.count;
}

}  // namespace model::fetch
