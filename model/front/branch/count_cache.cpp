// The count cache: the target prediction of branches to the count register
// from the history-hashed table cnt_cache and the address-indexed table
// cnt_cache2 with their selector (four threads: cnt_cache alone), and the
// judgement of both tables for an executed branch.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/branch/count_cache.hpp"
#include "model/inventory/steps.hpp"
#include "support/threads/model_functions.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;
using namespace branch::count_cache;

constexpr int kTargetRing = std::extent_v<decltype(ifetch_unit::br_cnt_targ)>;

// The 4-bit fold of a target, on which the table not chosen is judged.
[[maybe_unused]] std::int64_t fold4(std::int64_t low, std::int64_t high) {
  return get_folded_tag(static_cast<int>(low), 4, 32) ^ get_folded_tag(static_cast<int>(high), 4, 32);
}

// Keeps the target bits of taken count-register branches in id order: the
// entry after the newest older branch takes this one.
void note_target(ifetch_unit& ifu, const Inst_tag& r) {
  if (r.id >= kWrongPath || r.actually_taken == 0 || r.br_type <= 5) return;
  Br_cnt_targ_tag* ring = ifu.br_cnt_targ;
  int older = -1;
  for (int k = 0; k < kTargetRing; ++k)
    if (ring[k].iid < r.id && (older < 0 || ring[k].iid >= ring[older].iid)) older = k;
  if (older < 0) {
    std::fprintf(stderr, " br_cnt_targ array cant find id %d t %f \n", static_cast<int>(r.id), pass_time());
    older = 0;
  }
  Br_cnt_targ_tag& next = ring[(older + 1) % kTargetRing];
  if (next.iid == r.id) return;
  next.iid = r.id;
  next.addr_cnt = ((r.target_addr >> 5) & 0xf) << 5;
}

// The winner/loser count of a correct-path prediction.
void count_choice(stat_& st, const Inst_tag& r, std::int64_t code, bool chosen_right, bool other_right) {
  std::int64_t k = 0;
  if (code == kHashedOnly)
    k = chosen_right ? 1 : 3;
  else
    k = (code == kAddressedChosen ? 4 : 0) + (chosen_right ? (other_right ? 0 : 1) : (other_right ? 2 : 3));
  st.CNT_CACHE2[k + (r.branch_and_link == 1 ? 10 : 0)].count += 1;
}

bool check_branch_to_cnt(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& st = *deref<stat_>(ifu.stat_);
  auto& l1 = *deref<L1Icache>(ifu.icache);
  const auto& bru = *deref<br_unit>(ifu.bru);
  Decode_buf_save0_tag& g = current_group(ifu);
  Inst_tag& r = g.inst[ifu.br_decode_ptr];
  Guess_info_tag& gi = r.guess_info;
  note_target(ifu, r);
  if (r.br_type < 6) return false;
  if (r.br_type > 7) {
    fail_unhandled();
    return false;
  }
  gi.cnt_imfo = 0;
  gi.target_addr = g.target_addr;
  st.POWER_CNT_CAH_READ += 1;
  st.CNT_CACHE[r.br_type - 6].count += 1;
  if (st.perfect_count_cache != 0) {
    gi.target_addr = r.target_addr;
    gi.target_addr_up = r.target_addr_up;
    st.CNT_CACHE[r.br_type - 4].count += 1;
    st.CNT_CACHE[r.br_type - 2].count += 1;
    gi.guess_taken = r.actually_taken == 1 ? 1 : 0;
    if (gi.guess_taken) ifu.pending_BHT_redirect = ifu.temp_btag;
    return true;
  }
  if (r.branch_and_link != 0 && r.branch_and_link != 1) {
    fail_unhandled();
    return false;
  }
  const std::int64_t h = ifu.ghist[now() & 3].pat;
  std::int64_t code = kHashedOnly;
  if constexpr (CORVANE_THREADS != 4) {
    const std::int64_t i2 = (r.ifar_xaddr >> 5) & kAddressedMask;
    const Cnt_cache_tag& e2 = l1.cnt_cache2[i2][0];
    gi.target_addr2 = e2.target;
    gi.target_addr2_up = e2.target_up;
    gi.cnt_imfo += e2.confidence << 10;
    ifu.cnt_cache2_index = i2;
    if (!condition_ok(bru.hybrid_pattern_count_cache)) return false;
    const bool hybrid = bru.hybrid_pattern_count_cache == 1;
    if (hybrid && !condition_ok(bru.bcctr_pat[i2][0].pat_or_cc)) return false;
    if (hybrid && bru.bcctr_pat[i2][0].pat_or_cc == 1) {
      gi.target_addr2 = gi.target_addr2_up = 0;
      gi.cnt_imfo += kPatternOwned;
    }
  }
  const std::int64_t word = CORVANE_THREADS == 4 ? r.iaddr : r.ifar_xaddr;
  const std::int64_t i1 = hashed_index(word, h);
  gi.br_hash_ind = i1;
  // One hit a prediction, though two tables may be read for it: the hit
  // count is a share of the predictions.
  st.CNT_CACHE[r.br_type - 4].count += 1;
  const Cnt_cache_tag& e1 = l1.cnt_cache[i1][0];
  gi.target_addr1 = e1.target;
  gi.target_addr1_up = e1.target_up;
  ifu.br_cnt_confidence = e1.confidence;
  gi.cnt_imfo += e1.confidence << 5;
  ifu.cnt_cache_index = i1;
  if constexpr (CORVANE_THREADS != 4) {
    // The selector chooses, unless the pattern cache owns the address entry.
    const std::int64_t s = l1.cnt_cache_arb[ifu.cnt_cache2_index].select;
    code = s > 1 && !(gi.cnt_imfo & kPatternOwned) ? kAddressedChosen : kHashedChosen;
    gi.cnt_imfo += s;
  } else {
    ifu.br_to_cnt_gets_cnt = 0;
  }
  const bool addressed = code == kAddressedChosen;
  gi.target_addr = addressed ? gi.target_addr2 : gi.target_addr1;
  gi.target_addr_up = addressed ? gi.target_addr2_up : gi.target_addr1_up;
  if (r.id < kWrongPath)
    count_choice(st, r, code, gi.target_addr == r.target_addr,
                 (addressed ? gi.target_addr1 : gi.target_addr2) == r.target_addr);
  if (r.update_cnt_cache != 0) r.update_cnt_cache = code;
  if (!condition_ok(gi.guess_taken) || gi.guess_taken == 0) return false;
  if (gi.target_addr == r.target_addr) st.CNT_CACHE[r.br_type - 2].count += 1;
  ifu.pending_BHT_redirect = ifu.temp_btag;
  return true;
}

