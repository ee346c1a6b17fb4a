// The take of a real load or store reorder-queue entry, for a waiting
// operation's loop to run as a function.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model {

// The real entries of each queue.
inline constexpr std::int64_t kRealLrqEntries = std::extent_v<decltype(mapper::real_lrq)>;
inline constexpr std::int64_t kRealSrqEntries = std::extent_v<decltype(mapper::real_srq)>;

// An operation whose LRQ or SRQ count is still a virtual entry, which waits
// for a real one.
inline bool wants_real_lrq(const inst& op) { return op.access == 1 && op.lrq_used > kRealLrqEntries; }
inline bool wants_real_srq(const inst& op) { return op.uses_a_srq == 1 && op.srq_used > kRealSrqEntries; }

// What get_real_tag does for an operation that wants a real entry or while
// the tag prints are switched on: the print of the call inside the print
// window, and the take.
void take_real_tags(kernel::Ctx c);

// Takes the real LRQ or SRQ entry a waiting operation with a virtual one has
// been granted (the body of the method get_real_tag), for the context's
// mapper `map` and operation `op`. Inline: the waiting operations ask every
// cycle, and nearly every call has nothing to take and nothing to print.
// True when it ran the take, a step that can fail.
[[gnu::always_inline]] inline bool get_real_tag_of(kernel::Ctx c, const mapper& map, const inst& op) {
  if (wants_real_lrq(op) || wants_real_srq(op) || deref<stat_>(map.stat_)->ltag_debug != 0) [[unlikely]] {
    take_real_tags(c);
    return true;
  }
  return false;
}
[[gnu::always_inline]] inline bool get_real_tag(kernel::Ctx c) {
  get_real_tag_of(c, *c.self<mapper>(), *c.data<inst>());
  return true;
}

}  // namespace model
