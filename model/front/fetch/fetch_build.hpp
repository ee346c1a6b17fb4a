// What the fetch unit does differently per hardware-thread count. The ring,
// queue, table and directory sizes are those of the structure vocabulary of
// the build; everything else that changes with the thread count is one row of
// the table below.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/shapes.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

struct FetchBuild {
  int threads;
  // Go check: cache-line-buffer limit (the power-hold value is one more) and
  // which of its checks exist.
  std::int64_t clb_limit;
  bool ntc_hold;            // next-to-complete priority of another thread
  bool bru_ifar_block;      // fetch-address block of the branch unit
  bool fetch_turn;          // the thread must own the fetch port this cycle
  bool ibuffer_full_stamp;  // a full-buffer hold stamps ibuffer_full
  // Cache-line-buffer accounting.
  bool power_gating;       // the power-gated buffer timing may be chosen
  bool split_bht_release;  // a BHT release is split and may be deferred
  // Branch redirects.
  bool hold_next_cycle;  // the power-gated branch-flush hold stamps now + 1 (else now)
  bool bcp8_skip;        // restart points skip the shadow of a taken bc+8 branch
  // Spin wait after a flush refetch: the start value, the value for kinds up
  // to 8, the value for the short kinds, and the extra wait of kinds 0 to 3.
  std::int64_t spin_start, spin_low_kinds, spin_short_kinds, spin_extra_low;
  // L1I access.
  std::int64_t all_threads;  // the L1I's all-threads mask
  std::int64_t shared;       // carried into the nest request
  bool ea_match_count;       // the EA search needs exactly one matching way
  bool misaligned_test;      // a hit may extend a misaligned fetch
  bool touch_request;        // a hit may send an instruction touch
  bool direct_alias_clear;   // an EA alias clears the thread's bits itself
  bool covering_copy;        // a covering prefetch is copied into request 0
  // Instruction-miss requests: a demand request takes entry 0, or by the
  // parity of the unit's request count entry 0 (even) or `odd_request`; its
  // core-interface slot is the entry + `ciu_step` x thread (-1: never
  // assigned). `release_requests`: every request stamps the chain kill and
  // releases the whole table, and only a demand miss goes on to fill entry 0.
  std::int64_t odd_request, ciu_step;
  bool request_thread_check;  // a thread other than 0 or 1 is a runtime error
  bool release_requests;
  bool prefetch_engine;  // a demand request starts the next-line prefetch engine
  // Prefetch requests: a chain's prefetch takes the entry of the thread's
  // demand request pair + `prefetch_reach` - the prefetches left after it;
  // `prefetch_squash`: an outstanding entry there is squashed (a prefetch) or
  // withdraws the new prefetch (a demand request), else it is just filled.
  std::int64_t prefetch_reach;
  bool prefetch_squash;
  bool same_line_cover;  // another thread's prefetch of the same line covers it (code 6)
  // Next-line prefetch: the cycles a missing line waits before its request;
  // `booked_prefetch`: a step books its read in port row 2, skips the
  // request-path test and always hands itself over to the request.
  std::int64_t prefetch_wait;
  bool booked_prefetch;
  // Stage agent: the entries of the mapper's smt_ifetch_cycle_pattern that
  // thread 0's agent cycles through to mark the fetch turn (0: thread 0 has
  // every turn; -1: the fetch selection marks it), and the rotation of the
  // L1.5's instruction-touch slot every 1024 cycles.
  std::int64_t fetch_turn_pattern;
  bool touch_rotation;
  // Core start-up: the L1.5 store-queue entries (half of them odd, half
  // even), the L1I and BHT half-set counts.
  std::int64_t l15_store_q, icache_sets_2, bht_sets_2;
  // Statistics step: the issue micro-throttle's interval in cycles and its
  // ring of interval counts; whether the unified-queue quads and the previous
  // cycle's dispatch outcome are sampled; the block draw of the four-thread
  // build (random parameter codes instead of a plain probability).
  std::int64_t uthrottle_interval, uthrottle_ring;
  bool quad_occupancy, dispatch_outcome, coded_block_draw;
};

