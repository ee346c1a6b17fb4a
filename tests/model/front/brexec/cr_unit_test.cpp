// The CR unit: the finish cycle by latency, the result-bus reservation, the
// ways out by flush and reject with the counts each gives back or takes
// again, the re-issue after a reject from the finish step on, the refetch of
// rfi and sc, and the completion bookkeeping. An operation started here
// issues in cycle 0 (c0); after run_cycles(n) cycles 0 to n - 1 have run.
#include <gmock/gmock.h>

#include "kernel/parms/run_parameters.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"
#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::HasSubstr;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kNoRegister = 999999999;
// Cycles from the finish step f to the GCT finish of the member.
constexpr std::int64_t kMemberFinish = kFourThreads ? 2 : 4;

class CrUnit : public BrcrTest {
 protected:
  // A CR operation in CR entry `entry`, issued to the unit in the next cycle.
  inst* issue_cr(std::int64_t id, int entry = 7) {
    put_cr(entry, id).exec = 1;
    ++map->cr_issue_q;
    inst* op = start<inst>(m::br_unit::cr_inst, bru);
    op->id = id;
    op->opcode = 19;
    op->opcode_ext = 257;
    op->reg_write_A = op->reg_write_B = op->reg_write_C = kNoRegister;
    return op;
  }

  // The cycle of the finish step: the finish report follows it.
  static std::int64_t finish_step() { return seen[kLogDspIssue].cycle - 1; }
};

TEST_F(CrUnit, TheFinishFollowsTheSecondExecutionCycleByTheLatency) {
  struct Case {
    std::int64_t multi, finish;
  };
  // multi 0 finishes in c2, 1 and 2 in c3, 3 in c4; four threads ignore it.
  for (const Case& k : {Case{0, 2}, Case{1, 3}, Case{2, 3}, Case{3, 4}, Case{5, 6}}) {
    SCOPED_TRACE(k.multi);
    const std::int64_t c0 = last_cycle() + 1;
    inst* op = issue_cr(20, 7);
    op->multi = k.multi;
    run_cycles(16);
    const std::int64_t f = (kFourThreads ? 2 : k.finish) + c0;
    EXPECT_EQ(finish_step(), f);
    EXPECT_EQ(map->cr_slot[7].ready_time, f + 3);  // released at f + 1, held two cycles
    EXPECT_EQ(map->cmpl[0].finished[0].xtime, f + kMemberFinish);
    EXPECT_EQ(seen[kLogIssCmpl].cycle, f + kMemberFinish + 1);
    EXPECT_EQ(seen[kCompleteDependency].cycle, f + kMemberFinish + 4);
    map->cr_slot[7] = {};
  }
  EXPECT_EQ(map->cr_issue_q, 0);
}

TEST_F(CrUnit, AGeneralRegisterTargetReservesTheResultBusAndNoOtherTargetDoes) {
  inst* op = issue_cr(20);
  op->multi = 2;
  op->myside = 1;
  op->reg_write_B = 5;
  op->complex = 10;
  run_cycles(1);
  const auto& ring = map->result_bus_fxu[1];
  if constexpr (kFourThreads) {
    EXPECT_EQ(ring[5].bbusy_time, 5);
    EXPECT_EQ(ring[5].eebusy, 1);
    EXPECT_EQ(ring[6].bbusy_time, 6);  // a complex operation holds the next cycle too
    EXPECT_EQ(ring[6].eebusy, 0);
  } else {
    EXPECT_EQ(ring[6].bbusy_time, 6);
    EXPECT_EQ(ring[6].eebusy, 1);
  }
  inst* cr_only = issue_cr(21, 6);
  cr_only->myside = 2;
  cr_only->reg_write_A = 205;  // a CR field
  run_cycles(1);
  for (const auto& e : map->result_bus_fxu[2]) EXPECT_EQ(e.bbusy_time, 0);
}

// A way out: the cycle (from c0) in which the thread's flush or reject is
// raised, and what the counts are afterwards.
struct ExitCase {
  const char* name;
  std::int64_t at;
  bool flush;
  std::int64_t serializer, spr_writes;  // 1 and 1 while the operation is in flight
};

