// The fetch-side check of the pattern cache for the branch being predicted:
// a thread's pattern branch takes its confident pattern target as its guess,
// its history advances, and a pattern that would change the outcome of the
// guess marks the group for a pattern redirect.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/pattern_rules.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// Predicts the next target of the entry from its history (the fetch-side
// prediction) and keeps whether it is confident.
Task<> predict_from_history(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& bru = *deref<br_unit>(ifu.bru);
  Imfo_tag& e = bru.bcctr_cntl[ifu.trace_if].imfo[bru.xx];
  const bool confident = co_await test(methods::br_unit::predict_next_branch_ctrl, ifu.bru);
  e.next_tgt_win = confident ? 1 : 0;
  if (confident) e.next_tgt_val = bru.yy;
  if (confident && pattern_debug(bru, *deref<stat_>(ifu.stat_))) std::fprintf(stderr, "   pattern wins \n");
}

// The pattern's target against the guess, counted for a correct-path branch;
// true when exactly one of them is the branch's target.
bool count_pattern_guess(stat_& st, const Inst_tag& r, const Imfo_tag& e) {
  Count_tag* k = st.CNT_CACHE2;
  k[30].count += 1;
  k[33].count += e.next_tgt_val;
  const bool guess_right = r.guess_info.target_addr == r.target_addr;
  if (e.next_tgt == r.target_addr) {
    k[31].count += 1;
    k[34].count += e.next_tgt_val;
    k[guess_right ? 36 : 37].count += 1;
    return !guess_right;
  }
  k[32].count += 1;
  k[35].count += e.next_tgt_val;
  k[guess_right ? 38 : 39].count += 1;
  return guess_right;
}

Task<> check_pattern_cache(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  auto& st = *deref<stat_>(ifu.stat_);
  auto& bru = *deref<br_unit>(ifu.bru);
  Decode_buf_save0_tag& g = current_group(ifu);
  Inst_tag& r = g.inst[ifu.br_decode_ptr];
  Guess_info_tag& gi = r.guess_info;
  const bool debug = pattern_debug(bru, st);
  Bad bad;
  const Gate gate = wrong_path_gate(bru, st, r.id, r.trace, bad);
  if (bad) co_await fail_at(bad);
  if (gate == Gate::hold_noted && debug)
    std::fprintf(stderr, " pattern cache wg avoid predict id %d  t %f \n", static_cast<int>(r.id), pass_time());
  d.late_BHT_redir = 0;
  if (gate != Gate::pass || r.br_type != 6) co_return;

  const bool shared = co_await truth(bru.shared_pattern_cache);
  const std::int64_t tag = candidate_tag(bru, r.iaddr, ifu.trace_if);
  bru.bcctr_trace = ifu.trace_if;
  // The shared mode works on thread 0's table for the check's duration.
  if (shared) ifu.trace_if = 0;
  std::int64_t n = 0;
  while (n < kCandidates && !(bru.bcctr[ifu.trace_if][n].tag == tag && bru.bcctr[ifu.trace_if][n].in_pattern == 1)) ++n;
  if (n < kCandidates) {
    Imfo_tag& e = bru.bcctr_cntl[ifu.trace_if].imfo[n];
    gi.cnt_imfo += kInPattern;
    ifu.xx = bru.xx = n;
    if (debug)
      std::fprintf(stderr, "   predict id %d iaddr %8x tag %8x entry %d t %f \n", static_cast<int>(r.id),
                   static_cast<unsigned>(r.iaddr), static_cast<unsigned>(tag), static_cast<int>(n), pass_time());
    gi.prev_tgt = e.prev_tgt;
    gi.prev_ghv = e.prev_ghv;
    if (debug)
      std::fprintf(stderr, "   predict id %d prev_tgt %8x prev_ghv %8x \n", static_cast<int>(r.id),
                   static_cast<unsigned>(e.prev_tgt), static_cast<unsigned>(e.prev_ghv));
    d.abcd = ifu.trace_if;
    bru.aa = r.id;
    bru.zz = r.iaddr;
    d.dummy4 = r.target_addr;
    const bool self_predicting = co_await truth(bru.bcctr_self_predict_pat);
    const std::int64_t history = ifu.ghist[now() % 4].pat;
    if (self_predicting) {
      if (co_await truth(bru.bcctr_use_my_ghv)) e.prev_ghv = history;
      co_await kernel::call<&predict_from_history>(c.object);
    }

    gi.target_addrp = e.next_tgt;
    gi.target_addrp_up = e.next_tgt_up;
    if (debug)
      std::fprintf(stderr, "   predict pattern for me id %d tgt_for_me(l,h)  %8x %8x \n", static_cast<int>(r.id),
                   static_cast<unsigned>(e.next_tgt), static_cast<unsigned>(e.next_tgt_up));
    const bool correct_path = r.id < kWrongPath;
    if (e.next_tgt_win != 0) {
      if (correct_path && count_pattern_guess(st, r, e)) d.late_BHT_redir = 1;
      gi.target_addr = e.next_tgt;
      gi.target_addr_up = e.next_tgt_up;
      gi.cnt_imfo += kPatternPredicted;
    } else if (correct_path) {
      st.CNT_CACHE2[45].count += 1;
      if (e.next_tgt != 0) st.CNT_CACHE2[46].count += 1;
    }
    if (debug)
      std::fprintf(stderr,
                   " predict final by pat %d correct %d  for me id %d tgt_for_me(l,h)  %8x %8x actual %8x %8x \n",
                   static_cast<int>(e.next_tgt_win), e.next_tgt == r.target_addr ? 1 : 0, static_cast<int>(r.id),
                   static_cast<unsigned>(gi.target_addr), static_cast<unsigned>(gi.target_addr_up),
                   static_cast<unsigned>(r.target_addr), static_cast<unsigned>(r.target_addr_up));

    // The history of the pattern branch moves to this occurrence.
    e.prev_tgt = co_await truth(bru.bcctr_use_real_prev_tgt) ? r.target_addr : gi.target_addr;
    e.prev_ghv = history;
    if (debug)
      std::fprintf(stderr, "   predict id %d I leave prev_tgt %8x prev_ghv %8x \n", static_cast<int>(r.id),
                   static_cast<unsigned>(e.prev_tgt), static_cast<unsigned>(e.prev_ghv));
    if (!self_predicting) co_await kernel::call<&predict_from_history>(c.object);
  }
  if (shared) ifu.trace_if = bru.bcctr_trace;
  if (d.late_BHT_redir) {
    g.pattern_redirect = 1;
    d.late_BHT_redir = 0;
  }
}

const bool defined = define_method<&check_pattern_cache>(methods::ifetch_unit::check_pattern_cache_ctrl);

}  // namespace
}  // namespace model
