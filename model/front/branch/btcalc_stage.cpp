// The branch-target-calculation stage of a thread: once a cycle it takes the
// next predicted fetch group, turns its front-end redirect into a fetch
// redirect and a flush request, books the branch corrections in the
// cache-line-buffer ring, hands the group to decode and gives its branches
// entries of the branch information queue.
#include <cstdio>

#include "kernel/driver/trace_end.hpp"
#include "kernel/method.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/front/branch/biq.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// At most this many queue entries are given out in one cycle.
constexpr std::int64_t kAllocationsPerCycle = 10;

// A TAGE redirect of the whole group: fetch restarts at the group with the
// history the TAGE step saved, and everything from the group's first
// instruction on is flushed. True when the group was redirected so.
Bad redirect_by_tage(ifetch_unit& ifu, Decode_buf_save0_tag& g, bool& redirected) {
  redirected = false;
  switch (g.tage_redirect) {
    case 0:
    case 2:
      return {};
    case 3:
      g.tage_redirect_iid = g.inst[g.bht_br_decode_ptr].id;
      return {};
    case 1:
      break;
    default:
      return bad_here();
  }
  const std::int64_t t = now();
  auto& bru = *deref<br_unit>(ifu.bru);
  auto& map = *deref<mapper>(ifu.cmpl);
  ifu.pending_BHT_redirect = 0;
  ifu.fetch_state = 4;
  ifu.stage_state = 1;
  ifu.pending_BHT_br_type = 1;
  ifu.pending_BHT_ifetch_count = ifu.btcalc_count;
  ifu.ghist[(t + 1) % 4].pat = g.tage_ghv;
  ifu.pad_ghv_cosk = g.tage_pad_ghv_cosk;
  ifu.br_decode_ptr = fetch_slot(g);
  map.flush[ifu.trace_if].id = g.inst[fetch_slot(g)].id - 1;
  map.flush[ifu.trace_if].on = 1;
  wake_flushed_waiters(map, ifu.trace_if);
  map.bht_flush = 1;
  ifu.ifu_clb[ring_index(t + bru.br_in_first_clb, 10)].br_corr += 2;
  redirected = true;
  return {};
}

// The redirect of a predicted-taken (or forced) branch: fetch goes on at the
// predicted address and the instructions after the branch are flushed.
void redirect_by_branch(ifetch_unit& ifu, const Decode_buf_save0_tag& g) {
  auto& map = *deref<mapper>(ifu.cmpl);
  auto& st = *deref<stat_>(ifu.stat_);
  if (ifu.pending_BHT_redirect == 0) {
    std::fprintf(stderr, " BHT redirect without pend t %f \n", pass_time());
    java_exit(pass_time());
  }
  ifu.pending_BHT_redirect = 0;
  ifu.fetch_state = 4;
  ifu.stage_state = 1;
  ifu.pending_BHT_ifetch_count = ifu.btcalc_count;
  ifu.pending_BHT_br_type = g.bht_type;
  ifu.bht_specs.resolve_taken = g.bht_resolve_taken;
  ifu.bht_specs.resolve_addr = g.bht_resolve_addr;
  map.flush[ifu.trace_if].id = g.inst[g.bht_br_decode_ptr].id;
  map.flush[ifu.trace_if].on = 1;
  wake_flushed_waiters(map, ifu.trace_if);
  map.bht_flush = 1;
  st.decoder[ifu.trace_if].bht_redirect_time = now();
}

