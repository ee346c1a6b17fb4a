// The SMT balance-flush decision. Every dispatch reject records itself in a
// seven-cycle ring and starts a decision agent (unless that agent would end
// at its first step, which the reject then takes itself); when dispatch was
// rejected in each of the last seven cycles and the last balance flush is
// more than ten cycles old, the decision looks for threads that hold more
// than a few completion-table entries behind a long miss, watches them for
// ten checks and has the ones whose state did not move flushed back to their
// oldest group. With one thread there is no other thread to serve: the
// decision ends after its first step.
#include <algorithm>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/long_miss.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kRejectCycles = std::extent_v<decltype(mapper::dispatch_hold), 1>;  // rejects in a row
constexpr std::uint64_t kQuietCycles = 10;        // no decision this soon after a balance flush
constexpr std::uint64_t kMissAge = 9000000;       // a long miss older than this no longer counts
constexpr std::int64_t kFewEntries = kFourThreads ? 3 : 2;  // a thread with this few entries is no candidate
constexpr int kWatchChecks = 10;
constexpr std::int64_t kRepeatedFlushes = 98;     // more flushes at one completion tag exclude the thread
constexpr std::int64_t kLastCycleBin = std::extent_v<decltype(stat_::balance_flush_cycle)> - 1;

// The logjam flags in the order of the reason bits.
constexpr std::int64_t mapper::*kReasonFlags[] = {
    &mapper::lj_serialize,   &mapper::lj_rename,       &mapper::lj_cmpl,
    &mapper::lj_fx_issue_q,  &mapper::lj_fp_issue_q,   &mapper::lj_load_q_used,
    &mapper::lj_store_q_used, &mapper::lj_biq,         &mapper::lj_vmx_issue_q,
};
constexpr std::int64_t kNoReason = std::size(kReasonFlags);  // the statistic's column of a stall without bits

std::int64_t reason_bits(const mapper& map) {
  std::int64_t bits = 0;
  for (std::size_t u = 0; u < std::size(kReasonFlags); ++u) bits |= std::int64_t{map.*kReasonFlags[u] != 0} << u;
  return bits;
}

// The threads of the run, bounded by the build's thread slots.
int run_threads(const mapper& map) {
  return static_cast<int>(std::clamp<std::int64_t>(map.the_real_number_of_traces, 0, std::size(map.flush)));
}

std::uint64_t age(std::int64_t since) { return cycle() - static_cast<std::uint64_t>(since); }

// Whether thread k has a long miss outstanding that is young enough.
bool long_miss(const stat_& st, L1Dcache& dc, int k) {
  bool miss = false;
  if (lmq_has(dc, k, demand_l2_miss)) {
    miss = age(dc.L2_miss_counter[k].xt) <= kMissAge;
  } else if (!kFourThreads && lmq_has(dc, k, nest_wait)) {
    miss = true;
    dc.L2_miss_counter[k] = {static_cast<std::int64_t>(cycle()), 0};
  }
  return miss || (st.pteg_fetch[k].xtime != 0 && age(dc.L2_miss_counter[k].xt) <= kMissAge);
}

// Marks the candidates in temp_count; with four threads also their
// priorities. Returns how many there are.
int mark_candidates(mapper& map, const stat_& st, L1Dcache& dc, const inst& rejected) {
  int candidates = 0;
  for (int k = 0; k < run_threads(map); ++k) {
    Temp_count_tag& tc = map.temp_count[k];
    const bool excluded = map.flush[k].next_balance_ok == 0 || map.flush[k].gct_used <= kFewEntries;
    tc.count = long_miss(st, dc, k) && !excluded;
    if constexpr (kFourThreads) {
      const std::int64_t group = calc_trace_grup(static_cast<std::uint64_t>(k));
      const bool own_group = group == calc_trace_grup(static_cast<std::uint64_t>(rejected.trace));
      tc.pri = excluded ? 0 : (own_group ? 10 : 0) + map.flush[k].gct_used + group;
    }
    candidates += tc.count != 0;
  }
  return candidates;
}

// The kind of the thread's last long miss: 5 a data miss, 7 a translation
// miss; 0 for a kind without a case.
std::int64_t miss_kind(const L1Dcache& dc, int t) {
  switch (dc.L2_miss_counter[t].type) {
    case 0: return 5;
    case 1: return 7;
    default: return 0;
  }
}

