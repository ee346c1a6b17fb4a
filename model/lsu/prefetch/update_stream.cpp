// The stream update: every load and store the load-store unit hands to the
// engine looks its line up among the streams. A stream that expects the line
// is confirmed and advanced. Otherwise the shadow rules may take the access:
// they turn a young stream's direction or accept a skipped line; a load may
// repeat the line its young stream just left. An access that none of them
// takes goes on as the stream allocation, a load only with the load-miss
// queue entry of its miss.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/stream_advance.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::fx_unit;
using U = std::uint64_t;

// The load-miss queue entries the miss path searches for the load's own.
constexpr std::int64_t kLmqSearched = kFourThreads ? 8 : kLmqEntries;

// A load of the neighbouring side entered the prefetch pipe in this cycle:
// sides 0 and 2 give way to it (the four-thread core has no such squash).
bool squashed(const L1Dcache& dc, const inst& rec) {
  if (kFourThreads || (rec.myside != 0 && rec.myside != 2)) return false;
  return static_cast<U>(dc.load_going_to_prq[rec.myside + 1].xtime) == cycle();
}

// The match words: b 1 for a store (it matches any stream), else c 0 (a load
// matches load streams only).
void set_match_words(inst& rec) {
  rec.b = rec.access == kStore ? 1 : 0;
  if (rec.access != kStore) rec.c = 0;
}

// A stream the access may match: live, not updating, of its upper address and
// partition (any partition with four threads) and of its kind.
bool may_match(const Tessel_prq_tag& e, const inst& rec) {
  return e.valid == 1 && e.updating == 0 && e.tag2 == rec.addr_b && (kFourThreads || e.ppart_id == rec.part_id) &&
         (e.store == rec.c || rec.b == 1);
}

// The streams the access may match, a bit each by index: found once for the
// searches of one access, which differ only in their `near` test. Nothing
// from the look for the expected line to the last search changes a stream.
static_assert(kStreams <= 32);
std::uint32_t matching_streams(const L1Dcache& dc, const inst& rec) {
  std::uint32_t streams = 0;
  for (std::int64_t s = 0; s < kStreams; ++s)
    if (may_match(dc.tessel_prq[s], rec)) streams |= 1u << s;
  return streams;
}

// The first of the streams that expects the line; -1 for none.
std::int64_t expected_stream(const L1Dcache& dc, std::uint32_t streams, std::int64_t line) {
  for (std::uint32_t m = streams; m != 0; m &= m - 1)
    if (const std::int64_t s = std::countr_zero(m); dc.tessel_prq[s].l_addr == line) return s;
  return -1;
}

// The newest of the streams (greatest tstamp, the higher entry of equal ones)
// whose expected line l passes `near`; -1 for none.
template <class Near>
std::int64_t newest_stream(const L1Dcache& dc, std::uint32_t streams, Near near) {
  std::int64_t best = -1;
  for (std::uint32_t m = streams; m != 0; m &= m - 1) {
    const std::int64_t s = std::countr_zero(m);
    const Tessel_prq_tag& e = dc.tessel_prq[s];
    if (!near(e)) continue;
    if (best < 0 || static_cast<U>(e.tstamp) >= static_cast<U>(dc.tessel_prq[best].tstamp)) best = s;
  }
  return best;
}

// The shadow rules: a stream's state, direction and stride class, and where
// the access's line a lies from the stream's expected line l.
enum class Span { kGroup, kBlock };
struct ShadowRule {
  std::int64_t shadow_open, direction;
  int stride;  // 1 only one-line strides, 0 only other strides, -1 any
  std::int64_t distance;  // a - l
  Span span;
  int counter;
  const char* line;
};

