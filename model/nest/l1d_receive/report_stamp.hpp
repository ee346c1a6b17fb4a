// The cycle of the latest write of a load-miss-queue entry's report time
// (`nest_status_t`), and the L1 data cache it was made in. Both writers, the
// fill of a miss and the receive agent's report codes, write the current
// cycle and stamp it here, so while the stamp names this cache and an earlier
// cycle no entry of the cache has a report time of this cycle: the prefetch
// feedback, which takes only this cycle's reports, has nothing to walk. A
// stamp of another cache (or none yet) tells nothing.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/common/common.hpp"

namespace model::nest_return {

class LmqReportStamp {
 public:
  static void stamp(const void* cache) {
    serial_ = serial_of(cache);
    cycle_ = cycle();
  }
  static bool none_this_cycle(const void* cache) { return serial_ == serial_of(cache) && cycle_ != cycle(); }

 private:
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint64_t cycle_ = 0;
};

}  // namespace model::nest_return
