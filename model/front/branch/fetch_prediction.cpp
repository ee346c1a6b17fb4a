// The fetch-time prediction of one fetch group at the stage step: every
// instruction gets the thread's history snapshot, every branch its predicted
// direction and target; the group is cut after the first branch predicted
// taken, which leaves a redirect for the branch-target-calculation stage, and
// the global history advances one step.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/biq.hpp"
#include "model/front/branch/pattern_entries.hpp"
#include "model/inventory/steps.hpp"
#include "support/fetch_groups/lookup_writes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// Counts the group's branches and notes in has_fp the last slot of a
// floating-point instruction or of one that writes a floating-point register.
void count_group(ifetch_unit& ifu, Decode_buf_save0_tag& g, stat_& st) {
  for (std::int64_t i = ifu.br_decode_ptr; i < ifu.end_slot; ++i) {
    const Inst_tag& in = g.inst[i];
    if (in.br_type > 1) st.brs_per_fetch_grup += 1;
    if (in.id >= kWrongPath) continue;
    const std::int64_t unit = (in.etype >> 28) & 0xf;
    const std::int64_t target = in.reg_write_A / 100;
    const bool floating = unit == 2 || ((in.etype >> 24) & 1) != 0;
    const bool writes_fp = unit == 8 && (target == 8 || target == 1) && !(((in.etype >> 4) & 1) == 0 && in.access == 1);
    if (floating || writes_fp) g.has_fp = i;
  }
}

// The history the instruction's execution and flush repair start from.
void snapshot_history(ifetch_unit& ifu, Inst_tag& in, const Imfo_tag* pattern) {
  auto& bru = *deref<br_unit>(ifu.bru);
  for (int k = 0; k < 4; ++k) {
    in.flush_info.ghist[k] = ifu.ghist[k];
    in.flush_info.big_ghv[k] = ifu.big_ghv[k];
    bru.big_ghvcc[k] = ifu.big_ghv[k];
  }
  in.flush_info.gclock = now();
  in.flush_info.global_pattern = ifu.global_pattern;
  in.flush_info.compress_flag = ifu.compress_flag;
  in.flush_info.no_br_counter = ifu.no_br_counter;
  in.pad_ghv = ifu.pad_ghv_cosk;
  in.pad_ghv_val = ifu.pad_ghv_cosk_val;
  if (pattern != nullptr) {
    in.guess_info.prev_tgt = pattern->prev_tgt;
    in.guess_info.prev_ghv = pattern->prev_ghv;
  }
  in.px_ls_index = ifu.link_stack_index;
}

// The last move to the count register, which the count cache reads.
void note_move_to_count(ifetch_unit& ifu, const Inst_tag& in) {
  constexpr std::int64_t kCountRegister = 301;
  if (in.opcode != 31 || in.opcode_ext != 467 || in.reg_write_A != kCountRegister || in.id >= kWrongPath) return;
  Mtcnt_tag& m = deref<mapper>(ifu.cmpl)->mtcnt[ifu.trace_if];
  m.iid = in.id;
  m.iss_t = 0;
}

// The group end of a group cut by a predicted-taken branch in the current slot.
Bad redirect_after_branch(ifetch_unit& ifu, Decode_buf_save0_tag& g) {
  Inst_tag& in = g.inst[ifu.br_decode_ptr];
  g.bht_redirected = 1;
  g.bht_br_decode_ptr = ifu.br_decode_ptr;
  ifu.clb_power_hold_time = now() + 1;
  in.bht_redirect = 1;
  ifu.resolve_taken = in.guess_info.guess_taken;
  if (ifu.resolve_taken == 1) {
    g.guess_taken = 1;
    g.br_addr = in.iaddr;
    fetch_group::lookup_inputs_written(ifu.trace_if);
    ifu.resolve_addr = in.guess_info.target_addr;
  } else if (ifu.resolve_taken == 0) {
    ifu.resolve_addr = in.iaddr + 4;
  } else {
    return bad_here();
  }
  g.bht_resolve_taken = ifu.resolve_taken;
  g.bht_resolve_addr = ifu.resolve_addr;
  g.bht_type = in.br_type + (g.re_ifetched == 1 ? 100 : 0);
  return {};
}

// A group whose branches would pass an in-flight limit of the queue (or that
// TAGE asks to redirect) is cut after its last inspected slot.
void force_redirect_by_limits(ifetch_unit& ifu, Decode_buf_save0_tag& g) {
  std::int64_t k = 0;
  if (ifu.number_brs_to + ifu.number_br_link_ctr > kInFlightLimit ||
      (ifu.number_brs_to == 1 && ifu.number_br_link_ctr == kInFlightLimit - 1))
    k = 2;
  if (ifu.number_brs_link + ifu.number_br_and_link > kInFlightLimit ||
      (ifu.number_brs_link == 1 && ifu.number_br_and_link == kInFlightLimit - 1))
    k = 3;
  if (k == 0 && g.tage_redirect != 3) return;
  ifu.pending_BHT_redirect = 1;
  g.bht_redirected = 2;
  g.bht_resolve_taken = 1;
  g.bht_br_decode_ptr = ifu.br_decode_ptr;
  g.bht_resolve_addr = g.inst[ifu.br_decode_ptr].iaddr + 4;
  g.bht_type = (g.tage_redirect > 1 ? 64 : k > 1 ? 1 : 0) + (g.re_ifetched == 1 ? 100 : 0);
}