// Judges both tables, and the pattern cache, for an executed branch: the
// chosen table on the full target, the other on its 4-bit fold (four
// threads: both on the full target).
void cnt_cache_outcome(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& bru = *deref<br_unit>(ifu.bru);
  const auto& b = *c.data<inst>();
  const Guess_info_tag& gi = b.guess_info;
  const bool t1_full = gi.target_addr1 != b.target_addr || gi.target_addr1_up != b.target_addr_up;
  const bool t2_full = gi.target_addr2 != b.target_addr || gi.target_addr2_up != b.target_addr_up;
  if constexpr (CORVANE_THREADS == 4) {
    ifu.cnt_cache_wrong = t1_full;
    ifu.cnt_cache2_wrong = t2_full;
  } else {
    const std::int64_t x = fold4(b.target_addr, b.target_addr_up);
    const bool t1_fold = fold4(gi.target_addr1, gi.target_addr1_up) != x || gi.target_addr1 == 0;
    const bool t2_fold = fold4(gi.target_addr2, gi.target_addr2_up) != x || gi.target_addr2 == 0;
    const bool reads_count = b.spr_usage == 3;
    if (b.update_cnt_cache == kHashedChosen) {
      ifu.cnt_cache2_wrong = t2_fold;
      ifu.cnt_cache_wrong = t1_full || reads_count;
    } else if (b.update_cnt_cache == kAddressedChosen) {
      ifu.cnt_cache2_wrong = t2_full || reads_count;
      ifu.cnt_cache_wrong = t1_fold;
    } else {
      return fail_unhandled();
    }
  }
  if (gi.target_addrp == b.target_addr && gi.target_addrp_up == b.target_addr_up)
    bru.pat_cache_wrong = 0;
  else
    bru.pat_cache_wrong = gi.target_addrp == 0 ? 2 : 1;
  bru.cnt_cache_wrong = ifu.cnt_cache_wrong;
  bru.cnt_cache2_wrong = ifu.cnt_cache2_wrong;
}

void update_cnt_tgt(Ctx) {}

// Index hashes of a value in the record's `c`; nothing calls them.
std::int64_t hash_fold_index_br(Ctx c) { return c.data<inst>()->c & 0x1e0; }

std::int64_t hash_fold_index_hst(Ctx c) {
  const std::int64_t v = c.data<inst>()->c;
  if constexpr (CORVANE_THREADS == 4)
    return (v & 0x7f) ^ ((v >> 7) & 1);
  else
    return (v & 0x1ff) ^ ((v >> 9) & 1);
}

const bool defined = define_method<&check_branch_to_cnt>(methods::ifetch_unit::check_branch_to_cnt_ctrl) &&
                     define_method<&cnt_cache_outcome>(methods::ifetch_unit::cnt_cache_outcome_inst) &&
                     define_method<&update_cnt_tgt>(methods::ifetch_unit::update_cnt_tgt_inst) &&
                     define_method<&hash_fold_index_br>(methods::ifetch_unit::hash_fold_index_br_inst) &&
                     define_method<&hash_fold_index_hst>(methods::ifetch_unit::hash_fold_index_hst_inst);

}  // namespace
}  // namespace model
