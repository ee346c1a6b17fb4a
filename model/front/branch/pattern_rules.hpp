// The rules of the pattern cache that its fetch-side check, its restore, its
// predictions and its training share: the candidate tag, the pattern key and
// row, the segment of a branch, the wrong-path gate and the debug window.
#pragma once

#include <cstdint>

#include "model/front/branch/groups.hpp"

namespace model::branch {

inline constexpr std::int64_t kCandidateTables = std::extent_v<decltype(br_unit::bcctr)>;
inline constexpr std::int64_t kCandidates = std::extent_v<decltype(br_unit::bcctr), 1>;
inline constexpr std::int64_t kPatternRows = std::extent_v<decltype(br_unit::bcctr_pat)>;
inline constexpr std::int64_t kSegments = std::extent_v<decltype(br_unit::bcctr_seg)>;
// Bits of a branch's guess_info.cnt_imfo: it was the pattern branch at fetch,
// and the pattern's target was used.
inline constexpr std::int64_t kInPattern = std::int64_t{1} << 21;
inline constexpr std::int64_t kPatternPredicted = std::int64_t{1} << 20;

// The thread's candidate table and control record: thread 0's for every
// thread in the shared mode.
inline std::int64_t candidate_table(const br_unit& bru, std::int64_t thread) {
  return bru.shared_pattern_cache == 1 ? 0 : thread;
}

// The 10-bit hash of a branch address; in the shared mode the thread sits
// above it.
inline std::int64_t candidate_tag(const br_unit& bru, std::int64_t iaddr, std::int64_t thread) {
  const std::int64_t b = iaddr >> 2;
  const std::int64_t hash = (b ^ (b >> 10) ^ (b >> 20)) & 0x3ff;
  return bru.shared_pattern_cache == 1 ? hash + thread * 1024 : hash;
}

// The pattern key of a previous target and a history word: a hash of both,
// or with bcctr_tag_is_tgt the target's word address.
std::int64_t pattern_key(const br_unit& bru, std::int64_t prev_tgt, std::int64_t prev_ghv, Bad& bad);

// The pattern row of a key (its low 8 bits) when it holds that key, else null.
Bcctr_pat_tag* pattern_row(br_unit& bru, std::int64_t key);

// The segment of the branch `b` for its training, kept in b_seg, and the
// segment's counts of the update.
std::int64_t branch_segment(br_unit& bru, const stat_& st, const inst& b, Bad& bad);

// Whether a record passes the wrong-path gate: correct-path records always
// do; wrong-path ones by wg_use_pattern_cache (2: by the thread's fetch_wg
// switch, with a note when it holds them back).
enum class Gate { pass, hold, hold_noted };
Gate wrong_path_gate(const br_unit& bru, const stat_& st, std::int64_t id, std::int64_t thread, Bad& bad);

// True while the pattern-cache debug prints are on: pat_debug and a cycle
// strictly inside the print window, whose bounds are cycle words (a negative
// end is the last cycle).
inline bool pattern_debug(const br_unit& bru, const stat_& st) {
  return bru.pat_debug != 0 && cycle_between(st.scroll_begin2, st.scroll_end2);
}

}  // namespace model::branch
