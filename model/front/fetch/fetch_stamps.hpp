// The latest fetch time stamped into a thread's fetch ring, so that the
// discard of the groups fetched after a cycle (`unstamp_younger`, asked every
// cycle while a thread waits for its miss or translation) walks the ring only
// when a buffer may hold a later time.
//
// Every write of a buffer's fetch_time other than a clear to 0 goes through
// `stamp`, which keeps the greatest time stamped (a stamp of a buffer outside
// the ring only raises it); a walk leaves no time above the cycle it
// discarded after, and keeps the greatest it left. No buffer then holds a
// time above the record. While the record is unknown (RingRecord) every
// buffer is a candidate, and the walk learns the record.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>

#include "model/front/fetch/ring_record.hpp"

namespace model::fetch {

class FetchStamps {
 public:
  // Buffer g of the unit's ring is fetched at `at`.
  static void stamp(const ifetch_unit& u, Decode_buf_save0_tag& g, std::int64_t at) {
    g.fetch_time = at;
    if (std::uint64_t* latest = Record::known(u)) *latest = std::max(*latest, time_of(at));
  }

  // Whether a buffer of the ring may hold a fetch time above c (times
  // compared unsigned, as the discard compares them).
  static bool may_hold_above(const ifetch_unit& u, std::uint64_t c) {
    const std::uint64_t* latest = Record::known(u);
    if (latest == nullptr) return true;
    assert(*latest > c || !holds_above(u, c));
    return *latest > c;
  }

  // A walk of the ring leaves no fetch time above `latest`.
  static void learn(const ifetch_unit& u, std::uint64_t latest) { Record::learn(u, latest); }

  static std::uint64_t time_of(std::int64_t t) { return static_cast<std::uint64_t>(t); }

 private:
  using Record = RingRecord<FetchStamps, std::uint64_t>;

  static bool holds_above(const ifetch_unit& u, std::uint64_t c) {
    return std::any_of(std::begin(u.decode_buf), std::end(u.decode_buf),
                       [c](const Decode_buf_save0_tag& g) { return time_of(g.fetch_time) > c; });
  }
};

}  // namespace model::fetch
