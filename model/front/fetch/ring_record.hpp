// A side record of each thread's fetch unit, kept by one of its per-cycle
// shortcuts over the fetch ring, the request table or the thread's EAT (Owner
// names it, so that each keeps its own). The record is known for one unit per
// thread, named by the unit's creation serial (never reused): for any other
// unit (a new one, one whose buffers a test wrote) it is unknown, and the
// shortcut's next look learns it from the ring.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/common/shapes.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

template <class Owner, class Record>
class RingRecord {
 public:
  // The record of u's ring, or null while it is unknown.
  static Record* known(const ifetch_unit& u) {
    Slot& s = slot_of(u);
    return s.serial == serial_of(&u) ? &s.record : nullptr;
  }
  // The record of u's ring is r from now on.
  static void learn(const ifetch_unit& u, Record r) { slot_of(u) = {serial_of(&u), r}; }
  // The record of u's thread is unknown until the next look learns it.
  static void forget(const ifetch_unit& u) { slot_of(u).serial = 0; }
  // The record of the unit of thread `trace` (its trace_if) is unknown until
  // the next look learns it: for a writer that knows the thread, not the unit.
  static void forget_thread(std::int64_t trace) { slot_of_thread(trace).serial = 0; }

  // The index of g in u's ring, or -1 when g is not one of its buffers.
  static int index_in(const ifetch_unit& u, const Decode_buf_save0_tag& g) {
    const auto at = reinterpret_cast<std::uintptr_t>(&g), first = reinterpret_cast<std::uintptr_t>(u.decode_buf);
    const std::uintptr_t i = (at - first) / sizeof g;
    return at >= first && i < kDecodeBufs ? static_cast<int>(i) : -1;
  }

 private:
  // Zero at the start: serials start at 1, so no unit's record is known.
  struct Slot {
    std::int32_t serial;
    Record record;
  };

  static Slot& slot_of(const ifetch_unit& u) { return slot_of_thread(u.trace_if); }
  static Slot& slot_of_thread(std::int64_t trace) { return slots[static_cast<std::uint64_t>(trace) % kBuild.threads]; }

  inline static Slot slots[kBuild.threads];
};

}  // namespace model::fetch