constexpr ShadowRule kShadowRules[] = {
    {1, 0, -1, 2, Span::kGroup, 94,
     "SHADOW PRQ HIT shadow_open == 1 - id %d trace %d hit downward stream %d at %f\n"},
    {1, 1, -1, -2, Span::kGroup, 95, "SHADOW PRQ HIT shadow_open == 1 - id %d trace %d hit upward stream %d at %f\n"},
    {2, 0, -1, 3, Span::kGroup, 93,
     "SHADOW PRQ HIT shadow_open == 2 - id %d trace %d hit downward stream %d at %f\n"},
    {3, 1, -1, -3, Span::kGroup, 96, "SHADOW PRQ HIT shadow_open == 3 - id %d trace %d hit upward stream %d at %f\n"},
    {6, 0, 1, -1, Span::kBlock, 130,
     "SHADOW PRQ HIT shadow_open == 6 - id %d trace %d hit stride 1 downward stream %d at %f\n"},
    {6, 1, 1, 1, Span::kBlock, 130,
     "SHADOW PRQ HIT shadow_open == 6 - id %d trace %d hit stride 1 upward stream %d at %f\n"},
    {6, 0, 0, -1, Span::kBlock, 131,
     "SHADOW PRQ HIT shadow_open == 6 - id %d trace %d hit stride N downward stream %d at %f\n"},
    {6, 1, 0, 1, Span::kBlock, 131,
     "SHADOW PRQ HIT shadow_open == 6 - id %d trace %d hit stride N upward stream %d at %f\n"},
};
// The four-thread core knows only the first two, within a block.
constexpr std::size_t kShadowRulesOfBuild = kFourThreads ? 2 : std::size(kShadowRules);

// The rule whose state, direction and stride class the stream has.
bool selects(const ShadowRule& r, const Tessel_prq_tag& e) {
  return e.shadow_open == r.shadow_open && e.direction == r.direction &&
         (r.stride < 0 || (e.stride == kLineStride) == (r.stride == 1));
}

// No two rules of the build share a state, a direction and a stride class:
// a stream is selected by one rule at most.
constexpr bool rules_apart() {
  for (std::size_t i = 0; i < kShadowRulesOfBuild; ++i)
    for (std::size_t j = i + 1; j < kShadowRulesOfBuild; ++j) {
      const ShadowRule &p = kShadowRules[i], &q = kShadowRules[j];
      if (p.shadow_open == q.shadow_open && p.direction == q.direction &&
          (p.stride < 0 || q.stride < 0 || p.stride == q.stride))
        return false;
    }
  return true;
}
static_assert(rules_apart(), "a stream meets one shadow rule at most");

// The states the build's rules look for, a bit each.
constexpr std::uint64_t kShadowStates = [] {
  std::uint64_t states = 0;
  for (std::size_t k = 0; k < kShadowRulesOfBuild; ++k) states |= std::uint64_t{1} << kShadowRules[k].shadow_open;
  return states;
}();

// The rule that selects the stream; kShadowRulesOfBuild for none.
std::size_t rule_of(const Tessel_prq_tag& e) {
  if (static_cast<U>(e.shadow_open) >= 64 || ((kShadowStates >> e.shadow_open) & 1) == 0)
    return kShadowRulesOfBuild;
  for (std::size_t k = 0; k < kShadowRulesOfBuild; ++k)
    if (selects(kShadowRules[k], e)) return k;
  return kShadowRulesOfBuild;
}

// Every rule's distance is within three lines: a stream whose expected line
// lies further from the access's meets none (in the words' 64-bit wrap, as
// the rule's own compare).
static_assert(std::ranges::all_of(kShadowRules,
                                  [](const ShadowRule& r) { return r.distance >= -3 && r.distance <= 3; }));
bool within_rule_distance(const Tessel_prq_tag& e, std::int64_t a) {
  return static_cast<U>(a) - static_cast<U>(e.l_addr) + 3 <= 6;
}

// The access's line a lies at the rule's distance from the stream's expected
// line, within one group (one block).
bool at_distance(const ShadowRule& r, const Tessel_prq_tag& e, std::int64_t a) {
  const int shift = r.span == Span::kBlock || kFourThreads ? 4 : 6;
  return a == e.l_addr + r.distance && (a >> shift) == (e.l_addr >> shift);
}

