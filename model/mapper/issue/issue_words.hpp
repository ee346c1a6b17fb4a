// Words and small helpers shared by the issue-queue methods: the entry states
// and sizes of the FX/LS queue, the current cycle as a model word, the debug
// gates, the all-threads row of per-thread tables and counted pointer
// copies.
#pragma once

#include <cstdint>
#include <source_location>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/mapper/issue/fx_entry.hpp"

namespace model::issue {

constexpr bool kOneThread = CORVANE_THREADS == 1;
constexpr bool kFourThreads = CORVANE_THREADS == 4;

constexpr std::int64_t kReleased = 999999998;  // an entry given back, free from its ready_time on
constexpr std::int64_t kWrongPathId = 800000000;  // ids from here on belong to a wrong path
constexpr int kFxPositions = 112;                 // positions of each half of fx_slot

// Mailbox go codes the queue methods read and write.
constexpr std::int64_t kGoWaiting = 2;
constexpr std::int64_t kGoFailed = 3;

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// The print window without the scroll switch: the gate of the debug dumps,
// which every build makes.
inline bool window_open(const stat_& s) {
  const std::uint64_t c = cycle();
  return static_cast<std::uint64_t>(s.scroll_begin2) <= c && c <= static_cast<std::uint64_t>(s.scroll_end2);
}

// The gates of the issue debug lines, in the print window of the builds with
// scroll prints: issue_debug not 0 (a negative level prints too), or above
// `level`. The level is tested first: a quiet run leaves the window's
// compares alone.
inline bool issue_gate(const stat_& s) { return s.issue_debug != 0 && in_print_window(s); }
inline bool issue_gate(const stat_& s, std::int64_t level) { return s.issue_debug > level && in_print_window(s); }

// The unit class of an operation: bits 28 to 31 of its etype.
inline std::int64_t unit_class(std::int64_t etype) { return (etype >> 28) & 0xF; }

// An fx_slot entry is present when anything holds it (a released entry too)
// and held when a live operation does.
inline bool present(const Fx_slot_tag& e) { return e.iid != 0; }
inline bool held(const Fx_slot_tag& e) { return e.iid != 0 && e.iid != kReleased; }

// Walks over the FX/LS queue test a group of positions, both halves, with one
// branch: most positions are empty in both halves.
constexpr int kFxGroup = 4;
static_assert(kFxPositions % kFxGroup == 0);

// Whether both halves of the positions of the group from g (a multiple of
// kFxGroup) are free.
inline bool fx_group_free(const mapper& m, int g) {
  std::int64_t any = 0;
  for (int k = g; k < g + kFxGroup; ++k) any |= fx_entry(m, 0, k).iid | fx_entry(m, 1, k).iid;
  return any == 0;
}

// The issue mailbox an fx_slot entry refers to.
inline Mail_tag& mailbox_of(const Fx_slot_tag& e) { return *deref<Mail_tag>(e.exec); }

// Points `to` (a pointer field of the structure `owner`) where `from` points,
// with reference counting.
inline void copy_pointer(FatPtr& to, Header* owner, const FatPtr& from) {
  ptr_assign(&to, owner, from.addr, from.hdr);
}

// The same, counted only where the target structure changes: within one
// structure (or from null to null, as most of the pointers a queue entry
// copies are) the count would fall and rise again.
inline void move_pointer(FatPtr& to, Header* owner, const FatPtr& from) {
  if (to.hdr == from.hdr)
    to.addr = from.addr;
  else
    copy_pointer(to, owner, from);
}


}  // namespace model::issue
