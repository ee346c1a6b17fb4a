// Words shared by the slice model's store methods: the store commands, the
// clipped histogram count, the stall record of a store, the wait of its
// credits back to the core and the lower credit's pulse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model::slice_model {

constexpr std::int64_t kStcx = 1002;  // a store-conditional
constexpr std::int64_t kDcbz = 1003;  // a cache-block zero
constexpr std::int64_t kStoreCmd = 4;  // a store's command below the upper pipe
constexpr std::int64_t kStqBuffers = 8;

// Counts `i` in the histogram, clipped to element `most`.
template <std::size_t N>
void count_clipped(Count_tag (&h)[N], std::uint64_t i, std::uint64_t most) {
  static_assert(N > 0);
  ++h[i < most ? i : most].count;
}

// The cycles since `t`, the interval of a histogram.
inline std::uint64_t since(std::int64_t t) { return now() - u(t); }

// The stall record of a store between its core and its slice.
inline const Inst_stall_tag& store_stall_of(const L2& l, const req& r) {
  return l.store_stall[r.core_id][r.slice_id];
}

// The cycles a credit waits on its way back: the stall's back + 1, so 0 (no
// wait) for a back of all ones.
inline std::int64_t back_wait(const L2& l, const req& r) {
  return static_cast<std::int64_t>(u(store_stall_of(l, r).back) + 1);
}

// A lower credit back to the core: after `delay` cycles the slice's delayed
// store count falls, and after the stall's back wait the core's `flag` for the
// slice is up for one cycle.
kernel::Task<> pulse_lower_credit(kernel::Ctx c, std::int64_t delay, std::int64_t Slice_info_tag::*flag);

// The oldest waiting buffer of a core: used, not under unload, the smallest
// alloc_tstamp (ties to the higher index, none stamped after 4294967295);
// -1 when there is none.
inline std::int64_t oldest_waiting(const Core_tag& k) {
  std::uint64_t best = 0xFFFFFFFF;
  std::int64_t pick = -1;
  for (std::int64_t b = 0; b < kStqBuffers; ++b)
    if (k.stq[b].used != 0 && k.stq[b].dumping == 0 && u(k.stq[b].alloc_tstamp) <= best) {
      best = u(k.stq[b].alloc_tstamp);
      pick = b;
    }
  return pick;
}

}  // namespace model::slice_model
