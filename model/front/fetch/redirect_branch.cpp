// Branch-mispredict redirect (fetch state 3, set by branch resolution and the
// core start-up): the queue entries younger than the branch are released, the
// ring is emptied and fetch restarts at resolve_addr in the same call.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/front/fetch/biq_release.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/restart.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model::fetch {

using namespace kernel;

namespace {

// Redirects counted per stamp of the hold ring.
constexpr std::int64_t kMispredictsPerHold = 16;
constexpr std::int64_t kAfterMispredict = 3;  // why_fetch

}  // namespace

// empty_ring and prepare_current leave ifetch_count alone, so fetch restarts in the buffer of the
// current group number. An early return leaves the writes made before it in place.
bool mispredict_redirect(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();
  const int t = u.t;

  for (LMQ_tag& e : u.dcache->LMQ)
    if (e.using_ != 0 && e.trace_lmq == t) e.mw_conf = 0;
  u.map->stall_br_ifar[t].id = 0;
  ifu.undo_bcp8 = 1;
  if (u.tr->switch_partition == 3) u.tr->switch_partition = 2;
  // Power-gated buffers: a full buffer count in the previous cycle holds fetch.
  if (ifu.clb_power_gating == 1) {
    // With a limit of 8, a count of 7 in the previous cycle gives 9 and holds, while 6 gives 8 and
    // does not.
    if (ifu.ifu_clb[ring_index(now - 1, kClbRing)].ifu_clb_count + 2 > kBuild.clb_limit)
      ifu.hold_ifar_br_flush_ifu_power_t = kBuild.hold_next_cycle ? now + 1 : now;
  } else if (ifu.clb_power_gating != 0) {
    return stop_here();
  }
  // The count runs from 1 to 16 and then restarts; a sixteenth redirect at cycle 100 stamps 102
  // into slot 102 % 5 = 2.
  if (++ifu.nth_br_flush % kMispredictsPerHold == 0) {
    ifu.hold_ifar_on_nth_br[ring_index(now + 2, 5)].xt = now + 2;
    ifu.nth_br_flush = 0;
  }

  ifu.kill_prefetch_time = now;
  deref<gps>(ifu.newgps)->prefetch_speculative_ierat[t].on = 0;
  ifu.br_to_cnt_gets_cnt = 0;
  u.map->mtcnt[t].iid = 0;
  u.map->backward_br_next_inst = 0;
  ifu.block_ifar_after_bypass_xt = 0;
  ifu.cosk_precise_flush_xt = 0;
  ifu.decode_single_inst_group_id = 0;
  ifu.bht_fetch_time = 0;
  u.bru->BHT_write_block_ifetch = 0;
  ++u.st->PMU[t][9].count;
  ++u.st->WG_FLUSHES;
  u.st->WG_FLUSHED_BR += u.map->wg_flushed_br;
  if (ifu.br_confidence_counter != 0) ifu.br_confidence_counter_restart = now;
  ifu.br_confidence_counter = 0;

  // This is a reference into the queue, not a copy: id and br_type are read well after the
  // release, which must therefore leave the branch's own entry intact.
  My_BIQ_tag& branch = ifu.BIQ[ring_index(ifu.resolve_btag, kBiqEntries)];
  refer(ifu.cur_BIQ, ifu, &branch);
  if (!release_younger_branches(ifu, *u.bru, d)) return stop_here();
  if (d.ctr != 0 || d.link != 0) spawn(methods::ifetch_unit::biq_ext_clear_on_bru_ctrl, c.object);

  ++u.st->POWER_CLB_CLEAR[t].count;
  // The ring is emptied before the buffer is prepared, because emptying zeroes get_eat in every
  // buffer and would wipe the value set below.
  empty_ring(ifu, now);
  u.st->decoder[t].milli = 0;
  ifu.decode_slot_ptr = 0;

  Group& g = prepare_current(ifu, ifu.resolve_addr);
  g.path = 2;
  g.get_eat = 4;
  g.origin = 4;
  g.flush_type = 0;
  u.tr->resolve = branch.id + 1;
  ifu.tage_block_t = 0;
  clear_tage_entries(*u.bru, t, branch.id);
  if (u.map->use_lsqa != 0) {
    if (lsqa_print_window(*u.dcache))
      std::fprintf(stderr, " BRU clearing all lsqa id > %d tr %d t %f ", static_cast<int>(branch.id), t, pass_time());
    d.dummy = branch.id;
    d.dummy1 = t;
    run_now<methods::mapper::flush_lsqa_ctrl>(ifu.mapper);
    if (kernel::failed()) return false;
  }

  ifu.previous_fetch_addr = 0;
  // resolve still equals branch.id + 1 here; the bc+8 skip further down may raise it, so this
  // check and the next must come first.
  clear_sync_before(*u.dcache, t, u.tr->resolve);
  if (static_cast<std::uint64_t>(u.tr->resolve) <= static_cast<std::uint64_t>(u.map->mf_xer_id[t].iid))
    u.map->mf_xer_id[t].iid = 0;
  // A br_type of 3 counts in row 25; the bound is checked before the row is used as an index.
  const std::int64_t kind_row = branch.br_type + 22;
  if (kind_row < 0 || kind_row >= std::ssize(u.st->IF[t][0])) return stop_here();
  ++u.st->IF[t][u.wg()][kind_row].count;
  if (branch.id < kFirstWrongGuessId) {
    if (kBuild.bcp8_skip) u.tr->resolve = branch.id + 1 + bcp8_skip(*u.tr, branch.id);
    // An entry with the branch's own id is cleared too, whereas clear_tage_entries keeps one.
    for (Iid_tag& h : ifu.hedge_state)
      if (static_cast<std::uint64_t>(h.iid) >= static_cast<std::uint64_t>(branch.id)) h.iid = 0;
    ifu.mispredicted_nt_br_id = 0;
    ifu.mispredicted_nt_br_next = 0;
  }

  u.tr->why_fetch = kAfterMispredict;
  u.st->wg_ds[t].x = 0;
  d.branch_taken = ifu.ifu_branch_cond = ifu.resolve_taken;
  // Makes Unit::flushed_now() true for this thread during the current cycle.
  u.st->flush_ifetching[t].xtime = now;
  u.st->fetch_state = 1;
  ifu.stager_count_over = 0;
  ifu.lbuf_hit_hold = 0;
  ifu.bru_fetch_time = now;
  return true;
}

}  // namespace model::fetch
