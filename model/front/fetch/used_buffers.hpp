// The buffers of a thread's fetch ring that may be in use (used == 1), so
// that the per-cycle walks of the ring visit a few buffers, not all 30.
//
// The set is a superset: the two writes that put a buffer in use add it
// (`mark`), and a walk drops the buffers it finds out of use. Nothing else
// sets a buffer in use; clearing one needs no mark. While the set is unknown
// (RingRecord) every buffer is a candidate, and the walk learns the set.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "model/front/fetch/ring_record.hpp"

namespace model::fetch {

class UsedBuffers {
 public:
  static_assert(kDecodeBufs <= 32, "a ring's buffers are the bits of one word");

  // Buffer g of the unit's ring has just been set in use.
  static void mark(const ifetch_unit& u, const Decode_buf_save0_tag& g) {
    std::uint32_t* bits = Record::known(u);
    if (bits == nullptr) return;
    const int i = Record::index_in(u, g);
    if (i >= 0)
      *bits |= std::uint32_t{1} << i;
    else
      Record::forget(u);  // not a buffer of this ring: learn the set again
  }

  // Calls visit(g) for every buffer of the ring in use, in ring order.
  template <class Visit>
  static void walk(const ifetch_unit& u, Visit&& visit) {
    const std::uint32_t* bits = Record::known(u);
    std::uint32_t kept = 0;
    for (std::uint32_t b = bits != nullptr ? *bits : kAll; b != 0; b &= b - 1) {
      const int i = std::countr_zero(b);
      const Decode_buf_save0_tag& g = u.decode_buf[i];
      if (g.used != 1) continue;
      kept |= std::uint32_t{1} << i;
      visit(g);
    }
    Record::learn(u, kept);
    assert(complete(u, kept));
  }

 private:
  using Record = RingRecord<UsedBuffers, std::uint32_t>;
  static constexpr std::uint32_t kAll = kDecodeBufs == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << kDecodeBufs) - 1;

  // Every buffer in use is in the set (the debug builds check each walk).
  static bool complete(const ifetch_unit& u, std::uint32_t bits) {
    for (int i = 0; i < kDecodeBufs; ++i)
      if (u.decode_buf[i].used == 1 && (bits >> i & 1) == 0) return false;
    return true;
  }
};

}  // namespace model::fetch
