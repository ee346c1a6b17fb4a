// Keeping the FX/LS queue in order each cycle: released entries become free
// once their ready time has come, and entries move up into free positions.
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

constexpr int kReach = 10;  // the farthest an entry moves in a cycle

// Copies an entry with its model pointers counted.
void copy_entry(Fx_slot_tag& to, const Fx_slot_tag& from, Header* owner) {
  copy_pointer(to.exec, owner, from.exec);
  copy_pointer(to.issue_srq_held, owner, from.issue_srq_held);
  for (int k = 0; k < 5; ++k) {
    copy_pointer(to.read[k].rename, owner, from.read[k].rename);
    copy_pointer(to.read_alt[k].rename, owner, from.read_alt[k].rename);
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
  // Entries only move up, so the positions below the lowest present one stay
  // empty: a position there has nothing to take, and the scan stops above it.
  int lowest = 0;
  while (lowest < kFxPositions && !present(m.fx_slot[0][lowest]) && !present(m.fx_slot[1][lowest])) ++lowest;
  bool moved = false;
  for (int p = kFxPositions - 1; p > lowest; --p) {
    if (present(m.fx_slot[0][p]) || present(m.fx_slot[1][p])) continue;
    for (int q = p - 1; q >= 0 && q >= p - kReach; --q) {
      if (!present(m.fx_slot[0][q]) && !present(m.fx_slot[1][q])) continue;
      for (auto& half : m.fx_slot) {
        copy_entry(half[p], half[q], owner);
        half[q].iid = 0;
      }
      moved = true;
      break;
    }
  }
  if (moved) garbage_collection();
}

}  // namespace model::issue
