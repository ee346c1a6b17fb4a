// The directory lookup and the RCQ ranking that fetches and store unloads
// share.
#include <cstdint>

#include "model/nest/slice/fetch_words.hpp"

namespace model::slice_model {
namespace {

// Both functions choose by rank and leave the choice in the slice or the request, but neither
// claims what it picks: the caller fills the way or marks the entry used.
constexpr std::uint64_t kNoVictimAge = 0xFFFFFFFF;  // a way stamped later than this is never a victim
constexpr std::int64_t kRcqEntries = 6;

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

}  // namespace

bool look_up(slice& s, req& r, std::int64_t mark) {
  Dir_tag(&set)[8] = s.dir[r.L2echo][r.addr_set];
  r.dir_status = 0;
  for (std::int64_t w = 0; w < 8; ++w)
    if (line_of(set[w].tag_addr) == line_of(r.addr) && set[w].tag_Haddr == r.Haddr) {
      // Keeps the state from before the mark, so the caller sees what the line was.
      r.dir_status = set[w].status;
      set[w].tstamp = at(now());
      if (mark != 0) set[w].status = mark;
      r.L2_slot = w;
      break;
    }
  if (s.L2_infinite == 1) r.dir_status = 2;
  // Comes after the infinite-L2 override, so a forced miss wins over it.
  if (r.force_L2_miss == 1) r.dir_status = 0;
  r.stat_L2_hit = r.dir_status != 0;
  r.stat_L2_hit_modified = r.dir_status == 4;
  if (r.stat_L2_hit) {
    r.stat_L2_co = 0;
    return true;
  }
  std::int64_t victim = -1;
  // Oldest stamp wins, the higher way among equals.
  for (std::int64_t w = 0; w < 8; ++w)
    if (u(set[w].tstamp) <= kNoVictimAge && (victim < 0 || u(set[w].tstamp) <= u(set[victim].tstamp))) victim = w;
  if (victim < 0) return false;
  r.L2_slot = victim;
  r.stat_L2_co = (u(set[victim].status) & 0xF) == 4;
  return true;
}

std::int64_t ranked_free_entry(slice& s) {
  // The ranking rotates with each call: a counter of 8 ranks entries 0 to 5 as 2, 1, 0, 5, 4, 3,
  // so entry 2 is preferred, and entry 3 next time.
  for (std::int64_t k = 0; k < kRcqEntries; ++k) s.rcq[k].prec = at((u(s.prev_rcq_prec) - u(k)) % kRcqEntries);
  ++s.prev_rcq_prec;
  std::int64_t pick = -1;
  for (std::int64_t k = 0; k < kRcqEntries; ++k)
    if (s.rcq[k].used == 0 && (pick < 0 || u(s.rcq[k].prec) <= u(s.rcq[pick].prec))) pick = k;
  return pick;
}

}  // namespace model::slice_model
