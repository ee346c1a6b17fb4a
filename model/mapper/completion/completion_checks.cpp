// The completion checks of a group that holds its thread's serializer, once a
// cycle: a flush, the next-to-finish charge, the FPSCR and hold windows, a
// pending delayed flush, unfinished members, the sync holds, the per-cycle
// limits and castout room.
#include <cstdio>

#include "kernel/pipeview/pipeview.hpp"
#include "model/common/group_wait.hpp"
#include "model/common/stall_counts.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "stats/refill_reasons.hpp"
#include "support/threads/model_functions.hpp"

namespace model::completion {

using namespace kernel;

namespace {

constexpr std::int64_t kFpscrHold = 5;       // cycles after taking the serializer
constexpr std::int64_t kSyncAckWindow = 12;  // a group dispatched this long before the sync's ack is held longer
constexpr std::int64_t kSyncHold = 5;
constexpr std::int64_t kLimitReason = 96;    // cmpl_stall reason of a group beyond the per-cycle limit
constexpr int kCastoutStall = 19;            // AMC_stats column
constexpr std::int64_t kFinisherReset = 200;  // pmu_r of a next-to-finish member once charged

// Milestones on the group's context (thread + 100, its id).
void group_milestone(const bb& b, std::int64_t value) {
  if (kScrollPrints && b.id >= 1 && b.id <= kLastTracedId) milestone(value, b.trace + 100, b.id);
}

// The stall reason of a cycle of a group without an unfinished member's
// reason, by the reason of the last completion; -1 for a reason outside the
// cases.
std::int64_t no_wait_column(std::int64_t last_reason, std::int64_t held_at_dispatch) {
  switch (last_reason) {
    case 0: return 0;
    case 105: return 5;
    case 110: return 2;
    case 120: return 3;
    case 130: return 4;
    case 100: return held_at_dispatch >= 0 && held_at_dispatch <= 5 ? (held_at_dispatch == 0 ? 1 : held_at_dispatch + 5) : -1;
    default: return -1;
  }
}

// Whether the next-to-finish member's charge code is charged while it has
// not finished, by the CPI-stack rule; -1 for a rule outside 0 to 3.
int charged_unfinished(std::int64_t rule, const Finished_tag& f, std::int64_t now) {
  switch (rule) {
    case 0:
    case 1: return 0;
    case 2: {
      const std::int64_t r = f.pmu_r;
      return r == 201 || r == 202 || r == 203 || r == 204 || r == 210 || r == 211;
    }
    case 3: return now == f.itime && f.pmu_r / 100 == 2;
    default: return -1;
  }
}

// The checks' steps below run as plain functions on the checks' own context
// and records, which a plain call of each would give it too.
void charge_held_without_finisher(Ctx c, const Group& g) {
  if (g.thread().ntf_op_number == kNoNextToFinish) charge(c, kChargeNoFinisher);
}

// The next-to-finish member's charge: when it finishes in this cycle, or by
// the CPI-stack rule while it runs.
void charge_next_to_finish(Ctx c, Group& g) {
  bb& b = *g.b;
  b.y = g.thread().ntf_op_number;
  if (b.y == kNoNextToFinish) return;
  Finished_tag& f = g.entry().finished[b.y];
  const std::int64_t now = g.now();
  if (f.xtime == now || f.ftime == now) {
    charge(c, f.pmu_r);
    g.entry().ntc_time = now;
    find_next_to_finish(g);
    return;
  }
  const int charged = charged_unfinished(g.st->cosk_pmu_cpi_stackx, f, now);
  if (charged < 0) [[unlikely]] {
    fail_unhandled();
    return;
  }
  if (charged == 0) return;
  charge(c, f.pmu_r);
  g.entry().ntc_time = now;
  f.pmu_r = kFinisherReset;
}

// Stall reasons that take a milestone of the CPI scroll.
bool traced_reason(std::int64_t r) {
  return r >= 1 && r <= 96 && r != 7 && r != 33 && !(r >= 35 && r <= 40) && !(r >= 61 && r <= 80) && r != 88 &&
         r != 89;
}

// The group has members still to finish: the stall reason of the cycle. This
// is the checks' usual way (nearly every cycle of a held group), so its
// debug line's operands are worked out behind the line's test.
void wait_for_members(Ctx c, Group& g) {
  bb& b = *g.b;
  stat_& st = *g.st;
  charge_held_without_finisher(c, g);
  if (gct_lines_on(st, 1)) [[unlikely]]
    write_gct_line("stall WAIT count %d id %d trace %d gtag %d at %f\n", as_int(g.count()), as_int(b.id),
                   as_int(b.trace), as_int(b.gtag), pass_time());
  b.y = tell_moi(&g.entry(), 0, &b.x, static_cast<int>(b.gtag), stall_row_marks(*g.map, b.cmpl_index));
  const std::int64_t r = b.y;
  if (kScrollPrints && st.scroll_cpi2 != 0 && b.x <= kLastTracedId && traced_reason(r)) [[unlikely]]
    milestone(r + 1100, b.trace + 100, b.x);
  std::int64_t refill = 0;
  if (r == 0) {
    refill = no_wait_column(g.map->last_cmpl_reason, g.entry().held_at_dispatch);
    if (refill < 0) [[unlikely]] {
      fail_unhandled();
      return;
    }
  }
  // The refill reason goes with the charge: it is counted with the cycle.
  Cmpl_stall_tag& stall = st.cmpl_stall[b.trace];
  if (stall.update_t != g.now()) {
    stall.reason = r;
    note_refill_reason(static_cast<int>(b.trace), refill);
  }
  count_hold(g);
}

// The sync holds of a group with loads behind a sync in progress, and of a
// sync group; true when the group is held.
bool held_by_sync(Ctx c, Group& g) {
  bb& b = *g.b;
  Cmpl_tag& e = g.entry();
  Hwsync_in_prog_tag& h = g.l1->hwsync_in_prog[b.trace];
  const std::int64_t now = g.now();
  b.u = e.grp_number[b.cmpl_sub_index].number_loads;
  b.x = h.iid;
  if (b.u != 0) {
    bool held = h.iid != 0 || now < h.ack_t;
    if (!held && b.dispatch_t < h.ack_t) {
      if (b.dispatch_t < h.ack_t - kSyncAckWindow) {
        if (h.blocked_t == 0) h.blocked_t = h.ack_t + 2;
      } else if (h.blocked_t == 0) {
        h.ack_t = 0;
        h.blocked_t = now + kSyncHold;
      }
    }
    if (!held) {
      held = now < h.blocked_t;
      if (!held) h.blocked_t = 0;
    }
    if (held) {
      charge(c, kChargeRule);
      return true;
    }
  }
  if (e.hwsync == 1) {
    b.y = h.blocked_sync_t;
    if (b.y == 0) h.blocked_sync_t = now + kSyncHold;
    if (now < h.blocked_sync_t) {
      charge(c, kChargeRule);
      return true;
    }
  }
  return false;
}

// The per-cycle limits: groups core-wide, one group per thread group, and in
// the eight-thread build no third cycle in a row for a thread.
bool over_cycle_limits(Group& g) {
  bb& b = *g.b;
  mapper& m = *g.map;
  const std::int64_t now = g.now();
  b.y = 1;
  if (m.cmpl_limit[b.trace_grup_vsx][now % 16].xtime == now) {
    b.y = 0;
    gct_line(*g.st, 1, "NO in same trace_grup id %d trace %d trace_grup_vsx %d gtag %d at %f\n", as_int(b.id),
             as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag), pass_time());
  }
  if constexpr (CORVANE_THREADS == 8) {
    const Xtime_tag* row = m.cmpl_limit_tr[b.trace];
    if (row[(now - 1) % 16].xtime == now - 1 && row[now % 16].xtime == now) {
      b.y = 0;
      gct_line(*g.st, 1, "NO cmpl_limit_tr 2row id %d trace %d trace_grup_vsx %d gtag %d at %f\n", as_int(b.id),
               as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag), pass_time());
    }
  }
  return b.y == 0;
}

