// Rules that several issue tests share: the real load and store reorder
// queue entries an operation must hold, the next-to-complete test of its
// group and the serialisation bound.
#pragma once

#include <cstdint>

#include "model/mapper/issue/lsq_grants/thread_grants.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::waiting {

using operands::Cycle;

// The highest real entry of each reorder queue, and how many cycles a newly
// given entry must be held before issue.
inline constexpr std::int64_t kRealLrqLimit = issue::kRealLrqs;
inline constexpr std::int64_t kRealSrqLimit = issue::kRealSrqs;
inline constexpr Cycle kGrantAge = operands::kFourThreads ? 2 : 4;

// A real queue entry (`used` at most the limit) given more than the grant age ago.
inline bool real_entry(std::int64_t used, std::int64_t used_time, std::int64_t limit, Cycle now) {
  return operands::cyc(used_time) + kGrantAge < now && used <= limit;
}

// True when the group of an operation (or of a reference, which carries the
// same fields) is next to complete in its thread: its GCT entry holds a
// dispatch group whose tag is at or below the thread's completion point.
template <class Record>
bool next_to_complete(const mapper& map, const Record& r) {
  const Cycle current = operands::cyc(map.complete[r.trace].cur_gtag);
  for (const Gid_tag& g : map.cmpl[r.cmpl_index].sub_gid)
    if (g.gid != 0 && operands::cyc(g.gid) <= current) return true;
  return false;
}

// The serialisation rule of a serialising operation: it issues only while
// next to complete and once the cycle passes its thread's last completion
// plus the gap `b` (left in the operation). The bound is signed: with the last
// completion far before the dispatch it is negative and the rule passes.
bool serialization_passes(const mapper& map, inst& op, Cycle now);

}  // namespace model::waiting
