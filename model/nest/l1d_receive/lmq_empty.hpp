// The load-miss-queue entries of an L1 data cache that may be in use, bit k
// for entry k: the receive agent's walk keeps the entries it finds in use;
// the fill of a miss, which alone takes an entry, adds its entry (`took`),
// and the agent's start drops the mark (every entry may then be in use). An
// entry freed after the walk stays marked: the mark tells only where an entry
// in use may be. It names the one cache it holds for by the cache's creation
// serial; another cache's entries may all be in use.
//
// The core interface record's report-code slots known to be clear: the
// receive agent's walk clears every slot it reads and sets the mark; the
// posting of a report code, which alone fills a slot, drops it, as does the
// agent's start.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/common/empty_mark.hpp"

namespace model::nest_return {

class LmqInUse {
 public:
  static std::uint32_t maybe(const void* cache) { return serial_of(cache) == serial_ ? entries_ : ~std::uint32_t{0}; }
  static bool known_empty(const void* cache) { return serial_of(cache) == empty_serial_; }
  static void keep(const void* cache, std::uint32_t entries) {
    serial_ = serial_of(cache);
    entries_ = entries;
    empty_serial_ = entries == 0 ? serial_ : 0;
  }
  static void took(const void* cache, std::int64_t entry) {
    if (serial_of(cache) != serial_) return;
    entries_ |= std::uint32_t{1} << entry;
    empty_serial_ = 0;
  }
  static void drop() { serial_ = empty_serial_ = 0; }

 private:
  inline static std::int32_t serial_ = 0;        // serials start at 1
  inline static std::int32_t empty_serial_ = 0;  // serial_ while entries_ is 0, else 0
  inline static std::uint32_t entries_ = 0;
};

struct LmqReportSlots;
using NoLmqReport = EmptyMark<LmqReportSlots>;

}  // namespace model::nest_return
