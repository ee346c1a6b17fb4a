// Flush refetch (fetch state 6): fetch restarts at the instruction after the
// flushing one, with the branch queue released back to it, the ring emptied
// and a spin wait by the kind of flush.
#include <algorithm>
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/build_config.hpp"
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

// Gaps of 19 cycles or more share this last bucket.
constexpr std::int64_t kLastFlushGapBucket = 19;
// An id above this is taken as lying on the wrong-guess path and is not looked up in the trace
// ring.
constexpr std::int64_t kLastCorrectRestart = 799998999;
constexpr std::int64_t kAfterFlush = 5;  // why_fetch

// Where the trace reader resumes after a flush at id r - 1: an id on the
// wrong-guess path directly, otherwise the first piece of the expanded
// instruction r belongs to, with its address as the restart address.
void set_restart_point(Unit& u, std::int64_t r) {
  ifetch_unit& ifu = *u.ifu;
  // The unsigned compare sends a negative r down this branch too. resolve_addr is not written
  // here, so the refetch starts at the address it already held.
  if (r == 0 || static_cast<std::uint64_t>(r) > kLastCorrectRestart) {
    u.tr->resolve = r;
    u.st->wg_if[u.t].x = 1;
    return;
  }
  const Inst_tag& at = u.tr->I[ring_index(r, kTraceRing)];
  ifu.resolve_addr = at.iaddr;
  if (at.expand_seq == 1) {
    u.tr->resolve = r;
    ifu.decode_milli_restart = 0;
  } else {
    // Steps back to the expansion's first piece: for id 102 with expand_seq 3, resolve becomes 102
    // + 1 - 3 = 100.
    u.tr->resolve = at.id + 1 - at.expand_seq;
    if (at.expand_type == 1) ifu.decode_milli_restart = at.id;
  }
  u.st->wg_if[u.t].x = 0;
}

}  // namespace

// Answers false on every path, so the cycle's work ends here whether the refetch was set up or an
// error stopped it. On success the thread has left state 6 for the spin wait, so one flush is
// handled once.
bool flush_refetch(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();
  const int t = u.t;
  const std::int64_t flush_id = u.flush_id();

  u.map->stall_br_ifar[t].id = 0;
  ifu.undo_bcp8 = 1;
  if (u.tr->switch_partition == 3) u.tr->switch_partition = 2;
  if (u.flush_live()) clear_tage_entries(*u.bru, t, flush_id);
  if (u.map->use_lsqa != 0 && u.flush_live()) {
    if (lsqa_print_window(*u.dcache))
      std::fprintf(stderr, " FLU clearing all lsqa id > %d tr %d t %f ", static_cast<int>(flush_id), t, pass_time());
    // The flush id and thread reach flush_lsqa through the ctrl record, so both must be set before
    // the call.
    d.dummy = flush_id;
    d.dummy1 = t;
    run_now<methods::mapper::flush_lsqa_ctrl>(ifu.mapper);
    if (kernel::failed()) return false;
  }
  // Drops the record only if it belongs to the flush id or a later one; an older instruction's
  // record survives.
  if (static_cast<std::uint64_t>(u.map->mf_xer_id[t].iid) >= static_cast<std::uint64_t>(flush_id))
    u.map->mf_xer_id[t].iid = 0;

  ifu.kill_prefetch_time = now;
  ifu.br_to_cnt_gets_cnt = 0;
  u.map->mtcnt[t].iid = 0;
  u.map->backward_br_next_inst = 0;
  deref<gps>(ifu.newgps)->prefetch_speculative_ierat[t].on = 0;
  ifu.block_ifar_after_bypass_xt = 0;
  ifu.bht_fetch_time = 0;
  u.bru->BHT_write_block_ifetch = 0;
  if (ifu.global_pattern == 0 && ifu.zeroed_global_pattern == 1 && ifu.no_br_counter == 0) {
    ++u.st->IF[t][u.wg()][76].count;
    ifu.zeroed_global_pattern = 0;
  }

  // Kind 6 counts in slot 11, while kind 33 is sent to slot 55 instead of 38.
  u.st->state_if = ifu.type_of_flush == 33 ? 55 : ifu.type_of_flush + 5;
  // The slot is checked before it indexes IF, so a kind outside the table stops with error 15
  // instead of counting out of bounds.
  if (u.st->state_if < 0 || u.st->state_if >= std::ssize(u.st->IF[t][0])) return stop_here();
  ++u.st->IF[t][u.wg()][u.st->state_if].count;
  // Must be read before last_flush_time is overwritten below. A gap of 45 cycles lands in bucket
  // 19, as would a negative one, which wraps to a huge unsigned value.
  const auto gap = static_cast<std::uint64_t>(now - ifu.last_flush_time);
  ++u.st->IFETCH_FLUSH[std::min<std::uint64_t>(gap, kLastFlushGapBucket)].count;
  ifu.last_flush_time = now;

  // A failed release stops the handler before the ring is emptied or a restart point is chosen.
  if (!release_after_flush(ifu, *u.bru, flush_id)) return stop_here();
  empty_ring(ifu, now);
  u.st->decoder[t].milli = 0;

  // The flushing instruction itself is kept; fetch resumes at the id after it.
  const std::int64_t r = flush_id + 1;
  if (in_print_window(*u.st) && u.st->gct_debug > 1)
    std::fprintf(stderr, "IF_FLUSH refetch id %d at %f\n", static_cast<int>(r), pass_time());
  set_restart_point(u, r);
  // Uses resolve rather than r, since set_restart_point may have moved it back to the first piece
  // of an expanded instruction; it must therefore run after that call.
  clear_sync_before(*u.dcache, t, u.tr->resolve);
  u.tr->why_fetch = kAfterFlush;

  // Needs the resolve_addr chosen above and the ring already emptied, as the group prepared here
  // is the one fetched after the wait.
  Group& g = prepare_current(ifu, ifu.resolve_addr);
  g.used = 0;
  g.re_ifetched = 0;
  g.br_addr = 0;
  g.btac_redirect = 0;
  g.guess_taken = 0;
  g.path = 3;
  g.get_eat = 5;
  g.flush_type = ifu.type_of_flush;
  g.origin = 5;
  g.lmq_number = ifu.lmq_hold_num;
  ifu.previous_fetch_addr = 0;
  ifu.br_confidence_counter = 0;
  u.st->flush_ifetching[t].xtime = now;
  u.st->fetch_state = 3;
  ifu.stager_count_over = 0;

  // Sets the wait from type_of_flush and moves fetch_state to 9, so spin_wait takes over at the
  // next dispatch.
  run_now<methods::ifetch_unit::get_spin_wait_time_ctrl>(c.object);
  return false;
}

}  // namespace model::fetch