inline constexpr FetchBuild kFetchBuilds[] = {
    {.threads = 1, .clb_limit = 16, .ntc_hold = false, .bru_ifar_block = true, .fetch_turn = false,
     .ibuffer_full_stamp = false, .power_gating = true, .split_bht_release = false, .hold_next_cycle = true,
     .bcp8_skip = true, .spin_start = 6, .spin_low_kinds = 7, .spin_short_kinds = 4, .spin_extra_low = 5,
     .all_threads = 1, .shared = 0, .ea_match_count = true, .misaligned_test = true, .touch_request = true,
     .direct_alias_clear = true, .covering_copy = false,
     .odd_request = 4, .ciu_step = 0, .request_thread_check = false, .release_requests = false,
     .prefetch_engine = true, .prefetch_reach = 2, .prefetch_squash = true,
     .same_line_cover = false, .prefetch_wait = 3, .booked_prefetch = false,
     .fetch_turn_pattern = 0, .touch_rotation = true, .l15_store_q = 32, .icache_sets_2 = 16, .bht_sets_2 = 8192,
     .uthrottle_interval = 32, .uthrottle_ring = 8, .quad_occupancy = true, .dispatch_outcome = false,
     .coded_block_draw = false},
    {.threads = 2, .clb_limit = 16, .ntc_hold = true, .bru_ifar_block = true, .fetch_turn = true,
     .ibuffer_full_stamp = true, .power_gating = true, .split_bht_release = false, .hold_next_cycle = true,
     .bcp8_skip = true, .spin_start = 6, .spin_low_kinds = 7, .spin_short_kinds = 4, .spin_extra_low = 5,
     .all_threads = 31, .shared = 1, .ea_match_count = false, .misaligned_test = true, .touch_request = true,
     .direct_alias_clear = false, .covering_copy = false,
     .odd_request = 2, .ciu_step = 4, .request_thread_check = true, .release_requests = false,
     .prefetch_engine = true, .prefetch_reach = 1, .prefetch_squash = true,
     .same_line_cover = true, .prefetch_wait = 3, .booked_prefetch = false,
     .fetch_turn_pattern = 16, .touch_rotation = true, .l15_store_q = 32, .icache_sets_2 = 16, .bht_sets_2 = 8192,
     .uthrottle_interval = 32, .uthrottle_ring = 8, .quad_occupancy = true, .dispatch_outcome = true,
     .coded_block_draw = false},
    {.threads = 4, .clb_limit = 5, .ntc_hold = false, .bru_ifar_block = false, .fetch_turn = true,
     .ibuffer_full_stamp = false, .power_gating = false, .split_bht_release = true, .hold_next_cycle = false,
     .bcp8_skip = false, .spin_start = 4, .spin_low_kinds = 5, .spin_short_kinds = 3, .spin_extra_low = 0,
     .all_threads = 15, .shared = 0, .ea_match_count = true, .misaligned_test = false, .touch_request = false,
     .direct_alias_clear = true, .covering_copy = true,
     .odd_request = 0, .ciu_step = -1, .request_thread_check = false, .release_requests = true,
     .prefetch_engine = false, .prefetch_reach = 1, .prefetch_squash = false,
     .same_line_cover = false, .prefetch_wait = 2, .booked_prefetch = true,
     .fetch_turn_pattern = 4, .touch_rotation = false, .l15_store_q = 16, .icache_sets_2 = 32, .bht_sets_2 = 4096,
     .uthrottle_interval = 5, .uthrottle_ring = 3, .quad_occupancy = false, .dispatch_outcome = false,
     .coded_block_draw = true},
    {.threads = 8, .clb_limit = 4, .ntc_hold = true, .bru_ifar_block = true, .fetch_turn = true,
     .ibuffer_full_stamp = true, .power_gating = false, .split_bht_release = false, .hold_next_cycle = true,
     .bcp8_skip = true, .spin_start = 6, .spin_low_kinds = 7, .spin_short_kinds = 4, .spin_extra_low = 5,
     .all_threads = 31, .shared = 1, .ea_match_count = false, .misaligned_test = true, .touch_request = true,
     .direct_alias_clear = false, .covering_copy = false,
     .odd_request = 0, .ciu_step = 1, .request_thread_check = false, .release_requests = false,
     .prefetch_engine = false, .prefetch_reach = 1, .prefetch_squash = true,
     .same_line_cover = true, .prefetch_wait = 3, .booked_prefetch = false,
     .fetch_turn_pattern = -1, .touch_rotation = true, .l15_store_q = 32, .icache_sets_2 = 16, .bht_sets_2 = 8192,
     .uthrottle_interval = 32, .uthrottle_ring = 8, .quad_occupancy = true, .dispatch_outcome = true,
     .coded_block_draw = false},
};

constexpr const FetchBuild& fetch_build_for(int threads) {
  for (const FetchBuild& b : kFetchBuilds)
    if (b.threads == threads) return b;
  return kFetchBuilds[0];
}

inline constexpr const FetchBuild& kBuild = fetch_build_for(CORVANE_THREADS);
static_assert(kBuild.threads == CORVANE_THREADS, "every build has a row");

// Sizes from the vocabulary of the build (the ring and queue sizes that the
// front end shares are in model/common/shapes.hpp).
inline constexpr std::int64_t kEat = std::extent_v<decltype(Thread_complete_tag::eat)>;
inline constexpr std::int64_t kClbRing = std::extent_v<decltype(ifetch_unit::ifu_clb)>;
inline constexpr std::int64_t kL1iSets = std::extent_v<decltype(L1Icache::dir), 0>;
inline constexpr std::int64_t kL1iWays = std::extent_v<decltype(L1Icache::dir), 1>;
inline constexpr std::int64_t kNestTags = std::extent_v<decltype(gps::ifetch_itag)>;
inline constexpr std::int64_t kRequests = std::extent_v<decltype(ifetch_unit::gps_req)>;
inline constexpr std::int64_t kLmq = std::extent_v<decltype(L1Dcache::LMQ)>;

}  // namespace model::fetch