TEST_F(CrUnit, FlushesAndRejectsBeforeAndAfterTheFinishStepMoveTheCountsAsTheyMust) {
  if constexpr (kFourThreads) GTEST_SKIP() << "the two-thread timeline";
  // multi 0: c1 = 1, c2 = f = 2, f + 1 = 3, f + 2 = 4, completion wait from 7.
  const ExitCase cases[] = {
      {"early flush", 1, true, 0, 0},  {"early reject", 1, false, 1, 1}, {"flush at f + 1", 3, true, 0, 0},
      {"late flush", 4, true, 0, 0},   {"late reject", 4, false, 1, 1},  {"reject at f + 1", 3, false, 1, 1},
  };
  for (const ExitCase& k : cases) {
    SCOPED_TRACE(k.name);
    for (Seen& s : seen) s = {};
    map->flush[0] = {};
    map->reject[0] = {};
    const std::int64_t c0 = last_cycle() + 1;
    map->serializer_count = 1;
    map->dispatch[0].spr_score_board[0].count = 1;
    inst* op = issue_cr(20, 7);
    op->serialize = 1;
    op->spr_usage = 2;
    op->gtag = 1;  // its group completes only when told
    run_cycles(static_cast<int>(k.at));
    if (k.flush)
      raise(map->flush[0], 19);
    else
      raise(map->reject[0], 19);
    run_cycles(1);
    map->reject[0] = {};
    if (k.flush) {
      EXPECT_EQ(seen[kClearAndDie].cycle, c0 + k.at);
    } else {
      EXPECT_EQ(seen[kUnsetTargets].cycle, c0 + k.at);
      EXPECT_EQ(op->retry_issue, 1);
      EXPECT_EQ(op->retry_issue_type, 4);
      EXPECT_NE(cr_entry(20), nullptr);  // waiting in the queue again
    }
    run_cycles(8);
    EXPECT_EQ(map->serializer_count, k.serializer);
    EXPECT_EQ(map->dispatch[0].spr_score_board[0].count, k.spr_writes);
    // The stage at which it was seen: the counted cycles up to it.
    const int row = k.flush ? 2 : 1;
    EXPECT_EQ(st->POWER_CRU[row][k.at == 1 ? 0 : k.at - 1].count, 1);
    st->POWER_CRU[row][k.at == 1 ? 0 : k.at - 1].count = 0;
    raise(map->flush[0], 0);  // ends an operation left waiting, and the agents it leaves
    run_cycles(7);
    for (auto& e : map->cr_slot) e = {};
    map->cr_issue_q = 0;
  }
}

TEST_F(CrUnit, AFailedSourceRecheckSendsTheOperationBackWithTheSourceWaitWeighted) {
  st->reg_usage = 1;
  switches.recheck_passes = false;
  switches.recheck_code = 3;
  inst* op = issue_cr(20);
  run_cycles(3);
  EXPECT_EQ(seen[kUnsetTargets].cycle, 2);
  EXPECT_EQ(st->REJECT_STATS[6][0].count, 1);
  EXPECT_EQ(st->POWER_CRU[1][1].count, 1);
  EXPECT_EQ(why(20, 10), 5);
  EXPECT_EQ(seen[kDelayWB].cycle, 2);
  EXPECT_EQ(seen[kDelayWB].x, 2);
  EXPECT_EQ(op->retry_issue_type, 16);
  EXPECT_EQ(op->retry_issue, 2);
  EXPECT_EQ(seen[kReportRead].cycle, 1);
}

TEST_F(CrUnit, AFlushWhileWaitingForCompletionLeavesWithoutAGctEntry) {
  inst* op = issue_cr(20);
  op->gtag = 1;
  run_cycles(10);
  raise(map->flush[0], 19);
  run_cycles(1);
  EXPECT_EQ(seen[kClearAndDie].cycle, 10);
  EXPECT_EQ(seen[kClearAndDie].cmpl_index, 1000);
}

TEST_F(CrUnit, ARejectWhileWaitingForCompletionMakesTheMemberUnfinishedAgain) {
  map->cmpl[0].count[0].count = 1;
  inst* op = issue_cr(20);
  op->gtag = 1;
  run_cycles(8);
  EXPECT_EQ(map->cmpl[0].count[0].count, 0);
  EXPECT_EQ(map->cmpl[0].finished[0].done, 0);
  raise(map->reject[0], 19);
  run_cycles(1);
  EXPECT_EQ(map->cmpl[0].count[0].count, 1);
  EXPECT_EQ(map->cmpl[0].finished[0].done, 20);
  EXPECT_EQ(map->cmpl[0].finished[0].xtime, 0);
  EXPECT_EQ(st->POWER_CRU[1][0].count + st->POWER_CRU[1][1].count + st->POWER_CRU[1][2].count, 0);
}

