// The L1.5's victim choice and the reference reports behind it. A miss
// replaces the least recently stamped way of the half of its set that was not
// used last; the frequency variants may give its place to the second-oldest
// way of that half or to a line that left the L1 unreferenced, judged by the
// per-line counts of L1 hits that the L1 data cache reports when a line
// leaves it; the miss-work variant may evict instead the demand line whose
// miss cost the most work.
#include <limits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// DcacheHit: reports by count below kBuckets, then the count and the sum of
// the larger ones, the count and the sum of those for lines not held, and the
// running sum and count of the average.
inline constexpr int kBuckets = 20;
inline constexpr int kLargeCount = 20, kLargeSum = 21, kNotHeldCount = 22, kNotHeldSum = 23;
inline constexpr int kAverageSum = 24, kAverageCount = 25;
inline constexpr std::int64_t kAverageWindow = 15;  // a longer run restarts at 2 reports and 1/8 of the sum

// The candidate of `ways` with the smallest stamp (unsigned; equal stamps go
// to the higher way) that `also` accepts; -1 when none does.
template <class Also>
int oldest(const L1_5_dir_tag (&ways)[kWays], Also also) {
  int best = -1;
  Cycle stamp = std::numeric_limits<Cycle>::max();
  for (int w = 0; w < kWays; ++w)
    if (also(w) && u(ways[w].tstamp) <= stamp) {
      best = w;
      stamp = u(ways[w].tstamp);
    }
  return best;
}

void get_lru(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  Request_tag& r = g->car34[0];
  d->a = r.addr;
  const int set = set_of(r.addr);
  const auto& ways = g->L1_5_dir[set];
  const std::int64_t side = g->L1_5_lru[set].side;
  if (side != 0 && side != 1) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  const auto in_half = [&](int w) { return (ways[w].number >= kWays / 2) == (side == 1); };
  int y = oldest(ways, in_half);
  if (y < 0) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  int h = oldest(ways, [&](int w) { return in_half(w) && ways[w].tstamp != ways[y].tstamp; });
  if (h < 0) h = y;

  const auto count = [&](int w) { return u(ways[w].xxx & kXxxCount); };
  const auto& hits = stat_of(*g).DcacheHit;
  const Cycle samples = u(hits[kAverageCount].count);
  const Cycle avg = samples == 0 ? 0 : u(hits[kAverageSum].count) / samples;
  std::int64_t& replaced = stat_of(*g).felru[0].count;
  const auto swap = [&] {
    y = h;
    ++replaced;
  };
  // The most recently stamped line of the whole set that left the L1 with no
  // hit.
  const auto dead_line = [&] {
    int dead = -1;
    for (int w = 0; w < kWays; ++w)
      if ((ways[w].xxx & kXxxUnreferenced) != 0 && count(w) == 0 &&
          (dead < 0 || u(ways[w].tstamp) >= u(ways[dead].tstamp)))
        dead = w;
    if (dead < 0) return false;
    y = dead;
    ++replaced;
    return true;
  };
  switch (g->freq_enhanced_lru) {
    case 0: break;
    case 1:
      if (ways[h].xxx != 0 && count(y) > count(h)) swap();
      break;
    case 2:
      if (count(h) > avg + 1) swap();
      break;
    case 3:
      if (count(h) > 8) swap();
      break;
    case 4: dead_line(); break;
    case 5:
      if (count(y) < count(h)) swap();
      break;
    case 6:
      if (!dead_line() && count(h) > avg) swap();
      break;
    case 7:
      if (count(h) > avg)
        swap();
      else
        dead_line();
      break;
    default:
      kernel::fail_body(15, __LINE__);
      return;
  }

  switch (g->mwa_miss_work_alg) {
    case 0:
    case 2: break;
    case 1: {
      const auto demand = [&](int w) { return ways[w].cmdx == 3 && ways[w].PF == 0; };
      if (!demand(y)) break;
      int costly = y;
      for (int w = 0; w < kWays; ++w)
        if (demand(w) && ways[w].miss_work >= ways[costly].miss_work) costly = w;
      d->g = costly;
      if (ways[costly].miss_work > g->mwa_threshold && ways[costly].mw_conf != 0) y = costly;
      break;
    }
    default:
      kernel::fail_body(15, __LINE__);
      return;
  }

  d->h = h;
  d->y = y;
  switch (r.state) {
    case 2: r.missed_L15 = 1; break;
    case 4: r.missed_L15 = 2; break;
    default:
      kernel::fail_body(15, __LINE__);
      return;
  }
  r.replace = y;
}

// The report of a line leaving the L1 data cache: `a`, `b` its address, `c`
// its L1 hits, `x` its prefetch mark and `u` that of the load-miss entry that
// replaces it.
void update_hit_ref(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<ref>();
  auto& hits = stat_of(*g).DcacheHit;
  auto& ways = g->L1_5_dir[set_of(d->a)];
  int v = 0;
  while (v < kWays && !(ways[v].valid != 0 && same_line(ways[v].addrx, ways[v].Haddrx, d->a, d->b))) ++v;
  if (v == kWays) {
    ++hits[kNotHeldCount].count;
    hits[kNotHeldSum].count += d->c;
    return;
  }
  d->v = v;
  std::int64_t& xxx = ways[v].xxx;
  if (d->u != 0) xxx |= kXxxPrefetchAlloc;
  if (d->x != 0) xxx |= kXxxPrefetched;
  if (d->c != 0)
    xxx += d->c;
  else
    xxx |= kXxxUnreferenced;
  if (u(d->c) < kBuckets) {
    ++hits[d->c].count;
  } else {
    ++hits[kLargeCount].count;
    hits[kLargeSum].count += d->c;
  }
  ++hits[kAverageCount].count;
  hits[kAverageSum].count += d->c;
  if (hits[kAverageCount].count > kAverageWindow) {
    hits[kAverageCount].count = 2;
    hits[kAverageSum].count = s(u(hits[kAverageSum].count) >> 3);
  }
}

const bool defined = define_method<&get_lru>(methods::gps::get_L1_5_lru_gpsctrlx) &&
                     define_method<&update_hit_ref>(methods::gps::update_L1_5_hit_ref);

}  // namespace
}  // namespace model::l15
