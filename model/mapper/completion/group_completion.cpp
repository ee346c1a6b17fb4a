// The completion agent of a dispatched group: it waits for its thread's
// completion serializer, holds the group while the completion rules say so,
// completes it (architected progress, statistics, EAT release), frees the GCT
// entry with the entry's last group and, when the thread's GCT is left empty,
// charges the thread's stall reason until the thread has an entry again.
#include <algorithm>
#include <cstdio>

#include "kernel/driver/trace_end.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "model/mapper/completion/completion_ring.hpp"
#include "model/mapper/completion/group_sizes.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/rename/full_ranges.hpp"
#include "stats/count_now.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/threads/model_functions.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace completion;

constexpr std::int64_t kMaxGctPos = 28;    // a thread's position count above it has gone below zero
constexpr std::int64_t kCompletedReason = 99;
constexpr std::int64_t kNoFlushReason = 100;  // tell_moi: no member left a flush code
constexpr std::int64_t kLatchExpiry = 5;
constexpr int kDualColumn = 50;             // decode_cache column of dual-counted operations
constexpr int kGroupSizeColumn = 140;       // CMPL_WAIT column of completed operations
constexpr std::int64_t kExtraCrRegister = 8;
constexpr std::int64_t kExtraGprFirst = 32;  // four-thread build: the extra general-register renames
constexpr std::int64_t kExtraGprLast = 35;

std::int64_t* arch_inst_count(core& k, std::int64_t thread) {
  std::int64_t* counts[] = {&k.arch_inst_count_t0, &k.arch_inst_count_t1, &k.arch_inst_count_t2,
                            &k.arch_inst_count_t3, &k.arch_inst_count_t4, &k.arch_inst_count_t5,
                            &k.arch_inst_count_t6, &k.arch_inst_count_t7};
  return thread >= 0 && thread < 8 ? counts[thread] : nullptr;
}

// The entry's first group (sub-group 0) gives the entry its position among
// the thread's entries. Its agent starts later in the dispatch cycle than the
// dispatch itself, so a group of the thread merged in the same cycle may
// already have raised the entry's group count: the count does not tell the
// first group.
void take_gct_position(Group& g) {
  if (kFourThreads || g.b->cmpl_sub_index != 0) return;
  Cmpl_tag& e = g.entry();
  Flush_tag& f = g.flush();
  e.gct_pos = ++f.gct_pos;
  gct_line(*g.st, 3, "GET GCT_POS %d id %d trace %d gtag %d cmpl_index %d at %f\n", as_int(f.gct_pos),
           as_int(g.b->id), as_int(g.b->trace), as_int(g.b->gtag), as_int(g.b->cmpl_index), pass_time());
}

void take_serializer(Group& g) {
  bb& b = *g.b;
  Cmpl_tag& e = g.entry();
  Thread_complete_tag& t = g.thread();
  const std::int64_t now = g.now();
  gct_line(*g.st, 1, "got serializer count %d id %d trace %d gtag %d at %f\n", as_int(g.count()), as_int(b.id),
           as_int(b.trace), as_int(b.gtag), pass_time());
  if constexpr (!kFourThreads) {
    e.iid = b.id;
    e.gid = b.gtag;
  }
  t.serializer = 1;
  b.holding_serializer = 1;
  e.ntc_time = now;
  t.cur_gtag = b.gtag;
  t.cur_arch_iid = b.arch_id;
  t.cur_gtag_time = now;
  Complete_tag& lsu = g.l1->complete[b.trace];
  lsu.cur_gtag = b.gtag;
  lsu.cur_iid = b.id;
  lsu.cur_gtag_time = now;
  g.st->bb_id[b.trace].id = b.id;
  find_next_to_finish(g);
  lsu.cur_complex = e.num_complex;
  g.st->cur_gtag = b.gtag;
  g.st->cur_gtag_time = now;
}

