// A superset of the entries of a thread's fetch-unit table that are live, so
// that a per-cycle walk reads a few entries, not the whole table of records.
//
// Owner names the set and gives `entry(u, i)`, the table's i-th entry, and
// `live(e)`. Every write that may make an entry live adds it (the owner's
// `mark`), and a walk drops the entries it finds not live. While the set is
// unknown (RingRecord) every entry is a candidate, and the walk learns it.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "model/front/fetch/ring_record.hpp"

namespace model::fetch {

template <class Owner, int kCount>
class EntrySet {
 public:
  static_assert(kCount <= 32, "a table's entries are the bits of one word");

  // Calls visit(e) for every live entry of u's table, in table order.
  template <class Visit>
  static void walk(const ifetch_unit& u, Visit&& visit) {
    const std::uint32_t* bits = Record::known(u);
    std::uint32_t kept = 0;
    for (std::uint32_t b = bits != nullptr ? *bits : kAll; b != 0; b &= b - 1) {
      const int i = std::countr_zero(b);
      const auto& e = Owner::entry(u, i);
      if (!Owner::live(e)) continue;
      kept |= std::uint32_t{1} << i;
      visit(e);
    }
    if (bits == nullptr || *bits != kept) Record::learn(u, kept);
    assert(complete(u, kept));
  }

 protected:
  using Record = RingRecord<Owner, std::uint32_t>;

 private:
  static constexpr std::uint32_t kAll = kCount == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << kCount) - 1;

  // Every live entry is in the set (the debug builds check each walk).
  static bool complete(const ifetch_unit& u, std::uint32_t bits) {
    for (int i = 0; i < kCount; ++i)
      if (Owner::live(Owner::entry(u, i)) && (bits >> i & 1) == 0) return false;
    return true;
  }
};

}  // namespace model::fetch
