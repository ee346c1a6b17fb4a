// Sampling, third part: ready operands, rename conflicts and completions,
// decode stages, register-cache traffic, completion and finish activity, and
// the clearing of the dispatch, decode and execution per-cycle counters.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "kernel/agents.hpp"
#include "model/common/host_stores.hpp"
#include "model/common/rolled_clear.hpp"
#include "model/front/decode_pipe/held_sleep.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "model/front/fetch_stats/rare_rows.hpp"
#include "model/front/fetch_stats/slot_rows.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::fetch_stats {

namespace {

constexpr std::int64_t kRenameCompletions = 512;

// True when some entry of the rows is set. Most cycles set none: the union
// of each row takes fewer instructions than a test per entry.
template <class... Rows>
bool any_counted(const Rows&... rows) {
  std::int64_t bits = 0;
  const auto unite = [&bits](const auto& row) {
    for (const Count_tag& c : row) bits |= c.count;
  };
  (unite(rows), ...);
  return bits != 0;
}

// The ready-operand counters of a group, by which sources are ready and what
// dispatch sent.
void sample_ready_operands(Sampled& s) {
  stat_& st = s.st;
  for (int g = 0; g < 2; ++g) {
    const std::int64_t fx = s.map.fx_sources_rdy[g].count, ls = s.map.ls_sources_rdy[g].count;
    const std::int64_t fp = s.map.fp_sources_rdy[g].count, vx = s.map.vx_sources_rdy[g].count;
    const std::int64_t fxq = st.dispatched_fxq[g].count, lsq = st.dispatched_lsq[g].count;
    const std::int64_t fxq1 = st.dispatched_fxq_1src[g].count, lsq1 = st.dispatched_lsq_1src[g].count;
    const std::int64_t fxq2 = st.dispatched_fxq_2src[g].count, lsq2 = st.dispatched_lsq_2src[g].count;
    // Nothing ready and nothing dispatched (a stalled core's cycles): no row counts.
    if ((fx | ls | fp | vx | fxq | lsq | fxq1 | lsq1 | fxq2 | lsq2) == 0) continue;
    const bool two_fx_no_ls = fx >= 2 && ls == 0;
    const auto count_if = [g](Count_tag(&row)[2], bool when) { count_when(row[g], when); };
    count_if(st.POWER_2FX_NOLS_RDY, fx > 1 && ls == 0);
    count_if(st.POWER_2FX_NOLS_RDY_OR_1FX, fxq != 0 || two_fx_no_ls);
    count_if(st.POWER_2FX_NOLS_RDY_OR_2FX, fxq >= 2 || two_fx_no_ls);
    count_if(st.POWER_FX_RDY, fx != 0);
    count_if(st.POWER_LS_RDY, ls != 0);
    count_if(st.POWER_FX_OR_LS_RDY, fx != 0 || ls != 0);
    count_if(st.POWER_VS_RDY, fp != 0 || vx != 0);
    count_if(st.POWER_FX_OR_DSP_RDY, fx != 0 || fxq != 0);
    count_if(st.POWER_LS_OR_DSP_RDY, ls != 0 || lsq != 0);
    count_if(st.POWER_FX_OR_LS_OR_DSP_RDY, fx != 0 || ls != 0 || fxq != 0 || lsq != 0);
    count_if(st.POWER_FX_DSP_RDY_1SRC, fx != 0 || fxq1 != 0);
    count_if(st.POWER_FX_DSP_RDY_2SRC, fx != 0 || fxq2 != 0);
    count_if(st.POWER_LS_DSP_RDY_1SRC, ls != 0 || lsq1 != 0);
    count_if(st.POWER_LS_DSP_RDY_2SRC, ls != 0 || lsq2 != 0);
    count_if(st.POWER_FX_LS_DSP_RDY_1SRC, fx != 0 || ls != 0 || fxq1 != 0 || lsq1 != 0);
    count_if(st.POWER_FX_LS_DSP_RDY_2SRC, fx != 0 || ls != 0 || fxq2 != 0 || lsq2 != 0);
  }
}

void sample_renames(Sampled& s) {
  stat_& st = s.st;
  if (s.power && any_counted(st.gpr_rename_dcf[0], st.gpr_rename_dcf[1], st.fpr_rename_dcf[0], st.fpr_rename_dcf[1]))
      [[unlikely]] {
    ++st.POWER_ALL_RENAME_DCF;
    for (int g = 0; g < 2; ++g)
      for (int k = 0; k < 6; ++k) {
        count_when(st.POWER_GPR_DCF[g][k], st.gpr_rename_dcf[g][k].count != 0);
        count_when(st.POWER_FPR_DCF[g][k], st.fpr_rename_dcf[g][k].count != 0);
      }
  }
  std::int64_t completed = 0;
  for (const Count_tag& c : st.gpr_vsx_rename_cmpl) completed += c.count;
  if (completed > kRenameCompletions) {
    std::fprintf(stderr, "ERROR gpr_vsx_rename > 512 at %f\n", kernel::pass_time());
    java_exit(kernel::pass_time());
  }
  if (!s.power) [[likely]]
    return;
  // A single count of 512 has no entry of its own: it counts in the last.
  for (int k = 0; k < 8; ++k)
    capped(st.POWER_GPR_VSX_RENAME_CMPL[k], st.gpr_vsx_rename_cmpl[k].count, kRenameCompletions - 1);
}

void sample_decode_and_register_cache(Sampled& s) {
  stat_& st = s.st;
  mapper& map = s.map;
  decode_pipe::note_stalls_sampled();
  if (s.power) [[unlikely]]
    for (int k = 0; k < 6; ++k) {
      count_when(st.POWER_DECODE_STAGE2[k], st.decode_data[k].count != 0);
      count_when(st.POWER_DECODE_STALL2[k], decode_pipe::stalled_in_cycle(st, k));
      count_when(st.POWER_DECODE_FLUSH2[k], st.decode_flush[k].count != 0);
    }
  map.power_decode_ass_brx = map.power_decode_ass_nonbr = 0;
  const struct {
    std::int64_t& traffic;
    Count_tag (&row)[6];
  } caches[] = {{map.vrf_castout, st.POWER_VRF_SAR_CASTOUT}, {map.vrf_swap, st.POWER_VRF_SAR_SWAP},
                {map.vrf_bypass, st.POWER_VRF_SAR_BYPASS},   {map.gpr_castout, st.POWER_GPR_SAR_CASTOUT},
                {map.gpr_swap, st.POWER_GPR_SAR_SWAP},       {map.gpr_bypass, st.POWER_GPR_SAR_BYPASS}};
  for (const auto& c : caches) {
    if (s.power && c.traffic >= 1 && c.traffic <= 5) ++c.row[c.traffic].count;
    c.traffic = 0;
  }
  if (!s.power) [[likely]]
    return;
  if (st.fpest_issue != 0) ++st.POWER_FPEST_ISSUE;
  if (st.vfest_issue != 0) ++st.POWER_VFEST_ISSUE;
}

void sample_completion(Sampled& s) {
  stat_& st = s.st;
  if (s.power && rare_rows_written) [[unlikely]]
    for (int t = 0; t < fetch::kBuild.threads; ++t) {
      const bool written = st.write_shl_table[t].count != 0;
      if (written) ++st.POWER_SHL_TABLE[t][0].count;
      if (written || st.clear_shl_table[t].count != 0) ++st.POWER_SHL_TABLE[t][1].count;
    }
#pragma clang loop unroll_count(kThreadWalkUnroll)
  for (int t = 0; t < fetch::kBuild.threads; ++t) {
    count_when(st.PMU_ARCH_DSP_CYC[t], st.dispatched_ppc_cyc[t].count != 0);
    count_when(st.PMU_CMPL_ANY[t], st.grup_arch_cmpl[t].count != 0);
  }
  if (s.power) [[unlikely]] {
    const auto missing = [](const LMQ_tag& q) { return q.using_ != 0 && q.L2_miss_pending != 0; };
    if (st.any_finish == 0 && std::any_of(std::begin(s.dc.LMQ), std::end(s.dc.LMQ), missing)) {
      ++st.POWER_EMPATCH_FIN;
      if (st.any_fxfp_exe == 0) ++st.POWER_EMPATCH_BUSY;
    }
    const auto done = [&](int k) { return st.grup_cmpl[k].count != 0; };
    const auto stalled = [&](int k) { return st.grup_cmpl_stall[k].count != 0; };
    if (done(0) || (stalled(0) && done(1))) ++st.POWER_CMPL[0][3].count;
    if (done(1) || (done(0) && stalled(1))) ++st.POWER_CMPL[1][3].count;
  }
  sample(st.decode_sent[2], st.dispatched_attempt);
  sample(st.decode_sent[3], st.dispatched_number);
  below(st.decode_sent[4], s.map.grp_cmpl_attempt, 10);
  below(st.decode_sent[5], s.map.grp_cmpl_count, 10);
}

// Calls visit(k) for each k below N whose bit is set in `marks`.
template <std::size_t N, class Visit>
void for_each_marked(std::uint32_t marks, Visit visit) {
  static_assert(N < 32);
  for (std::uint32_t m = marks & ((std::uint32_t{1} << N) - 1); m != 0; m &= m - 1) visit(std::countr_zero(m));
}

// Calls clear(k) for each k below N whose bit is set in `marks`, and empties them.
template <std::size_t N, class Clear>
void clear_marked(std::uint32_t& marks, Clear clear) {
  for_each_marked<N>(marks, clear);
  marks = 0;
}

// Only the blocks a dispatch marked hold flags, in the core's rows and in
// the rows of the sides it marked; the others are zero already. The marked
// ones are visited by their bits.
void clear_written_slot_rows(stat_& st) {
  constexpr std::size_t kSides = std::extent_v<decltype(stat_::dispatched_slot_uniq)>;
  static_assert(kSides == std::extent_v<decltype(stat_::dispatch_stage_slot_uniq)>);
  constexpr std::size_t kSlots = std::extent_v<decltype(stat_::dispatched_slot)>;
  static_assert(kSlots == std::extent_v<decltype(stat_::dispatch_stage_slot)> &&
                kSlots == std::extent_v<decltype(stat_::dispatched_slot_uniq), 1> && kSlots % kSlotBlock == 0);
  constexpr std::size_t kBlocks = kSlots / kSlotBlock;
  using Block = Slot_tag[kSlotBlock];
  const auto block = [](Slot_tag(&row)[kSlots], int b) -> Block& {
    return reinterpret_cast<Block&>(row[b * kSlotBlock]);
  };
  const std::uint32_t blocks = slot_blocks_written;
  clear_marked<kSides>(slot_rows_written, [&](int g) {
    for_each_marked<kBlocks>(blocks, [&](int b) {
      clear(block(st.dispatched_slot_uniq[g], b), block(st.dispatch_stage_slot_uniq[g], b));
    });
  });
  clear_marked<kBlocks>(slot_blocks_written,
                        [&](int b) { clear(block(st.dispatched_slot, b), block(st.dispatch_stage_slot, b)); });
}

// The per-cycle rows of two blocks or more that lie side by side, each run
// cleared as one span in a rolled loop; the shorter rows in line.
constexpr Field kRenameAndDecodeRows[] = {
    CORVANE_FIELD(stat_, gpr_rename_dcf),
    CORVANE_FIELD(stat_, fpr_rename_dcf),
    CORVANE_FIELD(stat_, gpr_vsx_rename_cmpl),
    CORVANE_FIELD(stat_, decode_data),
    CORVANE_FIELD(stat_, decode_stall),
    CORVANE_FIELD(stat_, decode_flush),
};
constexpr Field kReadySources[] = {
    CORVANE_FIELD(mapper, vx_sources_rdy),
    CORVANE_FIELD(mapper, fp_sources_rdy),
    CORVANE_FIELD(mapper, ls_sources_rdy),
    CORVANE_FIELD(mapper, fx_sources_rdy),
};

void clear_dispatch_counters(Sampled& s) {
  stat_& st = s.st;
  clear_fields<kRenameAndDecodeRows>(st);
  clear(st.grup_arch_cmpl, st.grup_cmpl, st.grup_cmpl_stall, st.dispatched_fpq, st.dispatched_fxq, st.dispatched_lsq,
        st.dispatched_fxq_1src, st.dispatched_lsq_1src, st.dispatched_fxq_2src, st.dispatched_lsq_2src,
        st.dispatched_vxq, st.dispatched_ppc_cyc, st.dispatched_uniq, st.setup_uniq, st.disp_uniq);
  clear_written_slot_rows(st);
  clear_fields<kReadySources>(s.map);
  st.lmq_alloc = st.dispatched_brq = st.dispatched_crq = st.dispatched_tot = 0;
  st.dispatched_number = st.dispatched_attempt = 0;
  st.fpest_issue = st.vfest_issue = 0;
}

void sample_finishes(stat_& st) {
  if (st.fxu_finished[0].count != 0 || st.fxu_finished[1].count != 0) ++st.POWER_FXU_FIN;
  for (int k = 0; k < 4; ++k)
    if (st.lsu_finished[k].count != 0) {
      ++st.POWER_LSU_FIN;
      break;
    }
  // Entry [t][unit] of the register-file activity counts each thread t whose
  // flag of the unit is set.
  const Count_tag(*const units[])[8] = {&st.fx_rf_exe, &st.fp_rf_exe, &st.ls_rf_exe};
  for (int unit = 0; unit < 3; ++unit)
    if (any_counted(*units[unit]))
      for (int t = 0; t < 8; ++t)
        count_when(st.POWER_EXE_RF_UNIT[t][unit], (*units[unit])[t].count != 0);
  if (rare_rows_written && any_counted(st.vmx_exe_per, st.vmx_rf_per, st.vmx_exe_oth, st.vmx_rf_oth))
    for (int t = 0; t < 8; ++t) {
      const bool vmx_own = st.vmx_exe_per[t].count != 0 || st.vmx_rf_per[t].count != 0;
      const bool vmx_other = st.vmx_exe_oth[t].count != 0 || st.vmx_rf_oth[t].count != 0;
      st.POWER_VMX_RF_EXE += vmx_own || vmx_other ? 1 : 0;
      count_when(st.POWER_EXE_RF_UNIT[t][5], vmx_own);
      count_when(st.POWER_EXE_RF_UNIT[t][6], vmx_other);
    }
  if (st.cr_rf_exe != 0) ++st.POWER_EXE_RF_UNIT[0][3].count;
  if (st.br_rf_exe != 0) ++st.POWER_EXE_RF_UNIT[0][4].count;
  if (st.any_finish != 0) ++st.POWER_ANY_FIN;
  if (st.any_vmx_issue != 0) ++st.POWER_ANY_VMX_ISS;
  if (st.icache_read != 0 || st.bru_3 != 0) ++st.POWER_ICREAD_BRU3;
  if (st.isu_flush != 0 || st.icache_read != 0) ++st.POWER_ICREAD_ISUF;
  for (int t = 0; t < 8; ++t)
    count_when(st.POWER_DEBUG_ACTIVE[t], (st.dispatched_ppc[t].count | st.completed_ppc[t].count |
                                          st.any_finish_tr[t].count | st.uniq_issue[t].count) != 0);
}

void clear_finishes(stat_& st) {
  st.isu_flush = st.bru_3 = st.icache_read = 0;
  clear(st.fxu_finished, st.lsu_finished, st.fx_rf_exe, st.fp_rf_exe, st.ls_rf_exe);
  st.cr_rf_exe = st.br_rf_exe = st.any_finish = st.any_fxfp_exe = st.any_vmx_issue = 0;
}

// Out of line: most cycles write no rare row, and the clear's stores in line
// would lie between the lines of the cycle's path.
[[gnu::noinline]] void clear_written_rare_rows(stat_& st) {
  clear(st.clear_shl_table, st.write_shl_table, st.vmx_rf_per, st.vmx_rf_oth, st.vmx_exe_per, st.vmx_exe_oth);
}

// After the last reader of the cycle's rare rows (rare_rows.hpp).
void clear_rare_rows(stat_& st) {
  if (rare_rows_written) [[unlikely]]
    clear_written_rare_rows(st);
  rare_rows_written = false;
}

[[gnu::always_inline]] inline void sample_power(Sampled& s) {
  if (s.power) [[unlikely]]
    sample_ready_operands(s);
  sample_renames(s);
  sample_decode_and_register_cache(s);
  sample_completion(s);
  clear_dispatch_counters(s);
  if (s.power) [[unlikely]]
    sample_finishes(s.st);
  clear_finishes(s.st);
  clear_rare_rows(s.st);
}

}  // namespace

}  // namespace model::fetch_stats
