// The older stores of a load's thread in the SRQ that its load-hit-store
// check judges, found in one walk: each search of the check reads the same
// entries, and nothing the check does before its last search writes them.
#pragma once

#include <cstdint>

#include "model/common/operation.hpp"

namespace model::load_pipe {

// SRQ indices, -1 where no entry qualifies. "Tested": the store's own check
// has run (load_test_time is set). The youngest: the greatest id, the later
// index on a tie; the first: the lowest index.
struct StoreHazards {
  std::int64_t dcbz = -1;        // the youngest tested dcbz of the load's line
  std::int64_t stwcx = -1;       // the first tested store-conditional whose bytes the load overlaps
  std::int64_t same_cycle = -1;  // the first non-barrier store of the load's line class tested in `now`
  std::int64_t real = -1;        // the youngest tested non-barrier store the load overlaps by real address
  std::int64_t effective = -1;   // the same by effective address
};

StoreHazards store_hazards(const L1Dcache& l1, const inst& op, std::int64_t now);

// A tested dcbz of the load's line (with four threads: any tested dcbz).
bool dcbz_of_line(const LRQ_tag& s, const inst& op);

// The load's effective end.
inline std::int64_t ea_end(const inst& op) { return op.addr_end + op.xaddr_a - op.addr; }

}  // namespace model::load_pipe
