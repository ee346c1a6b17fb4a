// BHT redirect (fetch state 4, set by the branch-target stage): fetch rolls
// back to the group after the predicting one, giving its quartets back, and
// restarts at the predicted target. Branch kinds 0x40 and 0x41, TAGE and
// pattern-cache redirects decide whether the redirected group is fetched in
// the same call.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/restart.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"

namespace model::fetch {

using namespace kernel;

namespace {

constexpr std::int64_t kRefetchedBranch = 100;  // added to pending_BHT_br_type
constexpr std::int64_t kTageNotTaken = 100;     // tage_redirect of the unit
constexpr std::int64_t kTageTaken = 101;
constexpr std::int64_t kKind40 = 0x40;
constexpr std::int64_t kKind41 = 0x41;
constexpr std::int64_t kAfterBhtRedirect = 4;  // why_fetch
constexpr std::int64_t kPartitionSwitchLpar = 100;
constexpr std::int64_t kPreciseFlushBit = std::int64_t{1} << 16;

// Far means image bit 1 is set or address bits 22 to 26 differ, that is, the target lies in
// another 4 MiB block; higher bits are ignored. From 0x3ffffc to 0x400000 is far although the
// distance is 4 bytes.
bool far_branch(const Inst_tag& b, std::int64_t target) {
  return ((b.image >> 1) & 1) != 0 || ((target >> 22) & 31) != ((b.iaddr >> 22) & 31);
}

// The path class of the redirected group by the kind of the redirecting branch.
std::int64_t redirect_path(std::int64_t kind, const Inst_tag& b, std::int64_t target) {
  if ((kind >= 4 && kind <= 7) || ((kind == 2 || kind == 3) && far_branch(b, target))) return 3;
  return kind == kKind40 ? 0 : 1;
}

// The pattern redirect's line is kept by the builds without scroll prints.
bool strictly_inside_scroll_window(const stat_& st) {
  const double t = pass_time();
  return st.scroll_begin2 < t && t < st.scroll_end2;
}

}  // namespace

// Works in order: settle the direction and target, roll the ring back, prepare the redirected
// group, move the trace position, clear the flush, then choose the result. True lets the
// redirected group be fetched in the same call; false leaves it for later, and is also returned
// after a failure.
bool bht_redirect(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();
  const int t = u.t;
  // Both values are kept in locals because the flush record is zeroed further down, while the
  // trace position still depends on them.
  const std::int64_t flush_id = u.flush_id();
  const bool flush_live = u.flush_live();

  u.bru->BHT_write_block_ifetch = 0;
  ifu.block_ifar_after_bypass_xt = 0;
  deref<gps>(ifu.newgps)->prefetch_speculative_ierat[t].on = 0;
  ifu.undo_bcp8 = 1;
  ifu.tage_redirect = 0;
  ifu.tage_eat = 0;
  ifu.resolve_taken = ifu.bht_specs.resolve_taken;
  ifu.resolve_addr = ifu.bht_specs.resolve_addr;

  Group& p = ring_entry(ifu, ifu.pending_BHT_ifetch_count);
  // The slot indexes p.inst just below, so it is checked before the branch is read.
  if (p.bht_br_decode_ptr < 0 || p.bht_br_decode_ptr >= kGroupSlots) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  const Inst_tag& b = p.inst[p.bht_br_decode_ptr];
  if (b.id < kFirstWrongGuessId && b.lpar_id == kPartitionSwitchLpar) u.tr->switch_partition = 3;
  // The unsigned comparison makes a negative branch id larger than any non-negative flush id, so
  // it does not trigger the flush.
  if (ifu.cosk_precise_flush_xt != 0 &&
      static_cast<std::uint64_t>(b.id) <= static_cast<std::uint64_t>(ifu.cosk_precise_flush_id)) {
    ifu.cosk_precise_flush_xt = 0;
    // The mark goes on the trace record after the branch, with the index wrapped to the ring. Ids
    // from kFirstWrongGuessId on leave the trace unmarked.
    if (b.id < kFirstWrongGuessId) u.tr->I[ring_index(b.id + 1, kTraceRing)].pad_ghv |= kPreciseFlushBit;
  }
  ifu.kill_prefetch_time = now;
  if (flush_live) clear_tage_entries(*u.bru, t, flush_id);

  ifu.pattern_redirect = 0;
  if (p.pattern_redirect == 1) {
    if (strictly_inside_scroll_window(*u.st) && u.bru->pat_debug != 0)
      std::fprintf(stderr, " pattern redirect id %d %f ", static_cast<int>(flush_id), pass_time());
    ifu.pattern_redirect = 1;
  }
  // Values above 1 mean TAGE taken and keep the target from bht_specs; the value 1 means not taken
  // and replaces both target and direction.
  if (p.tage_redirect > 1) {
    p.tage_redirect = 0;
    ifu.tage_redirect = kTageTaken;
    ifu.tage_redirect_id = p.tage_redirect_iid;
  } else if (p.tage_redirect == 1) {
    // TAGE not taken: the predicting group itself is fetched again.
    ifu.resolve_addr = p.fetch_addr;
    ifu.resolve_taken = 0;
    ifu.tage_redirect = kTageNotTaken;
    ifu.tage_redirect_id = p.tage_redirect_iid;
    // With the predicting group at count 12, roll_back below receives 11 instead of 12, which
    // makes room for group 12 to be fetched again.
    --ifu.pending_BHT_ifetch_count;
    ifu.tage_eat = p.tage_eat;
  }

  // Set only after the TAGE case above, which may have turned resolve_taken to 0.
  d.branch_taken = ifu.ifu_branch_cond = ifu.resolve_taken;
  ifu.redirected_re_ifetched_br = 0;
  if (ifu.pending_BHT_br_type >= kRefetchedBranch) {
    // A stored type of 102 becomes kind 2 with the refetch flag set. The stored type is reduced as
    // well, so later readers see the plain kind.
    ifu.pending_BHT_br_type -= kRefetchedBranch;
    ifu.redirected_re_ifetched_br = 1;
  }
  const std::int64_t kind = ifu.pending_BHT_br_type;
  // Kinds below 0 are allowed down to -14, which lands on counter 0; kind 0x40 uses counter 78.
  // Anything outside the array stops here, before the ring is rolled back.
  if (kind + 14 < 0 || kind + 14 >= std::ssize(u.st->IF[t][0])) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  ++u.st->IF[t][u.wg()][kind + 14].count;

  roll_back(ifu, ifu.pending_BHT_ifetch_count, true);
  ifu.stager_count = ifu.ifetch_count;
  ifu.stager_count_over = 0;
  if (flush_live)
    for (Group& g : ifu.decode_buf) g.get_eat = 0;

  if (ifu.tage_redirect != 0 && ifu.tage_redirect != kTageNotTaken && ifu.tage_redirect != kTageTaken) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  Group& g = prepare_current(ifu, ifu.resolve_addr);
  g.quartets_used = 0;
  g.flush_type = 0;
  g.tage_redirect_iid = ifu.tage_redirect != 0 ? ifu.tage_redirect_id : 0;
  // Origins 2 and 3 make the L1I access keep waiting on the thread's own nest request, where
  // another group would end it and put the unit in fetch state 7.
  g.origin = kind == kKind40 || kind == kKind41 ? 3 : 2;
  // Must follow the loop that clears get_eat in the whole ring, or this value would be lost. A
  // TAGE not-taken refetch restores the value saved from the predicting group; otherwise kind 0x40
  // gets 0 and other kinds 3.
  g.get_eat = ifu.tage_redirect == kTageNotTaken ? ifu.tage_eat : kind == kKind40 ? 0 : 3;
  g.path = redirect_path(kind, b, ifu.resolve_addr);
  ifu.stage_state = 0;
  ifu.fetch_state = 0;
  ifu.previous_fetch_addr = p.fetch_addr;

  // The trace resumes right behind the flushing instruction: flush id 40 gives 41, plus the bcp8
  // skip where the build has it, for kinds from 2 up except 0x40 and ids below kFirstWrongGuessId.
  if (flush_live) {
    u.tr->resolve = flush_id + 1;
    if (kBuild.bcp8_skip && flush_id < kFirstWrongGuessId && kind != kKind40 && kind >= 2)
      u.tr->resolve += bcp8_skip(*u.tr, flush_id);
  }
  u.tr->why_fetch = kAfterBhtRedirect;
  u.cmpl->flush[t].id = 0;
  u.cmpl->flush[t].on = 0;
  u.map->bht_flush = 0;
  u.st->flush_ifetching[t].xtime = now;
  u.st->fetch_state = 2;
  ifu.stager_count_over = 0;

  // A refetched branch leaves here, so it adds nothing to the power counters and takes none of the
  // TAGE or pattern delays below.
  if (ifu.redirected_re_ifetched_br == 1) {
    ifu.redirected_re_ifetched_br = 0;
    return true;
  }
  ifu.lbuf_hit_hold = 0;
  ++u.st->POWER_IFU[0].count;
  if (kind == kKind40 || kind == kKind41) ++u.st->POWER_IFU[2].count;
  if (kind == kKind40) ++u.st->POWER_IFU[3].count;

  // Tested before the TAGE and pattern cases, so kinds 0 and 1 never set tage_block_t.
  if (kind == 0 || kind == 1) return false;
  if (ifu.tage_redirect == kTageTaken) {
    ifu.tage_block_t = now + 1;
    return false;
  }
  // Without a pattern redirect the kind alone decides, also for TAGE not taken. With one, the
  // penalty setting decides instead, so setting 0 allows the same-call fetch even for kinds 0x40
  // and 0x41.
  if (ifu.pattern_redirect == 0) return kind != kKind40 && kind != kKind41;
  switch (u.bru->pattern_redirect_pen) {
    case 0:
      return true;
    case 1:
      return false;
    case 2:
      // Setting 2 differs from 1 only in moving tage_block_t to the next cycle, as a TAGE taken
      // redirect does.
      ifu.tage_block_t = now + 1;
      return false;
    default:
      kernel::fail_body(15, __LINE__);
      return false;
  }
}

}  // namespace model::fetch