void btcalc_inspect(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  auto& st = *deref<stat_>(ifu.stat_);
  auto& bru = *deref<br_unit>(ifu.bru);
  if (ifu.pending_BHT_redirect != 0) return;
  Decode_buf_save0_tag& g = current_group(ifu);
  const std::int64_t t = now();
  ifu.number_brs = ifu.number_brs_to = ifu.number_brs_link = 0;
  g.bht_redirected = g.tage_redirect = g.pattern_redirect = 0;
  bru.tage_clb_predict[0].done = bru.tage_clb_predict[1].done = 0;
  ifu.br_decode_ptr = fetch_slot(g);
  ifu.temp_btag = ifu.alloc_btag;
  g.has_fp = 0;
  const std::optional<GroupSpan> span = group_span(g);
  if (!span) return fail_unhandled();
  ifu.total_sectors = span->total_sectors;
  ifu.end_slot = span->end_slot;
  count_group(ifu, g, st);

  ifu.btcalc_actually_taken = 0;
  if (in_ifx_window(st, 2)) {
    run_now<methods::ifetch_unit::compute_xor_indices_ctrl>(c.object);
    if (kernel::failed()) return;
    std::fprintf(stderr, " fetch address %8x pat %8x ghv %8x time %f \n", static_cast<unsigned>(g.fetch_addr),
                 static_cast<unsigned>(ifu.ghist[t % 4].pat), static_cast<unsigned>(d.y), pass_time());
  }
  g.tage_ghv = ifu.ghist[t % 4].pat;
  g.tage_pad_ghv_cosk = ifu.pad_ghv_cosk;
  if (st.bht_print)
    std::fprintf(stderr, " BRpred: ifar %8x id %8d ghv %8x pad %d padv %8x t %f \n",
                 static_cast<unsigned>(g.fetch_addr), static_cast<int>(g.inst[ifu.br_decode_ptr].id),
                 static_cast<unsigned>(ifu.ghist[t % 4].pat), static_cast<int>(ifu.pad_ghv_cosk),
                 static_cast<unsigned>(ifu.pad_ghv_cosk_val), pass_time());

  // The history of the thread's first branch in the pattern cache, which an
  // instruction keeps for its repair after a flush; null when none is in the
  // pattern. Only the pattern cache's own agents change the entries, so it is
  // found once a group.
  const Imfo_tag* const pattern = PatternEntries::first(bru, ifu.trace_if);
  for (;;) {
    Inst_tag& in = g.inst[ifu.br_decode_ptr];
    snapshot_history(ifu, in, pattern);
    note_move_to_count(ifu, in);
    if (in.bcp8 >= 1 && in.bcp8 <= 10) {
      run_now<methods::ifetch_unit::check_bcp8_ctrl>(c.object);
      if (kernel::failed()) return;
    }
    if (in.br_type > 1) {
      ifu.number_brs += 1;
      if (in.br_type > 3) ifu.number_brs_to += 1;
      if (in.branch_and_link != 0) ifu.number_brs_link += 1;
      in.bht_redirect = 0;
      in.tage_update = 0;
      run_now<methods::ifetch_unit::read_BHT_ctrl>(c.object);
      if (kernel::failed()) return;
      ifu.ghist_flag = in.guess_info.guess_taken;
      ifu.temp_btag += 1;
    }
    if (ifu.br_decode_ptr + 1 == ifu.end_slot) break;
    if (ifu.pending_BHT_redirect != 0) {
      run_now<methods::ifetch_unit::update_buf_quartets_ctrl>(c.object);
      if (kernel::failed()) return;
      break;
    }
    if (g.duble != 0 && (ifu.br_decode_ptr & 7) == 7) {
      // The first sector's history step, into this cycle's slot.
      ifu.ghv_index = t;
      run_now<methods::ifetch_unit::increment_ghv_ctrl>(c.object);
      if (kernel::failed()) return;
    }
    if (g.tage_redirect == 3) {
      run_now<methods::ifetch_unit::update_buf_quartets_ctrl>(c.object);
      if (kernel::failed()) return;
      break;
    }
    ifu.br_decode_ptr += 1;
  }

  ifu.btac_correct = 0;
  if (ifu.pending_BHT_redirect != 0) {
    if (Bad bad = redirect_after_branch(ifu, g)) return stop_at(bad);
  } else {
    force_redirect_by_limits(ifu, g);
  }
  ifu.ghv_index = t + 1;
  bool step = true;
  if (g.duble != 0) {
    if (ifu.ghist_flag != 0 && ifu.ghist_flag != 1 && ifu.ghist_flag != 2) return fail_unhandled();
    step = ifu.ghist_flag == 1;
  } else {
    step = !(ifu.ghist_flag == 0 && g.tage_redirect > 1 && (ifu.br_decode_ptr & 7) != 7);
  }
  if (step)
    run_now<methods::ifetch_unit::increment_ghv_ctrl>(c.object);
  else
    ifu.ghist[(t + 1) % 4] = ifu.ghist[t % 4];
}

const bool defined = define_method<&btcalc_inspect>(methods::ifetch_unit::btcalc_inspect_ctrl);

}  // namespace
}  // namespace model
