// The sampling's read of the kept unified-mapper count.
#include <bit>

#include "model/front/fetch_stats/umapper_count.hpp"

namespace model::fetch_stats {

namespace {

// The count from the map itself: the taken entries, every other one marked.
void recount(UmapperCount& c, const mapper& map) {
  c.map = map.umapper;
  c.taken = 0;
  for (std::uint64_t& word : c.marked) word = 0;
  for (std::int64_t i = 0; i < kUmapperEntries; ++i) {
    const Umapper_tag& u = map.umapper[i];
    if (u.iid != 0) ++c.taken;
    else c.marked[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

}  // namespace

std::int64_t held_umapper_entries(const mapper& map, std::int64_t now) {
  UmapperCount& c = umapper_count;
  if (c.map != map.umapper || now != c.sampled + 1) recount(c, map);
  c.sampled = now;
  std::int64_t n = c.taken;
  // A marked entry not taken stays marked while its reuse time is to come;
  // once it has come, or the entry is taken (and counted as taken), only a
  // new write can make it held again, and that marks it.
  for (int w = 0; w < kUmapperWords; ++w)
    for (std::uint64_t bits = c.marked[w]; bits != 0; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      const Umapper_tag& u = map.umapper[w * 64 + k];
      if (u.iid == 0 && u.ready_time > now) ++n;
      else c.marked[w] &= ~(std::uint64_t{1} << k);
    }
  return n;
}

}  // namespace model::fetch_stats