// Thread t's oldest completion-table entry that may be flushed (smallest
// iid, the later entry on a tie); -1 when it has none.
std::int64_t oldest_flushable(const mapper& map, int t) {
  std::int64_t best = -1;
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(map.cmpl)); ++k) {
    const Cmpl_tag& e = map.cmpl[k];
    if (e.valid == 0 || e.trace_cmp != t || e.ntc != 0 || e.grp_number[0].number_in_group_arch == 0) continue;
    if (best < 0 || static_cast<std::uint64_t>(e.iid) <= static_cast<std::uint64_t>(map.cmpl[best].iid)) best = k;
  }
  return best;
}

// Sets the flush words of the decision record for thread t: flush point z,
// group x and the thread's groups.
void aim_at(inst& r, const mapper& map, int t, std::int64_t entry) {
  r.trace = t;
  r.z = map.cmpl[entry].iid;
  r.x = map.cmpl[entry].gid;
  r.trace_grup = calc_trace_grup(static_cast<std::uint64_t>(t));
  r.trace_grup_vsx = calc_trace_grup_vsx(static_cast<std::uint64_t>(t));
}

// The bookkeeping of a balance flush of thread t whose completion tag was
// `tag` when the watch began.
void record_flush(mapper& map, stat_& st, int t, std::int64_t tag) {
  Flush_tag& f = map.flush[t];
  if (f.last_balance_flush_id == tag) {
    ++f.last_balance_flush_cnt;
  } else {
    f.last_balance_flush_id = tag;
    f.last_balance_flush_cnt = 1;
  }
  const std::int64_t now = dispatch::now();
  map.balanced_flush_other_guy_time = now;
  const std::uint64_t since = age(map.balanced_flush_time);
  ++st.balance_flush_cycle[since < static_cast<std::uint64_t>(kLastCycleBin) ? since : kLastCycleBin].count;
  map.balanced_flush_time = now;
}

// Whether dispatch was rejected in each of the last seven cycles, this one
// included. Only a reject writes the ring, and only the slot of its cycle.
bool rejected_in_a_row(const mapper& map, std::int64_t now) {
  for (std::int64_t u = now; u > now - kRejectCycles; --u)
    if (map.dispatch_hold[0][ring_index(u, kRejectCycles)].xt != u) return false;
  return true;
}

// Whether a decision may be taken in this cycle (steps 1 to 4).
bool decision_due(mapper& map) {
  const std::int64_t now = dispatch::now();
  if (!kFourThreads && map.first_to_check_balance == now) return false;
  map.first_to_check_balance = now;
  if constexpr (kOneThread) return false;
  if (map.balance_flush_in_progress != 0) return false;
  if (age(map.balanced_flush_time) <= kQuietCycles) return false;
  return rejected_in_a_row(map, now);
}

// Whether a decision agent spawned by a reject now would end at its first
// step; the reject then takes that step itself (builds other than four
// threads). The step ends it with one thread, once a decision began in this
// cycle, and while the ring does not hold seven rejected cycles: the agent
// would run later in this pass, and until then no write reaches the ring's
// earlier cycles.
bool ends_at_first_step(mapper& map) {
  if constexpr (kFourThreads) return false;
  const std::int64_t now = dispatch::now();
  if (map.first_to_check_balance == now) return true;
  if (!kOneThread && rejected_in_a_row(map, now)) return false;
  map.first_to_check_balance = now;
  return true;
}

