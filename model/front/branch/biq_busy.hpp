// The entries of a thread's branch information queue (BIQ) that may be taken
// (`used` 1), kept as a mask per fetch unit beside the model's structures: the
// per-cycle counts visit those entries alone instead of walking the whole
// queue, a cache line an entry. Every write of 1 into an entry's `used` goes
// through set_biq_used, which sets the entry's bit, so a clear bit means a
// free entry; the writes of other values clear it. A unit's mask starts full
// (a parameter file may set entries by name before the run), and the visit
// clears the bit of an entry it finds free, so a set bit costs at most one
// read of a free entry.
//
// Beside the mask, the fields the per-cycle counts read (resolved_t, br_type,
// br_confidence) are kept as bits for the entries whose allocation and
// resolution noted them (note_biq_entry, after those writes), and the counts
// of the noted entries follow each note and its end: the per-cycle counts
// take them as they stand and read only the entries without a note. Taking
// or freeing an entry ends its note, so an entry taken or written by other
// means is read as before.
#pragma once

#include <bit>
#include <cstdint>

#include "model/common/by_serial.hpp"
#include "model/common/shapes.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::branch {

inline constexpr std::int64_t kBiqWords = (kBiqEntries + 63) / 64;

// The counts of the taken entries: all of them, by confidence 0 to 2, and the
// open ones (resolved_t 0) that are conditional or of confidence 0.
struct TakenBiq {
  std::int64_t used = 0;
  std::int64_t by_confidence[3] = {};
  std::int64_t open_conditional = 0;
  std::int64_t open_low_confidence = 0;
};

// The mask of one fetch unit, and the noted fields of its entries with their
// counts.
struct BiqMask {
  std::uint64_t bits[kBiqWords] = {};
  std::uint64_t noted[kBiqWords] = {};          // the bits below hold for the entry
  std::uint64_t open[kBiqWords] = {};           // resolved_t 0
  std::uint64_t conditional[kBiqWords] = {};    // br_type odd
  std::uint64_t confidence[3][kBiqWords] = {};  // br_confidence 0, 1, 2
  TakenBiq noted_counts;                        // the counts of the noted entries
};

// Adds the noted entry at word k, bit `bit` to its unit's counts (sign 1) or
// takes it out (sign -1).
inline void count_note(BiqMask& m, std::int64_t k, std::uint64_t bit, int sign) {
  TakenBiq& n = m.noted_counts;
  n.used += sign;
  for (int c = 0; c < 3; ++c)
    if ((m.confidence[c][k] & bit) != 0) n.by_confidence[c] += sign;
  if ((m.open[k] & bit) == 0) return;
  if ((m.conditional[k] & bit) != 0) n.open_conditional += sign;
  if ((m.confidence[0][k] & bit) != 0) n.open_low_confidence += sign;
}

// Forgets the note of the entry at word k, bit `bit`, if it has one.
inline void drop_note(BiqMask& m, std::int64_t k, std::uint64_t bit) {
  if ((m.noted[k] & bit) == 0) return;
  count_note(m, k, bit, -1);
  m.noted[k] &= ~bit;
}

// Room for the fetch units of the largest build.
inline constexpr int kBiqMasks = 8;
inline BySerial<BiqMask, kBiqMasks> biq_masks;

// The unit's mask (a new one full, with no notes). With several threads the
// unit is named by its thread number, which finds its mask in one test.
inline BiqMask& biq_mask(const ifetch_unit& ifu) {
  const auto start = [](BiqMask& m) {
    m = {};
    for (std::int64_t k = 0; k < kBiqWords; ++k) {
      const std::int64_t n = kBiqEntries - 64 * k;
      m.bits[k] = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    }
  };
  if constexpr (CORVANE_THREADS == 1) return biq_masks.of(&ifu, start);
  return biq_masks.of(&ifu, static_cast<int>(static_cast<std::uint64_t>(ifu.trace_if) % kBiqMasks), start);
}

// Entry i's `used` becomes `used`; its bit is set for 1 and clear otherwise,
// and its note is forgotten.
inline void set_biq_used(ifetch_unit& ifu, std::int64_t i, std::int64_t used) {
  ifu.BIQ[i].used = used;
  BiqMask& m = biq_mask(ifu);
  std::uint64_t& word = m.bits[i / 64];
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  word = used == 1 ? word | bit : word & ~bit;
  drop_note(m, i / 64, bit);
}

// Notes entry i's fields that the counts read, once they are written (an
// entry not taken is left unnoted).
inline void note_biq_entry(ifetch_unit& ifu, std::int64_t i) {
  const My_BIQ_tag& e = ifu.BIQ[i];
  BiqMask& m = biq_mask(ifu);
  const std::int64_t k = i / 64;
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  const auto put = [bit](std::uint64_t& word, bool on) { word = on ? word | bit : word & ~bit; };
  drop_note(m, k, bit);
  if (e.used != 1 || (m.bits[k] & bit) == 0) return;
  put(m.open[k], e.resolved_t == 0);
  put(m.conditional[k], (e.br_type & 1) != 0);
  for (int c = 0; c < 3; ++c) put(m.confidence[c][k], e.br_confidence == c);
  m.noted[k] |= bit;
  count_note(m, k, bit, 1);
}

// Every entry of the queue is free.
inline void free_all_biq_entries(ifetch_unit& ifu) {
  for (My_BIQ_tag& e : ifu.BIQ) e.used = 0;
  BiqMask& m = biq_mask(ifu);
  for (std::uint64_t& word : m.bits) word = 0;
  for (std::uint64_t& word : m.noted) word = 0;
  m.noted_counts = {};
}

// Calls visit(entry) for every entry of word k of `word`'s bits whose `used`
// is 1, in index order, and clears the mask's bit of the others.
template <class Visit>
void visit_biq_word(const ifetch_unit& ifu, BiqMask& m, std::int64_t k, std::uint64_t word, Visit& visit) {
  for (; word != 0; word &= word - 1) {
    const int b = std::countr_zero(word);
    const My_BIQ_tag& e = ifu.BIQ[k * 64 + b];
    if (e.used == 1)
      visit(e);
    else
      m.bits[k] &= ~(std::uint64_t{1} << b);
  }
}

// Calls visit(entry) for every entry whose `used` is 1, in index order.
template <class Visit>
void visit_taken_biq(const ifetch_unit& ifu, Visit visit) {
  BiqMask& m = biq_mask(ifu);
  for (std::int64_t k = 0; k < kBiqWords; ++k) visit_biq_word(ifu, m, k, m.bits[k], visit);
}

// The counts of the taken entries: the noted entries' as they stand, and the
// entries without a note read.
inline TakenBiq count_taken_biq(const ifetch_unit& ifu) {
  BiqMask& m = biq_mask(ifu);
  TakenBiq n = m.noted_counts;
  const auto read = [&n](const My_BIQ_tag& e) {
    ++n.used;
    if (e.br_confidence >= 0 && e.br_confidence < 3) ++n.by_confidence[e.br_confidence];
    if (e.resolved_t != 0) return;
    n.open_conditional += (e.br_type & 1) != 0;
    n.open_low_confidence += e.br_confidence == 0;
  };
  for (std::int64_t k = 0; k < kBiqWords; ++k) visit_biq_word(ifu, m, k, m.bits[k] & ~m.noted[k], read);
  return n;
}

}  // namespace model::branch
