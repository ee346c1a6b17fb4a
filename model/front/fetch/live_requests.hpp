// The request-table entries of a thread that may be valid (valid == 1), so
// that the per-cycle count of outstanding requests reads a few entries, not
// the whole table of large records.
//
// The set is a superset: every write that may make an entry valid adds it
// (`mark`: the recording of a new request and the copy of a covering request
// into entry 0), and a walk drops the entries it finds not valid. While the set
// is unknown (RingRecord) every entry is a candidate, and the walk learns it.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "model/front/fetch/ring_record.hpp"

namespace model::fetch {

class LiveRequests {
 public:
  static_assert(kRequests <= 32, "a table's entries are the bits of one word");

  // Entry k of the unit's request table (0 <= k < kRequests, as its writer
  // has indexed it) may have just been made valid.
  static void mark(const ifetch_unit& u, std::int64_t k) {
    assert(k >= 0 && k < kRequests);
    if (std::uint32_t* bits = Record::known(u)) *bits |= std::uint32_t{1} << k;
  }

  // Calls visit(e) for every valid entry of the table, in table order.
  template <class Visit>
  static void walk(const ifetch_unit& u, Visit&& visit) {
    const std::uint32_t* bits = Record::known(u);
    std::uint32_t kept = 0;
    for (std::uint32_t b = bits != nullptr ? *bits : kAll; b != 0; b &= b - 1) {
      const int i = std::countr_zero(b);
      const Gps_req_tag& e = u.gps_req[i];
      if (e.valid != 1) continue;
      kept |= std::uint32_t{1} << i;
      visit(e);
    }
    if (bits == nullptr || *bits != kept) Record::learn(u, kept);
    assert(complete(u, kept));
  }

 private:
  using Record = RingRecord<LiveRequests, std::uint32_t>;
  static constexpr std::uint32_t kAll = kRequests == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << kRequests) - 1;

  // Every valid entry is in the set (the debug builds check each walk).
  static bool complete(const ifetch_unit& u, std::uint32_t bits) {
    for (int i = 0; i < kRequests; ++i)
      if (u.gps_req[i].valid == 1 && (bits >> i & 1) == 0) return false;
    return true;
  }
};

}  // namespace model::fetch
