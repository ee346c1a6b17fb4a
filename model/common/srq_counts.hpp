// The store reorder queue's occupancy counts: the core's totals and those of
// a thread and of its thread group, lowered together when entries are given
// back.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model {

inline void lower_srq_counts(L1Dcache& l1, std::int64_t thread, std::int64_t group, std::int64_t n) {
  l1.store_q_used -= n;
  l1.complete[thread].srq_used -= n;
  l1.complete[group].srq_used_trg -= n;
  l1.complete[thread].r_srq_used -= n;
  l1.complete[thread].r_srq_used_cmpl -= n;
  l1.complete[group].r_srq_used_trg -= n;
  l1.r_store_q_used -= n;
}

}  // namespace model
