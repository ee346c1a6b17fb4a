// The branch information queue of a thread (BIQ, in its fetch unit): the
// allocation of an entry to a branch of a fetch group and the per-cycle
// occupancy statistics.
#pragma once

#include "model/front/branch/groups.hpp"

namespace model::branch {

// At most this many queue entries of each kind are in flight: branches to the
// link or count register, and branches that set the link register.
inline constexpr std::int64_t kInFlightLimit = 36;

enum class Allocation { stalled, taken };

// Gives the branch `in` of group `g` the queue entry alloc_btag; a full queue
// or an exhausted in-flight limit stalls the scan with its reason in the
// agent's `u` (0 full, 1 link/count limit, 2 branch-and-link limit).
Allocation allocate_biq_entry(ifetch_unit& ifu, const Decode_buf_save0_tag& g, Inst_tag& in, ctrl& d, Bad& bad);

// Counts this cycle's used entries by confidence class 0 to 2, the thread's
// entries of the branch unit's tage_biq (class 3) and all used entries
// (class 4, also kept in biq_count).
void record_biq_occupancy(ifetch_unit& ifu);

}  // namespace model::branch
