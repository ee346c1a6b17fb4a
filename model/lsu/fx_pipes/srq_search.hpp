// The searches of the store reorder queue that the load-side checks share:
// which entries are older stores of a load's thread, the youngest entry that
// passes a test, and whether a store belongs to one of the load's dispatch
// groups.
#pragma once

#include <cstdint>

#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"

namespace model::lsu {

// An SRQ entry of the operation's thread that is older than it (ids compare
// unsigned; an empty entry has iid 0).
inline bool older_of_thread(const LRQ_tag& s, const inst& op) {
  return s.iid != 0 && static_cast<std::uint64_t>(s.iid) < static_cast<std::uint64_t>(op.id) &&
         s.trace_cpr == op.trace;
}

// Visits the SRQ's indices in order, for a visit that takes no empty entry:
// a block of eight empty entries is passed over with one test of their ids'
// union.
template <class Visit>
void each_taken_store(const L1Dcache& l1, Visit&& visit) {
  constexpr std::int64_t kBlock = 8;
  std::int64_t i = 0;
  for (; i + kBlock <= kSrqEntries; i += kBlock) {
    std::int64_t ids = 0;
    for (std::int64_t k = 0; k < kBlock; ++k) ids |= l1.SRQ[i + k].iid;
    if (ids == 0) continue;
    for (std::int64_t k = 0; k < kBlock; ++k) visit(i + k);
  }
  for (; i < kSrqEntries; ++i) visit(i);
}

// The index of the youngest SRQ entry that passes the test (the later index
// wins a tie), or -1. The test passes no empty entry.
template <class Test>
std::int64_t youngest_store(const L1Dcache& l1, Test&& passes) {
  std::int64_t found = -1;
  each_taken_store(l1, [&](std::int64_t i) {
    const LRQ_tag& s = l1.SRQ[i];
    if (passes(s) &&
        (found < 0 || static_cast<std::uint64_t>(s.iid) >= static_cast<std::uint64_t>(l1.SRQ[found].iid)))
      found = i;
  });
  return found;
}

// The store's group tag is one of the dispatch groups of the load's GCT entry
// (a zero tag never is).
inline bool same_group(mapper& map, const inst& op, std::int64_t gtag) {
  const Cmpl_tag* e = gct_entry(map, op);
  if (gtag == 0 || e == nullptr) return false;
  for (const Gid_tag& g : e->sub_gid)
    if (g.gid == gtag) return true;
  return false;
}

}  // namespace model::lsu