// The records a group waiting for its thread's serializer reads each cycle,
// found once and kept side by side: the group's bb record is its agent's own
// and the wait does not change it, so the wait's cycles leave its lines alone.
struct SerializerWait {
  const Flush_tag* flush;
  const Thread_complete_tag* thread;
  Cmpl_tag* entry;
  const stat_* st;
  std::int64_t id;
  Group* group;  // for the debug line
  kernel::SleepList* sleepers;  // the list of the group's ticket
};

// The pointer, opaque to the optimiser at each use: it can neither keep the
// value across a wait nor see through it to the record.
const SerializerWait* opaque(const SerializerWait* w) {
  asm volatile("" : "+r"(w));
  return w;
}

// A cycle of the wait for the thread's serializer: false when the group goes
// on (it is flushed, or the serializer is free); else the waiting cycle's
// debug line and the clear of the entry's castout count, and true.
bool waits_for_serializer(const SerializerWait& w) {
  if (flush_covers(*w.flush, w.id) || w.thread->serializer == 0) return false;
  if (gct_lines_on(*w.st, 2)) {
    const bb& b = *w.group->b;
    gct_line(*w.st, 2, "taken serializer count %d id %d trace %d gtag %d at %f\n", as_int(w.group->count()),
             as_int(b.id), as_int(b.trace), as_int(b.gtag), pass_time());
  }
  w.entry->castout_needed = 0;
  return true;
}

// After a waiting cycle (which has cleared the entry's castout count) the
// next one would change nothing while the flush record spares the group, the
// serializer stays taken and no debug line of the wait can be written: the
// wait sleeps, and the serializer's release (when the group runs first after
// it, serializer_queue.hpp), the thread's flush-record writes and a raised
// castout count wake it.
bool serializer_wait_quiet(const SerializerWait& w) {
  return flush_spares(*w.flush, w.id) && w.thread->serializer != 0 && w.st->gct_debug < 2;
}

// The group's architected instructions past its trace's last one (the branch
// the feed adds at the trace's end): they are not the trace's and count in no
// completed figure. Until the trace has ended its kill_on count lies above
// every id.
std::int64_t past_trace_end(const Group& g) {
  const std::int64_t last = g.st->kill_on[g.b->trace].count;
  const std::int64_t in_group = g.entry().grp_number[g.b->cmpl_sub_index].number_in_group_arch;
  return std::clamp<std::int64_t>(g.entry().grp_max_id[g.b->cmpl_sub_index].iid - last, 0, in_group);
}

// The id of the group's last operation, which the thread takes as its last
// completed one. Several operations of a group may share an id (a misaligned
// access run again as a sequence), so the group's operation count does not
// give it.
std::int64_t last_op_id(const Group& g) {
  const Cmpl_tag& e = g.entry();
  return kFourThreads ? e.last_int_op_id : e.sub_grup[g.b->cmpl_sub_index].last_int_op_id;
}

// The id of the first record past the group's trace. Neither the branch the
// feed puts behind the trace's last instruction nor, in an ideal run, the
// wrong-path filler fetched behind that branch, which completes with the
// group, is the trace's, and the ring slots after the branch hold no record
// read for the thread. Above every id until the trace has ended.
std::int64_t trace_end_id(const Group& g) {
  return driver::first_id_past_trace(*deref<trace_read>(g.map->traces[g.b->trace].trace_read));
}

// The first record of the instruction the group's first operation belongs
// to: a flush into a millicoded instruction whose earlier groups have
// completed refetches it from there.
std::int64_t first_record_kept(const Group& g) {
  const trace_read& r = *deref<trace_read>(g.map->traces[g.b->trace].trace_read);
  const std::int64_t id = g.b->id;
  const std::int64_t seq = r.I[ring_index(id, std::ssize(r.I))].expand_seq;
  return seq > 1 ? id + 1 - seq : id;
}

// The id after the group's last operation of its trace.
std::int64_t trace_end_in_group(const Group& g) { return std::min(last_op_id(g) + 1, trace_end_id(g)); }

// The group's operations past its trace's end, which count in no completed
// figure: those from the trace's end id on, the operations before it taken to
// have an id each.
std::int64_t ops_past_trace_end(const Group& g) {
  const std::int64_t in_group = g.entry().grp_number[g.b->cmpl_sub_index].number_in_group;
  return in_group - std::clamp<std::int64_t>(trace_end_id(g) - g.b->id, 0, in_group);
}

