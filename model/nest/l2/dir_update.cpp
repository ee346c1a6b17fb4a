// The L2 directory update when an operation starts in the arrays. A castin
// or a prefetch install writes its line into the way its machine chose and
// ranks it among the lines of its class; a demand hit moves its line to its
// next state (by the line-state transition table, or straight to the L1.5,
// which takes the line from the L2) and hands the L1.5 machine that waits for
// the data the line's flags and state. A castin's end is signalled to the
// L1.5, a prefetch's to its prefetch machine. Also the check of the table at
// the first L2 cycle.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/array_side.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

using Ways = L2_dir_tag[std::extent_v<decltype(gps::L2_dir), 1>];

constexpr std::int64_t kClasses = std::extent_v<decltype(gps::L2_dir)>;
constexpr std::int64_t kLineStates = std::extent_v<decltype(gps::L2_state_transition), 1>;
constexpr std::int64_t kCastin = 4;
constexpr std::int64_t kPrefetchInstall = 5;
constexpr std::int64_t kLoad = 6;
constexpr std::int64_t kStorePrefetch = 4;   // sub_cmd of a prefetch made for a store
constexpr std::int64_t kPrefetchedLine = 11;  // line state: prefetched, no demand has used it yet
constexpr std::int64_t kHeldInL15 = 12;
constexpr std::int64_t kDemotableState = 9;  // a castin of state 1 or 2 onto it demotes the line
constexpr std::int64_t kGivenUp = 10;        // next L2 state: the line leaves the L2
constexpr std::int64_t kDeepestPrefetchRank = 3;
constexpr std::int64_t kNoKind = 5;  // a hit no transition serves
constexpr std::int64_t kToL15 = 4;   // the line moves to the L1.5 without the table
constexpr std::int64_t kLatencyBuckets = 400;
constexpr std::int64_t kFromL3 = 4, kFromMemory = 7;  // missed_L15 of a prefetch install
constexpr std::int64_t kAllSources = 9;
constexpr std::int64_t kWrittenPF = 6;  // a prefetch field the L1.5 machine takes over

bool ordinary(const L2_dir_tag& e) { return e.valid == 1 && e.class_2 == 0; }

// The class of the machine's line and the way it uses.
Task<std::int64_t> class_of(Ctx c, std::int64_t addr, std::int64_t haddr) {
  gps& g = *c.self<gps>();
  if constexpr (kFourThreads) {
    g.a_cg = (addr >> 7) & 0xfff;
  } else {
    g.lo_a = addr;
    g.hi_a = haddr;
    co_await call(ids::hash_L2_cg_gpsctrlx, c.object);
  }
  if (g.a_cg < 0 || g.a_cg >= kClasses) co_await unhandled_value();
  co_return g.a_cg;
}

// A prefetched line enters just behind the oldest ordinary line of its class,
// never deeper than rank 3.
void rank_prefetched_line(Ways& ways, L2_dir_tag& e) {
  e.valid = 0;
  std::int64_t oldest = -1;
  for (const L2_dir_tag& way : ways)
    if (ordinary(way) && way.lru > oldest) oldest = way.lru;
  if (oldest < kDeepestPrefetchRank) {
    e.lru = oldest + 1;
    return;
  }
  for (L2_dir_tag& way : ways)
    if (ordinary(way) && way.lru >= kDeepestPrefetchRank) ++way.lru;
  e.lru = kDeepestPrefetchRank;
}

// A castin line is the most recent of its class.
void rank_castin_line(Ways& ways, L2_dir_tag& e) {
  e.valid = 0;
  for (L2_dir_tag& way : ways)
    if (ordinary(way)) ++way.lru;
  e.lru = 0;
}

// The older ordinary lines close up behind a line that leaves the class.
void close_ranks_behind(Ways& ways, const L2_dir_tag& e) {
  if (e.class_2 != 0) return;
  for (L2_dir_tag& way : ways)
    if (ordinary(way) && way.lru > e.lru) --way.lru;
}

// The way of the oldest stamped line of the replacement group `group`
// (class_2 0, or 1), the later way on equal stamps; -1 if none.
std::int64_t oldest_of_group(const Ways& ways, std::int64_t group) {
  std::int64_t found = -1;
  for (std::int64_t y = 0; y < size_of(ways); ++y) {
    const L2_dir_tag& way = ways[y];
    if (way.valid != 1 || way.class_2 != group || way.tstamp == 0) continue;
    if (found < 0 || way.tstamp <= ways[found].tstamp) found = y;
  }
  return found;
}

// The transition kind (the table's row) of a hit's prefetch field; kNoKind
// for a field no row serves.
std::int64_t transition_kind(std::int64_t pf) {
  switch (pf) {
    case 0:
    case 1: return 0;
    case 3: return 1;
    case 4: return kFourThreads ? 2 : 0;
    case 5: return kFourThreads ? 3 : 0;
    default: return kNoKind;
  }
}

