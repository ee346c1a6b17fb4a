// The LRQ and SRQ allocation grants on prepared rings and counters, and the
// four-thread grants per thread on prepared queue entries.
#include <initializer_list>
#include <string>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/lsq_grants.hpp"
#include "support/threads/thread_groups.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

// Runs the queue-entry grants one cycle at a time and checks which waiting loads and stores
// receive an entry. A replaced mapper method carries the call to grant_lsq_entries, so that grant
// can start it in a chosen cycle. Ring gives the LRQ and SRQ the same shape, which lets one test
// body serve both. LsqGrants covers the rings, whose entries are granted in order from the head;
// ThreadGrants builds on it and covers the rotation among four threads, with the requests coming
// from entries in the issue queue.
constexpr bool kFour = CORVANE_THREADS == 4;
// append and granted use this length for the SRQ ring too, so both arrays must have the same size.
constexpr std::int64_t kRingSize = std::extent_v<decltype(model::mapper::lrq_alloc_queue)>;

// The grants run inside an agent, as in the manager's cycle, in a method
// place that no issue-queue method reaches.
constexpr model::MethodId kGrants = m::mapper::check_uniq_slot_inst;
Task<> grants(Ctx c) {
  model::issue::grant_lsq_entries(*c.self<model::mapper>());
  co_return;
}
// Initializing this constant installs the replacement before the tests run.
const bool replaced = model::replace_method_for_test<&grants>(kGrants);

// One of the two rings, with the words a test prepares and reads.
struct Ring {
  const char* name;
  model::Lrq_alloc_queue_tag* entries;
  // These are references, so writing r.used or r.tail changes the model's own counters, even
  // through a const Ring.
  std::int64_t &head, &tail, &used, &last_grant;
  model::Xtime_tag* history;
  std::int64_t capacity;
  bool counts_at_grant;
};

class LsqGrants : public IssueTest {
 protected:
  void grant(std::int64_t cycle) { run_on_op(kGrants, cycle, [](model::inst&) {}); }

  Ring lrq() {
    return {"LRQ", map->lrq_alloc_queue, map->lrq_alloc_head, map->lrq_alloc_tail, l1d->r_load_q_used,
            map->lrq_alloc_last, map->lrq_alloc_hist, kFour ? 32 : 44, false};
  }
  Ring srq() {
    return {"SRQ", map->srq_alloc_queue, map->srq_alloc_head, map->srq_alloc_tail, l1d->r_store_q_used,
            map->srq_alloc_xtime, map->srq_alloc_hist, kFour ? 32 : 40, true};
  }
  // Appends entries of dispatch group `gtag` of thread 1, thread group 0
  // (id 0: a withdrawn entry).
  static void append(const Ring& r, std::initializer_list<std::int64_t> ids, std::int64_t gtag) {
    for (std::int64_t id : ids) {
      // A withdrawn entry has id 0 and thread 0 but keeps its group tag.
      r.entries[r.tail] = {id, id == 0 ? 0 : 1, 0, gtag, 0, 5};
      r.tail = (r.tail + 1) % kRingSize;
    }
  }
  // Gives one digit per place and wraps at the end of the ring. A withdrawn entry reads 0, as does
  // one still waiting.
  static std::string granted(const Ring& r, int from, int n) {
    std::string go;
    for (int i = 0; i < n; ++i) go += r.entries[(from + i) % kRingSize].go != 0 ? '1' : '0';
    return go;
  }
  void debug_lines() {
    out->ltag_debug = 1;
    out->scroll_begin2 = 0;
    out->scroll_end2 = 1000;
  }
};

TEST_F(LsqGrants, AnEmptyRingPrintsOnlyItsCountLineAlsoBeforeTheWindow) {
  out->ltag_debug = 1;
  out->scroll_begin2 = 500;
  out->scroll_end2 = 1000;
  l1d->r_load_q_used = 3;
  testing::internal::CaptureStderr();
  grant(10);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, kFour ? "LRQ COUNT used 3 free 29 at 10.000000 \nSRQ COUNT used 0 free 32 at 10.000000 \n"
                           : "LRQ COUNT used 3 free 41 at 10.000000 \nSRQ COUNT used 0 free 40 at 10.000000 \n");
  EXPECT_EQ(map->lrq_alloc_head, 0);
  EXPECT_EQ(map->lrq_alloc_last, 0);
}

