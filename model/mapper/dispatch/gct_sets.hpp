// The completion table's entries as two bit sets, so that the PMU census,
// where the entry it tests first is not free, and the dispatch admission's
// free-entry test read a word or two in place of a line of every entry (the
// table is often full): the entries not valid (`valid` not 1), and the
// entries that are not a valid single group (`valid` 0, or `grup_cnt` 2 or
// more).
//
// Every write of an entry's `valid` or `grup_cnt` calls `GctSets::wrote`: the
// fresh entry and the merge at dispatch (gct.cpp), the completion's close of a
// sub-group and its release of the entry (group_completion.cpp), the flush's
// free (completion_common.cpp); a new writer of either field calls it too.
// The sets describe one mapper, known by its creation serial (never reused):
// the first look at another learns its sets from its entries. A test that
// writes either field of a mapper whose sets are known calls `wrote` for the
// entry, or `forget`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/structures.hpp"
#include "model/meta/vocabulary.hpp"

namespace model {

// The completion table's entries, a bit each.
struct GctSetBits {
  std::uint32_t not_valid = 0;   // valid != 1
  std::uint32_t not_single = 0;  // valid == 0 || grup_cnt >= 2
  bool operator==(const GctSetBits&) const = default;
};

class GctSets {
 public:
  using Sets = GctSetBits;
  static constexpr std::size_t kEntries = std::extent_v<decltype(mapper::cmpl)>;
  static_assert(kEntries <= 32);

  // After a write of e's valid or grup_cnt (e one of m's entries).
  static void wrote(const mapper& m, const Cmpl_tag& e) {
    if (kept_.serial != serial_of(&m)) return;
    const std::uint32_t bit = std::uint32_t{1} << (&e - m.cmpl);
    const Sets of_e = bits_of(e, bit);
    kept_.sets.not_valid = (kept_.sets.not_valid & ~bit) | of_e.not_valid;
    kept_.sets.not_single = (kept_.sets.not_single & ~bit) | of_e.not_single;
  }

  // m's sets, learnt from its entries when they are not known.
  static const Sets& of(const mapper& m) {
    if (kept_.serial != serial_of(&m)) kept_ = {serial_of(&m), counted(m)};
    return kept_.sets;
  }

  // The sets as m's entries give them now.
  static Sets counted(const mapper& m) {
    Sets s;
    for (std::size_t k = 0; k < kEntries; ++k) {
      const Sets of_e = bits_of(m.cmpl[k], std::uint32_t{1} << k);
      s.not_valid |= of_e.not_valid;
      s.not_single |= of_e.not_single;
    }
    return s;
  }

  // No mapper's sets are known until the next look learns them.
  static void forget() { kept_.serial = 0; }

 private:
  static Sets bits_of(const Cmpl_tag& e, std::uint32_t bit) {
    return {e.valid != 1 ? bit : 0, e.valid == 0 || e.grup_cnt >= 2 ? bit : 0};
  }

  struct Kept {
    std::int32_t serial;  // serials start at 1
    Sets sets;
  };
  inline static constinit Kept kept_{0, {}};
};

}  // namespace model