// The four-thread decision from the candidates on: one thread, chosen by
// priority, watched and then flushed; the rejecting thread first flushes
// itself from the rejected op.
Task<> decide_for_four(Ctx c, int own) {
  mapper& map = *c.self<mapper>();
  inst& r = *c.data<inst>();
  stat_& st = *deref<stat_>(map.stat_);
  L1Dcache& dc = *deref<L1Dcache>(map.dcache);
  if (mark_candidates(map, st, dc, r) == 0) co_await end_agent();
  int t = -1;
  for (int k = 0; k < run_threads(map); ++k) {
    Temp_count_tag& tc = map.temp_count[k];
    if (tc.count == 0) continue;
    tc.pri += 100;
    if (t < 0 || tc.pri >= map.temp_count[t].pri) t = k;
  }
  r.trace = t;
  r.w = miss_kind(dc, t);
  if (r.w == 0) co_await fail(15, here());
  const bool self = t == own;
  const std::int64_t entry = oldest_flushable(map, t);
  if (entry < 0) co_await end_agent();
  aim_at(r, map, t, entry);
  if (self) {
    r.cmp_slot_match = r.w == 5 ? flush_code::kBalanceSelfData : flush_code::kBalanceSelfTranslation;
    map.balanced_flush_other_guy_time = now();
    spawn_on_copy(methods::ifetch_unit::flush_on_dispatch_hold_inst, c.agent_data, map.traces[t].ifu);
  }
  map.balance_flush_in_progress = 1;
  r.y = map.flush[t].gct_used;
  r.c = map.complete[t].cur_gtag;
  for (int check = 0; check < kWatchChecks; ++check) {
    if (check != 0) co_await wait_for(1);
    const Flush_tag& f = map.flush[t];
    const bool own_flush = self && static_cast<std::uint64_t>(f.id) >= static_cast<std::uint64_t>(r.id - 1);
    if ((f.on != 0 && !own_flush) || f.gct_used != r.y || map.complete[t].cur_gtag != r.c) {
      map.balance_flush_in_progress = 0;
      co_await end_agent();
    }
  }
  if (debug(st, st.gct_debug > 1))
    std::fprintf(stderr, " Do   balance flush id %d x %d z %d tr %d w %d t %f \n", w(r.id), w(r.x), w(r.z),
                 w(t), w(r.w), pass_time());
  spawn_on_copy(methods::ifetch_unit::flush_to_balance_inst, c.agent_data, map.traces[t].ifu);
  record_flush(map, st, t, r.c);
  map.balance_flush_in_progress = 0;
  co_await end_agent();
}

// The reject's step (op.x 0): the reject's record in the ring, and the start
// of the decision.
void record_reject(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const std::int64_t s = ring_index(now(), kRejectCycles);
  if (++map.dispatch_stalls == 1)
    for (int k = 0; k < run_threads(map); ++k) map.dispatch_hold[k][s].num = map.dispatch_hold[k][s].reason = 0;
  Dispatch_hold_tag& h = map.dispatch_hold[0][s];
  h.xt = now();
  h.tr = op.trace;
  ++h.num;
  h.reason |= reason_bits(map);
  op.x = 1;
  if (!ends_at_first_step(map)) spawn_on_copy(methods::mapper::check_balance_flush_inst, c.agent_data, c.object);
}

Task<> check_balance_flush(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = *deref<stat_>(map.stat_);
  if (op.x == 0) {
    record_reject(c);
    co_return;
  }
  if (!decision_due(map)) co_await end_agent();
  map.balance_flush_stall = map.dispatch_hold[0][ring_index(now(), kRejectCycles)].reason;
  map.balance_flush_stall_side =
      map.dispatch_stalls == 1 ? calc_trace_grup(static_cast<std::uint64_t>(op.trace)) + 1 : 0;
  st.tempx = 0;
  co_await call(methods::mapper::update_balance_stall_stat_inst, c.object);
  map.limit_flush_side = 0;
  co_await call(methods::mapper::check_previous_balance_flush_inst, c.object);
  if constexpr (kFourThreads) {
    co_await kernel::call<&decide_for_four>(c.object, static_cast<int>(op.trace));
  } else {
    if (mark_candidates(map, st, *deref<L1Dcache>(map.dcache), op) == 0) co_await end_agent();
    co_await transfer(methods::mapper::balance_flush_all_inst, c.object);
  }
}