TEST_F(CrUnit, AfterARejectFromTheFinishStepOnTheOperationTakesTheLowestEmptyEntryAndIssuesAgain) {
  if constexpr (kFourThreads) GTEST_SKIP() << "the two-thread timeline";
  inst* op = issue_cr(20);
  start_queue_agent();
  run_cycles(4);
  EXPECT_EQ(map->cr_slot[7].iid, kHeld);  // released at f + 1 = 3
  raise(map->reject[0], 19);
  run_cycles(1);  // cycle 4: a late reject; placed again at the lowest empty entry
  map->reject[0] = {};
  EXPECT_EQ(op->x, 0);  // no longer the mark: the index of the entry it took
  const model::Cr_slot_tag* e = cr_entry(20);
  ASSERT_NE(e, nullptr);
  // Placed in entry 0, selectable at once: the queue agent selected it and
  // moved it up under the held entry 7.
  EXPECT_EQ(e - map->cr_slot, 6);
  EXPECT_EQ(e->exec, 1);
  EXPECT_EQ(e->tstamp_retry, 4);
  EXPECT_EQ(map->cr_issue_q, 1);
  run_cycles(1);  // cycle 5: the operation issues
  EXPECT_EQ(seen[kSetTargets].calls, 2);
  EXPECT_EQ(seen[kSetTargets].cycle, 5);
  run_cycles(12);
  EXPECT_EQ(seen[kCompleteDependency].calls, 1);
  EXPECT_EQ(seen[kCompleteDependency].cycle, 15);
  EXPECT_EQ(map->cr_issue_q, 0);
}

TEST_F(CrUnit, AnOperationRejectedAfterItsReleaseWaitsForAnEmptyEntryAndAFlushThenEndsItWithoutOne) {
  if constexpr (kFourThreads) GTEST_SKIP() << "the two-thread timeline";
  inst* op = issue_cr(20);
  op->serialize = 1;
  map->serializer_count = 1;
  run_cycles(4);
  for (int v = 0; v < 7; ++v) put_cr(v, 30 + v).exec = 1;  // the queue fills behind the held entry
  raise(map->reject[0], 19);
  run_cycles(1);
  map->reject[0] = {};
  map->cr_slot[7].iid = 40;  // the held entry is taken again
  run_cycles(2);
  EXPECT_EQ(cr_entry(20), nullptr);
  EXPECT_EQ(map->serializer_count, 1);
  raise(map->flush[0], 19);
  run_cycles(1);
  EXPECT_EQ(seen[kClearAndDie].cycle, 7);
  EXPECT_EQ(map->serializer_count, 0);
}

TEST_F(CrUnit, ReturnFromInterruptAndSystemCallRefetchEverythingAfterTheirGroup) {
  struct Case {
    const char* name;
    std::int64_t opcode, ext, image, expand_type;
    bool younger_group, flushes;
    std::int64_t survivor;
  };
  const Case cases[] = {
      {"rfid, younger group", 19, 18, 0x4c000024, 0, true, true, 59},
      {"rfi, no younger group", 19, 50, 0x4c000064, 0, false, false, 0},
      {"sc", 17, 0, 0x44000002, 0, true, true, 59},
      {"sc with low bits 01", 17, 0, 0x44000001, 0, true, false, 0},
      {"sc in an expansion of kind 1", 17, 0, 0x44000002, 1, true, true, 52},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (Seen& s : seen) s = {};
    for (auto& e : map->cmpl) e.valid = 0;
    if (k.younger_group) {
      // Two entries of one first id: the later index is taken.
      map->cmpl[3] = {};
      map->cmpl[3].valid = 1;
      map->cmpl[3].iid = 60;
      map->cmpl[3].gid = 8;
      map->cmpl[5] = map->cmpl[3];
      map->cmpl[5].gid = 9;
      map->cmpl[6] = map->cmpl[3];  // a later group
      map->cmpl[6].iid = 70;
    }
    map->flush[0].context_switch = 2;  // context-changing operations finished before
    const std::int64_t c0 = last_cycle() + 1;
    inst* op = issue_cr(50);
    op->opcode = k.opcode;
    op->opcode_ext = k.ext;
    op->image = k.image;
    op->expand_type = k.expand_type;
    op->expand_seq = 1;
    op->expand_max = 3;
    run_cycles(12);
    EXPECT_EQ(seen[kHandleFlush].calls, k.flushes ? 1 : 0);
    EXPECT_EQ(seen[kResetFlush].calls, k.flushes ? 1 : 0);
    if (!k.flushes) continue;
    EXPECT_EQ(seen[kHandleFlush].cycle, c0 + 2);  // the finish step
    EXPECT_EQ(seen[kHandleFlush].z, k.survivor);
    EXPECT_EQ(seen[kFlushRenames].cycle, c0 + 2);
    EXPECT_EQ(map->flush[0].br_gtag, 9);
    EXPECT_EQ(map->flush[0].context_switch, 0) << "the refetch ends the pending context switch";
    EXPECT_EQ(seen[kResetFlush].cycle, c0 + 3);
    EXPECT_EQ(seen[kResetFlush].z, k.survivor);
  }
}

