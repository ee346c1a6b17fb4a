// The check at the normal end of a run: the machine gives back everything the
// run took. Stores that completed go on draining into the nest after their
// group and the reorder queues' counts drop a few cycles after their
// operations, so the check first waits (a bounded number of cycles) until
// nothing is on its way back; then every load-miss-queue, load- and store-reorder-
// queue entry must be free and their counts 0, the core store queues and the
// nest's store queue empty, the nest's store credits back at their start
// values and the nest's sync and store-conditional reply queues empty. A stop
// names the first structure that still holds something.
#include <array>
#include <cstdio>
#include <utility>

#include "model/front/fetch/fetch_build.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::completion {
namespace {

using namespace kernel;

constexpr std::int64_t kDrainLimit = 10000;  // cycles the releases may take

[[noreturn]] void held(const char* what, std::int64_t index, std::int64_t value) {
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR: at the end of the run %s[%lld] still holds %lld\n", what,
               static_cast<long long>(index), static_cast<long long>(value));
  java_exit(pass_time());
}

// The reorder queues' counts, which their releases lower a few cycles after
// the operations end.
std::array<std::pair<const char*, std::int64_t>, 5> queue_counts(const L1Dcache& l1) {
  return {{{"load_q_used", l1.load_q_used},
           {"r_load_q_used", l1.r_load_q_used},
           {"store_q_used", l1.store_q_used},
           {"r_store_q_used", l1.r_store_q_used},
           {"load_q_used_miss", l1.load_q_used_miss}}};
}

// Something the run took is still on its way back: a store draining into the
// nest, a credit not yet returned, a queue count not yet released.
bool releases_pending(const L1Dcache& l1, const gps& nest) {
  for (const auto& [name, count] : queue_counts(l1))
    if (count != 0) return true;
  for (const LRQ_tag& s : l1.SRQ)
    if (s.iid != 0) return true;
  for (const Core_store_q_tag& q : l1.core_store_q)
    if (q.request_num != 0) return true;
  return nest.L1_5_store_q_num != 0 || nest.L1_5_store_q_avail != fetch::kBuild.l15_store_q ||
         nest.sync_request_num != 0 || nest.stwcx_request_num != 0;
}

void check_nothing_held(const L1Dcache& l1, const gps& nest) {
  for (std::int64_t k = 0; k < lsu::kLmqEntries; ++k)
    if (l1.LMQ[k].using_ != 0) held("LMQ", k, l1.LMQ[k].using_);
  for (std::size_t k = 0; k < std::size(l1.LRQ); ++k)
    if (l1.LRQ[k].iid != 0) held("LRQ", k, l1.LRQ[k].iid);
  for (std::int64_t k = 0; k < lsu::kSrqEntries; ++k)
    if (l1.SRQ[k].iid != 0) held("SRQ", k, l1.SRQ[k].iid);
  for (const auto& [name, count] : queue_counts(l1))
    if (count != 0) held(name, 0, count);
  for (std::size_t t = 0; t < std::size(l1.core_store_q); ++t)
    if (l1.core_store_q[t].request_num != 0) held("core_store_q", t, l1.core_store_q[t].request_num);
  if (nest.L1_5_store_q_num != 0) held("L1_5_store_q", 0, nest.L1_5_store_q_num);
  const std::int64_t credits = fetch::kBuild.l15_store_q;
  if (nest.L1_5_store_q_avail != credits) held("L1_5_store_q_avail (credits taken)", 0, credits - nest.L1_5_store_q_avail);
  if (nest.L1_5_store_q_avail_o != credits / 2) held("L1_5_store_q_avail_o (credits taken)", 0, credits / 2 - nest.L1_5_store_q_avail_o);
  if (nest.L1_5_store_q_avail_e != credits / 2) held("L1_5_store_q_avail_e (credits taken)", 0, credits / 2 - nest.L1_5_store_q_avail_e);
  if (nest.sync_request_num != 0) held("sync_queue", 0, nest.sync_request_num);
  if (nest.stwcx_request_num != 0) held("stwcx_queue", 0, nest.stwcx_request_num);
}

}  // namespace

Task<> check_run_end(Ctx c) {
  const L1Dcache& l1 = *deref<L1Dcache>(c.self<mapper>()->dcache);
  const gps& nest = *deref<gps>(l1.newgps);
  for (std::int64_t n = 0; n < kDrainLimit && releases_pending(l1, nest); ++n) co_await wait_for(1);
  check_nothing_held(l1, nest);
}

}  // namespace model::completion
