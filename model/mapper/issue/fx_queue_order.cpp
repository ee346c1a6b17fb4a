// Keeping the FX/LS queue in order each cycle: released entries become free
// once their ready time has come, and entries move up into free positions.
#include <algorithm>

#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

constexpr int kReach = 10;  // the farthest an entry moves in a cycle

// Points `to` where `from` points, counted; a field that points there
// already keeps its count (most of an entry's pointers are null in both).
void move_pointer(FatPtr& to, Header* owner, const FatPtr& from) {
  if (to.addr != from.addr || to.hdr != from.hdr) copy_pointer(to, owner, from);
}

// Copies an entry with its model pointers counted.
void copy_entry(Fx_slot_tag& to, const Fx_slot_tag& from, Header* owner) {
  move_pointer(to.exec, owner, from.exec);
  move_pointer(to.issue_srq_held, owner, from.issue_srq_held);
  for (int k = 0; k < 5; ++k) {
    move_pointer(to.read[k].rename, owner, from.read[k].rename);
    move_pointer(to.read_alt[k].rename, owner, from.read_alt[k].rename);
  }
  to = from;
}

}  // namespace

void free_released_entries(mapper& m, std::int64_t now) {
  for (auto& half : m.fx_slot)
    for (Fx_slot_tag& e : half)
      if (e.iid == kReleased && e.ready_time <= now) e.iid = 0;
}

void compact_fx_queue(mapper& m, Header* owner) {
  const auto empty = [&m](int p) { return !present(m.fx_slot[0][p]) && !present(m.fx_slot[1][p]); };
  // Entries only move up, so the positions below the lowest present one stay
  // empty: a position there has nothing to take, and the scan stops above it.
  int lowest = 0;
  while (lowest < kFxPositions && empty(lowest)) ++lowest;
  bool moved = false;
  // Positions clear_from .. p-1 are known to be empty: the search for the
  // entry that moves up into p starts below them and finds the same one.
  int clear_from = kFxPositions;
  for (int p = kFxPositions - 1; p > lowest; --p) {
    clear_from = std::min(clear_from, p);
    if (!empty(p)) continue;
    int q = clear_from - 1;
    while (q >= 0 && q >= p - kReach && empty(q)) --q;
    if (q < 0 || q < p - kReach) {
      clear_from = q + 1;
      continue;
    }
    for (auto& half : m.fx_slot) {
      copy_entry(half[p], half[q], owner);
      half[q].iid = 0;
    }
    clear_from = q;
    moved = true;
  }
  if (moved) garbage_collection();
}

}  // namespace model::issue