// The statistics of a prefetch install L cycles after the prefetch was made,
// by where its line came from; false for a source without a row.
bool count_prefetch_latency(stat_& st, std::int64_t source, std::int64_t latency) {
  const std::int64_t row = source == kFromMemory ? 5 : source == kFromL3 ? 4 : -1;
  if (row < 0) return false;
  for (const std::int64_t r : {row, kAllSources}) {
    ++st.total_l2pr_miss[r].count;
    st.total_l2pr_miss_wait_time[r].count += latency;
  }
  return true;
}

Task<> install_prefetched_line(Ctx c, std::int64_t x, std::int64_t way) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& m = l2_machines(g)[x];
  Ways& ways = g.L2_dir[g.a_cg];
  L2_dir_tag& e = ways[way];
  d.o = m.request_id;
  e.l_flags = m.l_flags;
  e.re_use = m.re_use;
  e.PF = m.PF;
  e.line_state = kPrefetchedLine;
  if (!kFourThreads) rank_prefetched_line(ways, e);
  e.valid = 1;
  e.critical_sector = 0;
  if (m.sub_cmd == kStorePrefetch) {
    co_await call(ids::store_L2_prefetch_clear_gpsctrlx, c.object);
    if (m.missed_L15 == kFromL3) {
      d.h = m.thread_id;
      if (d.h < 0 || d.h >= size_of(g.store_L2_prefetching_tr)) co_await unhandled_value();
      Count_tag& in_flight = g.store_L2_prefetching_tr[d.h];
      if (in_flight.count == 0 || g.store_L2_prefetching == 0)
        stop(" pf2 store_L2_prefetching going neg tr %d t %f \n", w(d.h), pass_time());
      ++core_of(g).L2_L1_5_prefetch_done_stq_id;
      --in_flight.count;
    }
  }
  d.f = 8;
  spawn(ids::drop_pf2_machine_gpsctrlx, g.moi);
  stat_& st = stat_of(g);
  d.y = now() - m.birth_t;
  if (d.y < 0) co_await unhandled_value();
  ++st.L2PR_MISS_WAIT[d.y < kLatencyBuckets ? d.y : kLatencyBuckets].count;
  if (!count_prefetch_latency(st, g.L2_cac_test[0].missed_L15, d.y)) co_await unhandled_value();
}

// A castin line is the newest of its class, or, in state 1 or 2 onto a
// state-9 line, one the replacement takes first.
void install_castin_line(Ctx c, gpsctrlx& d, const Request_tag& m, Ways& ways, L2_dir_tag& e) {
  d.o = m.request_id;
  e.class_2 = 0;
  d.r = m.line_state;
  if ((d.r == 1 || d.r == 2) && e.valid != 0 && e.line_state == kDemotableState) {
    e.class_2 = 1;
    e.tstamp = 0;
  } else if (!kFourThreads) {
    rank_castin_line(ways, e);
  }
  e.valid = 1;
  e.l_flags = m.l_flags;
  e.re_use = m.re_use;
  e.line_state = m.line_state;
  if (e.line_state == 0) stop(" cmd4 update_L2_dir: line state 0 id %d t %f \n", w(d.o), pass_time());
  d.cc = m.L1_5_rc_id;
  spawn(ids::reply_to_castout_complete_gpsctrlx, c.object);
}

Task<> install(Ctx c, std::int64_t x, std::int64_t way) {
  gps& g = *c.self<gps>();
  const Request_tag& m = l2_machines(g)[x];
  Ways& ways = g.L2_dir[g.a_cg];
  L2_dir_tag& e = ways[way];
  e.tstamp = now();
  e.counted = 0;
  e.addrx = m.addr;
  e.Haddrx = m.Haddr;
  e.install_id = m.request_id;
  e.PF = 0;
  e.class_2 = 0;
  e.modified = m.modified != 0 ? 1 : 0;
  if (m.cmd == kPrefetchInstall)
    co_await kernel::call<&install_prefetched_line>(c.object, x, way);
  else
    install_castin_line(c, *c.data<gpsctrlx>(), m, ways, e);
}

// The hit's next L2 state, recency action and L1.5 state into g, h and r.
void next_states(Ctx c, std::int64_t x, std::int64_t way) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& m = l2_machines(g)[x];
  const L2_dir_tag& e = g.L2_dir[g.a_cg][way];
  d.e = transition_kind(m.PF);
  if (m.ciu_queue == 0 || m.cmd == kLoad || (!kFourThreads && d.e == 0)) {
    d.e = kToL15;
    d.f = e.line_state;
    d.g = kGivenUp;
    d.h = 0;
    d.r = d.f == kPrefetchedLine || d.f == kHeldInL15 ? 1 : d.f;
    return;
  }
  if (d.e == kNoKind)
    stop(" unidentified return from L2 hit id %d cmd %d t %f \n", w(d.o), w(m.cmd), pass_time());
  d.f = e.line_state;
  if (d.f < 0 || d.f >= kLineStates) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  const L2_state_transition_tag& next = g.L2_state_transition[d.e][d.f];
  d.g = next.next_L2;
  d.h = next.next_L2_lru;
  d.r = next.next_L1_5;
}