TEST_F(LsqGrants, AGroupLargerThanTheFreeEntriesIsGrantedOverCycles) {
  for (bool store : {false, true}) {
    const Ring r = store ? srq() : lrq();
    SCOPED_TRACE(r.name);
    const std::int64_t t = store ? 20 : 10;
    // Three entries are free for a group of five, so the first three get their go and the head
    // stops at 3.
    r.used = r.capacity - 3;
    append(r, {11, 12, 13, 14, 15}, 7);
    grant(t);
    EXPECT_EQ(granted(r, 0, 5), "11100");
    EXPECT_EQ(r.head, 3);
    EXPECT_EQ(r.last_grant, t + 2);
    // The history has 16 places indexed by cycle: a grant at 20 is noted in place 20 % 16 = 4.
    EXPECT_EQ(r.history[t % 16].xtime, t);
    // The store's real entries count from the grant; a load counts its own
    // when it takes it, so its ring still sees them free.
    EXPECT_EQ(r.used, r.capacity - (store ? 0 : 3));
    // The same three stores are counted twice, once for thread 1 and once for its thread group 0.
    EXPECT_EQ(l1d->complete[1].r_srq_used, store ? 3 : 0);
    EXPECT_EQ(l1d->complete[0].r_srq_used_trg, store ? 3 : 0);
    grant(t + 1);
    // The load ring still sees three free entries and grants the last two. The store ring is full
    // since the first grant and has to wait.
    EXPECT_EQ(granted(r, 0, 5), store ? "11100" : "11111");
    if (!store) continue;
    r.used -= 2;  // two stores gave their entries back
    grant(t + 2);
    EXPECT_EQ(granted(r, 0, 5), "11111");
    EXPECT_EQ(r.head, r.tail);
    EXPECT_EQ(r.used, r.capacity);
  }
}

TEST_F(LsqGrants, WithdrawnEntriesCostNothingAndTheRingStopsAtTheNextGroup) {
  debug_lines();
  const Ring r = srq();
  // Five entries are free, so space is not what stops the ring. Ops 11 and 12 use two, the
  // withdrawn place between them none, and op 13 waits because its group is 8 and not 7.
  r.used = r.capacity - 5;
  append(r, {11, 0, 12}, 7);
  append(r, {13}, 8);
  testing::internal::CaptureStderr();
  grant(10);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(granted(r, 0, 4), "1010");
  EXPECT_EQ(r.head, 3);
  EXPECT_EQ(r.used, r.capacity - 3);
  for (const char* line : {"SRQ ALLOC - GO srq_alloc_queue[0].id 11 trace 1 gtag 7 at 10.000000\n",
                           "SRQ ALLOC - EMPTY slot srq_alloc_queue[1] at 10.000000\n",
                           "SRQ ALLOC - diff gtag/trace slot srq_alloc_queue[3].ggtag 8 current is 7 "
                           "srq_alloc_queue[3].ttrace 1 current is 1 at 10.000000\n",
                           "SRQ ALLOC - EXIT head 3 tail 4 used " })
    EXPECT_NE(printed.find(line), std::string::npos) << line;
  // Op 13 is now at the head, so its group is the current one and it is granted.
  grant(11);
  EXPECT_EQ(granted(r, 0, 4), "1011");
}

TEST_F(LsqGrants, TheLastFreeEntryEndsTheCycleAndHeadAndTailWrap) {
  debug_lines();
  const Ring r = lrq();
  // The four entries fall on the last two places and on places 0 and 1. Two are free: op 11 takes
  // one, the withdrawn entry none, and op 12 in place 0 takes the last, which leaves the head at
  // 1.
  r.head = r.tail = kRingSize - 2;
  r.used = r.capacity - 2;
  append(r, {11, 0, 12, 13}, 7);
  testing::internal::CaptureStderr();
  grant(10);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.tail, 2);
  EXPECT_EQ(granted(r, kRingSize - 2, 4), "1010");
  EXPECT_EQ(r.head, 1);  // behind the last granted entry
  EXPECT_NE(printed.find("LRQ ALLOC - OUT OF FREE at 10.000000\n"), std::string::npos);
  // The load grant did not raise the used count, so two entries are free again and op 13 gets its
  // go.
  grant(11);
  EXPECT_EQ(granted(r, kRingSize - 2, 4), "1011");
  EXPECT_EQ(r.head, r.tail);
  r.used = r.capacity;
  append(r, {14}, 9);
  testing::internal::CaptureStderr();
  grant(12);
  const std::string none_free =
      "LRQ ALLOC - NONE FREE used " + std::to_string(r.capacity) + " free 0 at 12.000000 \n";
  EXPECT_NE(testing::internal::GetCapturedStderr().find(none_free), std::string::npos);
}