TEST_F(CrUnit, OnlyAnExpansionsLastOperationWritesItsCompletionTraceAndOnlyItsFirstLowersTheInstructions) {
  kernel::RunParameters saved = kernel::run_parameters;
  kernel::run_parameters.write_cmpl_trace = 1;
  kernel::run_parameters.stdout_cmpl_trace = 1;
  kernel::run_parameters.cmpl_all = 1;
  cmpl_trace_stat() = st;
  st->write_cmpl_trace_mode = 1;
  st->cmpl_trace_info[0][7].arch_id = 7;
  st->ops = 2;
  st->aops = 1;
  for (std::int64_t seq : {1, 2}) {
    inst* op = issue_cr(20 + seq, static_cast<int>(8 - seq));
    op->arch_id = 7;
    op->expand_seq = seq;
    op->expand_max = 2;
    model::Mail_tag& mail = st->mail[seq];
    mail.iid = op->id;
    op->mailbox = {&mail, header_of(st)};
  }
  testing::internal::CaptureStdout();
  run_cycles(12);
  const std::string out = testing::internal::GetCapturedStdout();
  kernel::run_parameters = saved;
  EXPECT_THAT(out, HasSubstr("CmPlTrAcE ->          7 "));
  EXPECT_EQ(out.find("CmPlTrAcE", out.find("CmPlTrAcE") + 1), std::string::npos);
  EXPECT_EQ(st->ops, 0);
  EXPECT_EQ(st->aops, 0);
  EXPECT_EQ(st->mail[1].iid, 0);
  EXPECT_EQ(st->mail[2].iid, 0);
  EXPECT_EQ(st->COMPLETE[1][0].count, 2);
  EXPECT_EQ(st->cmpl_trace_info[0][7].finish_time, 0);  // the slot is cleared once written
}

TEST_F(CrUnit, WithFourThreadsALongMoveFromASpecialRegisterStartsAtMostEveryThreeCycles) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  struct Case {
    std::int64_t after;  // cycles after the previous one started
    bool starts;
  };
  for (const Case& k : {Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(k.after);
    for (Seen& s : seen) s = {};
    const std::int64_t c0 = last_cycle() + 1;
    map->last_mfspr_issue = c0 + 2 - k.after;  // the previous one's second execution cycle
    inst* op = issue_cr(20);
    op->opcode = 31;
    op->opcode_ext = 339;
    op->multi = 6;
    run_cycles(3);
    EXPECT_EQ(seen[kUnsetTargets].calls, k.starts ? 0 : 1);
    EXPECT_EQ(map->last_mfspr_issue, k.starts ? c0 + 2 : c0 + 2 - k.after);
    if (!k.starts) {
      EXPECT_EQ(op->retry_issue_type, 4);
      EXPECT_EQ(op->retry_issue, 2);
      EXPECT_EQ(st->REJECT_STATS[6][0].count, 1);
      raise(map->flush[0], 0);
    }
    run_cycles(10);
    map->flush[0] = {};
    for (auto& e : map->cr_slot) e = {};
  }
}

TEST_F(CrUnit, WithFourThreadsAComplexOperationTakesOneMoreExecutionCycle) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  issue_cr(20)->complex = 10;
  run_cycles(12);
  EXPECT_EQ(finish_step(), 3);
  EXPECT_EQ(st->cr_rf_exe, 2);  // not counted in the extra cycle
}

}  // namespace
}  // namespace brcr_test
