// The store pipe from the finish to the completion: the finish on the pipe,
// the flush tests of the later cycles with the SRQ counts they give back, the
// store-queue delay, the fast path of a sync, the finish in the completion
// table, the completion wait of a store and of a store-conditional's address
// part, and the isync's wait and flush.
#include <gmock/gmock.h>

#include "tests/model/lsu/store_pipe/finish_fixture.hpp"

namespace store_test {
namespace {

struct TimelineCase {
  const char* name;
  std::int64_t delay;       // delay_lsu_ops_side of side 0
  std::int64_t opcode_ext;  // of opcode 31
  std::int64_t srq_marked;  // the cycle stagen[].srq is written
  std::int64_t in_table;    // the finish in the completion table
};
const TimelineCase kTimelines[] = {
    {"no side delay", 0, 0, kFinish + 2, kFinish + 5},
    {"a side delay of three", 3, 0, kFinish + 2, kFinish + 8},
    {"31/210 waits a cycle more", 0, 210, kFinish + 3, kFinish + 6},
};

class TimelineTest : public FinishTest, public testing::WithParamInterface<TimelineCase> {};

TEST_P(TimelineTest, FinishOnThePipeThenTheQueueDelayThenTheTableThenTheCompletion) {
  const TimelineCase& k = GetParam();
  SCOPED_TRACE(k.name);
  map->delay_lsu_ops_side[0].count = k.delay;
  st->reg_usage = 1;
  model::inst& op = plain_store();
  if (k.opcode_ext != 0) {
    op.opcode = 31;
    op.opcode_ext = k.opcode_ext;
  }
  map->cmpl[3].stagen[2].srq = -1;
  group_completed();
  run_until(kFinish - 1);
  EXPECT_EQ(calls[ClearFxIssue].count, 0);
  run_until(kFinish);
  EXPECT_EQ(calls[SetUqDealloc].cycle, kFinish);
  EXPECT_EQ(calls[ClearFxIssue].cycle, kFinish);
  EXPECT_EQ(calls[LogDspIssue].cycle, kFinish);
  EXPECT_EQ(calls[RegsWritten].cycle, kFinish);
  EXPECT_EQ(st->FINISH[2][0].count, 1);
  EXPECT_EQ(st->fxu_finished[0].count, 1);
  EXPECT_EQ(op.cmpl_r, 212);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, kFinish);
  EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 212);
  run_until(k.srq_marked - 1);
  EXPECT_EQ(map->cmpl[3].stagen[2].srq, -1);
  run_until(k.srq_marked);
  EXPECT_EQ(map->cmpl[3].stagen[2].srq, 3);
  run_until(k.in_table - 1);
  EXPECT_FALSE(finished_in_table());
  run_until(k.in_table);
  EXPECT_TRUE(finished_in_table());
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, k.in_table);
  EXPECT_EQ(map->cmpl[3].stagen[2].issue, 0);  // want_issue_q is 1
  EXPECT_EQ(calls[LogIssCmpl].count, 0);
  // The completion wait starts in the cycle after the finish in the table.
  run_until(k.in_table + 1);
  EXPECT_EQ(calls[LogIssCmpl].cycle, k.in_table + 1);
  EXPECT_EQ(calls[LogSerStats].cycle, k.in_table + 1);
  EXPECT_EQ(hand_offs[ToDrain].cycle, k.in_table + 1);
  EXPECT_EQ(calls[FlushFxIssue].count, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineTest, testing::ValuesIn(kTimelines),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(FinishTest, AnAllRejectInTheFinishCycleSendsTheStoreBackBeforeItsIssueEntryIsFreed) {
  map->flush[0].all_reject_time = kFinish;
  map->flush[0].all_reject_id = 499;
  plain_store();
  run_until(kFinish + 5);
  EXPECT_EQ(calls[UnsetTargets].cycle, kFinish);
  EXPECT_EQ(calls[AwaitIssue].cycle, kFinish + 5);
  EXPECT_EQ(retry_type, 4);
  EXPECT_EQ(calls[ClearFxIssue].count, 0);
  EXPECT_EQ(st->FINISH[2][0].count, 1);
  EXPECT_EQ(st->fxu_finished[0].count, 0);
}

// A flush that covers the store from a cycle on: where it ends and what it
// gives back.
struct FlushCase {
  const char* name;
  std::int64_t from;      // the first cycle the flush covers the store
  std::int64_t uses_a_srq;
  bool counts_back;       // the six SRQ counts each drop by one
  bool issue_entry_freed;  // the finish spawned the issue-queue release first
};
const FlushCase kFlushes[] = {
    {"in the finish cycle", kFinish, 1, false, false},
    {"in the cycle after the finish", kFinish + 1, 1, true, true},
    {"after the finish without a real SRQ entry", kFinish + 1, 0, false, true},
    {"in the queue delay", kFinish + 3, 1, true, true},
    {"in the completion wait", kFinish + 9, 1, true, true},
};

class FlushTest : public FinishTest, public testing::WithParamInterface<FlushCase> {};

TEST_P(FlushTest, TheStoreEndsInTheCycleAndGivesBackItsSrqCountsOnlyWithARealEntry) {
  const FlushCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = plain_store();
  op.uses_a_srq = k.uses_a_srq;
  model::Complete_tag& own = l1->complete[0];
  l1->store_q_used = l1->r_store_q_used = 5;
  own.srq_used = own.r_srq_used = own.srq_used_trg = own.r_srq_used_trg = 5;
  run_until(k.from - 1);
  EXPECT_EQ(l1->SRQ[3].iid, 500);
  flush_thread();
  run_until(k.from);
  EXPECT_EQ(l1->SRQ[3].iid, k.from == kFinish ? 500 : 0);
  EXPECT_EQ(calls[FlushFxIssue].count, k.from == kFinish ? 1 : 0);
  EXPECT_EQ(calls[ClearFxIssue].count, k.issue_entry_freed ? 1 : 0);
  const std::int64_t left = k.counts_back ? 4 : 5;
  for (const std::int64_t n : {l1->store_q_used, l1->r_store_q_used, own.srq_used, own.r_srq_used, own.srq_used_trg,
                               own.r_srq_used_trg})
    EXPECT_EQ(n, left);
  std::int64_t flushed = 0;
  for (const auto& column : st->POWER_LSU_ST[0][2]) flushed += column.count;
  EXPECT_EQ(flushed, 1);
  run_until(k.from + 6);  // the common end
  EXPECT_FALSE(has_agent(&op));
  // The member counts as finished once: in the table, or else at the end.
  EXPECT_EQ(map->cmpl[3].count[0].count, 0);
  EXPECT_EQ(calls[LogIssCmpl].count, 0);
}

INSTANTIATE_TEST_SUITE_P(Cycles, FlushTest, testing::ValuesIn(kFlushes),
                         [](const auto& i) { return case_name(i.param.name); });

struct SyncCase {
  const char* name;
  std::int64_t hwsync;     // of the GCT entry
  std::int64_t fast_path;  // hwsync_fast_path
  std::int64_t in_table;
};
const SyncCase kSyncs[] = {
    {"fast path", 2, 1, kFinish + 1},
    {"fast path off", 2, 0, kFinish + 5},
    {"entry not marked", 1, 1, kFinish + 5},
};

class SyncTest : public FinishTest, public testing::WithParamInterface<SyncCase> {};

TEST_P(SyncTest, ASyncOfAMarkedEntryFinishesInTheTableInTheCycleAfterTheFinish) {
  const SyncCase& k = GetParam();
  SCOPED_TRACE(k.name);
  map->cmpl[3].hwsync = k.hwsync;
  map->hwsync_fast_path = k.fast_path;
  map->cmpl[3].stagen[2].srq = -1;
  plain_store(0x20000);
  group_completed();
  run_until(k.in_table - 1);
  EXPECT_FALSE(finished_in_table());
  run_until(k.in_table);
  EXPECT_TRUE(finished_in_table());
  EXPECT_EQ(st->ISYNC[3].count, 1);
  EXPECT_EQ(calls[LogIssCmpl].cycle, k.fast_path == 1 && k.hwsync == 2 ? k.in_table : -1);
  // The fast path skips the queue delay and its SRQ mark.
  EXPECT_EQ(map->cmpl[3].stagen[2].srq, k.in_table == kFinish + 1 ? -1 : 3);
}

INSTANTIATE_TEST_SUITE_P(Entries, SyncTest, testing::ValuesIn(kSyncs),
                         [](const auto& i) { return case_name(i.param.name); });

// The completion wait: a plain store waits for its group to have completed,
// a store-conditional's address part for its group to be completing. In an
// entry two groups share, the second group's store-conditional waits for its
// own group, not for the first.
struct WaitCase {
  const char* name;
  bool conditional;
  bool completing, completed;
  bool proceeds;              // in the first cycle of the wait
  bool second_group = false;  // the op is of group 41, the entry's second
  std::int64_t current = 40;  // the thread's completing group
};
const WaitCase kWaits[] = {
    {"store, group completed", false, false, true, true},
    {"store, group completing", false, true, false, false},
    {"store-conditional, group completing", true, true, false, true},
    {"store-conditional, group completed", true, false, true, false},
    {"store-conditional of the second group, the first completing", true, true, false, false, true, 40},
    {"store-conditional of the second group, its own completing", true, true, false, true, true, 41},
};

class WaitTest : public FinishTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, TheStoreProceedsOnItsOwnConditionAndOnlyAPlainStoreFinishesInTheTable) {
  const WaitCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = k.conditional ? stwcx() : plain_store();
  if (k.second_group) second_group_of_entry(op);
  if (k.completing) group_completing(k.current);
  if (k.completed) group_completed();
  run_until(kFinish);
  EXPECT_EQ(op.cmpl_r, k.conditional ? 33 : 212);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, k.conditional ? 0 : kFinish);
  run_until(kFinish + 6);
  EXPECT_EQ(finished_in_table(), !k.conditional);
  EXPECT_EQ(calls[LogIssCmpl].cycle, k.proceeds ? kFinish + 6 : -1);
  EXPECT_EQ(hand_offs[ToDrain].count, k.proceeds ? 1 : 0);
  if (k.proceeds) return;
  run_until(kFinish + 14);
  EXPECT_EQ(calls[LogIssCmpl].count, 0);
  EXPECT_TRUE(has_agent(&op));
}

