// What completion-table allocation, the queue claims and the admission tests
// at dispatch do differently per hardware-thread count: one row per build.
// The table sizes are those of the structure vocabulary; the rows are checked
// against them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"

namespace model::dispatch {

struct DispatchBuild {
  int threads;
  std::int64_t gct_entries;     // completion-table entries
  bool gct_merge;               // a new group may merge into the thread's last entry
  std::int64_t capacity;        // virtual LRQ and SRQ capacity C of the core
  std::int64_t real_lrq;        // real LRQ entries
  std::int64_t real_srq;        // real SRQ entries
  std::int64_t grant_margin;    // a direct grant needs more than this many real entries free
  std::int64_t reservation;     // G: the room one group may claim
  int look_back;                // cycles of recent groups that reserve room
  bool alloc_ring;              // ops without a real entry wait in an allocation ring
  std::int64_t lsq_margin;      // M: the LRQ/SRQ room a group with loads or stores must leave
  std::int64_t biq_threshold;   // B: a thread above this many BIQ entries is checked for younger branches
  std::int64_t uniq_limit;      // U: entries of one unified issue queue
  bool reject_retries;          // a reject returns true: the admission test repeats the failed test
  bool core_wide_dispatch;      // taking or freeing the serializer or dispatcher marks every entry
  bool flush_clears_has_trace;  // a flushed op takes its thread's mark out of its group record
};

inline constexpr DispatchBuild kDispatchBuilds[] = {
    {.threads = 1, .gct_entries = 28, .gct_merge = true, .capacity = 127, .real_lrq = 44, .real_srq = 40,
     .grant_margin = 5, .reservation = 6, .look_back = 2, .alloc_ring = true,
     .lsq_margin = 6, .biq_threshold = 79, .uniq_limit = 32, .reject_retries = true, .core_wide_dispatch = true,
     .flush_clears_has_trace = false},
    {.threads = 2, .gct_entries = 28, .gct_merge = true, .capacity = 254, .real_lrq = 44, .real_srq = 40,
     .grant_margin = 5, .reservation = 6, .look_back = 2, .alloc_ring = true,
     .lsq_margin = 6, .biq_threshold = 79, .uniq_limit = 32, .reject_retries = false, .core_wide_dispatch = false,
     .flush_clears_has_trace = true},
    {.threads = 4, .gct_entries = 20, .gct_merge = false, .capacity = 252, .real_lrq = 32, .real_srq = 32,
     .grant_margin = 3, .reservation = 4, .look_back = 1, .alloc_ring = false,
     .lsq_margin = 4, .biq_threshold = 31, .uniq_limit = 24, .reject_retries = true, .core_wide_dispatch = true,
     .flush_clears_has_trace = false},
    {.threads = 8, .gct_entries = 28, .gct_merge = true, .capacity = 1016, .real_lrq = 44, .real_srq = 40,
     .grant_margin = 5, .reservation = 6, .look_back = 2, .alloc_ring = true,
     .lsq_margin = 6, .biq_threshold = 79, .uniq_limit = 32, .reject_retries = false, .core_wide_dispatch = false,
     .flush_clears_has_trace = true},
};

constexpr const DispatchBuild& build_row() {
  for (const DispatchBuild& b : kDispatchBuilds)
    if (b.threads == CORVANE_THREADS) return b;
  return kDispatchBuilds[0];
}
inline constexpr const DispatchBuild& kBuild = build_row();
static_assert(kBuild.threads == CORVANE_THREADS, "a dispatch row for every thread build");
static_assert(kBuild.gct_entries == std::extent_v<decltype(mapper::cmpl)>);
static_assert(kBuild.real_lrq == std::extent_v<decltype(mapper::real_lrq)>);
static_assert(kBuild.real_srq == std::extent_v<decltype(mapper::real_srq)>);
static_assert(kBuild.biq_threshold + 1 == std::extent_v<decltype(ifetch_unit::BIQ)>, "a full BIQ but one");
static_assert(2 * kBuild.uniq_limit == std::extent_v<decltype(mapper::uniq_pos)>, "two unified queues");

// The allocation rings' size.
inline constexpr std::int64_t kRingEntries = std::extent_v<decltype(mapper::lrq_alloc_queue)>;

}  // namespace model::dispatch
