// The L1I directory as the access agent searches it: a set of ways of
// 128-byte lines, set and EA tag from the effective address, the real tag
// and second real word from the translation, a per-thread valid mask.
#pragma once

#include <cstdint>

#include "model/front/fetch/fetch_build.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

using L1iWay = Dir3_tag;
using L1iSet = Dir3_tag[kL1iWays];

inline constexpr std::int64_t kNoWay = -1;
inline constexpr std::int64_t kInvalidatedLine = 999999991;  // iid of an invalidated line

inline std::int64_t l1i_set_of(std::int64_t ea) { return (ea >> 7) & (kL1iSets - 1); }
inline std::int64_t l1i_ea_tag_of(std::int64_t ea) { return (ea >> 7) & 0x1ffff; }
inline std::int64_t l1i_real_tag_of(std::int64_t real) { return (real >> 7) & 0x1ffffff; }

// The real line of an access.
struct RealLine {
  std::int64_t tag1, tag2;
  bool operator==(const RealLine&) const = default;
};
inline RealLine real_line(const ref& r) { return {l1i_real_tag_of(r.r_addr_a), r.r_addr_b}; }
inline bool holds(const L1iWay& w, RealLine line) { return w.tag1 == line.tag1 && w.tag2 == line.tag2; }

// A valid way with the EA tag that is valid for every thread bit in `bits`.
inline bool ea_match(const L1iWay& w, std::int64_t ea_tag, std::int64_t bits) {
  return w.ea_tag == ea_tag && (w.trace_field & bits) == bits && w.tstamp != 0;
}

// The first EA-matching way, or kNoWay.
std::int64_t first_ea_match(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits);

// The number of EA-matching ways.
std::int64_t ea_matches(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits);

// Whether the look-up searches the set by EA tag: in the builds that count
// the matching ways, only when exactly one way matches (two ways holding the
// same line for the thread make every look-up miss).
inline bool ea_searched(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits) {
  return !kBuild.ea_match_count || ea_matches(set, ea_tag, bits) == 1;
}

// The first EA-matching way that holds another real line (an EA alias), or kNoWay.
std::int64_t ea_alias(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits, RealLine line);

// The first valid way that holds the real line, or kNoWay.
std::int64_t way_holding(const L1iSet& set, RealLine line);

// True when a way holds the real line as an invalidated copy.
bool holds_invalidated(const L1iSet& set, RealLine line);

// The way an infinite cache replaces: the smallest stamp, the highest way
// among equal ones.
std::int64_t oldest_way(const L1iSet& set);

}  // namespace model::fetch
