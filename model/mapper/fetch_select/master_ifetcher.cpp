// The master fetch agent (mapper::smt_ifetcher_ctrl): the continuation of
// thread 0's fetch agent once the core has started. Every cycle it chooses
// the thread that holds the fetch slot and then runs every thread's fetch
// work once, in rotation from the chosen thread.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/front/fetch/fetch_step.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fetch_select/selection_rules.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch_select;

constexpr std::int64_t kNobody = 999;
constexpr std::int64_t kRing = std::extent_v<decltype(mapper::ifetch_thread)>;
static_assert(std::extent_v<decltype(mapper::ifetched_tr)> == kRing, "both rings are indexed by cycle mod 10");

// Eight threads: each thread group's round-robin position indexes its
// member list from the first selection on.
[[maybe_unused]] void check_group_positions(const mapper& map) {
  constexpr std::int64_t kMembers = std::extent_v<decltype(mapper::tr_grup), 1>;
  for (int g = 0; g < 2; ++g) {
    const std::int64_t m = map.tr_grup_select[g].next;
    if (m >= 0 && m < kMembers) continue;
    std::fprintf(stderr, "ERROR: the mapper's tr_grup_select[%d].next is %lld; it must lie in 0 to %lld\n", g,
                 static_cast<long long>(m), static_cast<long long>(kMembers - 1));
    java_exit(pass_time());
  }
}

// The master runs the fetch work of threads 0 to N-1 every cycle: each must
// have been started and must have its fetch unit.
void check_threads(const mapper& map) {
  const int started = kernel::run_parameters.number_of_traces;
  if (started < kThreads) {
    std::fprintf(stderr,
                 "ERROR: number_of_traces %d starts fewer threads than the %d whose fetch the master fetch agent runs\n",
                 started, kThreads);
    java_exit(pass_time());
  }
  for (int t = 0; t < kThreads; ++t) {
    const FatPtr& ifu = map.traces[t].ifu;
    if (ifu.addr != nullptr && ifu.hdr->type == type_id::ifetch_unit) continue;
    std::fprintf(stderr,
                 "ERROR: the mapper's traces[%d].ifu names no fetch unit; the master fetch agent runs the fetch of "
                 "threads 0 to %d\n",
                 t, kThreads - 1);
    java_exit(pass_time());
  }
  if constexpr (kSelection.rule == Rule::kThreadGroups) check_group_positions(map);
}

// The thread whose fetch work runs first: the lowest one holding the slot.
std::int64_t first_thread(const stat_& st, std::int64_t now) {
  const int t = slot_holder(st, now);
  if (t < 0) return 0;
  if (t < kThreads) return t;
  std::fprintf(stderr, "ERROR: cycle %lld gives the fetch slot to thread %d; this build fetches for threads 0 to %d\n",
               static_cast<long long>(now), t, kThreads - 1);
  java_exit(pass_time());
}

Task<> smt_ifetcher(Ctx c) {
  // Kept in the frame: the compiler would work them out again from the
  // context after every wait.
  auto* map = operands::pinned(c.self<mapper>());
  auto* d = operands::pinned(c.data<ctrl>());
  auto* st = operands::pinned(deref<stat_>(map->stat_));
  std::fprintf(stderr, " here i am the master ifetcher t %f \n", pass_time());
  check_threads(*map);
  map->initialied_centralized_ifetcher = 1;
  co_await wait_for(1);
  for (;;) {
    const auto now = static_cast<std::int64_t>(cycle());
    map->ifetcher_cnt = 0;
    map->ifetched_tr[ring_index(now, kRing)].xtime = kNobody;
    map->all_threads_enabled = 1;
    co_await call(methods::mapper::select_centralized_ifetcher_ctrl, c.object);
    map->ifetcher_num = first_thread(*st, now);
    map->ifetch_thread[ring_index(now, kRing)].select = map->all_threads_enabled == 1 ? map->ifetcher_num : kNobody;
    for (;;) {
      d->stage = 0;  // the fetch work runs exactly one cycle's work
      co_await fetch::run_fetch_step(map->traces[map->ifetcher_num].ifu);
      map->ifetcher_cnt += 1;
      if (map->ifetcher_cnt >= kThreads) break;
      // The thread numbers stay in 0..N-1 (only this agent writes them), so
      // the rotation takes the unsigned remainder.
      map->ifetcher_num = static_cast<std::int64_t>(static_cast<std::uint64_t>(map->ifetcher_num + 1) % kThreads);
    }
    co_await wait_for(1);
  }
}

const bool defined = define_method<&smt_ifetcher>(methods::mapper::smt_ifetcher_ctrl);

}  // namespace
}  // namespace model
