// The entries of a thread's branch information queue (BIQ) that may be taken
// (`used` 1), kept as a mask per fetch unit beside the model's structures: the
// per-cycle counts visit those entries alone instead of walking the whole
// queue, a cache line an entry. Every write of 1 into an entry's `used` goes
// through set_biq_used, which sets the entry's bit, so a clear bit means a
// free entry; the writes of other values clear it. A unit's mask starts full
// (a parameter file may set entries by name before the run), and the visit
// clears the bit of an entry it finds free, so a set bit costs at most one
// read of a free entry.
#pragma once

#include <bit>
#include <cstdint>

#include "model/common/by_serial.hpp"
#include "model/common/shapes.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::branch {

inline constexpr std::int64_t kBiqWords = (kBiqEntries + 63) / 64;

// The mask of one fetch unit.
struct BiqMask {
  std::uint64_t bits[kBiqWords] = {};
};

// Room for the fetch units of the largest build.
inline constexpr int kBiqMasks = 8;
inline BySerial<BiqMask, kBiqMasks> biq_masks;

// The unit's mask (a new one full).
inline BiqMask& biq_mask(const ifetch_unit& ifu) {
  return biq_masks.of(&ifu, [](BiqMask& m) {
    for (std::int64_t k = 0; k < kBiqWords; ++k) {
      const std::int64_t n = kBiqEntries - 64 * k;
      m.bits[k] = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    }
  });
}

// Entry i's `used` becomes `used`; its bit is set for 1 and clear otherwise.
inline void set_biq_used(ifetch_unit& ifu, std::int64_t i, std::int64_t used) {
  ifu.BIQ[i].used = used;
  std::uint64_t& word = biq_mask(ifu).bits[i / 64];
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  word = used == 1 ? word | bit : word & ~bit;
}

// Every entry of the queue is free.
inline void free_all_biq_entries(ifetch_unit& ifu) {
  for (My_BIQ_tag& e : ifu.BIQ) e.used = 0;
  for (std::uint64_t& word : biq_mask(ifu).bits) word = 0;
}

// Calls visit(entry) for every entry whose `used` is 1, in index order.
template <class Visit>
void visit_taken_biq(const ifetch_unit& ifu, Visit visit) {
  BiqMask& m = biq_mask(ifu);
  for (std::int64_t k = 0; k < kBiqWords; ++k)
    for (std::uint64_t word = m.bits[k]; word != 0; word &= word - 1) {
      const int b = std::countr_zero(word);
      const My_BIQ_tag& e = ifu.BIQ[k * 64 + b];
      if (e.used == 1)
        visit(e);
      else
        m.bits[k] &= ~(std::uint64_t{1} << b);
    }
}

}  // namespace model::branch
