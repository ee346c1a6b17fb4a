// The miss path of a data-ERAT lookup. An operation that still owns its
// ERAT-miss-queue entry waits for the ERAT update; otherwise it competes for
// a free entry of its side (one pinned to its thread first), unless its
// thread already misses in the same congruence group or took an entry in this
// cycle (then the next-to-complete standing decides who keeps it). The four
// threads' core allows one outstanding miss a thread and locks out the
// operations that are not next to complete after two of their allocations.
// An allocation fills the entry and starts the table walk. The answer is 0:
// the operation is rejected and retries.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_words.hpp"
#include "model/nest/translation/emq_mark.hpp"

namespace model::translation {

using namespace kernel;
using nest::hex;
using nest::now;
using nest::w;

namespace {

constexpr std::int64_t kPmuDeratMiss = 7;  // PMU counter of side 0's misses; side 1's is the next
constexpr std::int64_t kNtcLockAt = 2;     // allocations not next to complete that lock the thread
constexpr std::int64_t kAllocatedStatus = 2;

// Milestones of the miss path.
constexpr std::int64_t kSameGroupMark = 612, kNoEntryMark = 613, kAllocatedMark = 614, kWaitingMark = 616,
                       kLockRefusalMark = 620, kTakenOverMark = 622;

// A translation line: `lead`, the operation's id, thread, kind and address,
// then `rest` (a printf format) with its values.
void emq_line(const stat_& st, const char* lead, const inst& op, const char* rest, ...)
    __attribute__((format(printf, 4, 5)));
void emq_line(const stat_& st, const char* lead, const inst& op, const char* rest, ...) {
  if (!emq_lines(st)) return;
  std::fprintf(stderr, "%sinst id %d trace %d prefetch %d addr %8x ", lead, w(op.id), w(op.trace), w(op.prefetch),
               hex(op.addr));
  std::va_list args;
  va_start(args, rest);
  std::vfprintf(stderr, rest, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// A refusal of this attempt: its line, event and milestone; the steps after
// it still run.
void refuse(L1Dcache& dc, const inst& op, std::int64_t event, std::int64_t mark) {
  stat_& st = stat_of(dc);
  count_trans(st, op, event);
  erat_milestone(st, op, mark);
  dc.erat_emq_suceed = 0;
}

bool owns(const Emq_tag& e, const inst& op) {
  return e.iid == op.id && e.trace_emq == op.trace && e.pprefetch == op.prefetch;
}

// The first entry that passes the test, or -1.
template <class Test>
std::int64_t first_entry(const L1Dcache& dc, Test test) {
  for (std::int64_t i = 0; i < kEmqEntries; ++i)
    if (test(dc.emq[i])) return i;
  return -1;
}

// The number of entries that pass the test.
template <class Test>
std::int64_t entries(const L1Dcache& dc, Test test) {
  std::int64_t n = 0;
  for (const Emq_tag& e : dc.emq) n += test(e) ? 1 : 0;
  return n;
}

// A free entry of the queue side x in c (y := 0): one pinned to the thread,
// else an unpinned one.
void choose_free_entry(L1Dcache& dc, inst& op) {
  const auto free_for = [&](std::int64_t pin) {
    return first_entry(dc, [&](const Emq_tag& e) { return e.side == op.x && e.locked_tr == pin && e.iid == 0; });
  };
  std::int64_t k = free_for(op.trace);
  if (k < 0) k = free_for(kUnpinned);
  if (k >= 0) {
    op.c = k;
    op.y = 0;
    return;
  }
  emq_line(stat_of(dc), "-- ", op, "did not get an emq becasue it is occupied or blocked-> try again");
  refuse(dc, op, kNoFreeEntry, kNoEntryMark);
}

// The four threads' core: one outstanding miss a thread, on any side and on
// this side.
void one_miss_a_thread(L1Dcache& dc, inst& op) {
  const stat_& st = stat_of(dc);
  const auto thread_misses = [&](const Emq_tag& e) { return e.iid != 0 && e.trace_emq == op.trace; };
  op.x = entries(dc, thread_misses);
  if (op.x != 0) {
    emq_line(st, "-- ", op, "did not get an emq becasue too many requests %d for my thread-> try again", w(op.x));
    refuse(dc, op, kThreadHasMiss, kNoEntryMark);
  }
  op.x = entries(dc, [&](const Emq_tag& e) { return thread_misses(e) && e.side == emq_pair_of_side(op.myside); });
  if (op.x != 0) {
    emq_line(st, "-- ", op, "did not get an emq becasue too many requests on side %d for my thread-> try again",
             w(op.myside));
    refuse(dc, op, kThreadHasMissOnSide, kNoEntryMark);
  }
}

// An outstanding miss of the thread in the same congruence group, taken in an
// earlier cycle: the operation waits for its update.
void same_group(L1Dcache& dc, inst& op) {
  stat_& st = stat_of(dc);
  const std::int64_t cg = congruence_group(op.xaddr_a);
  const std::int64_t k = first_entry(dc, [&](const Emq_tag& e) {
    return e.iid != 0 && e.alloc_time != now() && e.cg == cg && e.trace_emq == op.trace;
  });
  if (k < 0) return;
  op.x = k;
  st.wake_both_emq = 1;
  op.b = cg;
  emq_line(st, "-- ", op, "has same cg %8x as EMQ[%d] -> try again", hex(op.b), w(op.x));
  refuse(dc, op, kSameGroup, kSameGroupMark);
}

// Another operation of the thread took an entry in this cycle: the one next
// to complete keeps it, or on the same standing the one with a non-zero
// access over one without.
Task<> same_cycle(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  const std::int64_t k = first_entry(
      dc, [&](const Emq_tag& e) { return e.trace_emq == op.trace && e.iid != 0 && e.alloc_time == now(); });
  if (k < 0) co_return;
  op.b = k;
  op.x = co_await test(methods::mapper::check_my_ntc_i_inst, dc.cmpl) ? 1 : 0;
  Emq_tag& e = dc.emq[op.b];
  const bool same_standing = (op.x != 0) == (e.ntc != 0);
  const bool takes_over = same_standing ? op.access != 0 && e.access_emq == 0 : op.x != 0;
  if (!takes_over) {
    dc.erat_emq_suceed = 0;
    co_return;
  }
  op.c = op.b;
  e.iid = 0;
  stat_& st = stat_of(dc);
  emq_line(st, "-- ", op, same_standing ? "x %d BOTH stealaing from EMQ[%d] -> try again"
                                        : "x %d NTC stealaing from EMQ[%d] -> try again",
           w(op.b), w(op.x));
  count_trans(st, op, kTakenOver);
  erat_milestone(st, op, kTakenOverMark);
}

// The four threads' next-to-complete lock: while it is on only the thread's
// next-to-complete operation allocates, and its allocation ends the lock.
Task<> ntc_lock(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  std::int64_t& count = dc.emq_ntc_only_count[op.trace].count;
  if (count < kNtcLockAt) co_return;
  stat_& st = stat_of(dc);
  if (!co_await test(methods::mapper::check_my_ntc_i_inst, dc.cmpl)) {
    emq_line(st, "-- ", op, "did not get an emq becasue not NTC and NTC lock is on -> try again");
    refuse(dc, op, kNtcLockRefusal, kLockRefusalMark);
    co_return;
  }
  count_trans(st, op, kNtcLockOff);
  count = 0;
  co_await call(methods::mapper::unpin_emq_i_inst, dc.cmpl);
}

// The entry's next-to-complete mark; in the four threads' core an allocation
// not next to complete counts towards the lock.
Task<> mark_standing(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(dc);
  Emq_tag& e = dc.emq[op.c];
  if (co_await test(methods::mapper::check_my_ntc_i_inst, dc.cmpl)) {
    e.ntc = 1;
    emq_line(st, "++ ", op, "isNTC got an emq[%d] -> request %f", w(op.c), pass_time());
    co_return;
  }
  e.ntc = 0;
  std::int64_t& count = dc.emq_ntc_only_count[op.trace].count;
  if constexpr (kFourThreads) ++count;
  op.b = count;
  emq_line(st, "++ ", op, "noNTC got an emq[%d] -> request lock count %d %f", w(op.c), w(op.b), pass_time());
  if (!kFourThreads || count != kNtcLockAt) co_return;
  count_trans(st, op, kNtcLockOn);
  co_await call(methods::mapper::pin_emq_i_inst, dc.cmpl);
  emq_line(st, "LOCK NTC ", op, "got an emq[%d] -> at %f", w(op.c), pass_time());
}

// The allocation of entry c: the entry carries the operation's miss, and
// the table walk starts on a copy of the operation.
Task<> allocate(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  ++dc.derat2_serializer[0].requests;
  op.x = 0;
  Emq_tag& e = dc.emq[op.c];
  ptr_assign(&op.emq_held, header_of(&op), &e, header_of(&dc));
  e.iid = op.id;
  NoEmqEntry::drop();
  e.emqStatus = kAllocatedStatus;
  e.ggtag = op.gtag;
  e.cg = congruence_group(op.xaddr_a);
  e.xaddr = op.xaddr_a;
  e.tag = e.num_page = small_page_tag(op.xaddr_a);
  e.segment = op.xaddr_b;
  e.segment2 = op.xaddr_c;
  e.trace_emq = op.trace;
  e.size = op.page_size;
  e.alloc_time = now();
  e.pprefetch = op.prefetch;
  co_await kernel::call<&mark_standing>(c.object);
  e.erat_update_time = e.missed_tlb = 0;
  e.in_progress = 1;
  e.access_emq = op.access;
  for (Joined_tag& j : e.joined) j.iid = j.trace_emq = 0;
  stat_& st = stat_of(dc);
  count_trans(st, op, kAllocated);
  erat_milestone(st, op, kAllocatedMark);
  op.v_addr = 0;
  spawn(methods::L1Dcache::tlb_lookup_new_ref, c.object);
}

}  // namespace

Task<bool> erat_miss(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(dc);
  count_trans_by_state(st, op, kMiss);
  const std::int64_t side = emq_pair_of_side(op.myside);
  if (op.trace >= 0 && op.trace < std::ssize(st.PMU) && (side == 0 || side == 1))
    ++st.PMU[op.trace][kPmuDeratMiss + side].count;
  op.b = congruence_group(op.xaddr_a);
  emq_line(st, "** ", op, "side %d addr 0x%8x cg %d missed the erat and is checking for the EMQ at time %f",
           w(op.myside), hex(op.xaddr_a), w(op.b), pass_time());
  if (op.emq_held.addr != nullptr) {
    if (owns(*deref<Emq_tag>(op.emq_held), op)) {
      emq_line(st, "-- ", op, "already has an EMQ and is waiting on the erat update-> try again");
      count_trans(st, op, kStillWaiting);
      erat_milestone(st, op, kWaitingMark);
      co_return false;
    }
    ptr_assign(&op.emq_held, header_of(&op), dc.emq_held_null.addr, dc.emq_held_null.hdr);
  }

  dc.erat_emq_suceed = 1;
  op.y = 1;
  op.x = side;
  choose_free_entry(dc, op);
  if (kFourThreads) one_miss_a_thread(dc, op);
  same_group(dc, op);
  if (dc.erat_emq_suceed == 1) co_await kernel::call<&same_cycle>(c.object);
  if (kFourThreads && dc.erat_emq_suceed == 1) co_await kernel::call<&ntc_lock>(c.object);
  if (dc.erat_emq_suceed == 0) co_return false;
  co_await kernel::call<&allocate>(c.object);
  co_return false;
}

}  // namespace model::translation
