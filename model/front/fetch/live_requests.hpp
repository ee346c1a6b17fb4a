// The request-table entries of a thread that may be valid (valid == 1), so
// that the per-cycle count of outstanding requests reads a few entries, not
// the whole table of large records.
//
// The set is a superset: every write that may make an entry valid adds it
// (`mark`: the recording of a new request and the copy of a covering request
// into entry 0), and a walk drops the entries it finds not valid.
#pragma once

#include <cassert>
#include <cstdint>

#include "model/front/fetch/entry_set.hpp"

namespace model::fetch {

class LiveRequests : public EntrySet<LiveRequests, kRequests> {
 public:
  // Entry k of the unit's request table (0 <= k < kRequests, as its writer
  // has indexed it) may have just been made valid.
  static void mark(const ifetch_unit& u, std::int64_t k) {
    assert(k >= 0 && k < kRequests);
    if (std::uint32_t* bits = Record::known(u)) *bits |= std::uint32_t{1} << k;
  }

  static const Gps_req_tag& entry(const ifetch_unit& u, int i) { return u.gps_req[i]; }
  static bool live(const Gps_req_tag& e) { return e.valid == 1; }
};

}  // namespace model::fetch