// The watch and flush of the candidates (two and eight threads).
Task<> balance_flush_all(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& r = *c.data<inst>();
  stat_& st = *deref<stat_>(map.stat_);
  const L1Dcache& dc = *deref<L1Dcache>(map.dcache);
  constexpr int kSlots = std::extent_v<decltype(mapper::flush)>;
  map.balance_flush_in_progress = 1;
  for (Temp_count_tag& tc : map.temp_count) tc.select = 1;
  map.balance_flush_attemps = 0;
  for (int k = 0; k < kSlots; ++k) map.balance_flush_attemps += map.temp_count[k].count != 0;
  if (map.balance_flush_attemps == map.the_real_number_of_traces) {
    map.balance_flush_in_progress = 0;
    co_await end_agent();
  }
  for (int v = 0; v < kSlots; ++v) {
    Temp_count_tag& tc = map.temp_count[v];
    if (tc.count == 0) continue;
    tc.gct_used = map.flush[v].gct_used;
    tc.cur_gtag = map.complete[v].cur_gtag;
  }
  for (int check = 0; check < kWatchChecks; ++check) {
    if (check != 0) co_await wait_for(1);
    map.balance_flush_attemps = 0;
    for (int v = 0; v < kSlots; ++v) {
      Temp_count_tag& tc = map.temp_count[v];
      if (tc.count == 0) continue;
      if (map.flush[v].on != 0 || map.flush[v].gct_used != tc.gct_used || map.complete[v].cur_gtag != tc.cur_gtag)
        tc.count = 0;
      else
        ++map.balance_flush_attemps;
    }
    if (map.balance_flush_attemps == 0) {
      map.balance_flush_in_progress = 0;
      co_await end_agent();
    }
  }
  std::int64_t flushed = 0;
  for (int v = 0; v < kSlots; ++v) {
    if (map.temp_count[v].count == 0) continue;
    r.trace = v;
    r.w = miss_kind(dc, v);
    if (r.w == 0) co_await fail(15, here());
    const std::int64_t entry = oldest_flushable(map, v);
    if (entry < 0) continue;
    aim_at(r, map, v, entry);
    ++flushed;
    spawn_on_copy(methods::ifetch_unit::flush_to_balance_inst, c.agent_data, map.traces[v].ifu);
    record_flush(map, st, v, map.complete[v].cur_gtag);
    st.tempx = 1;
    co_await call(methods::mapper::update_balance_stall_stat_inst, c.object);
  }
  ++st.BAL_FLUSH[flushed].count;
  map.balance_flush_in_progress = 0;
  co_await end_agent();
}

// Counts the reason bits of the stall that led to a decision (tempx 0) or a
// flush (tempx 1) by the side that stalled.
void update_balance_stall_stat(Ctx c) {
  const mapper& map = *c.self<mapper>();
  stat_& st = *deref<stat_>(map.stat_);
  const std::int64_t side = map.balance_flush_stall_side;
  const std::int64_t phase = st.tempx;
  if (phase != 0 && phase != 1) {
    kernel::fail_body(15, here().value);
    return;
  }
  if (side < 0 || side >= static_cast<std::int64_t>(std::size(st.balance_stall))) {
    kernel::fail_body(15, here().value);
    return;
  }
  auto& row = st.balance_stall[side][phase];
  if (phase == 1 && side == 0) {
    ++st.balance_stall[0][1][0].count;
  } else if (map.balance_flush_stall == 0) {
    ++row[kNoReason].count;
  } else {
    for (std::int64_t u = 0; u < kNoReason; ++u)
      if ((map.balance_flush_stall >> u) & 1) ++row[u].count;
  }
}

// A thread balance-flushed 99 times at the same completion tag is kept out
// until its completion moves.
void check_previous_balance_flush(Ctx c) {
  mapper& map = *c.self<mapper>();
  for (Flush_tag& f : map.flush) f.next_balance_ok = 1;
  for (int k = 0; k < run_threads(map); ++k) {
    Flush_tag& f = map.flush[k];
    if (map.complete[k].cur_gtag == f.last_balance_flush_id && f.last_balance_flush_cnt > kRepeatedFlushes)
      f.next_balance_ok = 0;
  }
}

const bool defined =
    define_method<&check_balance_flush>(methods::mapper::check_balance_flush_inst) &&
    define_method<&balance_flush_all>(methods::mapper::balance_flush_all_inst) &&
    define_method<&update_balance_stall_stat>(methods::mapper::update_balance_stall_stat_inst) &&
    define_method<&check_previous_balance_flush>(methods::mapper::check_previous_balance_flush_inst);

}  // namespace

namespace dispatch {

bool record_balance_reject(kernel::Ctx c) {
  if (!body_stands_built<methods::mapper::check_balance_flush_inst, &check_balance_flush>()) [[unlikely]]
    return false;
  record_reject(c);
  return true;
}

}  // namespace dispatch
}  // namespace model
