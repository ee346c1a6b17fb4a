// The latest stager time stamped into a thread's fetch ring, so that the stage
// agent's per-cycle look for a buffer whose stager time is the cycle (the
// viewer marks of a group ready to stage) walks the ring only when a buffer
// may hold that time.
//
// Every write of a buffer's stager_valid_time other than a clear to 0 goes
// through `stamp`, which keeps the greatest time stamped; the record starts
// at 0 or at the greatest time its ring holds. No buffer then holds a time
// above the record, and a ring whose record lies below the cycle holds no
// buffer with the cycle's time. While the record is unknown (RingRecord) every
// buffer is a candidate, and the look learns the greatest time the ring holds.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>

#include "model/front/fetch/ring_record.hpp"

namespace model::fetch {

class StagerStamps {
 public:
  // Buffer g of the unit's ring is ready for the stager at `at`.
  static void stamp(const ifetch_unit& u, Decode_buf_save0_tag& g, std::int64_t at) {
    g.stager_valid_time = at;
    std::int64_t* latest = Record::known(u);
    if (latest == nullptr) return;
    if (Record::index_in(u, g) >= 0)
      *latest = std::max(*latest, at);
    else
      Record::forget(u);  // not a buffer of this ring: learn the record again
  }

  // Whether a buffer of the ring may hold stager time n.
  static bool may_hold(const ifetch_unit& u, std::int64_t n) {
    if (const std::int64_t* latest = Record::known(u)) {
      assert(*latest >= n || !holds(u, n));
      return *latest >= n;
    }
    std::int64_t latest = 0;
    for (const Decode_buf_save0_tag& g : u.decode_buf) latest = std::max(latest, g.stager_valid_time);
    Record::learn(u, latest);
    return true;
  }

 private:
  using Record = RingRecord<StagerStamps, std::int64_t>;

  static bool holds(const ifetch_unit& u, std::int64_t n) {
    return std::any_of(std::begin(u.decode_buf), std::end(u.decode_buf),
                       [n](const Decode_buf_save0_tag& g) { return g.stager_valid_time == n; });
  }
};

}  // namespace model::fetch
