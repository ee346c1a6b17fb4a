// The fetch-time direction read of one branch from the branch unit's tables,
// then its target checks (link stack, count cache); and the fetch unit's own
// table copies, which nothing reads.
#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// A br_type with this value does not describe a branch: read_BHT prints the id and ends the run
// when it meets one.
constexpr std::int64_t kStopMarker = 999;

// The cycle's global history and its folds, for the callers' indices.
void compute_xor_indices(Ctx c) {
  // ghist is a ring of four histories picked by the cycle, so this must run in the same cycle as
  // the caller's own lookup to see the same history.
  const auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  const std::int64_t h = ifu.ghist[now() % 4].pat;
  // The raw history stays in dummy1 for the trace print in read_conditional. The fold XORs bits 9
  // and up onto the low bits: h = 0x600 gives 0x600 ^ 0x3 = 0x603.
  d.dummy1 = h;
  d.dummy = h & 0x7ff;
  d.y = d.dummy3 = history_fold(h);
}

// The branch-always forms of a relative conditional branch to the next
// instruction: nothing to redirect.
bool branches_to_next(const Inst_tag& in) {
  // These are the top three bits of the BO field. 5 and 7 are the patterns 1x1 that ignore both
  // the condition and the counter. The tests below require a relative address and a displacement
  // of one word; the link bit is ignored, so 0x42800004 and 0x429f0005 both match.
  const std::int64_t bo_high = (in.image >> 23) & 7;
  return in.opcode == 16 && (bo_high == 5 || bo_high == 7) && (in.image & 2) == 0 && ((in.image >> 2) & 0x3fff) == 1;
}

// Counts a direction guess of a correct-path branch by the table that chose
// it and whether the local and global guesses agreed, for the thread and all
// threads.
void count_guess(ifetch_unit& ifu, const Inst_tag& in, std::int64_t chooser, stat_& st) {
  const Guess_info_tag& gi = in.guess_info;
  const std::int64_t agree = gi.lgt == gi.ggt ? 1 : 0;
  const bool right = gi.guess_taken == in.actually_taken;
  // The column is 0 for wrong and agreeing, 1 for wrong and differing, 2 for right and differing,
  // 3 for right and agreeing.
  const std::int64_t k = right ? 2 + agree : 1 - agree;
  // Row number_of_traces, one past the last thread, holds the sum over all threads.
  for (std::int64_t row : {ifu.trace_if, static_cast<std::int64_t>(kernel::run_parameters.number_of_traces)})
    st.GL_LC[row][chooser][in.actually_taken][k].count += 1;
  if (right && in.bcp8 == 12) st.bcp8[(in.image & 0xfffc) == 8 ? 0 : 1][in.val2][5].count += 1;
}