// Places the hit line by its recency action h.
void place_hit_line(Ctx c, std::int64_t way) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  Ways& ways = g.L2_dir[g.a_cg];
  L2_dir_tag& e = ways[way];
  if (d.h < 0 || d.h > 3) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  // 0 and 2 make it the newest ordinary or first-taken line, 1 and 3 place it
  // just before the oldest line of that group.
  const std::int64_t group = d.h < 2 ? 0 : 1;
  const bool demote = d.h == 1 || d.h == 3;
  d.s = demote ? oldest_of_group(ways, group) : -1;
  e.tstamp = d.s >= 0 ? ways[d.s].tstamp - 1 : now();
  e.class_2 = group;
}

Task<> hit(Ctx c, std::int64_t x, std::int64_t way) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  co_await kernel::call<&next_states>(c.object, x, way);
  Ways& ways = g.L2_dir[g.a_cg];
  L2_dir_tag& e = ways[way];
  e.line_state = d.g;
  if (d.r < 1 || d.r > 8) {
    std::fprintf(stderr,
                 "update L2 dir:  L2 returns r? id  %d e %d f %d next_L2 %d next_L2_lru %d next_L1_5 %d t %f \n",
                 w(d.o), w(d.e), w(d.f), w(d.g), w(d.h), w(d.r), pass_time());
    std::fprintf(stderr, "update L2 dir:  id %d cmd %d rc %d addr %8x y %d updates state %d t %f \n", w(d.o),
                 w(d.cc), w(d.x), hex(d.a), w(d.y), w(d.f), pass_time());
    co_await call(ids::look_at_L1_5_rcs_gpsctrlx, c.object);
    co_await call(ids::look_at_rcs_gpsctrlx, c.object);
    stop();
  }
  if (d.g == 0)
    stop(" L2 returns g? id %d e %d f %d next_L2 %d next_L2_lru %d next_L1_5 %d t %f \n", w(d.o), w(d.e), w(d.f),
         w(d.g), w(d.h), w(d.r), pass_time());
  if (d.g == kGivenUp) {
    if (!kFourThreads) close_ranks_behind(ways, e);
    d.s = e.lru;
    e.tstamp = 0;
    e.valid = 0;
    e.modified = 0;
    e.class_2 = 0;
  } else {
    co_await kernel::call<&place_hit_line>(c.object, way);
  }
  d.g = machine_with_id(g.rc_L1_5, d.o);
  if (d.g < 0) co_await kernel::call<&stop_without_machine>(c.object, "1y pass couldnt find rc id %d t %f \n");
  Request_tag& waiting = g.rc_L1_5[d.g];
  waiting.l_flags = e.l_flags;
  waiting.re_use = e.re_use;
  waiting.line_state = d.r;
  if (e.PF == kWrittenPF) waiting.PF = kWrittenPF;
}

Task<> update_L2_dir(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& op = g.L2_cac_test[0];
  d.o = op.request_id;
  d.cc = op.cmd;
  d.n = 0;
  d.x = machine_of_operation(g, d.cc, d.o);
  if (d.x < 0) co_await kernel::call<&stop_without_machine>(c.object, " cac couldnt find rc id %d t %f \n");
  const std::int64_t x = d.x;
  const Request_tag& m = l2_machines(g)[x];
  d.a = m.addr;
  d.b = m.Haddr;
  co_await kernel::call<&class_of>(c.object, d.a, d.b);
  d.y = m.replace;
  if (d.y < 0 || d.y >= size_of(g.L2_dir[0])) co_await unhandled_value();
  const std::int64_t way = d.y;
  if (d.cc == kCastin || d.cc == kPrefetchInstall)
    co_await kernel::call<&install>(c.object, x, way);
  else if (is_demand_fetch(d.cc))
    co_await kernel::call<&hit>(c.object, x, way);
  else
    co_await unhandled_value();
}

const bool defined = define_method<&update_L2_dir>(ids::update_L2_dir_gpsctrlx);

}  // namespace

void refuse_unusable_state_transitions(const gps& g) {
  // Four threads consult every row; the others only row 1 (a non-load from
  // the core-interface queues with prefetch field 3).
  const int first = kFourThreads ? 0 : 1, last = kFourThreads ? 3 : 1;
  for (int e = first; e <= last; ++e) {
    for (int f = 0; f < kLineStates; ++f) {
      const L2_state_transition_tag& next = g.L2_state_transition[e][f];
      if (next.next_L2 == 0)
        stop("ERROR: L2_state_transition[%d][%d].next_L2 is 0; a hit needs the line's next L2 state\n", e, f);
      if (next.next_L1_5 < 1 || next.next_L1_5 > 8)
        stop("ERROR: L2_state_transition[%d][%d].next_L1_5 is %lld; the L1.5 takes the states 1 to 8\n", e, f,
             static_cast<long long>(next.next_L1_5));
      if (next.next_L2_lru < 0 || next.next_L2_lru > 3)
        stop("ERROR: L2_state_transition[%d][%d].next_L2_lru is %lld; the recency actions are 0 to 3\n", e, f,
             static_cast<long long>(next.next_L2_lru));
    }
  }
}

}  // namespace model::nest
