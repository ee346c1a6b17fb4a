// Keeping the FX/LS queue in order each cycle: released entries become free
// once their ready time has come, and entries move up into free positions.
#include <algorithm>

#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

constexpr int kReach = 10;  // the farthest an entry moves in a cycle

// Counts a pointer field's move from one entry to another where its target
// structure changes (as move_pointer does); the entry's copy writes the
// address.
void count_move(FatPtr& to, Header* owner, const FatPtr& from) {
  if (to.hdr != from.hdr) copy_pointer(to, owner, from);
}

// Copies an entry with its model pointers counted.
void copy_entry(Fx_slot_tag& to, const Fx_slot_tag& from, Header* owner) {
  count_move(to.exec, owner, from.exec);
  count_move(to.issue_srq_held, owner, from.issue_srq_held);
  for (int k = 0; k < 5; ++k) {
    count_move(to.read[k].rename, owner, from.read[k].rename);
    count_move(to.read_alt[k].rename, owner, from.read_alt[k].rename);
  }
  to = from;
}

}  // namespace

void free_released_entries(mapper& m, std::int64_t now) {
  for (auto& half : m.fx_slot)
    for (Fx_slot_tag& e : half) free_if_due(e, now);
}

void compact_fx_queue(mapper& m, Header* owner) {
  // One pass from the top. Each entry moves to the nearer of kReach above it
  // and the position below the one the entry above it took (an entry with no
  // empty position above it stays): the same moves as filling each empty
  // position, from the top, with the nearest entry at most kReach below it.
  int limit = kFxPositions - 1;  // the highest position the next entry may take
  bool moved = false;
  auto& [load_store, fixed_point] = m.fx_slot;
  for (int q = kFxPositions - 1; q >= 0; --q) {
    if ((load_store[q].iid | fixed_point[q].iid) == 0) continue;  // nothing to move
    const int p = std::min(limit, q + kReach);
    limit = p - 1;
    if (p == q) continue;
    for (auto& half : m.fx_slot) {
      copy_entry(half[p], half[q], owner);
      half[q].iid = 0;
    }
    moved = true;
  }
  if (moved) garbage_collection();
}

}  // namespace model::issue
