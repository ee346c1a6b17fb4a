/*
 * Repairs queue and credit state for the fetch redirects and works out how far a restart must
 * jump. Each function acts on the object passed in and keeps nothing between calls.
 */
#include "model/front/fetch/restart.hpp"

#include <cstdio>

#include "kernel/agents.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::fetch {

void give_back_credit(br_unit& bru, const My_BIQ_tag& entry) {
  // Slots 0 to 3 count by confidence and slot 4 counts them all, so a confidence of 4 would hit
  // the total twice; the cast also catches negative values.
  if (static_cast<std::uint64_t>(entry.br_confidence) > 3) {
    std::fprintf(stderr, " ifu brconf %d ? t %f ", static_cast<int>(entry.br_confidence), kernel::pass_time());
    java_exit(kernel::pass_time());
  }
  --bru.shared_biqs[4].count;
  --bru.shared_biqs[entry.br_confidence].count;
}

void clear_tage_entries(br_unit& bru, int thread, std::int64_t id) {
  for (Tage_biq_tag& e : bru.tage_biq)
    if (e.tra == thread && static_cast<std::uint64_t>(e.iid) > static_cast<std::uint64_t>(id)) e = Tage_biq_tag{};
}

void clear_sync_before(L1Dcache& dcache, int thread, std::int64_t restart) {
  Core_store_q_tag& q = dcache.core_store_q[thread];
  // With sync_iid 50, a restart at 50 clears the sync and one at 51 keeps it.
  if (q.sync_t != 0 && static_cast<std::uint64_t>(restart) <= static_cast<std::uint64_t>(q.sync_iid)) {
    q.sync_t = 0;
    q.sync_iid = 0;
  }
}

bool lsqa_print_window(const L1Dcache& dcache) {
  return (dcache.lsqa_debug & 2) != 0 && in_lsqa_window(dcache);
}

// For n = 10 with shadow records at 11 (size 2) and 13 (size 1), the answer is 3, and the
// mispredict redirect resumes at 14.
std::int64_t bcp8_skip(const trace_read& reader, std::int64_t n) {
  const Inst_tag& branch = reader.I[ring_index(n, kTraceRing)];
  if (branch.bcp8 != 10 || branch.actually_taken == 0) return 0;
  std::int64_t skipped = 0;
  // The shadow is at most the whole ring; an expansion size below 1 would
  // never move on.
  for (std::int64_t k = n + 1, walked = 0; walked < kTraceRing; ++walked) {
    const Inst_tag& r = reader.I[ring_index(k, kTraceRing)];
    if (r.bcp8 < 1 || r.bcp8 > 9 || r.expand_max < 1) break;
    skipped += r.expand_max;
    k += r.expand_max;
  }
  return skipped;
}

}  // namespace model::fetch