// The first rule, in the table's order, that some stream near the access
// meets, with the newest such stream (the greatest tstamp, the higher entry
// of equal ones); rule kShadowRulesOfBuild and stream -1 for none. Each
// stream meets one rule at most, so one walk of the streams finds the newest
// stream of every rule.
struct ShadowHit {
  std::size_t rule = kShadowRulesOfBuild;
  std::int64_t stream = -1;
};
ShadowHit first_shadow_hit(const L1Dcache& dc, std::uint32_t streams, std::int64_t a) {
  std::int64_t newest[kShadowRulesOfBuild];
  for (std::int64_t& s : newest) s = -1;
  for (std::uint32_t m = streams; m != 0; m &= m - 1) {
    const std::int64_t s = std::countr_zero(m);
    const Tessel_prq_tag& e = dc.tessel_prq[s];
    if (!within_rule_distance(e, a)) continue;
    const std::size_t k = rule_of(e);
    if (k == kShadowRulesOfBuild || !at_distance(kShadowRules[k], e, a)) continue;
    if (newest[k] < 0 || static_cast<U>(e.tstamp) >= static_cast<U>(dc.tessel_prq[newest[k]].tstamp)) newest[k] = s;
  }
  for (std::size_t k = 0; k < kShadowRulesOfBuild; ++k)
    if (newest[k] >= 0) return {k, newest[k]};
  return {};
}

// A direction correction: the stream turns, its expected line moves by the
// rule's distance and its sent touches are forgotten.
void turn_stream(Tessel_prq_tag& e, const ShadowRule& r) {
  const std::int64_t to_a = r.distance;
  e.direction = r.direction == 0 ? 1 : 0;
  e.xaddr = (e.xaddr + to_a) * 128;
  e.l_addr += to_a;
  if (r.shadow_open != 1) --e.stream_confirms;
  for (Send_histo_tag& h : e.send_histo) h = {};
  e.index = 0;
  constexpr std::int64_t kTurned[] = {0, 0, 4, 5};  // after a first turn: turned back
  e.shadow_open = r.shadow_open == 1 ? (r.direction == 0 ? 3 : 2) : kTurned[r.shadow_open];
}

// The first shadow rule that takes the access, among the streams it may
// match: its stream in `stream` and the rule applied; false when none does.
Task<bool> apply_shadow_rules(Ctx c, std::uint32_t streams) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  const std::int64_t a = line_address(rec.addr);
  const ShadowHit hit = first_shadow_hit(dc, streams, a);
  if (hit.stream < 0) co_return false;
  const ShadowRule& r = kShadowRules[hit.rule];
  const std::int64_t s = hit.stream;
  rec.stream = s;
  if (prq_gate(st, 1)) {
    std::fprintf(stderr, r.line, as_int(rec.id), as_int(rec.trace), as_int(s), pass_time());
    co_await call(ids::tessel_look_at_prq_inst, c.object);
  }
  Tessel_prq_tag& e = dc.tessel_prq[s];
  ++st.FDCP[r.counter].count;
  if (r.shadow_open != 6) {
    turn_stream(e, r);
    co_await call(ids::tessel_clear_L2_prefetches_inst, c.object);
  } else if (r.stride == 1) {
    e.shadow_open = 7;
  } else {
    e.reramp_full = 1;
  }
  co_return true;
}

// The load's own load-miss queue entry of this miss, allocated in the last
// three cycles; -1 for none.
std::int64_t own_lmq_entry(const L1Dcache& dc, const inst& rec, std::int64_t line) {
  const std::int64_t since = now() - 3;
  for (std::int64_t q = 0; q < kLmqSearched; ++q) {
    const LMQ_tag& e = dc.LMQ[q];
    if (e.using_ != 0 && e.prefetch_alloced == 0 && e.using_time >= since && e.tag2 == rec.addr_b &&
        e.inst_id == rec.id && line_address(e.miss_addr) == line)
      return q;
  }
  return -1;
}

// A young one-line stream among those the load may match that just left
// line a: the load repeats it.
std::int64_t lhs_shadow_stream(const L1Dcache& dc, std::uint32_t streams, std::int64_t a) {
  for (const std::int64_t direction : {0, 1}) {
    const std::int64_t s = newest_stream(dc, streams, [&](const Tessel_prq_tag& e) {
      return e.lhs_shadow_open == 1 && e.direction == direction && a == e.l_addr + (direction == 0 ? 1 : -1);
    });
    if (s >= 0) return s;
  }
  return -1;
}

