#include "model/front/stage/start_checks.hpp"

#include <cstdio>
#include <type_traits>

#include "kernel/agents.hpp"
#include "kernel/parms/disabled_threads.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/l1i_masks/masks.hpp"
#include "model/nest/l1d/pair_table_check.hpp"
#include "model/nest/translation/victim_trees.hpp"
#include "support/threads/thread_groups.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::stage {
namespace {

constexpr std::int64_t kThreadTables = std::extent_v<decltype(stat_::decoder)>;
constexpr int kRamps = std::extent_v<decltype(stat_::tessel_ramp_cycles)>;
constexpr std::int64_t kRampCycles = std::extent_v<decltype(stat_::tessel_ramps), 2>;

void check_pattern(const Thread_tag (&pattern)[32], const char* name) {
  for (int k = 0; k < 32; ++k) {
    const std::int64_t thread = pattern[k].thread;
    if (thread >= 0 && thread < kThreadTables) continue;
    std::fprintf(stderr, "ERROR: %s[%d].thread = %lld names no hardware thread (0 to %lld)\n", name, k,
                 static_cast<long long>(thread), static_cast<long long>(kThreadTables - 1));
    java_exit(kernel::pass_time());
  }
}

// The completion limits keep one row per vector-scalar thread group of the build.
void check_vsx_groups(const mapper& m) {
  constexpr std::int64_t kGroups = std::extent_v<decltype(m.cmpl_limit)>;
  for (int t = 0; t < fetch::kBuild.threads; ++t) {
    const int group = calc_trace_grup_vsx(static_cast<std::uint64_t>(t));
    if (group < kGroups) continue;
    std::fprintf(stderr, "ERROR: trace_grup_alg_vsx %d puts thread %d in thread group %d; this build has thread group%s 0%s only\n",
                 static_cast<int>(kernel::run_parameters.trace_grup_alg_vsx), t, group, kGroups > 1 ? "s" : "",
                 kGroups > 1 ? " and 1" : "");
    java_exit(kernel::pass_time());
  }
}

// The dispatch-slot tables serve every thread of the run in its own thread
// groups; a thread left out never dispatches.
void check_slot_groups(const mapper& m) {
  for (int t = 0; t < kernel::run_parameters.number_of_traces && t < fetch::kBuild.threads; ++t)
    if (!kernel::thread_disabled(t)) check_slot_group_tables(t, m);
}

// count_thread 1 counts thread 1's instructions, which a one-thread build lacks.
void check_counted_thread() {
  if (fetch::kBuild.threads > 1 || kernel::run_parameters.count_thread != 1) return;
  std::fputs("ERROR: count_thread 1 counts the instructions of thread 1; this build has one hardware thread\n", stderr);
  java_exit(kernel::pass_time());
}

// The report prints each variable ramp's cycles up to its last one.
void check_ramp_cycles(const stat_& st) {
  for (int r = 0; r < kRamps; ++r) {
    const std::int64_t last = st.tessel_ramp_cycles[r].count;
    if (last < kRampCycles) continue;
    std::fprintf(stderr, "ERROR: tessel_ramp_cycles[%d] = %lld lies outside the %lld ramp cycles (0 to %lld)\n", r,
                 static_cast<long long>(last), static_cast<long long>(kRampCycles),
                 static_cast<long long>(kRampCycles - 1));
    java_exit(kernel::pass_time());
  }
}

// The data prefetcher schedules its L2 requests by d_prefetch_select, which
// has bodies for 1 and 2; a file without the line leaves it 0.
void check_prefetch_select(const L1Dcache& dc, const stat_& st) {
  if (dc.tessel_disable_touches != 0 || st.d_prefetch_select == 1 || st.d_prefetch_select == 2) return;
  std::fprintf(stderr, "ERROR: d_prefetch_select %lld (block L1DCache) selects no prefetch schedule (1 to 2)\n",
               static_cast<long long>(st.d_prefetch_select));
  java_exit(kernel::pass_time());
}

}  // namespace

void check_core_settings(const fetch::Unit& u) {
  check_counted_thread();
  check_prefetch_select(*u.dcache, *u.st);
  check_ramp_cycles(*u.st);
  check_vsx_groups(*u.cmpl);
  check_fetch_group_members();
  check_slot_groups(*u.cmpl);
  check_pattern(u.cmpl->smt_ifetch_cycle_pattern, "smt_ifetch_cycle_pattern");
  check_pattern(u.cmpl->smt_decode_cycle_pattern, "smt_decode_cycle_pattern");
  l1i_masks::check_l1i_masks(*u.ic);
  l1d::refuse_unmatched_pair_table(*u.dcache);
  translation::refuse_small_victim_trees(*u.dcache);
}

}  // namespace model::stage
