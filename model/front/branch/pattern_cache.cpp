// The pattern cache of the branch unit: the per-thread initialisation of the
// candidate segments, the statistics of every completed branch to the count
// register, the restore of the pattern history after a flush, and the
// prediction of a pattern branch's next target.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/pattern_rules.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kTotalsRow = 100;
constexpr std::int64_t kLastBranchRow = 99;

// Gives the thread's (`dummy`) candidate entries their segments: the 16
// entries in bcctr_segment equal groups.
void initialize_pattern_cache(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const std::int64_t thread = c.data<ctrl>()->dummy;
  const std::int64_t s = bru.bcctr_segment;
  if (thread < 0 || thread >= kCandidateTables) return fail_unhandled();
  if (s < 0 || s > kCandidates) {
    std::fprintf(stderr, "ERROR: bcctr_segment %lld cannot divide the %lld pattern-cache candidates of a thread\n",
                 static_cast<long long>(s), static_cast<long long>(kCandidates));
    java_exit(pass_time());
  }
  const std::int64_t per_segment = s != 0 ? kCandidates / s : kCandidates;
  Bcctr2_tag* entries = bru.bcctr[thread];
  for (std::int64_t e = 0; e < kCandidates; ++e) entries[e].seg = e / per_segment;
  if (bru.pat_debug != 0 && s != 0) {
    std::fprintf(stderr, " initialize pattern cache by trace %d entries %5d segment %5d div %5d t %f \n",
                 static_cast<int>(thread), static_cast<int>(kCandidates), static_cast<int>(s),
                 static_cast<int>(per_segment), pass_time());
    for (std::int64_t e = 0; e < kCandidates; ++e)
      std::fprintf(stderr, "    entry %3d seg %3d use %3d \n", static_cast<int>(e), static_cast<int>(entries[e].seg),
                   static_cast<int>(entries[e].use));
  }
}

// The statistics row of a branch address and thread: its own, a free one, or
// the last branch row, which every further new branch takes over.
Bcctr_tag& statistics_row(stat_& st, std::int64_t iaddr, std::int64_t thread, std::int64_t& n) {
  for (n = 0; n <= kTotalsRow; ++n)
    if (st.bcctr[n].iaddrr == iaddr && st.bcctr[n].trr == thread) return st.bcctr[n];
  for (n = 0; n <= kTotalsRow; ++n)
    if (st.bcctr[n].iaddrr == 0) break;
  if (n > kTotalsRow) n = kLastBranchRow;
  st.bcctr[n].iaddrr = iaddr;
  st.bcctr[n].trr = thread;
  return st.bcctr[n];
}

Task<> bcctr_stats(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  auto& st = *deref<stat_>(bru.stat_);
  if (b.branch_wrong != 0 && b.branch_wrong != 1) co_await unhandled_value();
  st.bcctr[kTotalsRow].iaddrr = 1;
  std::int64_t n = 0;
  Bcctr_tag& own = statistics_row(st, b.iaddr, b.trace, n);
  const bool in_pattern = b.guess_info.cnt_imfo & kInPattern;
  const bool by_pattern = b.guess_info.cnt_imfo & kPatternPredicted;
  const bool wrong = b.branch_wrong == 1;
  for (Bcctr_tag* row : {&own, &st.bcctr[kTotalsRow]}) {
    row->count += 1;
    if (in_pattern) row->in_pat += 1;
    if (in_pattern && by_pattern)
      (wrong ? row->pat_wg : row->pat_cg) += 1;
    else
      (wrong ? row->cc_wg : row->cc_cg) += 1;
  }
  if (pattern_debug(bru, st))
    std::fprintf(stderr,
                 " completed bcctr iaddr %8x stat_index %5d by id %8d trace %3d in_pat %d pat_pred %d branch_wrong %d "
                 "t %f \n",
                 static_cast<unsigned>(b.iaddr), static_cast<int>(n), static_cast<int>(b.id), static_cast<int>(b.trace),
                 in_pattern ? 1 : 0, by_pattern ? 1 : 0, static_cast<int>(b.branch_wrong), pass_time());
  if (!by_pattern) co_return;
  co_await call(methods::ifetch_unit::cnt_cache_outcome_inst, bru.traces[b.trace].ifu);
  std::int64_t used_wrong = 0;
  if (b.update_cnt_cache == 3)
    used_wrong = bru.cnt_cache_wrong;
  else if (b.update_cnt_cache == 4)
    used_wrong = bru.cnt_cache2_wrong;
  else
    co_await unhandled_value();
  st.PAT_CACHE[2 * used_wrong + bru.pat_cache_wrong].count += 1;
  st.PAT_CACHE[4].count += 1;
}

