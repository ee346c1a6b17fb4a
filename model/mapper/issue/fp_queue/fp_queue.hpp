// The FP/VSX issue queue's method has two roles, told apart by its agent
// data's etype and vmx_type: the entry of one dispatched op, and the per-cycle
// manager. These are the pieces its body runs.
#pragma once

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/mapper/issue/fp_queue/fp_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

// A place whose op waits for issue, and a place of a VSX op.
inline bool waiting(const Fp_slot_tag& f) { return f.iid != 0 && f.iid != kReleased && f.exec == 0; }
inline bool is_vsx(const Fp_slot_tag& f) { return f.vmx_type2 != 0; }

// The highest occupied place at or below p; -1 when none is.
inline int occupied_fp_place(const mapper& m, int p) {
  const FpTaken& taken = fp_taken(m);
  p = taken.highest_at_or_below(p);
  while (p >= 0 && m.fp_slot[p].iid == 0) p = taken.highest_at_or_below(p - 1);
  return p;
}

// Place p has just been given an op.
inline void note_fp_place(const mapper& m, int p) { fp_taken(m).add(p); }

// Places one dispatched op in the queue (fp_queue_entry.cpp).
kernel::Task<> place_fp_op(kernel::Ctx c);

// One cycle of the manager (fp_manager.cpp): its start, a plain function,
// answers whether a place is occupied; the cycle of an occupied queue goes on
// in its finish.
bool start_fp_cycle(kernel::Ctx c);
kernel::Task<> finish_fp_cycle(kernel::Ctx c);

// Moves the record of place `from` to place `to` (source pointers counted);
// `from` is left free.
void move_fp_place(mapper& m, Header* owner, int from, int to);

}  // namespace model::issue