// The holds below and the checks of a group whose members have all finished
// run out of line: the checks' usual way, a group with members still to
// finish, then takes fewer lines of code.

// A hold charged as a cycle without a finisher: the FPSCR hold of the first
// cycles after the serializer's take ("fail fpscr"), and the thread's
// completion block, set after an mtmsr or a floating-point operation that
// holds completion ("block", with its milestone).
enum class Hold { fpscr, block };
[[gnu::noinline]] Checked hold_without_finisher(Ctx c, Group& g, Hold hold) {
  const bb& b = *g.b;
  if (hold == Hold::block) group_milestone(b, 621);
  count_hold(g);
  gct_line(*g.st, 3, "%s count %d id %d trace %d gtag %d at %f\n", hold == Hold::block ? "block" : "fail fpscr",
           as_int(g.count()), as_int(b.id), as_int(b.trace), as_int(b.gtag), pass_time());
  charge_held_without_finisher(c, g);
  return Checked::held;
}

// A delayed flush pending at or before the group.
[[gnu::noinline]] Checked hold_for_delayed_flush(Group& g) {
  bb& b = *g.b;
  const Flush_tag& f = g.flush();
  b.x = f.pend_id;
  b.y = f.pend_t;
  b.z = f.pend_type_of_flush;
  if (g.map->delayed_flushing_debug == 1 && in_window(*g.st))
    std::fprintf(stderr,
                 " mapper_completion : stall flush in progress id %d trace %d pend_id %d pend_t %d pend_type %d "
                 "time %f \n",
                 as_int(b.id), as_int(b.trace), as_int(b.x), as_int(b.y), as_int(b.z), pass_time());
  return Checked::held;
}