// The next target of the pattern branch in entry `x` of thread `trace` from
// its history; a confident row also sets next_tgt_win.
void predict_next_branch_inst(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const auto& b = *c.data<inst>();
  const auto& st = *deref<stat_>(bru.stat_);
  const std::int64_t thread = candidate_table(bru, b.trace);
  Imfo_tag& e = bru.bcctr_cntl[thread].imfo[b.x & (kCandidates - 1)];
  Bad bad;
  const std::int64_t key = pattern_key(bru, e.prev_tgt, e.prev_ghv, bad);
  if (bad) return stop_at(bad);
  const Bcctr_pat_tag* row = pattern_row(bru, key);
  if (!row) return;
  e.next_tgt = row->tgt;
  e.next_tgt_up = row->tgt_up;
  const bool debug = pattern_debug(bru, st);
  const auto index = static_cast<unsigned>(key & (kPatternRows - 1));
  if (debug)
    std::fprintf(stderr, "   flush hit pat cache for trace %d index %8x slot %4d tag %8x from id %d entry %d t %f \n",
                 static_cast<int>(b.trace), index, 0, static_cast<unsigned>(key), static_cast<int>(b.id),
                 static_cast<int>(b.x), pass_time());
  if (row->use < bru.bcctr_pat_accept) return;
  e.next_tgt_win = 1;
  e.next_tgt_val = row->use;
  if (debug)
    std::fprintf(stderr, "   flush predict hit pat cache for trace %d index %8x tag %8x from id %d t %f \n",
                 static_cast<int>(b.trace), index, static_cast<unsigned>(key), static_cast<int>(b.id), pass_time());
}

// The pattern branch of the thread takes back the history the flushed
// instruction saved, and predicts its next target again.
Task<> restore_pattern_cache(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  const auto& st = *deref<stat_>(bru.stat_);
  Bad bad;
  const Gate gate = wrong_path_gate(bru, st, b.id, b.trace, bad);
  if (bad) co_await fail_at(bad);
  if (gate == Gate::hold_noted && pattern_debug(bru, st))
    std::fprintf(stderr, " pattern cache wg avoid restore id %d tr %d  t %f \n", static_cast<int>(b.id),
                 static_cast<int>(b.trace), pass_time());
  if (gate != Gate::pass) co_return;
  const std::int64_t thread = candidate_table(bru, b.trace);
  std::int64_t n = 0;
  while (n < kCandidates && bru.bcctr[thread][n].in_pattern != 1) ++n;
  if (n == kCandidates) co_return;
  Imfo_tag& e = bru.bcctr_cntl[thread].imfo[n];
  e.prev_tgt = b.guess_info.prev_tgt;
  e.prev_ghv = b.guess_info.prev_ghv;
  if (pattern_debug(bru, st))
    std::fprintf(stderr, " flush restore id %d prev_tgt %8x prev_ghv %8x br_type %d t %f \n", static_cast<int>(b.id),
                 static_cast<unsigned>(e.prev_tgt), static_cast<unsigned>(e.prev_ghv), static_cast<int>(b.br_type),
                 pass_time());
  if (co_await truth(bru.pat_cache_predict_on_flush)) {
    b.x = n;
    co_await call(methods::br_unit::predict_next_branch_inst_inst, c.object);
  } else {
    e.next_tgt_win = e.next_tgt = e.next_tgt_up = 0;
  }
}

// The fetch-side prediction of entry `xx` of thread `abcd` (the branch's id,
// address and actual target in aa, zz and dummy4, for the print): true when
// its pattern row is confident. The row's use is left in yy.
bool predict_next_branch(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const auto& d = *c.data<ctrl>();
  const auto& st = *deref<stat_>(bru.stat_);
  Imfo_tag& e = bru.bcctr_cntl[d.abcd].imfo[bru.xx & (kCandidates - 1)];
  Bad bad;
  const std::int64_t key = pattern_key(bru, e.prev_tgt, e.prev_ghv, bad);
  if (bad) {
    stop_at(bad);
    return false;
  }
  const Bcctr_pat_tag* row = pattern_row(bru, key);
  if (!row) {
    e.next_tgt = e.next_tgt_up = 0;
    return false;
  }
  e.next_tgt = row->tgt;
  e.next_tgt_up = row->tgt_up;
  bru.yy = row->use;
  if (pattern_debug(bru, st)) {
    std::fprintf(stderr,
                 "   predict hit entry %3d pat cor %d id %8d tr %d iaddr %8x prt %8x prg %8x index %8x slot %4d ",
                 static_cast<int>(bru.xx), row->tgt == d.dummy4 ? 1 : 0, static_cast<int>(bru.aa),
                 static_cast<int>(d.abcd), static_cast<unsigned>(bru.zz), static_cast<unsigned>(e.prev_tgt),
                 static_cast<unsigned>(e.prev_ghv), static_cast<unsigned>(key & (kPatternRows - 1)), 0);
    std::fprintf(stderr, " tagp %8x from id %8d tgt %8x real %8x t %f \n", static_cast<unsigned>(key),
                 static_cast<int>(row->iid), static_cast<unsigned>(row->tgt), static_cast<unsigned>(d.dummy4),
                 pass_time());
  }
  return row->use >= bru.bcctr_pat_accept;
}

const bool defined = define_method<&initialize_pattern_cache>(methods::br_unit::initialize_pattern_cache_ctrl) &&
                     define_method<&bcctr_stats>(methods::br_unit::bcctr_stats_inst) &&
                     define_method<&predict_next_branch_inst>(methods::br_unit::predict_next_branch_inst_inst) &&
                     define_method<&restore_pattern_cache>(methods::br_unit::restore_pattern_cache_inst) &&
                     define_method<&predict_next_branch>(methods::br_unit::predict_next_branch_ctrl);

}  // namespace
}  // namespace model