// Books the branch corrections of the group in the cache-line-buffer ring by
// where its redirecting branch (R) or its BTAC branch (B) sits.
Bad book_branch_corrections(ifetch_unit& ifu, Decode_buf_save0_tag& g, ctrl& d) {
  const auto& bru = *deref<br_unit>(ifu.bru);
  g.btac_clb = 0;
  d.y = 0;
  if constexpr (CORVANE_THREADS <= 2) {
    if (ifu.clb_power_gating != 0 && ifu.clb_power_gating != 1) return bad_here();
    if (bru.ifu_fetch == 1 && ifu.clb_power_gating == 1) d.y = bru.br_in_first_clb_gate;
  }
  const std::int64_t s = now();
  auto charge = [&](std::int64_t k) { ifu.ifu_clb[ring_index(s + bru.br_in_first_clb + d.y, 10)].br_corr += k; };
  auto clear_next = [&] { ifu.ifu_clb[(s + 1) % 10].quad_done_br_t = 0; };
  auto charge_first = [&](std::int64_t k) {
    charge(k);
    clear_next();
  };
  auto second = [&] {
    ifu.ifu_clb[ring_index(s + bru.br_to_second_clb, 10)].br_corr += 1;
    clear_next();
  };
  const std::int64_t f = fetch_slot(g);
  const bool has_r = g.bht_redirected != 0;
  const bool has_b = !has_r && g.btac_redirect != 0;
  const std::int64_t r = g.bht_br_decode_ptr;
  const std::int64_t b = g.btac_br_pos;
  // Slots before the fetch slot never pass the tests that count from it.
  auto from_fetch = [f](std::int64_t slot) { return static_cast<std::uint64_t>(slot - f); };
  switch (g.duble) {
    case 0:
      if (f > 3) second();
      if (has_r && r < 4) charge_first(1);
      if (has_b && b < 4) g.btac_clb = 1;
      return {};
    case 1: {
      if (f > 3) second();
      // A branch in the first sector leaves a one-sector group.
      auto two_sectors = [&](std::int64_t slot) {
        if (slot < 8) {
          charge(slot < 4 ? 3 : 2);
          g.duble = 0;
        } else if (slot < 12) {
          charge(1);
        }
      };
      if (has_r) two_sectors(r);
      if (has_b) two_sectors(b);
      return {};
    }
    case 2:
      if (has_r && from_fetch(r) < 4) charge_first(1);
      if (has_b && from_fetch(b) < 4) g.btac_clb = 1;
      return {};
    case 3:
      if (has_r && r < 8) charge_first(1);
      if (has_b && b < 8) g.btac_clb = 1;
      return {};
    default:
      return bad_here();
  }
}

// Step C: takes the next group once the stage has made it ready for this
// step; true when its branches are to be scanned now.
bool take_new_group(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& st = *deref<stat_>(ifu.stat_);
  Decode_buf_save0_tag& g = current_group(ifu);
  if (g.btcalc_valid_time == 0 || g.btcalc_valid_time > now()) return false;
  if (kScrollPrints && (st.sscroll_pipe != 0 || st.tolvane2 != 0)) {
    run_now<methods::ifetch_unit::assign_btcalc_times_ctrl>(c.object);
    if (kernel::failed()) return false;
  }
  st.POWER_FETCH[ifu.trace_if][1].count += 8;
  ifu.br_total_decodes = 0;
  bool redirected = false;
  if (Bad bad = redirect_by_tage(ifu, g, redirected)) {
    stop_at(bad);
    return false;
  }
  if (redirected) return false;
  if (g.bht_redirected != 0) redirect_by_branch(ifu, g);
  if (Bad bad = book_branch_corrections(ifu, g, *c.data<ctrl>())) {
    stop_at(bad);
    return false;
  }
  ifu.dec_clb_count += g.quartets_used;
  ifu.bbr_decode_ptr = fetch_slot(g);
  run_now<methods::ifetch_unit::advance_to_decode_ctrl>(c.object);
  return true;
}

enum class ScanEnd { stopped, finished };