// Beyond the core's groups per cycle.
[[gnu::noinline]] Checked hold_beyond_groups_per_cycle(Ctx c, Group& g) {
  const bb& b = *g.b;
  stat_& st = *g.st;
  gct_line(st, 1, "NO too many count %d id %d trace %d trace_grup_vsx %d gtag %d at %f\n",
           as_int(g.map->grp_cmpl_count), as_int(b.id), as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag),
           pass_time());
  st.cmpl_stall[b.trace].reason = kLimitReason;
  count_hold(g);
  charge(c, kChargeRule);
  return Checked::held;
}

// No castout room for the thread group in this cycle (not in the four-thread
// build, which has no castout hold).
[[gnu::noinline, maybe_unused]] Checked hold_for_castout_room(Ctx c, Group& g) {
  const bb& b = *g.b;
  stat_& st = *g.st;
  ++st.AMC_stats[b.trace_grup][b.trace][kCastoutStall].count;
  ++st.AMC_stats[b.trace_grup][all_threads_row()][kCastoutStall].count;
  group_milestone(b, 832);
  if (st.amc_debug != 0 && in_print_window(st))
    std::fprintf(stderr, "CASTOUT FULL CMPL STALL - id %d -trace %d trace_grup %d trace_grup_vsx %d gtag %d at %f\n",
                 as_int(b.id), as_int(b.trace), as_int(b.trace_grup), as_int(b.trace_grup_vsx), as_int(b.gtag),
                 pass_time());
  g.entry().castout_needed = 0;
  charge(c, kChargeRule);
  return Checked::held;
}

