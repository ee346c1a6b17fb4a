// The tests that the stage-2 filters share.
#pragma once

#include "model/nest/l15/l15.hpp"

namespace model::l15 {

// A store read moves on only while RC machines are left (`cc` 1), with a free
// machine of its interleave (not searched with four threads) and, while
// stage-1 slot 3 holds a store-read finish, only when it was rejected before.
inline bool store_read_may_go(const gps& g, const gpsctrlx& d, const Request_tag& slot) {
  if (d.cc != 1) return false;
  if (!kFourThreads && free_rc_machine(g, interleave(slot.addr)) < 0) return false;
  return g.stage1_L1_5[3].cmd == 0 || slot.location != 0;
}

// Slot d of a two-slot stage is free and its other slot holds nothing of
// interleave u.
inline bool stage_slot_free(const Request_tag (&stage)[2], std::int64_t d, std::int64_t u_) {
  const Request_tag& other = stage[1 - d];
  return stage[d].cmd == 0 && !(other.cmd != 0 && interleave(other.addr) == u_);
}

}  // namespace model::l15