void count_completion(Group& g) {
  bb& b = *g.b;
  stat_& st = *g.st;
  const Grp_number_tag& n = g.entry().grp_number[b.cmpl_sub_index];
  const std::int64_t added = past_trace_end(g);
  const std::int64_t all = all_threads_row();
  ++st.POWER_CMPL[b.trace][0].count;
  ++st.grup_cmpl[b.trace].count;
  if (n.number_in_group_arch != 0) ++st.grup_arch_cmpl[b.trace].count;
  st.CMPL_WAIT[b.trace][kGroupSizeColumn].count += n.number_in_group - ops_past_trace_end(g);
  for (const Measure m : kMeasureOrder)
    count_group_size(st, 0, m, group_size(n, m));
  st.completed_ppc[b.trace].count += n.number_in_group_arch - added;
  st.number_milli += n.number_milli;
  st.number_arch += n.number_arch;
  st.number_crack += n.number_crack;
  st.number_noop += n.number_noop;
  st.number_dual += n.number_dual;
  b.u = n.number_dual;
  st.decode_cache[b.trace][0][kDualColumn].count += b.u;
  st.decode_cache[all][0][kDualColumn].count += b.u;
}

void update_sync_record(Group& g) {
  const Cmpl_tag& e = g.entry();
  if (e.hwsync == 0) return;
  Hwsync_in_prog_tag& h = g.l1->hwsync_in_prog[g.b->trace];
  h.blocked_sync_t = 0;
  if (!kFourThreads && e.hwsync == 1) {
    h.iid = h.xt = h.ack_t = 0;
  } else {
    h.iid = g.b->id;  // a sync window opens
  }
}

// The end of the viewer's scroll window by the arch instruction or operation
// count the group reaches, in every program (those without scroll prints close
// their stream there too), told on standard error with the other scroll lines;
// true for a setting outside its cases.
bool scroll_window_end(Group& g) {
  stat_& st = *g.st;
  const bb& b = *g.b;
  const Grp_number_tag& n = g.entry().grp_number[b.cmpl_sub_index];
  const char* unit = nullptr;
  std::int64_t reached = 0;
  switch (st.tolvane2) {
    case 0:
    case 3: return false;
    case 1:
      unit = "arch inst";
      reached = b.arch_id + n.number_in_group_arch;
      if (st.scroll_end2 > st.print_count + n.number_in_group_arch) return false;
      break;
    case 2:
      unit = "inst";
      reached = b.id + n.number_in_group;
      if (st.scroll_end2 > reached) return false;
      break;
    default: return true;
  }
  set_auto_stats(kPipeOff);
  st.tolvane2 = 0;
  std::fprintf(stderr, "Java Scrolling - scroll off on %s %d at time %f.\n", unit, as_int(reached), pass_time());
  return false;
}

// The entry's last group has completed: the thread's other entries move up.
void release_gct_position(Group& g) {
  Cmpl_tag& e = g.entry();
  Flush_tag& f = g.flush();
  const bb& b = *g.b;
  if (e.gct_pos != 1) {
    std::fprintf(stderr, "ERROR: gct_pos != 1 mypos %d master %d id %d trace %d trace_grup_vsx %d gtag %d at %f\n",
                 as_int(e.gct_pos), as_int(f.gct_pos), as_int(b.id), as_int(b.trace), as_int(b.trace_grup_vsx),
                 as_int(b.gtag), pass_time());
    java_exit(pass_time());
  }
  e.gct_pos = 0;
  for (Cmpl_tag& other : g.map->cmpl)
    if (&other != &e && other.valid != 0 && other.trace_cmp == b.trace) --other.gct_pos;
  --f.gct_pos;
  if (static_cast<std::uint64_t>(f.gct_pos) > kMaxGctPos) {
    std::fprintf(stderr, "ERROR: gct_pos negative %d id %d trace %d trace_grup_vsx %d gtag %d at %f\n",
                 as_int(f.gct_pos), as_int(b.id), as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag),
                 pass_time());
    java_exit(pass_time());
  }
  gct_line(*g.st, 3, "ADJUST GCT_POS %d id %d trace %d gtag %d cmpl_index %d at %f\n", as_int(e.gct_pos),
           as_int(b.id), as_int(b.trace), as_int(b.gtag), as_int(b.cmpl_index), pass_time());
}