// The checks of a group whose members have all finished: the end of the
// trace, the sync holds, the per-cycle limits and castout room.
[[gnu::noinline]] Checked finished_group_checks(Ctx c, Group& g) {
  bb& b = *g.b;
  Cmpl_tag& e = g.entry();
  stat_& st = *g.st;
  mapper& m = *g.map;
  const std::int64_t now = g.now();
  ++m.grp_cmpl_attempt;
  gct_line(st, 1, "pass CMPL count %d id %d trace %d gtag %d grp_cmpl_count %d at %f\n", as_int(g.count()),
           as_int(b.id), as_int(b.trace), as_int(b.gtag), as_int(m.grp_cmpl_count), pass_time());
  e.all_finished_xt = now;
  if (st.end_of_trace_option2 == 1 && b.id > kLastTracedId) return Checked::held;
  if (!kFourThreads && held_by_sync(c, g)) return Checked::held;
  if (m.grp_cmpl_count >= kGroupsPerCycle) return hold_beyond_groups_per_cycle(c, g);
  if (over_cycle_limits(g)) {
    count_hold(g);
    charge(c, kChargeRule);
    return Checked::held;
  }

  gct_line(st, 1, "pass CMPL CHECK count %d id %d trace %d gtag %d grp_cmpl_count %d at %f\n", as_int(g.count()),
           as_int(b.id), as_int(b.trace), as_int(b.gtag), as_int(m.grp_cmpl_count), pass_time());
  ++m.grp_cmpl_count;
  ++m.grp_cmpl_count_tr[b.trace].count;
  ++m.grp_cmpl_count_trg[b.trace_grup_vsx].count;
  run_now<methods::mapper::update_cmpl_limits_bb>(c.object);

  if constexpr (!kFourThreads) {
    if (m.castout_hold_cmpl[b.trace_grup][now % 16].xtime == now) return hold_for_castout_room(c, g);
  }
  Thread_complete_tag& t = g.thread();
  t.last_cmpl_time = now + 1;
  set_completion_tag(*g.map, b.trace, b.gtag);
  t.last_cmpl_index = b.cmpl_index;
  return Checked::passed;
}

}  // namespace

Checked completion_checks(Ctx c) {
  Group g(c);
  bb& b = *g.b;
  Cmpl_tag& e = g.entry();
  mapper& m = *g.map;
  const std::int64_t now = g.now();
  if constexpr (!kFourThreads) {
    e.iid = b.id;
    e.gid = b.gtag;
  }
  if (g.flushed()) return Checked::flushed;
  charge_next_to_finish(c, g);
  if (kernel::failed()) [[unlikely]]
    return Checked::held;
  if (e.fpscr_modify != 0 && now <= g.thread().cur_gtag_time + kFpscrHold) [[unlikely]]
    return hold_without_finisher(c, g, Hold::fpscr);
  const Block_completion_tag& hold = m.block_completion[b.trace];
  if (hold.start <= now && now < hold.end) [[unlikely]]
    return hold_without_finisher(c, g, Hold::block);
  const Flush_tag& f = g.flush();
  if (m.delayed_flushing != 0 && f.pend_t != 0 &&
      static_cast<std::uint64_t>(f.pend_id) <= static_cast<std::uint64_t>(b.id)) [[unlikely]]
    return hold_for_delayed_flush(g);
  if (g.count() != 0) [[likely]] {
    wait_for_members(c, g);
    return Checked::held;
  }
  return finished_group_checks(c, g);
}

// Flush exit B: the held cycle is charged, the serializer released.
Task<> leave_flushed_holding(Ctx c) {
  Group g(c);
  bb& b = *g.b;
  gct_line(*g.st, 1, "FLUSH1 id %d trace %d gtag %d at %f\n", as_int(b.id), as_int(b.trace), as_int(b.gtag),
           pass_time());
  b.y = g.thread().ntf_op_number;
  invoke<&charge>(c.object, b.y == kNoNextToFinish ? kChargeNoFinisher : g.entry().finished[b.y].pmu_r);
  start_empty_gct_charge(c, true);
  free_flushed_entry(g);
  free_serializer(g.thread(), g.b->trace, SerializerQueue::kUnknownTicket);
  b.y = tell_moi(&g.entry(), 1, &b.x, static_cast<int>(b.gtag));
  g.st->cmpl_stall[b.trace].reason = b.y;
  update_last_reason(g);
  co_await end_agent();
}

}  // namespace model::completion
