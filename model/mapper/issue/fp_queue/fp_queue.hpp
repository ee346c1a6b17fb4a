// The FP/VSX issue queue's method has two roles, told apart by its agent
// data's etype and vmx_type: the entry of one dispatched op, and the per-cycle
// manager. These are the pieces its body runs.
#pragma once

#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/empty_mark.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

constexpr int kFpPlaces = std::extent_v<decltype(mapper::fp_slot)>;

// A place whose op waits for issue, and a place of a VSX op.
inline bool waiting(const Fp_slot_tag& f) { return f.iid != 0 && f.iid != kReleased && f.exec == 0; }
inline bool is_vsx(const Fp_slot_tag& f) { return f.vmx_type2 != 0; }

// The walks over the places test a group of them with one branch: most of
// the queue is free, all of it on integer code.
constexpr int kFpGroup = 16;
static_assert(kFpPlaces % kFpGroup == 0);

// Whether the places of the group from g (a multiple of kFpGroup) are free.
inline bool fp_group_free(const mapper& m, int g) {
  const Fp_slot_tag* group = &m.fp_slot[g];
  std::int64_t any = 0;
  for (int k = 0; k < kFpGroup; ++k) any |= group[k].iid;
  return any == 0;
}

// The highest occupied place at or below p; -1 when none is. Places are
// tested one by one down to the top of a group, then by group.
inline int occupied_fp_place(const mapper& m, int p) {
  for (; p >= 0 && p % kFpGroup != kFpGroup - 1; --p)
    if (m.fp_slot[p].iid != 0) return p;
  for (int g = p - (kFpGroup - 1); g >= 0; g -= kFpGroup) {
    if (fp_group_free(m, g)) continue;
    for (int q = g + kFpGroup - 1; q >= g; --q)
      if (m.fp_slot[q].iid != 0) return q;
  }
  return -1;
}

// The queue known empty: the manager's release pass sets it on finding every
// place free; the placement of an op (note_fp_place) drops it.
struct FpPlaces;
using FpQueueEmpty = EmptyMark<FpPlaces>;
inline void note_fp_place() { FpQueueEmpty::drop(); }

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
