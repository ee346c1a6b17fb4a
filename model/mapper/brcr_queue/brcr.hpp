// The branch and CR issue queues of the mapper (`br_slot`, `cr_slot`) as the
// queue agent, the CR wait, the CR unit and the branch unit see them: entry
// states, the two operation kinds, the entry search, the flush and reject
// tests and the stall-reason charge. Header only: the branch unit's methods
// (front library) use it as well.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/empty_mark.hpp"
#include "model/common/stall_counts.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::brcr {

// An entry released and held until its ready_time (it still counts as
// occupied); 0 is an empty entry.
inline constexpr std::int64_t kHeld = issue::kReleased;

using issue::kFourThreads;
inline constexpr int kBrEntries = static_cast<int>(std::extent_v<decltype(mapper::br_slot)>);
inline constexpr int kCrEntries = static_cast<int>(std::extent_v<decltype(mapper::cr_slot)>);
inline constexpr int kGctEntries = static_cast<int>(std::extent_v<decltype(mapper::cmpl)>);
inline constexpr int kSourceLinks = static_cast<int>(std::extent_v<decltype(inst::read)>);
inline constexpr int kStallReasons = static_cast<int>(std::extent_v<decltype(Stall_reason_tag::why)>);

// The CR queue known to hold no entry: the queue agent's count sets it on
// finding every entry empty; the placement (`enter_cr_queue`), the only step
// that fills a free entry, drops it, as do the release of an entry (whose
// search by id could take a free one) and the agent's start. While it holds,
// the count and the compaction read no entry. A new writer of a free entry's
// `iid` drops it.
struct CrSlots;
using NoCrEntry = EmptyMark<CrSlots>;

// The CR wait's scratch word `x` when the CR unit hands an operation back
// after it released the operation's entry (a reject from the finish step on):
// the wait then places the operation in the queue again.
inline constexpr std::int64_t kEntryReleased = -1;

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }


// The bc+8 code of a short forward branch the conversion took over.
inline constexpr std::int64_t kConverted = 10;

// A branch-kind operation goes to the branch unit; every other operation
// routed here is of CR kind.
inline bool branch_kind(const inst& op) { return op.br_type > 1 || op.bcp8 == kConverted; }

// The move-from-MSR, move-from-SPR and move-from-CR forms: CR-kind
// operations that also take a unified issue-queue position.
inline bool spr_read_form(const inst& op) {
  return op.opcode == 31 && (op.opcode_ext == 83 || op.opcode_ext == 339 || op.opcode_ext == 19);
}

// True while the thread's flush (or reject) record covers the id: the record
// is on and the id is younger than its point, or the id is 0.
template <class Record>
bool covers(const Record& r, std::int64_t id) {
  return r.on != 0 && (id > r.id || id == 0);
}
inline bool flushed(const mapper& map, const inst& op) { return covers(map.flush[op.trace], op.id); }

// The operation's CR entry: the first, from index 0, holding its id and thread.
inline Cr_slot_tag* find_cr_entry(mapper& map, const inst& op) {
  for (Cr_slot_tag& e : map.cr_slot)
    if (e.iid == op.id && e.trace_iss == op.trace) return &e;
  return nullptr;
}

// True for a wait reason the stall record has (a computed reason, 7 + a
// source's wait code, may lie outside it).
inline bool stall_reason_exists(std::int64_t reason) { return reason >= 0 && reason < kStallReasons; }

// Adds n to a wait reason of the operation's stall record in its GCT entry.
inline void charge(mapper& map, const inst& op, std::int64_t reason, std::int64_t n = 1) {
  raise_stall_count(map, op.cmpl_index, op.id % 16, reason, n);
}

}  // namespace model::brcr
