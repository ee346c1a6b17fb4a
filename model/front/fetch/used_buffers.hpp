// The buffers of a thread's fetch ring that may be in use (used == 1), so
// that the per-cycle walks of the ring visit a few buffers, not all 30.
//
// The set is a superset: the two writes that put a buffer in use add it
// (`mark`), and a walk drops the buffers it finds out of use. Nothing else
// sets a buffer in use; clearing one needs no mark.
#pragma once

#include <cstdint>

#include "model/front/fetch/entry_set.hpp"

namespace model::fetch {

class UsedBuffers : public EntrySet<UsedBuffers, kDecodeBufs> {
 public:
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

  static const Decode_buf_save0_tag& entry(const ifetch_unit& u, int i) { return u.decode_buf[i]; }
  static bool live(const Decode_buf_save0_tag& g) { return g.used == 1; }
};

}  // namespace model::fetch
