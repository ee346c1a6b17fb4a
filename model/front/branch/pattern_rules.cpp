/*
 * Derives pattern keys from branch history, finds their rows, assigns branches to segments and
 * gates wrong-path records. The key both picks the row and serves as its tag. Unsupported settings
 * are reported through bad, so a result counts only while bad is unset.
 */
#include "model/front/branch/pattern_rules.hpp"

namespace model::branch {

std::int64_t pattern_key(const br_unit& bru, std::int64_t prev_tgt, std::int64_t prev_ghv, Bad& bad) {
  if (bru.bcctr_tag_is_tgt == 1) return prev_tgt >> 2;
  if (bru.bcctr_tag_is_tgt != 0) bad = bad_here();
  const std::int64_t t = prev_tgt;
  const std::int64_t hash = ((t >> 2) ^ (t >> 12) ^ (t >> 22)) & 0x3ff;
  // With prev_tgt 0x2004 the hash is 3; prev_ghv 0x405 folds to 5 ^ 1, so the key is 7.
  return hash ^ (prev_ghv & 0x3ff) ^ ((prev_ghv >> 10) & 0x3ff);
}

Bcctr_pat_tag* pattern_row(br_unit& bru, std::int64_t key) {
  Bcctr_pat_tag& row = bru.bcctr_pat[key & (kPatternRows - 1)][0];
  // Keys equal in their low bits share one row, so the full key must match.
  return row.valid == 1 && row.tag == key ? &row : nullptr;
}

std::int64_t branch_segment(br_unit& bru, const stat_& st, const inst& b, Bad& bad) {
  const std::int64_t s = bru.bcctr_segment;
  const std::int64_t n = st.the_real_number_of_traces;
  const std::int64_t word = b.iaddr >> 2;
  std::int64_t seg = -1;
  if (s < 2) {
    seg = 0;
  } else if (bru.shared_pattern_cache == 1) {
    // Each group of threads has a segment of its own.
    if (n / s > 0) seg = bru.bcctr_trace / (n / s);
  } else if (n == 1 && (s == 2 || s == 4 || s == 8)) {
    // With four segments, iaddr 0x1c is word 7 and lands in segment 3.
    seg = word & (s - 1);
  } else if (n == 2 && (s == 2 || s == 4)) {
    seg = word & (s - 1);
  } else if (n == 4 && s == 2) {
    seg = word & 1;
  } else if (n == 8) {
    seg = 0;
  }
  // Combinations without a rule keep -1 and stop here, before b_seg or the counts change.
  if (seg < 0 || seg >= kSegments) {
    bad = bad_here();
    return 0;
  }
  bru.b_seg = seg;
  if (s >= 2) {
    Bcctr_seg_tag& counts = bru.bcctr_seg[seg];
    counts.total += 1;
    if (b.branch_wrong == 1) counts.total_wr += 1;
    if (b.branch_wrong == 0) counts.total_rt += 1;
  }
  return seg;
}

Gate wrong_path_gate(const br_unit& bru, const stat_& st, std::int64_t id, std::int64_t thread, Bad& bad) {
  if (id <= kWrongPath) return Gate::pass;
  switch (bru.wg_use_pattern_cache) {
    case 0:
      return Gate::hold;
    case 1:
      return Gate::pass;
    case 2:
      return st.fetch_wg[thread][3].count != 0 ? Gate::pass : Gate::hold_noted;
    default:
      bad = bad_here();
      return Gate::hold;
  }
}

}  // namespace model::branch
