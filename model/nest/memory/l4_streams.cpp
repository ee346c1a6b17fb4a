// The L4's prefetch streams: the memory data of an L2 prefetch that carries
// the stream flag advance the stream holding its pair of lines, or start one
// when no stream covers its 128 KB region; the memory controller's periodic
// scheduler installs the next two lines of the stream least far ahead. A
// stream walks its region in pairs of lines, up or down, and never leaves it.
#include <cstdint>
#include <limits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/memory/l4_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kDescending = 1;  // `direction`
constexpr std::int64_t kNewLimit = 70, kNewAhead = 6;  // `pref_ahead`, `curr_ahead` of a new stream
constexpr std::int64_t kLine = 128, kPair = 256;

// The address `lines` lines ahead of the stream's position.
std::int64_t ahead(const L4_prq_tag& e, std::int64_t lines) {
  return e.direction == kDescending ? e.addrx - lines * kLine : e.addrx + lines * kLine;
}

// Moves the stream one pair on unless that would leave its region; `c` :=
// the address `pref_ahead` lines ahead of it.
void advance(L4_prq_tag& e, gpsctrlx& d) {
  const std::int64_t next = e.direction == kDescending ? e.addrx - kPair : e.addrx + kPair;
  if (l4_region(next) == l4_region(e.addrx)) e.addrx = next;
  d.c = ahead(e, e.pref_ahead);
  e.tstamp = now();
}

bool direct_hit_L4(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (std::int64_t z = 0; z < size_of(g.L4_prq); ++z) {
    L4_prq_tag& e = g.L4_prq[z];
    if (e.tstamp == 0 || e.Haddrx != d.b || l4_pair(e.addrx) != l4_pair(d.a)) continue;
    d.z = z;
    advance(e, d);
    if (e.curr_ahead > 1) e.curr_ahead -= 2;
    if (l4_region(e.addrx) != l4_region(d.c)) e.pref_ahead -= 2;  // the limit lies beyond the region's end
    d.c = e.curr_ahead;
    return true;
  }
  return false;
}

bool alias_hit_L4(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (std::int64_t z = 0; z < size_of(g.L4_prq); ++z) {
    const L4_prq_tag& e = g.L4_prq[z];
    if (e.tstamp == 0 || e.Haddrx != d.b || l4_region(e.addrx) != l4_region(d.a)) continue;
    d.z = z;
    return true;
  }
  d.z = oldest_stamp(g.L4_prq);
  L4_prq_tag& e = g.L4_prq[d.z];
  e.direction = d.g;
  e.core = d.core;
  e.pref_ahead = kNewLimit;
  e.curr_ahead = kNewAhead;
  e.addrx = d.a;
  e.Haddrx = d.b;
  advance(e, d);
  d.c = e.curr_ahead;
  return false;
}

// The stream with the fewest lines ahead that has not reached its limit, the
// highest among equal ones; -1 when there is none.
std::int64_t least_ahead(const gps& g) {
  std::int64_t chosen = -1;
  for (std::int64_t z = 0, least = std::numeric_limits<std::int64_t>::max(); z < size_of(g.L4_prq); ++z) {
    const L4_prq_tag& e = g.L4_prq[z];
    if (e.tstamp != 0 && e.curr_ahead != e.pref_ahead && e.curr_ahead <= least) {
      least = e.curr_ahead;
      chosen = z;
    }
  }
  return chosen;
}

Task<> schedule_L4_prefetch(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.z = least_ahead(g);
  if (d.z < 0) co_return;
  co_await wait_for(g.mem_to_L4_latency);
  L4_prq_tag& e = g.L4_prq[d.z];
  for (int line = 0; line < 2; ++line) {
    // Schedulers that chose the same stream in the same latency window may
    // have brought it to its limit by now.
    if (e.curr_ahead >= e.pref_ahead) co_return;
    const std::int64_t target = ahead(e, e.curr_ahead);
    if (l4_region(target) != l4_region(e.addrx)) co_return;
    L4Class& ways = g.L4_dir[l4_class(target)];
    if (const std::int64_t z = l4_way_of(ways, target, e.Haddrx); z >= 0)
      ways[z].tstamp = now();
    else
      l4_install(ways[oldest_stamp(ways)], target, e.Haddrx, kPrefetchFill, kWholeLineSectors);
    ++e.curr_ahead;
  }
}

const bool defined = define_method<&direct_hit_L4>(ids::direct_hit_L4_gpsctrlx) &&
                     define_method<&alias_hit_L4>(ids::alias_hit_L4_gpsctrlx) &&
                     define_method<&schedule_L4_prefetch>(ids::schedule_L4_prefetch_gpsctrlx);

}  // namespace
}  // namespace model::nest
