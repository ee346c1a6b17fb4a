// Sampling, first part: the VSX dynamic count, the rename queues, the issue
// micro-throttle, next-to-finish holds, empty pipeline and completion table,
// the dispatch-delay sampler, and the unified issue queues.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch_stats/quad_occupancy.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "model/front/fetch_stats/uthrottle.hpp"
#include "model/mapper/dispatch/delay_rings.hpp"

namespace model::fetch_stats {

namespace {

constexpr std::int64_t kVsxCountMax = 15;

void update_vsx_dynamic_count(mapper& map) {
  for (int g = 0; g < 2; ++g) {
    const Temp_vsx_dynamic_count_tag& t = map.temp_vsx_dynamic_count[g];
    std::int64_t& count = map.vsx_dynamic_count[g].count;
    count = std::clamp(count + t.num_long - t.num_short, std::int64_t{0}, kVsxCountMax);
  }
  for (Temp_vsx_dynamic_count_tag& t : map.temp_vsx_dynamic_count) t = {};
}

void sample_rename_queues(Sampled& s) {
  for (int g = 0; g < 2; ++g) {
    capped(s.st.SAR_SWAP_HISTO[g], s.map.swap_queue_used[g].used, 99);
    capped(s.st.SAR_CASTOUT_HISTO[g], s.map.castout_queue_used[g].used, 99);
  }
}

void sample_issue_holds(Sampled& s) {
  if (s.map.no_check_bus_issue_id != 0) ++s.st.NTF[0].count;
  if (s.map.stall_issue_id != 0) ++s.st.NTF[5].count;
  if (s.map.block_issue_id != 0) ++s.st.NTF[10].count;
}

// A thread's pipeline is empty with no instruction fetch outstanding at the
// nest and no group in the completion table; the two cycles after the table
// stops being empty still count as empty. Only the PMU statistics read these
// rows.
void sample_empty_pipeline(Sampled& s) {
  for (int t = 0; t < fetch::kBuild.threads; ++t) {
    const bool held = std::any_of(std::begin(s.map.cmpl), std::end(s.map.cmpl),
                                  [&](const Cmpl_tag& e) { return e.trace_cmp == t && e.valid != 0; });
    // The fetches matter only while the table holds none of the thread's groups.
    const auto fetching = [&](const Ifetch_itag_tag& tag) {
      return (tag.used != 0 && tag.thread_id == t) || tag.ready_t > s.now;
    };
    if (!held && std::none_of(std::begin(s.nest.ifetch_itag), std::end(s.nest.ifetch_itag), fetching))
      ++s.st.PMU_PIPELINE_EMPTY[t].count;
    std::int64_t& empty_at = s.map.last_gct_empty_time[t].xtime;
    if (!held) empty_at = s.now;
    if (!held || s.now <= empty_at + 2) ++s.st.PMU_GCT_EMPTY[t].count;
  }
}

void start_delay_sampler(Sampled& s) {
  for (Unified_queue_count_tag& q : s.map.unified_queue_count) q.this_cyc = 0;
  s.scratch.x = 1;
  start_delay_sampling(s.ifu.cmpl);
}

void sample_unified_queues(Sampled& s) {
  mapper& map = s.map;
  // Without a branch: which threads' counts are set changes from cycle to cycle.
  for (std::size_t k = 0; k < std::size(map.fx_ready_no_issue); ++k)
    s.st.fx_no_unit[k].number += map.fx_ready_no_issue[k].count != 0 ? 1 : 0;
  clear(map.fx_ready_no_issue);
  const std::int64_t c0 = map.unified_queue_count[0].count, c1 = map.unified_queue_count[1].count;
  below(s.st.UNIQ[0], c0, 200);
  below(s.st.UNIQ[1], c1, 200);
  below(s.st.UNIQ[2], c0 + c1, 200);
  below(s.st.UNIQ_BAL, std::abs(c0 - c1), 200);
  if constexpr (fetch::kBuild.quad_occupancy) {
    // The quad rows are the detailed report's; their debug lines print all the same.
    const bool print = in_print_window(s.st) && s.st.issue_debug >= 5;
    if (s.detail || print) [[unlikely]]
      sample_quad_occupancy(map, s.st, print);
  }
  for (Unified_queue_count_tag& q : map.unified_queue_count) q.count = 0;
  clear(map.unified_queue_quad);
  map.lsqa_transfered = 0;
}

[[gnu::always_inline]] inline void sample_rename_and_issue(Sampled& s) {
  update_vsx_dynamic_count(s.map);
  sample_rename_queues(s);
  account_uthrottle(s);
  sample_issue_holds(s);
  if (s.detail) [[unlikely]]
    sample_empty_pipeline(s);
  start_delay_sampler(s);
  sample_unified_queues(s);
}

}  // namespace

}  // namespace model::fetch_stats
