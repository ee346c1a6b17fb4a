// Sampling, second part: dispatch states and the previous cycle's outcome,
// cache-line-buffer traffic, load requests, register ports, buffer totals and
// the dispatch activity counters.
#pragma once

#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch_stats/register_ports.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "model/front/fetch_stats/slot_rows.hpp"

namespace model::fetch_stats {

namespace {

// The first thread's non-zero dispatch state and the last one after it.
void sample_dispatch_states(Sampled& s) {
  std::int64_t first = 0, last = 0;
#pragma clang loop unroll_count(kThreadWalkUnroll)
  for (Dispatch_tag& d : s.map.dispatch) {
    if (d.dispatch_state != 0) (first == 0 ? first : last) = d.dispatch_state;
    d.dispatch_state = 0;
  }
  sample(s.st.MULTI_DSP[first], last);
}

// 2 failed, 3 flushed, 1 dispatched in the previous cycle; a later test wins.
std::int64_t dispatch_outcome(const Dispatch_info_tag& d, std::int64_t previous) {
  std::int64_t code = 0;
  if (d.failed == previous) code = 2;
  if (d.flushed == previous) code = 3;
  if (d.dispatched == previous) code = 1;
  return code;
}

void sample_buffer_traffic(Sampled& s) {
  if (s.power) [[unlikely]]
    for (int t = 0; t < fetch::kBuild.threads; ++t) {
      below(s.st.POWER_CLB_ALLOC[t], s.st.clb_entries_alloc[t].count, 4);
      below(s.st.POWER_CLB_FREE[t], s.st.clb_entries_free[t].count, 4);
    }
  clear(s.st.clb_entries_alloc, s.st.clb_entries_free);
  sample(s.st.conc_ld_requests, s.dc.ld_requests);
  s.dc.ld_requests = 0;
  s.dc.alloced_this_cycle_laddr = 0;
}

void sample_buffer_totals(Sampled& s) {
  capped(s.st.DS_CLB[s.traces][0], s.map.ds_total_clb_count, 39);
  capped(s.st.IF_CLB[s.traces][0], s.map.if_total_clb_count, 39);
  s.map.ds_total_clb_count = 0;
  s.map.if_total_clb_count = 0;
}

// The power rows of the dispatch activity.
void sample_dispatch_activity(Sampled& s) {
  stat_& st = s.st;
  for (int g = 0; g < 2; ++g)
    if (st.dispatched_uniq[g].count != 0 || st.setup_uniq[g].count != 0 || st.disp_uniq[g].count != 0)
      ++st.POWER_DSP[9 + g].count;
  const std::int64_t serializers = (s.map.serializer[0].taken != 0) + (s.map.serializer[1].taken != 0);
  const bool group = st.dispatched_grup != 0, setup = st.in_dsp_setup != 0, held = s.map.flush[0].gct_used != 0;
  const bool dispatching = group || serializers != 0;
  if (setup || dispatching) ++st.POWER_DSP[4].count;
  if (dispatching || held) ++st.POWER_DSP[5].count;
  if (setup || dispatching || held) ++st.POWER_DSP[6].count;
  if (dispatching) {
    ++st.POWER_DSP[1].count;
    ++st.POWER_DSP_THREAD[st.dispatched_grup_thread].count;
  }
  if (setup) ++st.POWER_DSP[0].count;
  if (group) ++st.POWER_DSP[7].count;

  if (st.issued_lsu_op[0].count != 0) ++st.POWER_LSU_ISS[0].count;
  if (st.issued_lsu_op[1].count != 0) ++st.POWER_LSU_ISS[1].count;
  if (st.issued_lsu_op[0].count != 0 || st.issued_lsu_op[1].count != 0) ++st.POWER_LSU_ISS[2].count;

  capped(st.POWER_DSP_UNIQ[0], st.dispatched_uniq[0].count, 9);
  capped(st.POWER_DSP_UNIQ[1], st.dispatched_uniq[1].count, 9);
  capped(st.POWER_DSP_UNIQ[2], st.dispatched_uniq[0].count + st.dispatched_uniq[1].count, 9);
  if (s.dc.coming_back_busy != 0) ++st.POWER_DATA_COMING;
  auto both = [](const Count_tag (&side)[2]) { return side[0].count + side[1].count; };
  capped(st.POWER_DSP_FPQ, both(st.dispatched_fpq), 9);
  capped(st.POWER_DSP_FXQ, both(st.dispatched_fxq), 9);
  capped(st.POWER_DSP_LSQ, both(st.dispatched_lsq), 9);
  capped(st.POWER_DSP_VXQ, both(st.dispatched_vxq), 9);
  capped(st.POWER_DSP_BRQ, st.dispatched_brq, 9);
  capped(st.POWER_DSP_CRQ, st.dispatched_crq, 9);
  capped(st.POWER_DSP_TOT, st.dispatched_tot, 9);
}

// Entry k of a row counts the cycles whose flag of slot k is set. The flags
// are tested by blocks of eight: a block without a flag (the later slots, in
// most cycles) leaves its entries alone, the others count each flag without
// a branch.
template <std::size_t N>
void count_flagged_slots(Count_tag (&row)[N], const Slot_tag* flags) {
  static_assert(N % 8 == 0);
  for (std::size_t block = 0; block < N; block += 8) {
    std::int64_t any = 0;
    for (std::size_t k = block; k < block + 8; ++k) any |= flags[k].slot;
    if (any == 0) continue;
    for (std::size_t k = block; k < block + 8; ++k) count_when(row[k], flags[k].slot != 0);
  }
}

// The dispatch slots: the rows keep 16 slots, so a flag in slots 16 to 31
// is not counted.
void sample_dispatch_slots(Sampled& s) {
  stat_& st = s.st;
  count_flagged_slots(st.POWER_DSP_SLOT[0], st.dispatched_slot);
  count_flagged_slots(st.POWER_DSP_SLOT[1], st.dispatch_stage_slot);
  // A side that no dispatch marked this cycle holds no flag.
  for (std::size_t g = 0; g < 2; ++g) {
    if (!slot_row_written(g)) continue;
    count_flagged_slots(st.POWER_DSP_SLOT_UNIQ[g][0], st.dispatched_slot_uniq[g]);
    count_flagged_slots(st.POWER_DSP_SLOT_UNIQ[g][1], st.dispatch_stage_slot_uniq[g]);
    for (const Slot_tag& slot : st.dispatch_stage_slot_uniq[g])
      if (slot.slot != 0) {
        ++st.POWER_DSP_STP_ANY_UNIQ[g].count;
        break;
      }
  }
  if (st.dispatched_slot[0].slot != 0 || st.dispatched_slot[1].slot != 0) ++st.POWER_DSP[11].count;
  if (st.dispatched_slot[2].slot != 0 || st.dispatched_slot[3].slot != 0) ++st.POWER_DSP[12].count;
  for (int side = 0; side < 2; ++side)
    if (st.dispatched_fpq[side].count != 0 || st.dispatched_vxq[side].count != 0) {
      ++st.POWER_DSP[8].count;
      break;
    }
  capped(st.POWER_LMQ_ALLOC, st.lmq_alloc, 4);
}

[[gnu::always_inline]] inline void sample_dispatch(Sampled& s) {
  sample_dispatch_states(s);
  if (fetch::kBuild.dispatch_outcome)
    sample(s.st.MULTI_DSP2[dispatch_outcome(s.map.dispatch_info[0], s.now - 1)],
           dispatch_outcome(s.map.dispatch_info[1], s.now - 1));
  sample_buffer_traffic(s);
  if (s.st.reg_usage != 0) (s.power ? sample_register_ports : clear_register_ports)(s.st);
  sample_buffer_totals(s);
  if (s.power) [[unlikely]] {
    sample_dispatch_activity(s);
    sample_dispatch_slots(s);
  }
  s.st.in_dsp_setup = 0;
  s.st.dispatched_grup = 0;
  clear(s.st.issued_lsu_op);
}

}  // namespace

}  // namespace model::fetch_stats
