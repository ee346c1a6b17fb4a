// The FX/LS entries waiting for selection, by half: a live op whose mailbox
// says it waits. The occupancy pass reads every held entry's mailbox for its
// counts and notes the waiting ones here; the readiness scan, which runs
// right after it in the manager's cycle, probes those only instead of
// walking every present entry and reading its mailbox again. Nothing
// between the two places an op or makes one wait, and a probe does neither.
// The sets describe one mapper and cycle: for any other the scan makes
// them from the entries.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"
#include "model/mapper/issue/fx_taken.hpp"

namespace model::issue {

struct FxWaiting {
  std::int32_t serial = 0;  // the creation serial of the mapper described; 0: none
  std::int64_t cycle = -1;  // the cycle the occupancy pass made them in
  FxPositions half[2];
};

inline FxWaiting fx_waiting_positions;

// Whether the entry's op waits for selection.
inline bool waiting(const Fx_slot_tag& e) { return held(e) && mailbox_of(e).go == kGoWaiting; }

// The waiting entries of mapper m in cycle `now`: the occupancy pass's when
// it made them for m in this cycle, else made from the entries.
const FxPositions (&waiting_positions(const mapper& m, std::int64_t now))[2];

}  // namespace model::issue