// The sub-group is done in its entry: the entry's last group frees it in two
// cycles, else the entry moves on to its next group.
void close_sub_group(Group& g) {
  Cmpl_tag& e = g.entry();
  bb& b = *g.b;
  const std::int64_t k = b.cmpl_sub_index;
  g.thread().last_int_op_id = last_op_id(g);
  if constexpr (kFourThreads) {
    e.grup_cnt = 0;
    GctSets::wrote(*g.map, e);
    return;
  }
  --e.grup_cnt;
  GctSets::wrote(*g.map, e);
  if (e.grup_cnt == 0) {
    release_gct_position(g);
    e.sub_iid[k].iid = 0;
    b.cmpl_sub_index = kFreeNextStep;
  } else {
    e.iid = e.sub_iid[k + 1].iid;
    e.gid = e.sub_gid[k + 1].gid;
    e.sub_iid[k].iid = 0;
  }
}

// No valid entry of the thread holds the extra rename of the kind.
template <class Holds>
bool no_entry_of_thread_holds(const mapper& m, std::int64_t thread, Holds holds) {
  for (const Cmpl_tag& e : m.cmpl)
    if (e.valid != 0 && e.trace_cmp == thread && holds(e)) return false;
  return true;
}

// Gives back the extra renames of a freed entry once no entry of the thread
// holds one; the count is left in x.
void release_extra_renames(Group& g, const Cmpl_tag& e) {
  mapper& m = *g.map;
  bb& b = *g.b;
  if constexpr (kFourThreads) {
    const bool last_piece =
        e.last_seq_num == e.last_max_num || e.grp_number[b.cmpl_sub_index].number_in_group_crack != 0;
    if (last_piece && e.egpr != 0 &&
        no_entry_of_thread_holds(m, b.trace, [](const Cmpl_tag& x) { return x.egpr != 0; })) {
      const std::int64_t half = b.trace_grup % 2;
      std::int64_t freed = 0;
      for (Rename_entry_tag& r : m.gpr_rename[half])
        if (r.valid == 1 && r.arch_reg >= kExtraGprFirst && r.arch_reg <= kExtraGprLast && r.trace_reg == b.trace) {
          r.valid = 0;
          rename::forget_full_ranges();
          ++freed;
        }
      m.gpr_used[half].count -= freed;
    }
  }
  if (e.ecr == 0 || !no_entry_of_thread_holds(m, b.trace, [](const Cmpl_tag& x) { return x.ecr != 0; })) return;
  b.x = 0;
  for (Rename_entry_tag& r : m.cr_rename)
    if (r.valid == 1 && r.trace_reg == b.trace && r.arch_reg == kExtraCrRegister) {
      r.valid = 0;
      rename::forget_full_ranges();
      ++b.x;
    }
  m.cr_used -= b.x;
}

