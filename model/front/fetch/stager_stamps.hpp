// The latest stager time stamped into a thread's fetch ring, so that the stage
// agent's per-cycle look for a buffer whose stager time is the cycle (the
// viewer marks of a group ready to stage) walks the ring only when a buffer
// may hold that time.
//
// Every write of a buffer's stager_valid_time other than a clear to 0 goes
// through `stamp`, which keeps the greatest time stamped; the record starts
// at 0 or at the greatest time its ring holds. No buffer then holds a time
// above the record, and a ring whose record lies below the cycle holds no
// buffer with the cycle's time. The record is known for one unit per thread,
// named by the unit's creation serial (never reused): for any other unit (a
// new one, one whose buffers a test wrote) every buffer is a candidate, and
// the look learns the greatest time the ring holds.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>

#include "kernel/structures.hpp"
#include "model/common/shapes.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

class StagerStamps {
 public:
  // Buffer g of the unit's ring is ready for the stager at `at`.
  static void stamp(const ifetch_unit& u, Decode_buf_save0_tag& g, std::int64_t at) {
    g.stager_valid_time = at;
    Slot& s = slot_of(u);
    if (s.serial != serial_of(&u)) return;
    if (&g >= u.decode_buf && &g < u.decode_buf + kDecodeBufs)
      s.latest = std::max(s.latest, at);
    else
      s.serial = 0;  // not a buffer of this ring: learn the record again
  }

  // Whether a buffer of the ring may hold stager time n.
  static bool may_hold(const ifetch_unit& u, std::int64_t n) {
    Slot& s = slot_of(u);
    const std::int32_t serial = serial_of(&u);
    if (s.serial == serial) {
      assert(s.latest >= n || !holds(u, n));
      return s.latest >= n;
    }
    std::int64_t latest = 0;
    for (const Decode_buf_save0_tag& g : u.decode_buf) latest = std::max(latest, g.stager_valid_time);
    s = {serial, latest};
    return true;
  }

 private:
  struct Slot {
    std::int32_t serial;  // zero at the start: serials start at 1
    std::int64_t latest;
  };

  static Slot& slot_of(const ifetch_unit& u) {
    return slots[static_cast<std::uint64_t>(u.trace_if) % kBuild.threads];
  }
  static bool holds(const ifetch_unit& u, std::int64_t n) {
    return std::any_of(std::begin(u.decode_buf), std::end(u.decode_buf),
                       [n](const Decode_buf_save0_tag& g) { return g.stager_valid_time == n; });
  }

  inline static Slot slots[kBuild.threads];
};

}  // namespace model::fetch