class ThreadGrants : public LsqGrants {
 protected:
  void SetUp() override {
    LsqGrants::SetUp();
    map->ifetch_number_of_traces = 4;
  }
  // A waiting store (srq) or load (lrq) of thread `trace` at position p.
  model::Fx_slot_tag& waiting(int p, std::int64_t trace, bool store) {
    model::Fx_slot_tag& e = fx_entry(*map, 0, p);
    e = {};
    e.iid = 100 + p;
    e.trace_iss = trace;
    e.tstamp = 8;
    if (store) {
      // With 32 real entries, 33 marks an op still waiting for one; a granted store reads 1
      // afterwards.
      e.srq_used = 33;
      e.uses_a_srq = 1;
    } else {
      e.lrq_used = 33;
      e.access_fx = 1;
    }
    return e;
  }
};

TEST_F(ThreadGrants, TheNextWantingThreadAfterTheLastGrantedTakesABatch) {
  if (!kFour) GTEST_SKIP() << "four threads only";
  for (int p : {100, 90, 80}) waiting(p, 0, true);
  waiting(70, 2, true);
  waiting(60, 1, false);
  waiting(50, 3, false);
  // Thread 2 has the newest stamp, so the search starts at thread 3, which has no stores, and goes
  // on to thread 0.
  map->srq_request[2].tstamp = 9;  // granted last
  map->lrq_request[3].tstamp = 9;
  // A leftover from an earlier grant, which the next grant must clear.
  map->srq_request[5].assigned = 4;
  // With 30 of 32 store entries used, thread 0 gets two of the three it wants: positions 100 and
  // 90 are served and 80 keeps waiting. With 20 load entries used, there is room for a full batch
  // of four.
  l1d->r_store_q_used = 30;
  l1d->r_load_q_used = 20;
  grant(10);
  EXPECT_EQ(map->srq_request[0].want, 3);
  EXPECT_EQ(map->srq_request[2].want, 1);
  EXPECT_EQ(map->srq_request[0].assigned, 2);
  EXPECT_EQ(map->srq_request[0].tstamp, 10);
  EXPECT_EQ(map->srq_request[5].assigned, 0);
  EXPECT_EQ(fx_entry(*map, 0, 100).srq_used, 1);
  EXPECT_EQ(fx_entry(*map, 0, 100).srq_used_time, 13);
  EXPECT_EQ(fx_entry(*map, 0, 90).srq_used, 1);
  EXPECT_EQ(fx_entry(*map, 0, 80).srq_used, 33);
  EXPECT_EQ(l1d->r_store_q_used, 32);
  EXPECT_EQ(l1d->complete[0].r_srq_used, 2);
  EXPECT_EQ(l1d->complete[calc_trace_grup(0)].r_srq_used_trg, 2);
  EXPECT_EQ(out->POWER_STAG_REAL, 2);
  EXPECT_EQ(map->lrq_request[1].assigned, 4);  // after thread 3 comes 0, which wants none, then 1
  EXPECT_EQ(map->lrq_request[3].assigned, 0);
  // The load batch is only assigned to the thread: its waiting entry and the used count stay as
  // they were.
  EXPECT_EQ(fx_entry(*map, 0, 60).lrq_used, 33);
  EXPECT_EQ(l1d->r_load_q_used, 20);
  // Four store entries are free again. Thread 0 now has the newest stamp, so the search passes
  // thread 1, which has no stores, and reaches thread 2. It is assigned the full batch of four
  // although it has one store waiting.
  l1d->r_store_q_used = 28;
  grant(11);
  EXPECT_EQ(map->srq_request[2].assigned, 4);  // thread 0 waits for its turn
  EXPECT_EQ(fx_entry(*map, 0, 70).srq_used, 1);
  EXPECT_EQ(fx_entry(*map, 0, 70).srq_used_time, 13);
}

}  // namespace
}  // namespace issue_test
