// What the SRQ's release paths share: the number of real entries of the
// build, the release of entries (real ones alone, or all) and the residency
// count of released entries.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::srq {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;

// The real SRQ entries: r_store_q_used is full at this count.
inline constexpr std::int64_t kRealEntries = kFourThreads ? 32 : 40;

// n real entries of a thread (of thread group `group`) are given back.
inline void release_real(L1Dcache& l1, std::int64_t thread, std::int64_t group, std::int64_t n) {
  l1.complete[thread].r_srq_used -= n;
  l1.complete[thread].r_srq_used_cmpl -= n;
  l1.complete[group].r_srq_used_trg -= n;
  l1.r_store_q_used -= n;
}

// n entries of a thread are given back, virtual and real alike, by stores
// that never completed (a flushed store): the thread's count of completed
// stores keeps its value.
inline void release_uncompleted(L1Dcache& l1, std::int64_t thread, std::int64_t group, std::int64_t n) {
  l1.store_q_used -= n;
  l1.complete[thread].srq_used -= n;
  l1.complete[group].srq_used_trg -= n;
  l1.complete[thread].r_srq_used -= n;
  l1.complete[group].r_srq_used_trg -= n;
  l1.r_store_q_used -= n;
}

// n entries of a thread are given back, virtual and real alike.
inline void release_entries(L1Dcache& l1, std::int64_t thread, std::int64_t group, std::int64_t n) {
  release_uncompleted(l1, thread, group, n);
  l1.complete[thread].r_srq_used_cmpl -= n;
}

// n entries of a store that took its entry at cycle `alloc_time` leave at
// cycle `now`; a store without an allocation time is not counted.
inline void count_residency(stat_& st, std::int64_t alloc_time, std::int64_t n, std::int64_t now) {
  if (alloc_time == 0) return;
  st.PMU_SRQ_num += n;
  st.PMU_SRQ_tot += now - alloc_time;
}

}  // namespace model::srq
