// The way a new line takes in its L2 congruence class, and whether the line
// now in that way is cast out to the L3 first, by the castout policy.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"
#include "model/nest/l2/l2_queues.hpp"

namespace model::nest {
namespace {

using namespace kernel;

constexpr std::int64_t kCastoutRead = 8;
// The scans start above every stamp, so a class whose lines were all stamped
// after cycle 2^32 - 1 still gives a victim.
constexpr std::uint64_t kAboveEveryStamp = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kWarmInterval = 500000;
constexpr std::int64_t kWarmBuckets = static_cast<std::int64_t>(std::extent_v<decltype(stat_::L2_warm)>);

// The way of the oldest stamp among the ways that `eligible` admits (the
// higher way on a tie); -1 when it admits none.
template <class Eligible>
std::int64_t oldest_way(const L2_dir_tag (&ways)[kDirWays], Eligible eligible) {
  std::uint64_t oldest = kAboveEveryStamp;
  std::int64_t way = -1;
  for (std::int64_t w = 0; w < kDirWays; ++w)
    if (eligible(ways[w]) && static_cast<std::uint64_t>(ways[w].tstamp) <= oldest) {
      oldest = static_cast<std::uint64_t>(ways[w].tstamp);
      way = w;
    }
  return way;
}

// The first free way, one never used (state 0) before any other; installs
// into unused ways fill the warming histogram.
std::int64_t free_way(gps& g, const L2_dir_tag (&ways)[kDirWays]) {
  std::int64_t way = -1;
  for (std::int64_t w = 0; w < kDirWays && way < 0; ++w)
    if (ways[w].valid == 0) way = w;
  for (std::int64_t w = 0; w < kDirWays; ++w)
    if (ways[w].valid == 0 && ways[w].line_state == kNoLineState) {
      stat_& st = stat_of(g);
      ++st.L2_warm[std::clamp<std::int64_t>(st.print_count / kWarmInterval, 0, kWarmBuckets - 1)].count;
      return w;
    }
  return way;
}

// In `n`, `x` (the machine), class `a_cg`; out `y`, and the machine's
// `replace` unless the L2 is infinite.
std::int64_t L2_select_replacement_line(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const bool infinite = stat_of(g).inf_L2 != 0;
  if (g.a_cg < 0 || g.a_cg >= kDirClasses) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  if (!infinite && (d.x < 0 || d.x >= size_of(l2_machines(g)))) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  if (!infinite) d.a = l2_machines(g)[d.x].addr;
  const L2_dir_tag(&ways)[kDirWays] = g.L2_dir[g.a_cg];
  d.y = free_way(g, ways);
  if (d.y < 0) {
    d.y = oldest_way(ways, [](const L2_dir_tag& e) { return e.class_2 != 0; });
    if (d.y >= 0) {
      const std::int64_t replacement_class = ways[d.y].class_2;
      if (replacement_class < 1 || replacement_class > 3) {
        kernel::fail_body(15, __LINE__);
        return 0;
      }
      count_dir_read(g, kClassEvictions + static_cast<int>(replacement_class) - 1);
    }
  }
  if (d.y < 0) {
    d.h = oldest_way(ways, [](const L2_dir_tag&) { return true; });
    if constexpr (kFourThreads) {
      d.y = d.h;
    } else {
      d.g = 0;
      for (std::int64_t w = 0; w < kDirWays; ++w)
        if (ways[w].lru >= d.g) {
          d.g = ways[w].lru;
          d.y = w;
        }
    }
  }
  if (d.y < 0) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  if (ways[d.y].valid != 0 && ways[d.y].line_state == kPrefetchedLine) count_dir_read(g, kUnusedPrefetchEvicted);
  if (!infinite) l2_machines(g)[d.x].replace = d.y;
  return 1;
}

// Policy 4: the L1.5 holds no copy of the victim; a way that does is noted
// in `g`.
bool l15_lacks(const gps& g, gpsctrlx& d, const L2_dir_tag& victim) {
  constexpr std::int64_t kL15Sets = static_cast<std::int64_t>(std::extent_v<decltype(gps::L1_5_dir)>);
  d.e = victim.addrx;
  d.f = victim.Haddrx;
  const auto& ways = g.L1_5_dir[(d.e >> 7) & (kL15Sets - 1)];
  for (std::int64_t w = 0; w < size_of(ways); ++w)
    if (ways[w].valid != 0 && same_l2_line(ways[w].addrx, ways[w].Haddrx, d.e, d.f)) {
      d.g = w;
      return false;
    }
  return true;
}

// In `n`, `x` (the machine, whose `replace` names the victim), class `a_cg`;
// out the machine's `cast_out`, and on a castout its castout read in
// cache-array queue 2.
std::int64_t L2_castout_decision(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (g.a_cg < 0 || g.a_cg >= kDirClasses || d.x < 0 || d.x >= size_of(l2_machines(g))) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  Request_tag& machine = l2_machines(g)[d.x];
  d.y = machine.replace;
  d.a = machine.addr;
  d.d = 0;
  if (d.y < 0 || d.y >= kDirWays) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  L2_dir_tag& victim = g.L2_dir[g.a_cg][d.y];
  switch (stat_of(g).L2_castout_policy) {
    case 0: break;
    case 1: d.d = victim.valid != 0; break;
    case 2: d.d = victim.valid != 0 && victim.modified != 0; break;
    case 3:
      if (victim.valid == 0) {
        victim.addrx = d.a & (kFourThreads ? 0x7ff80 : 0xfff80);
        victim.Haddrx = 0;
      }
      d.d = 1;
      break;
    case 4: d.d = victim.valid != 0 && victim.class_2 == 0 && l15_lacks(g, d, victim); break;
    default:
      kernel::fail_body(15, __LINE__);
      return 0;
  }
  machine.cast_out = d.d;
  if (d.d == 0) return 1;
  d.f = 2;
  Request_tag& read = append_to_cac_queue(g, kCacCastoutReads, machine);
  d.g = g.L2_cac_queue[kCacCastoutReads].request_num - 1;
  read.cmd = kCastoutRead;
  read.cac_bank = dir_bank_of(d.a);
  d.o = read.request_id;
  d.cc = read.cmd;
  return 1;
}

const bool defined =
    define_method<&L2_select_replacement_line>(methods::gps::L2_select_replacement_line_gpsctrlx) &&
    define_method<&L2_castout_decision>(methods::gps::L2_castout_decision_gpsctrlx);

}  // namespace
}  // namespace model::nest