// The direction of a conditional branch from the local, global and selector
// tables, by the prediction mode.
void read_conditional(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  auto& st = *deref<stat_>(ifu.stat_);
  auto& bru = *deref<br_unit>(ifu.bru);
  Inst_tag& in = current_group(ifu).inst[ifu.br_decode_ptr];
  Guess_info_tag& gi = in.guess_info;
  const DirectionIndices ix = direction_indices(in.iaddr, ifu.ghist[now() % 4].pat);
  // Bit 0 alone is the direction, so state 2 (saturated) and state 0 both predict not taken. The
  // full states are kept in guess_info because the update at execution starts from them.
  gi.lgt = bru.BHT[ix.b].ctr & 1;
  gi.bht_bits = in.local_predict = bru.BHT[ix.b].ctr;
  gi.barb_bits = bru.BHT[ix.b].arb;
  ifu.local_index = ix.b;
  d.x = in.iaddr >> 2;
  run_now<methods::ifetch_unit::compute_xor_indices_ctrl>(c.object);
  if (kernel::failed()) return;
  // The shift by 3 matches the one in direction_indices. The lookups here use ix; these fields
  // only hand the values on.
  d.y <<= 3;
  d.dummy <<= 3;
  d.dummy3 <<= 3;
  d.u = ix.g;
  d.dummy2 = ix.g2;
  gi.ggt = bru.GHT[ix.g].ctr & 1;
  gi.ght_bits = in.globl_predict = bru.GHT[ix.g].ctr;
  ifu.globl_confidence = bru.GHT[ix.g].confidence;
  ifu.globl_index = ix.g;
  // A perfect prediction leaves before the selector is read, so the selector fields, br_hedge and
  // br_confidence are not set on this path.
  if (st.perfect_BHT) {
    gi.guess_taken = in.actually_taken;
    st.PROB[0].count += 1;
    return;
  }
  d.dummy4 = ix.a;
  d.x = bru.ARB[ix.a].arb & 1;
  in.arbit_predict = gi.arb_bits = bru.ARB[ix.a].arb;
  ifu.arbit_index = ix.a;
  // With the global table off, mode 2 falls back to the local guess. Mode 1 still takes the global
  // one, as it does not look at d.x.
  if (bru.cosk_ght_powered_off) d.x = 0;
  in.br_hedge = 0;
  switch (st.branch_prediction_resources_dyn) {
    case 0:
      gi.guess_taken = gi.lgt;
      // d.x is also the chooser column in count_guess, so the fixed modes must set it to the table
      // they used.
      d.x = 0;
      break;
    case 1:
      gi.guess_taken = gi.ggt;
      d.x = 1;
      break;
    case 2:
      gi.guess_taken = d.x == 0 ? gi.lgt : gi.ggt;
      break;
    default:
      return fail_unhandled();
  }
  const std::int64_t lp = in.local_predict, gp = in.globl_predict, ap = in.arbit_predict;
  // Strong means both tables are saturated in the same direction, or the selector is saturated
  // toward a table that is itself saturated. Local 1, global 2, selector 3 is strong; local 3,
  // global 2, selector 1 is not.
  const bool strong = (lp == 3 && gp == 3) || (lp == 2 && gp == 2) || ((gp == 2 || gp == 3) && ap == 3) ||
                      ((lp == 2 || lp == 3) && ap == 2);
  in.br_confidence = strong ? 1 : 0;
  // A direction known beforehand overrides the tables, so it must come after the mode switch. Such
  // branches are left out of the guess counts below.
  if (in.priori) {
    in.br_confidence = 3;
    gi.guess_taken = in.priori_taken;
  }
  if (bru.cosk_ght_powered_off) in.br_confidence = 3;
  // Only correct-path ids are counted. The outcome and val2 become array indices in count_guess,
  // hence the range checks first.
  if (in.priori == 0 && in.id >= 1 && in.id < kWrongPath) {
    if (in.actually_taken != 0 && in.actually_taken != 1) return fail_unhandled();
    if (in.bcp8 == 12 && (in.val2 < 0 || in.val2 >= static_cast<std::int64_t>(std::extent_v<decltype(stat_::bcp8), 1>)))
      return fail_unhandled();
    count_guess(ifu, in, d.x, st);
    if (st.bht_print) {
      std::fprintf(stderr, " BRpred: id %8d iaddr %8x b_ind %8x b_pre %d ghv %8x ", static_cast<int>(in.id),
                   static_cast<unsigned>(in.iaddr), static_cast<unsigned>(ix.b), static_cast<int>(lp),
                   static_cast<unsigned>(d.dummy1));
      std::fprintf(stderr, "g_ind %8x g_pre %d a_ind %8x a_pre %d win %d dir %d cor %d t %f \n",
                   static_cast<unsigned>(ix.g), static_cast<int>(gp), static_cast<unsigned>(ix.a), static_cast<int>(ap),
                   static_cast<int>(d.x), static_cast<int>(gi.guess_taken), gi.guess_taken == in.actually_taken ? 1 : 0,
                   pass_time());
    }
  }
}

