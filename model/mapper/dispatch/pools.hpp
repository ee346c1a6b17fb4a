// The rename pools as source and target mapping reach them: the search for a
// free entry, and the viewer context of an op.
#pragma once

#include <cstdint>
#include <iterator>

#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

constexpr std::int64_t kEmptyRail = 1000;     // a rail that holds no entry
constexpr std::int64_t kGprNoMap = 100000;    // the map index of GPR 32-35: always searched for

// The lowest free entry: not valid, its ready time reached and, unless the
// pool is searched without staging, not staged on a rail. -1 when none is.
template <class Entry, std::size_t N>
std::int64_t lowest_free(const Entry (&pool)[N], bool staged_matters) {
  const std::int64_t now = dispatch::now();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(N); ++i) {
    const Entry& e = pool[i];
    if (e.valid == 0 && (!staged_matters || e.staged == 0) && e.ready_time <= now) return i;
  }
  return -1;
}

// The CR rails serve the non-branch slots. A CR target in a branch slot (a
// compare folded into the branch that reads it leaves the branch writing the
// compare's field) has no rail: it takes the lowest free entry of the pool,
// as a second target on one rail does.
inline bool takes_cr_rail(std::int64_t slot) { return slot < kFirstBranchSlot; }

// The element of a table (a rail, a pool entry, a slot map) at an index that
// nothing else bounds: an index outside the table stops the run with a line
// that names the operation (an `inst`, or the member of a group record) that
// needs the element.
template <class Element, std::size_t N, class Op>
Element& table_at(Element (&table)[N], const Op& op, const char* name, std::int64_t k) {
  if (k < 0 || k >= static_cast<std::int64_t>(N)) index_stop(op, name, k);
  return table[k];
}

// The op's record in the pipe-viewer stream: context and id.
inline std::int64_t viewer_context(const inst& op) { return op.trace + 100 + (op.sub_id != 0 ? 100 : 0); }
inline std::int64_t viewer_id(const inst& op) { return op.id + op.sub_id; }

// The value a viewer annotation carries for a rename entry.
template <class Entry>
std::int64_t viewer_register(const Entry& e) {
  return e.raw_reg * 65536 + e.number % 65536;
}

}  // namespace model::dispatch
