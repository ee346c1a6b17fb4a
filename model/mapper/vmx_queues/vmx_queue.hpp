// The VMX issue queues of the mapper: a shared queue (20 slots) and a private
// one for permutes (16 slots). Slots 0 to 3 take dispatched operations, the
// others form the queue body. Dispatch never routes an operation here (vector
// operations wait in the FP/VSX queue), so in a run the queues stay empty and
// their agents find nothing to do; the rules are kept as the queues define
// them.
#pragma once

#include <cstdint>
#include <iterator>

#include "kernel/pipeview/pipeview.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/empty_mark.hpp"
#include "model/common/operation.hpp"

namespace model::vmx_queues {

inline constexpr std::int64_t kPositions = 4;  // dispatch positions 0 to 3; the body follows
inline constexpr std::int64_t kStoreType = 4;  // vmx_type of a store; above it, the private queue's permutes
inline constexpr std::int64_t kNoTarget = 999;

// A source reference between an operation and a slot (counted); the shared
// queue's references carry the writer's id too.
template <class To, class From>
void copy_read(To& to, const From& from, Header* owner) {
  ptr_assign(&to.rename, owner, from.rename.addr, from.rename.hdr);
  if constexpr (requires { to.inst_wid = from.inst_wid; }) to.inst_wid = from.inst_wid;
}

// Moves an operation from one slot to another (its references counted); the
// slot it leaves is free again. A slot keeps its own number.
template <class Slot>
void move_slot(Slot& to, Slot& from, Header* owner) {
  ptr_assign(&to.mail, owner, from.mail.addr, from.mail.hdr);
  for (int k = 0; k < 5; ++k) ptr_assign(&to.read[k].rename, owner, from.read[k].rename.addr, from.read[k].rename.hdr);
  const std::int64_t number = to.number;
  to = from;
  to.number = number;
  from.iid = 0;
  from.exec = 0;
}

// Both queues known empty: the scheduler sets it on finding every slot free,
// a placement drops it. Only a placement takes a free slot (a move frees the
// one it leaves), so while it holds the three agents have nothing to do.
struct VmxSlots;
using VmxQueuesEmpty = EmptyMark<VmxSlots>;

template <class Slot, std::size_t N>
bool all_free(const Slot (&q)[N]) {
  for (const Slot& s : q)
    if (s.iid != 0) return false;
  return true;
}

inline void note_if_empty(const mapper& m) {
  if (all_free(m.vmx_shared_slot) && all_free(m.vmx_private_slot)) VmxQueuesEmpty::set(&m);
}

// A milestone of the operation a slot holds, for ids 1 to 799999999 in the
// builds with scroll prints.
template <class Slot>
void slot_milestone(std::int64_t value, const Slot& s) {
  if (kScrollPrints && s.iid >= 1 && s.iid <= kLastTracedId) milestone(value, s.trace_iss + 100, s.iid);
}

}  // namespace model::vmx_queues