// Step D: queue entries for the group's branches from bbr_decode_ptr on, in
// program order, until the group ends or the scan stops for this cycle.
ScanEnd scan_branches(ifetch_unit& ifu, Decode_buf_save0_tag& g, ctrl& d, Bad& bad) {
  ifu.br_decodes_this_cycle = 0;
  for (;;) {
    const std::int64_t p = ifu.bbr_decode_ptr;
    if (p < 0 || p >= kGroupSlots) {
      bad = bad_here();
      return ScanEnd::stopped;
    }
    Inst_tag& in = g.inst[p];
    if (in.br_type > 1) {
      if (allocate_biq_entry(ifu, g, in, d, bad) == Allocation::stalled || bad) return ScanEnd::stopped;
      if (in.bht_redirect != 0) return ScanEnd::finished;
    }
    ifu.bbr_decode_ptr = p + 1;
    const std::optional<GroupSpan> span = group_span(g);
    if (!span) {
      bad = bad_here();
      return ScanEnd::stopped;
    }
    ifu.total_sectors = span->total_sectors;
    ifu.end_slot = span->end_slot;
    if (ifu.bbr_decode_ptr == ifu.end_slot) return ScanEnd::finished;
    auto stop_early = [&](std::int64_t branches_done) {
      ifu.number_brs -= branches_done;
      ifu.btcalc_state = 1;
      ifu.btcalc_clb_hold = 1;
      return ScanEnd::stopped;
    };
    if (ifu.br_decodes_this_cycle == kAllocationsPerCycle && ifu.number_brs > kAllocationsPerCycle)
      return stop_early(kAllocationsPerCycle);
    // One entry short of a limit: one branch this cycle, the rest later.
    const bool near_limit =
        ifu.number_br_link_ctr == kInFlightLimit - 1 || ifu.number_br_and_link == kInFlightLimit - 1;
    if (near_limit && ifu.br_decodes_this_cycle == 1 && ifu.number_brs > 1) return stop_early(1);
  }
}

// Step F: the group is finished; with the end-of-trace rule a group holding
// the thread's last instruction is never passed. Only a traced record counts:
// the trace-ahead wrong path (send_wg_inst 2) copies records ahead of fetch,
// the last one among them, and stopping at such a copy left the real last
// instruction unfetched for ever.
void finish_group(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& st = *deref<stat_>(ifu.stat_);
  Decode_buf_save0_tag& g = current_group(ifu);
  run_now<methods::ifetch_unit::assign_clb_valid_times_ctrl>(c.object);
  if (kernel::failed()) return;
  if (st.end_of_trace_option2 == 1) {
    const std::optional<GroupSpan> span = group_span(g);
    if (!span) return fail_unhandled();
    ifu.total_sectors = span->total_sectors;
    ifu.end_slot = span->end_slot;
    Kill_on_tag& kill = st.kill_on[ifu.trace_if];
    for (std::int64_t p = fetch_slot(g); p < span->end_slot; ++p) {
      if (g.inst[p].arch_id != kill.count || g.inst[p].id > kLastTracedId) continue;
      kill.restart = 1;
      return;
    }
  }
  ifu.btcalc_count += 1;
  ifu.btcalc_state = 0;
}

Task<> btcalc(Ctx c) {
  // Kept in the frame across the waits.
  auto& ifu = *operands::pinned(c.self<ifetch_unit>());
  auto& st = *operands::pinned(deref<stat_>(ifu.stat_));
  if (st.model_start_t != 0 && now() < st.model_start_t) co_await wait_for(st.model_start_t);
  record_biq_occupancy(ifu);
  co_await wait_for(1);
  for (;;) {
    // A count of cycles, of the shared instruction cache: thread 0's stage
    // counts it, once a cycle.
    if (ifu.trace_if == 0 && now() - deref<mapper>(ifu.cmpl)->icache_access_t < 4) st.POWER_IFU[24].count += 1;
    ifu.btcalc_clb_hold = 0;
    bool work = true;
    if (st.end_of_trace_option2 == 1) {
      const Kill_on_tag& kill = st.kill_on[ifu.trace_if];
      if (kill.restart == driver::kThreadDone) {
        st.decoder[ifu.trace_if].clb_count = 0;
        co_return;
      }
      work = kill.restart != 1;
    }
    if (work) {
      Decode_buf_save0_tag& g = point_at_group(ifu, decode::buffer_slot(ifu.btcalc_count));
      bool scan = ifu.btcalc_state == 1;
      if (ifu.btcalc_state == 0)
        scan = co_await kernel::call<&take_new_group>(c.object);
      else if (ifu.btcalc_state != 1)
        co_await unhandled_value();
      if (scan) {
        Bad bad;
        const ScanEnd end = scan_branches(ifu, g, *c.data<ctrl>(), bad);
        if (bad) co_await fail_at(bad);
        if (end == ScanEnd::finished) co_await kernel::call<&finish_group>(c.object);
      }
    }
    record_biq_occupancy(ifu);
    co_await wait_for(1);
  }
}

const bool defined = define_method<&btcalc>(methods::ifetch_unit::btcalc_ctrl);

}  // namespace
}  // namespace model
