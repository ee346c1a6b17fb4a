// The buffers of a thread's fetch ring that may be in use (used == 1), so
// that the per-cycle walks of the ring visit a few buffers, not all 30.
//
// The set is a superset: the two writes that put a buffer in use add it
// (`mark`), and a walk drops the buffers it finds out of use. Nothing else
// sets a buffer in use; clearing one needs no mark. The set is known for one
// unit per thread, named by the unit's creation serial (never reused): for any
// other unit (a new one, one whose buffers a test wrote) every buffer is a
// candidate, and the walk learns the set.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "kernel/structures.hpp"
#include "model/common/shapes.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

class UsedBuffers {
 public:
  static_assert(kDecodeBufs <= 32, "a ring's buffers are the bits of one word");

  // Buffer g of the unit's ring has just been set in use.
  static void mark(const ifetch_unit& u, const Decode_buf_save0_tag& g) {
    Slot& s = slot_of(u);
    if (s.serial != serial_of(&u)) return;
    const auto at = reinterpret_cast<std::uintptr_t>(&g), first = reinterpret_cast<std::uintptr_t>(u.decode_buf);
    const std::uintptr_t i = (at - first) / sizeof g;
    if (at >= first && i < kDecodeBufs)
      s.bits |= std::uint32_t{1} << i;
    else
      s.serial = 0;  // not a buffer of this ring: learn the set again
  }

  // Calls visit(g) for every buffer of the ring in use, in ring order.
  template <class Visit>
  static void walk(const ifetch_unit& u, Visit&& visit) {
    Slot& s = slot_of(u);
    const std::int32_t serial = serial_of(&u);
    std::uint32_t kept = 0;
    for (std::uint32_t b = s.serial == serial ? s.bits : kAll; b != 0; b &= b - 1) {
      const int i = std::countr_zero(b);
      const Decode_buf_save0_tag& g = u.decode_buf[i];
      if (g.used != 1) continue;
      kept |= std::uint32_t{1} << i;
      visit(g);
    }
    s = {serial, kept};
    assert(complete(u, kept));
  }

 private:
  // Zero at the start: serials start at 1, so no unit's set is known.
  struct Slot {
    std::int32_t serial;
    std::uint32_t bits;
  };
  static constexpr std::uint32_t kAll = kDecodeBufs == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << kDecodeBufs) - 1;

  static Slot& slot_of(const ifetch_unit& u) {
    return slots[static_cast<std::uint64_t>(u.trace_if) % kBuild.threads];
  }
  // Every buffer in use is in the set (the debug builds check each walk).
  static bool complete(const ifetch_unit& u, std::uint32_t bits) {
    for (int i = 0; i < kDecodeBufs; ++i)
      if (u.decode_buf[i].used == 1 && (bits >> i & 1) == 0) return false;
    return true;
  }

  inline static Slot slots[kBuild.threads];
};

}  // namespace model::fetch