INSTANTIATE_TEST_SUITE_P(Conditions, WaitTest, testing::ValuesIn(kWaits),
                         [](const auto& i) { return case_name(i.param.name); });

class IsyncTest : public FinishTest {
 protected:
  model::inst& isync() {
    model::inst& op = store(0x10000);
    op.cmpl_r = 200;
    op.expand_max = 3;
    op.expand_seq = 2;
    return op;
  }
};

TEST_F(IsyncTest, WithoutAContextSwitchItFinishesOnceItsGroupIsCompleting) {
  model::inst& op = isync();
  run_until(kFinish + 8);
  EXPECT_FALSE(finished_in_table());
  group_completing();
  run_until(kFinish + 9);
  EXPECT_TRUE(finished_in_table());
  EXPECT_EQ(calls[HandleFlush].count, 0);
  group_completed();
  run_until(kFinish + 10);
  EXPECT_EQ(calls[LogIssCmpl].cycle, kFinish + 10);
  // It stores nothing: it ends after its completion bookkeeping.
  EXPECT_FALSE(has_agent(&op));
  EXPECT_EQ(hand_offs[ToDrain].count + hand_offs[ToNest].count, 0);
  EXPECT_EQ(st->ISYNC[5].count, 1);
}

TEST_F(IsyncTest, WithAContextSwitchItWaitsThirtyOneCyclesOnceThenFlushesEverythingAfterItself) {
  map->flush[0].context_switch = 2;
  map->flush[0].si_gtag = 9;
  st->isync_dispatched[0].count = 1;
  auto younger = [this](int i, std::int64_t iid, std::int64_t gid) {
    map->cmpl[i].valid = 1;
    map->cmpl[i].iid = iid;
    map->cmpl[i].gid = gid;
  };
  younger(5, 700, 50);
  younger(6, 502, 44);  // the next younger entry of the thread
  younger(7, 400, 30);  // older
  model::inst& op = isync();
  group_completing();
  st->flush_debug = 4;
  const std::int64_t flush_at = kFinish + 5 + 31;
  run_until(flush_at - 1);
  EXPECT_EQ(calls[HandleFlush].count, 0);
  EXPECT_FALSE(finished_in_table());
  testing::internal::CaptureStderr();
  run_until(flush_at);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("FLUSH -- ISYNC flush - id 500 trace 0 flush id 501 at " +
                                 std::to_string(flush_at) + ".000000\n"));
  EXPECT_EQ(calls[HandleFlush].cycle, flush_at);
  EXPECT_EQ(calls[HandleFlush].z, 501);
  EXPECT_EQ(calls[FlushRenames].cycle, flush_at);
  EXPECT_EQ(op.cmp_slot_match, 6);
  EXPECT_EQ(map->flush[0].br_gtag, 44);
  EXPECT_EQ(map->flush[0].si_gtag, 0);
  EXPECT_EQ(map->flush[0].context_switch, 0);
  EXPECT_EQ(st->isync_dispatched[0].count, 0);
  EXPECT_EQ(st->ISYNC[1].count, 1);
  EXPECT_EQ(st->ISYNC[2].count, 2);
  EXPECT_EQ(st->POWER_FLUSH[0][3].count, 1);
  EXPECT_EQ(st->POWER_GTAG_FLUSH, 1);
  EXPECT_TRUE(finished_in_table());
  EXPECT_EQ(calls[ResetFlush].count, 0);
  run_until(flush_at + 1);
  EXPECT_EQ(calls[ResetFlush].cycle, flush_at + 1);
  EXPECT_EQ(calls[ResetFlush].z, 501);
  EXPECT_EQ(op.flushed_last_cycle, 0);
}

TEST_F(IsyncTest, AContextSwitchEndedDuringTheWaitLeavesNoFlush) {
  map->flush[0].context_switch = 1;
  isync();
  group_completing();
  run_until(kFinish + 14);
  map->flush[0].context_switch = 0;
  run_until(kFinish + 5 + 31);
  EXPECT_TRUE(finished_in_table());
  EXPECT_EQ(calls[HandleFlush].count, 0);
  EXPECT_EQ(st->ISYNC[1].count, 0);
}

}  // namespace
}  // namespace store_test