Task<> update_stream(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (rec.lwarx != 0) co_return;
  // The stream runs on its own copy of the access: an access from the LSQA
  // updates the streams of the unit it ran on.
  rec.myside = unit_of_side(rec.myside);
  if (rec.myside < 0 || rec.myside > 3) co_await fail(15, here());
  if (squashed(dc, rec)) {
    if (prq_gate(st, 1))
      std::fprintf(stderr,
                   "ACCESS DIE - ld/st from the LSU id %d trace %d was squashed by a load from the LU in PRQ pipe at "
                   "%f\n",
                   as_int(rec.id), as_int(rec.trace), pass_time());
    ++st.FDCP[119].count;
    co_return;
  }
  co_await wait_for(1);
  if (rec.access < kStore || rec.access > kOther) co_await fail(15, here());
  const std::int64_t line = line_address(rec.addr);
  set_match_words(rec);
  const std::uint32_t streams = matching_streams(dc, rec);
  if (const std::int64_t s = expected_stream(dc, streams, line); s >= 0) {
    rec.stream = s;
    Tessel_prq_tag& e = dc.tessel_prq[s];
    if (st.tessel_prefetch_stores == 0 && rec.access == kStore) {
      if (e.load_store == 0) ++st.FDCP[69].count;
      e.load_store = 1;
      co_return;
    }
    co_await kernel::call<&confirm_and_advance>(c.object);
    co_return;
  }
  if (prq_gate(st, 3) && rec.access != kOther)
    std::fprintf(stderr,
                 rec.access == kLoad
                     ? "LMQ/L1 CHECK - load  with id %d and laddr %8x checked in tessel_prq but missed -> check "
                       "LMQ/L1 @ %f\n"
                     : "LMQ/L1 CHECK - store with id %d and laddr %8x checked in tessel_prq but missed -> check "
                       "LMQ/L1/SDQ @ %f\n",
                 as_int(rec.id), static_cast<unsigned>(line), pass_time());

  set_match_words(rec);
  if (prq_gate(st, 3)) {
    std::fprintf(stderr, "CHECK SHADOW_OPEN - id %d trace %d laddr %8x state of PRQ at %f\n", as_int(rec.id),
                 as_int(rec.trace), static_cast<unsigned>(line), pass_time());
    co_await call(ids::tessel_look_at_prq_inst, c.object);
  }
  if (co_await kernel::call<&apply_shadow_rules>(c.object, streams)) {
    co_await kernel::call<&confirm_and_advance>(c.object);
    co_return;
  }
  if (rec.access == kLoad) {
    rec.lmq_slot = own_lmq_entry(dc, rec, line);
    if (rec.lmq_slot < 0) {
      if (prq_gate(st, 3))
        std::fprintf(stderr, "LMQ NOT ALLOCATED - load did not see its LMQ allocate, id %d trace %d -> die time %f\n",
                     as_int(rec.id), as_int(rec.trace), pass_time());
      co_return;
    }
    if (!kFourThreads) {
      if (const std::int64_t s = lhs_shadow_stream(dc, streams, line); s >= 0) {
        rec.stream = s;
        ++st.FDCP[105].count;
        co_return;
      }
    }
  }
  if (prq_gate(st, 1) && rec.access != kOther)
    std::fprintf(stderr,
                 rec.access == kLoad
                     ? "PRQ ALLOCATE CHECK - load  id %d laddr %8x missed PRQ, L1 and got an LMQ entry -> allocate at "
                       "t %f\n"
                     : "PRQ ALLOCATE CHECK - store id %d laddr %8x missed PRQ, L1 and got an SDQ entry -> allocate at "
                       "t %f\n",
                 as_int(rec.id), static_cast<unsigned>(line), pass_time());
  co_await transfer(ids::tessel_allocate_stream_inst, c.object);
}

const bool defined = define_method<&update_stream>(ids::tessel_update_stream_inst, 10624);

}  // namespace
}  // namespace model
