// The statistics' count of the GPR renames the FX issue slots hold: the
// targets of every issued entry that names an operation (a released entry
// too, until it is freed). The count is kept where entries are written, in
// place of a walk of both halves every cycle: every write of an entry's
// operation or issue mark goes through the functions below, and a placement
// drops the entry's share first. The compaction's moves keep the sum: an
// entry moves into a free position (no share) and the position it leaves is
// freed.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

struct FxRenameCount {
  const Fx_slot_tag* slots = nullptr;  // the queue counted; none before the first sample
  std::int64_t sampled = 0;            // the cycle of the last sample
  std::int64_t renames = 0;            // the targets of the entries issued and naming an operation
};

inline FxRenameCount fx_rename_count;

// What entry e adds to the count.
inline std::int64_t fx_rename_share(const Fx_slot_tag& e) { return e.issued != 0 && e.iid != 0 ? e.gpr_writes : 0; }

// Entry e is about to be filled anew (which clears its issue mark).
inline void drop_fx_rename_share(const Fx_slot_tag& e) { fx_rename_count.renames -= fx_rename_share(e); }

// Entry e names operation iid from now on (kReleased once given back, 0 once free).
inline void set_fx_slot_iid(Fx_slot_tag& e, std::int64_t iid) {
  const std::int64_t before = fx_rename_share(e);
  e.iid = iid;
  fx_rename_count.renames += fx_rename_share(e) - before;
}

// Entry e's issue mark from now on.
inline void set_fx_slot_issued(Fx_slot_tag& e, std::int64_t issued) {
  const std::int64_t before = fx_rename_share(e);
  e.issued = issued;
  fx_rename_count.renames += fx_rename_share(e) - before;
}

// The renames the slots hold in cycle now. The first sample of a queue, and
// one that does not follow the previous sample by one cycle (a new run),
// count the whole queue from position `floor` (both halves below it are
// free); later ones read the count kept since.
std::int64_t held_fx_renames(const mapper& map, int floor, std::int64_t now);

}  // namespace model::fetch_stats