// Settles the guessed direction first, then the target, then whether fetch must redirect. The
// target checks run through c.object, so guess_info has to be filled before them.
void read_BHT(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  Decode_buf_save0_tag& g = current_group(ifu);
  Inst_tag& in = g.inst[ifu.br_decode_ptr];
  Guess_info_tag& gi = in.guess_info;
  // Only the first taken branch is recorded; later ones keep its target until
  // btcalc_actually_taken is cleared.
  if (in.actually_taken != 0 && ifu.btcalc_actually_taken == 0) {
    ifu.btcalc_actually_taken = 1;
    ifu.btcalc_actually_addr = in.target_addr;
  }
  in.ifar_xaddr = g.fetch_addr;
  if ((in.br_type & 1) == 0) {
    // Unconditional branches follow the trace.
    if (in.actually_taken != 0 && in.actually_taken != 1) return fail_unhandled();
    in.br_confidence = 2;
    gi.lgt = gi.ggt = gi.guess_taken = in.actually_taken;
    // With nothing to jump to, the target switch and both target checks are skipped.
    if (in.actually_taken == 0) {
      ifu.pending_BHT_redirect = 0;
      return;
    }
  } else {
    read_conditional(c);
    if (kernel::failed()) return;
  }
  // Types 2 and 3 take their target straight from the trace. The other valid types start from 0
  // before the link stack and count cache checks run.
  switch (in.br_type) {
    case 2:
    case 3:
      gi.target_addr = in.target_addr;
      break;
    case 0:
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
      gi.target_addr = 0;
      break;
    case kStopMarker:
      std::fprintf(stderr, " saw br 999 id %d ", static_cast<int>(in.id));
      java_exit(pass_time());
    default:
      return fail_unhandled();
  }
  // A check that returns true ends the read with pending_BHT_redirect unchanged, and the count
  // cache is then not consulted after a link stack hit.
  if (test_now<methods::ifetch_unit::check_branch_to_and_link_ctrl>(c.object) || kernel::failed()) return;
  if (test_now<methods::ifetch_unit::check_branch_to_cnt_ctrl>(c.object) || kernel::failed()) return;
  // A not-taken guess leaves pending_BHT_redirect as it was; a taken guess sets it to the branch's
  // tag, or clears it when the target is the next instruction anyway.
  if (gi.guess_taken == 1) ifu.pending_BHT_redirect = branches_to_next(in) ? 0 : ifu.temp_btag;
}

void hedge_fetch_save(Ctx) { kernel::fail_body(15, 157368); }

// The fetch unit's own table copies: the state the branch saw, counted one
// step toward its outcome (and the selector toward the table that was right).
void update_own_tables(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<inst>();
  // Size minus one serves as an index mask, which reaches every entry only while the table size is
  // a power of two. These sizes are the fetch unit's own, separate from kLocalMask and its
  // siblings.
  constexpr std::int64_t kOwnLocal = std::extent_v<decltype(ifetch_unit::BHT)> - 1;
  constexpr std::int64_t kOwnGlobal = std::extent_v<decltype(ifetch_unit::GHT)> - 1;
  constexpr std::int64_t kOwnSelector = std::extent_v<decltype(ifetch_unit::ARB)> - 1;
  // Counts linearly and clamps to 0 to 3, without the state tables the branch unit uses.
  auto step = [](std::int64_t s, bool up) {
    return up ? std::min<std::int64_t>(s + 1, 3) : std::max<std::int64_t>(s - 1, 0);
  };
  const std::int64_t word = b.iaddr >> 2;
  const bool taken = b.actually_taken != 0;
  std::int64_t& local = ifu.BHT[word & kOwnLocal].ctr;
  // The new value comes from the state seen at fetch, not from the entry's present one: if the
  // branch saw 1 and is taken, 2 is stored whatever was written in between.
  local = step(b.guess_info.bht_bits, taken);
  // Uses the history recorded with the branch, since the current one has moved on. It is shifted
  // but not folded, so this index can differ from direction_indices.
  const std::int64_t g = word ^ (b.flush_info.ghist[b.flush_info.gclock % 4].pat << 3);
  std::int64_t& global = ifu.GHT[g & kOwnGlobal].ctr;
  global = step(b.guess_info.ght_bits, taken);
  // When both tables guessed alike the outcome says nothing about which is better, so the
  // selectors stay. Unlike the counters above, they step from their current value.
  if (b.my_BIQ_ggt != b.my_BIQ_lgt) {
    deref<stat_>(ifu.stat_)->BHT_ACC[1].count += 1;
    b.writing_BHT = 1;
    const bool global_right = b.my_BIQ_ggt == b.actually_taken;
    ifu.GHT[g & kOwnGlobal].arb = step(ifu.GHT[g & kOwnGlobal].arb, global_right);
    ifu.ARB[g & kOwnSelector].arb = step(ifu.ARB[g & kOwnSelector].arb, global_right);
  }
}

// The chain stops at the first registration that returns false, leaving the later methods
// undefined.
const bool defined = define_method<&compute_xor_indices>(methods::ifetch_unit::compute_xor_indices_ctrl) &&
                     define_method<&read_BHT>(methods::ifetch_unit::read_BHT_ctrl) &&
                     define_method<&hedge_fetch_save>(methods::ifetch_unit::hedge_fetch_save_ctrl) &&
                     define_method<&update_own_tables>(methods::ifetch_unit::update_BHT_GHT_inst);

}  // namespace
}  // namespace model
