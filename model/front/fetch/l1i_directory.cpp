/*
 * Searches one directory set from way 0 upward without changing it, by EA tag through ea_match or
 * by real line through holds, and reports a way index, a count or a flag.
 */
#include "model/front/fetch/l1i_directory.hpp"

namespace model::fetch {

std::int64_t first_ea_match(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits) {
  for (std::int64_t w = 0; w < kL1iWays; ++w)
    if (ea_match(set[w], ea_tag, bits)) return w;
  return kNoWay;
}

std::int64_t ea_matches(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits) {
  std::int64_t n = 0;
  for (const L1iWay& w : set) n += ea_match(w, ea_tag, bits) ? 1 : 0;
  return n;
}

std::int64_t ea_alias(const L1iSet& set, std::int64_t ea_tag, std::int64_t bits, RealLine line) {
  for (std::int64_t w = 0; w < kL1iWays; ++w)
    if (ea_match(set[w], ea_tag, bits) && !holds(set[w], line)) return w;
  return kNoWay;
}

std::int64_t way_holding(const L1iSet& set, RealLine line) {
  for (std::int64_t w = 0; w < kL1iWays; ++w)
    if (holds(set[w], line) && set[w].tstamp != 0) return w;
  return kNoWay;
}

// Unlike way_holding, this does not test the stamp, so a way with stamp 0 counts too.
bool holds_invalidated(const L1iSet& set, RealLine line) {
  for (const L1iWay& w : set)
    if (holds(w, line) && w.iid == kInvalidatedLine) return true;
  return false;
}

// Stamps compare as unsigned, so stamp 0 goes first and a negative one counts as very new. Stamps
// 5, 3, 3, 9 give way 2, because <= lets the later way win.
std::int64_t oldest_way(const L1iSet& set) {
  std::int64_t oldest = 0;
  for (std::int64_t w = 1; w < kL1iWays; ++w)
    if (static_cast<std::uint64_t>(set[w].tstamp) <= static_cast<std::uint64_t>(set[oldest].tstamp)) oldest = w;
  return oldest;
}

}  // namespace model::fetch
