// The real LRQ and SRQ entries the grants hand out, and the four-thread
// build's grants per thread.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"

namespace model::issue {

constexpr std::int64_t kRealLrqs = std::extent_v<decltype(mapper::real_lrq)>;
constexpr std::int64_t kRealSrqs = std::extent_v<decltype(mapper::real_srq)>;

// Four threads: a batch of real SRQ entries to the stores of the next
// wanting thread, and a batch of LRQ claims to the loads of another.
void grant_per_thread(mapper& m);

}  // namespace model::issue
