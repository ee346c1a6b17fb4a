// The FP queue place of a waiting operation, remembered between the searches
// its wait loop makes every cycle. The queue moves its entries (compaction,
// room for a new one) and other tests write the records' x, so the place is
// kept beside the queue, by the low bits of the id, and is checked against
// the queue searched before use.
//
// A place holding the operation is its first place only while no two places
// hold the same operation. Only a placement can make two (a move carries its
// entry, a release or a free drops one), so each placement notes whether
// another place already holds its operation; from the first that does, the
// searches go from the first place again. So does the search for id 0, which
// every free place holds. An operation (a nonzero id) is held only by a place
// with a taken bit, so the other searches visit those places only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"
#include "model/mapper/issue/fp_queue/fp_taken.hpp"

namespace model::fp_wait {

class PlaceHint {
 public:
  static constexpr int kPlaces = std::extent_v<decltype(mapper::fp_slot)>;

  // The first place holding the operation, -1 when none does. While places
  // do not repeat, the one holding it is the first, and the search begins at
  // the remembered one and goes up: the queue moves its entries up.
  static int first_place(const mapper& m, std::int64_t id, std::int64_t trace) {
    if (id == 0) return scan_every(m, trace);
    const issue::FpTaken& taken = issue::fp_taken(m);
    if (repeats_) return scan(m, taken, id, trace, 0, kPlaces);
    const int hint = place_[key(id)];
    int p = taken.has(hint) && holds(m.fp_slot[hint], id, trace) ? hint : scan(m, taken, id, trace, hint + 1, kPlaces);
    if (p < 0) p = scan(m, taken, id, trace, 0, hint);
    if (p >= 0) place_[key(id)] = static_cast<std::uint8_t>(p);
    return p;
  }

  // Before an operation is placed: another place holding it already ends
  // the use of the remembered places.
  static void note_placement(const mapper& m, std::int64_t id, std::int64_t trace) {
    if (repeats_ || id == 0) return;
    if (scan(m, issue::fp_taken(m), id, trace, 0, kPlaces) >= 0) repeats_ = true;
  }

 private:
  static bool holds(const Fp_slot_tag& f, std::int64_t id, std::int64_t trace) {
    return f.iid == id && f.trace_iss == trace;
  }
  // The first taken place from `from` below `to` holding the operation.
  static int scan(const mapper& m, const issue::FpTaken& taken, std::int64_t id, std::int64_t trace, int from,
                  int to) {
    for (int p = taken.lowest_at_or_above(from); p >= 0 && p < to; p = taken.lowest_at_or_above(p + 1))
      if (holds(m.fp_slot[p], id, trace)) return p;
    return -1;
  }
  // The first place of id 0, which the free places hold, with its trace.
  static int scan_every(const mapper& m, std::int64_t trace) {
    for (int p = 0; p < kPlaces; ++p)
      if (holds(m.fp_slot[p], 0, trace)) return p;
    return -1;
  }
  static int key(std::int64_t id) { return static_cast<int>(id & 255); }
  static_assert(kPlaces <= 256);
  inline static std::uint8_t place_[256] = {};
  inline static bool repeats_ = false;
};

}  // namespace model::fp_wait