Task<> completion(Ctx c) {
  Group g(c);
  // Kept in the frame: the compiler would work them out again from the
  // context after every wait.
  bb& b = *operands::pinned(g.b);
  stat_& st = *operands::pinned(g.st);
  mapper& m = *operands::pinned(g.map);
  Thread_complete_tag& t = *operands::pinned(&g.thread());

  // 1. Start.
  gct_line(st, 1, "enter WAIT count %d id %d trace %d gtag %d cmpl_index %d at %f\n", as_int(g.count()), as_int(b.id),
           as_int(b.trace), as_int(b.gtag), as_int(b.cmpl_index), pass_time());
  take_gct_position(g);
  b.dispatch_t = g.now();
  b.holding_serializer = 0;
  b.demand = 0;

  // 2. The wait for the thread's serializer.
  SerializerQueue& queue = serializer_queue[b.trace];
  const std::uint64_t ticket = queue.enter(&t);
  const SerializerWait wait{&g.flush(), &t, &g.entry(), &st, b.id, &g, &serializer_waiters(b.trace, ticket)};
  // Read through an opaque pointer, the records stay together in the frame;
  // the pointer is made anew in each cycle (the frame's address and an
  // offset) rather than kept in a line of the frame of its own.
  while (waits_for_serializer(*opaque(&wait)))
    co_await sleep_until_changed(*opaque(&wait)->sleepers, serializer_wait_quiet(*opaque(&wait)));
  queue.leave(ticket);
  if (g.flushed()) {
    if (t.serializer == 0) queue.wake_first_after(b.trace, ticket);
    gct_line(st, 1, "FLUSH1 id %d trace %d gtag %d at %f\n", as_int(b.id), as_int(b.trace), as_int(b.gtag),
             pass_time());
    free_flushed_entry(g);
    co_await end_agent();
  }
  take_serializer(g);
  if (g.entry().ntc == 0) co_await call(methods::mapper::composite_grp_stats_bb, c.object);
  g.entry().ntc = 1;
  if (t.last_cmpl_time == 0) t.last_cmpl_time = g.now() - 2;

  // 3. The completion checks, once a cycle until they pass or find a flush.
  for (;;) {
    const Checked checked = co_await kernel::call<&completion_checks>(c.object);
    if (checked == Checked::flushed) co_await kernel::call<&leave_flushed_holding>(c.object);
    if (checked == Checked::passed) break;
    co_await wait_for(1);
  }

  // 4. A group completing together with the thread's next one lets it go first.
  for (b.y = 1; m.together_time[b.trace].xtime == g.now(); co_await wait_for(1)) {
    gct_line(st, 1, "non atmoic allow follow together id %d trace %d trace_grup_vsx %d gtag %d at %f\n",
             as_int(b.id), as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag), pass_time());
    b.issue_flag |= kTogetherFlag;
    free_serializer(t, b.trace, ticket);
    b.holding_serializer = 0;
  }

  // 5. Completion.
  Cmpl_tag& e = g.entry();
  const std::int64_t now = g.now();
  m.cmpl_limit[b.trace_grup_vsx][now % 16].xtime = now;
  m.cmpl_active[b.trace_grup_vsx].xtime = now;
  if constexpr (CORVANE_THREADS == 8) m.cmpl_limit_tr[b.trace][(now + 1) % 16].xtime = now + 1;
  b.y = tell_moi(&e, 1, &b.x, static_cast<int>(b.gtag));
  st.cmpl_stall[b.trace] = {kCompletedReason, now};
  invoke<&charge>(c.object, kChargeCompletion);
  if (st.cosk_pmu_cpi_beginx == 2 && st.print_trace[b.trace].number == 0)
    for (Count_tag& k : st.PMU_CPI[b.trace]) k.count = 0;
  count_completion(g);
  if (b.id > kFirstWrongPathId) {
    std::fprintf(stderr, "wg complete id %d trace %d gtag %d at %f\n", as_int(b.id), as_int(b.trace),
                 as_int(b.gtag), pass_time());
    co_await wait_for(1);
    co_await kernel::call<&check_run_end>(c.object);
    end_run(pass_time());
  }
  g.l1->counter_ntc_locked[b.trace].count = 0;
  m.last_ntc_reject[b.trace].count = 0;
  m.hang_detect[b.trace] = {now, b.id};
  keep_ring_from(b.trace, first_record_kept(g));
  // Through the group's last operation (the filler past the trace's end
  // left out, as in the completed count), so that the mix tables hold every
  // completed instruction when a report prints them. Never below what is
  // counted already: a group whose younger members its own synchronising
  // operation flushed (they complete again in later groups), or one that
  // completes after a younger group of its thread, ends below it, and taking
  // the mark back would count those instructions again.
  count_now(std::max(as_int(trace_end_in_group(g)), counted_up_to(as_int(b.trace))), as_int(b.trace));

  std::int64_t progress = e.grp_max_id[b.cmpl_sub_index].iid - past_trace_end(g);
  if (st.bcp8_bump_count != 0) progress += m.extra_bcp8[b.trace].count;
  st.print_trace[b.trace].number = progress;
  std::int64_t* arch = arch_inst_count(*deref<core>(m.gps), b.trace);
  if (arch == nullptr) co_await fail(15, Line{__LINE__});
  *arch = progress;

  update_last_reason(g);
  update_sync_record(g);
  spawn(methods::mapper::clear_eat_bb, c.object);
  gct_line(st, 1, "mapper_completion group id %d trace %d trace_grup_vsx %d gtag %d at %f\n", as_int(b.id),
           as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag), pass_time());
  if (scroll_window_end(g)) co_await fail(15, Line{__LINE__});
  // The end by traces is done with the thread once the group that completes
  // its trace's last instruction has completed, not the group before it.
  if (st.end_of_trace_option2 == 1 && e.grp_max_id[b.cmpl_sub_index].iid >= st.kill_on[b.trace].count)
    st.kill_on[b.trace].restart = driver::kThreadDone;
  close_sub_group(g);
  if ((b.issue_flag & kTogetherFlag) != 0)
    gct_line(st, 1, "lead skip wait together[%d] id %d trace %d trace_grup_vsx %d gtag %d at %f\n", as_int(b.x),
             as_int(b.id), as_int(b.trace), as_int(b.trace_grup_vsx), as_int(b.gtag), pass_time());
  else
    co_await wait_for(1);

  // 6. The second step: the thread's next group may take the serializer now.
  const std::int64_t group = b.trace_grup;
  for (Fpr_side_latch_tag& l : m.gpr_side_latch[group])
    if (l.tstamp_expire == 0 && l.ttrace == b.trace) l.tstamp_expire = g.now() + kLatchExpiry;
  for (Fpr_side_latch_tag& l : m.fpr_side_latch[group])
    if (l.tstamp_expire == 0 && l.ttrace == b.trace) l.tstamp_expire = g.now() + kLatchExpiry;
  e.all_finished_xt = 0;
  ++st.POWER_CMPL[b.trace][1].count;
  b.y = tell_moi(&e, 1, &b.x, static_cast<int>(b.gtag));
  st.cmpl_stall[b.trace].reason = b.y == kNoFlushReason && m.logjam != 0 ? 105 : b.y;
  free_serializer(t, b.trace, ticket);
  co_await wait_for(1);

  // 7. The release of the entry with its last group.
  Flush_tag& f = g.flush();
  if (kFourThreads || b.cmpl_sub_index == kFreeNextStep) {
    e.valid = 0;
    GctSets::wrote(m, e);
    e.ready_time = g.now() + 2;
    --f.gct_used;
    completion_ring::count(m, b.trace, g.now() % 32);
    e.ntc = 0;
    b.cmpl_sub_index = 0;
  }
  if (f.gct_used == 0) start_empty_gct_charge(c, false);
  release_extra_renames(g, e);
  b.arch_id = e.grp_max_id[b.cmpl_sub_index].iid;

  // 8. The watch of an empty GCT: the thread's stall reason until it has an
  // entry again.
  while (f.gct_used == 0) {
    b.y = tell_moi(&e, 1, &b.x, static_cast<int>(b.gtag));
    if (b.y == kNoFlushReason) {
      const std::int64_t state = co_await call(methods::ifetch_unit::check_ifu_progress_bb, m.traces[b.trace].ifu);
      constexpr std::int64_t kByFetchState[] = {101, 102, 103};
      if (state < 0 || state > 3) co_await fail(15, Line{__LINE__});
      st.cmpl_stall[b.trace].reason = state < 3 ? kByFetchState[state] : m.logjam != 0 ? 105 : kNoFlushReason;
    } else {
      st.cmpl_stall[b.trace].reason = b.y;
    }
    co_await wait_for(1);
  }
}

const bool defined = define_method<&completion>(methods::mapper::completion_bb);

}  // namespace
}  // namespace model
