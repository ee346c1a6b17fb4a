// The end of an operation's agent: what it gives back in the cycle of the call,
// its release delay, the history repair, its four further cycles and the
// ERAT-miss-queue release it starts.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/common/shapes.hpp"
#include "tests/model/mapper/completion/completion_fixture.hpp"

namespace completion_test {
namespace {

using Counters = std::array<std::int64_t, 10>;

// The group counters in the order of the release table.
Counters group_counters(const model::Grp_number_tag& g) {
  return {g.number_in_group, g.number_in_group_milli, g.number_in_group_arch, g.number_in_group_crack,
          g.number_in_group_noop, g.slots_used, g.number_milli, g.number_arch, g.number_crack, g.number_dual};
}

// Gives all ten counters one start value, so each expected result is that value minus what the
// operation gives back, and a counter lowered by mistake shows as well.
void set_group_counters(model::Grp_number_tag& g, std::int64_t v) {
  g.number_in_group = g.number_in_group_milli = g.number_in_group_arch = g.number_in_group_crack = v;
  g.number_in_group_noop = g.slots_used = g.number_milli = g.number_arch = g.number_crack = g.number_dual = v;
}

class OpEndTest : public CompletionTest {};

// Each case fills group 1 of entry 3 afresh, ends one operation and compares all ten counters, so
// the cases do not depend on each other. The group's count drops by one for each kind of operation
// here, even for id 0, which lowers nothing else but the dual counter.
TEST_F(OpEndTest, GctMemberReleaseLowersTheCountersOfTheOperationsKind) {
  struct Case {
    const char* name;
    std::int64_t id, expand_type, expand_seq, noop, etype, really_a_storagen, issue_flag;
    Counters lowered;  // in_group, milli, arch, crack, noop, slots, n_milli, n_arch, n_crack, n_dual
  };
  // The first five numbers of a row follow the single operation, with the slots sixth; the last
  // four count whole instructions. A cracked second no-op gives back its own place, its crack and
  // no-op marks and a slot, but no instruction counter moves.
  const Case cases[] = {
      {"plain first op", 500, 0, 1, 0, 0, 0, 0, {1, 0, 1, 0, 0, 1, 0, 1, 0, 0}},
      {"id 0 counted dual", 0, 1, 1, 1, 0, 0, 0x2000000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"millicoded first", 500, 1, 1, 0, 0, 0, 0, {1, 1, 1, 0, 0, 1, 1, 0, 0, 0}},
      {"cracked second no-op", 500, 2, 2, 1, 0, 0, 0, {1, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
      {"cracked first, slot-free", 500, 2, 1, 0, 0x20, 0, 0, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"cracked first storage op", 500, 2, 1, 0, 0x20, 1, 0x2000000, {1, 0, 1, 0, 0, 1, 0, 0, 1, 1}},
  };
  model::Cmpl_tag& e = map->cmpl[3];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    set_group_counters(e.grp_number[1], 5);
    e.count[1].count = 4;
    // The record is put at index 2, while the fields set on the operation name entry 3 and group
    // 1. It carries the operation's id, and its end must write the cycle and clear the marks
    // there.
    e.finished[2] = {k.id, 0, 0, 77, 0, 0, 1};
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.id = k.id;
    op.cmpl_index = 3;
    op.cmpl_sub_index = 1;
    op.expand_type = k.expand_type;
    op.expand_seq = k.expand_seq;
    op.noop = k.noop;
    op.etype = k.etype;
    op.really_a_storagen = k.really_a_storagen;
    op.issue_flag = k.issue_flag;
    run_cycles(1);
    Counters expected;
    // With the start value 5, a plain first operation leaves 4 in the group, arch, slots and
    // n_arch counters and 5 in the other six.
    for (int i = 0; i < 10; ++i) expected[i] = 5 - k.lowered[i];
    EXPECT_EQ(group_counters(e.grp_number[1]), expected);
    EXPECT_EQ(e.count[1].count, 3);
    EXPECT_EQ(e.finished[2].done, 0);
    EXPECT_EQ(e.finished[2].xtime, last_cycle());
    EXPECT_EQ(e.finished[2].pmu_r, 0);
  }
}

TEST_F(OpEndTest, AnOperationWithoutGctEntryChangesNoEntryButEndsAsUsual) {
  st->ops = 3;
  st->aops = 3;
  op_running(m::mapper::clear_and_die_inst);
  // The whole table is copied as raw bytes and compared with memcmp, so a write to any field of
  // any entry is caught, not just one to the counters. The operation is left without a cmpl_index
  // of its own.
  const std::vector<char> before(reinterpret_cast<const char*>(map->cmpl),
                                 reinterpret_cast<const char*>(map->cmpl) + sizeof(map->cmpl));
  run_cycles(1);
  EXPECT_EQ(std::memcmp(before.data(), map->cmpl, sizeof(map->cmpl)), 0);
  EXPECT_EQ(st->ops, 2);
  EXPECT_EQ(st->aops, 2);
  EXPECT_EQ(swapbox_calls, 1);
}

TEST_F(OpEndTest, SlotCountBelowZeroStopsTheRun) {
  // The group gets one operation to give back but no slot, so the release of a plain operation
  // takes slots_used below zero and the run must stop in that same cycle.
  map->cmpl[3].grp_number[0].number_in_group = 1;
  op_running(m::mapper::clear_and_die_inst).cmpl_index = 3;
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1), " slots_used error id 500 tr 0 t 10.000000 \n");
}

TEST_F(OpEndTest, ReleaseDelayFollowsTheThreadsFlushClass) {
  // Indexed by flush class 0 to 5. The delay comes on top of five fixed cycles: class 1 makes the
  // entry ready 5 + 7 = 12 cycles after the end, class 4 makes it ready after 25.
  const std::int64_t delay[] = {5, 7, 5, 4, 20, 10};
  for (std::int64_t cls = 0; cls < 6; ++cls) {
    SCOPED_TRACE(cls);
    st->flush_type[0].type = cls;
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.umap_index = 0;
    op.reg_write_A = 3;
    op.reg_write_B = 250;  // a CR field releases nothing
    op.reg_write_C = 999999999;
    // Set again in each round, because the release of the round before may have cleared the owner.
    map->umapper[0].iid = 500;
    run_cycles(1);
    EXPECT_EQ(st->tempx, delay[cls]);
    // On four threads just the chosen delay is checked, not the rename entry.
    if (CORVANE_THREADS != 4) {
      EXPECT_EQ(map->umapper[0].iid, 0);
      EXPECT_EQ(map->umapper[0].ready_time, last_cycle() + 5 + delay[cls]);
    }
  }
}

TEST_F(OpEndTest, AFlushClassOutsideTheTableIsRuntimeError15) {
  // Class 6 is the first one past the six delays of the test above.
  st->flush_type[0].type = 6;
  op_running(m::mapper::clear_and_die_inst);
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// Both operations have id 500, but mailbox 6 holds 777. The end compares the owner before it
// clears: mailbox 5 loses its id and its go falls from 5 to 2, while mailbox 6 keeps both values.
TEST_F(OpEndTest, OnlyTheOperationsOwnMailboxIsCleared) {
  st->mail[5] = {5, 0, 500, 0, 0, 0, 0, 0};
  st->mail[6] = {5, 0, 777, 0, 0, 0, 0, 0};
  point_mailbox(op_running(m::mapper::clear_and_die_inst), 5);
  point_mailbox(op_running(m::mapper::clear_and_die_inst), 6);
  run_cycles(1);
  EXPECT_EQ(st->mail[5].iid, 0);
  EXPECT_EQ(st->mail[5].go, 2);
  EXPECT_EQ(st->mail[6].iid, 777);
  EXPECT_EQ(st->mail[6].go, 5);
}

// The four-thread build counts an operation whose dispatch bypass was to
// fail; the other builds keep no such mark.
TEST_F(OpEndTest, AFailedDispatchBypassIsCountedInTheFourThreadBuild) {
  model::inst& op = op_running(m::mapper::clear_and_die_inst);
  op.should_fail = 1;
  run_until(kStart);
  const bool counted = CORVANE_THREADS == 4;
  EXPECT_EQ(st->DSP_BYPASS[0][8].count, counted ? 1 : 0);  // the failed-bypass column
  // Where the failure is counted the mark is also reset, so it cannot be counted twice; elsewhere
  // it stays as it was set.
  EXPECT_EQ(op.should_fail, counted ? 0 : 1);
}

// The PMU sums the cycles an operation held its real LRQ and SRQ entries.
TEST_F(OpEndTest, TheRealQueueResidencesAreSummedForThePmu) {
  model::inst& op = op_running(m::mapper::clear_and_die_inst);
  op.lrq_alloc_time = kStart - 3;
  op.srq_alloc_time = kStart - 4;
  // This operation has no allocation times set, so it must add neither to the sums nor to the
  // numbers of entries, which stay at 1.
  model::inst& plain = op_running(m::mapper::clear_and_die_inst);
  plain.id = 501;
  run_until(kStart);
  EXPECT_EQ(st->PMU_LRQ_num, 1);
  EXPECT_EQ(st->PMU_LRQ_tot, 3);
  EXPECT_EQ(st->PMU_SRQ_num, 1);
  EXPECT_EQ(st->PMU_SRQ_tot, 4);
}

// A store corrected for misalignment is recorded, in its trace record too,
// as ending at its block's last byte, except under a single-step flush.
TEST_F(OpEndTest, ACorrectedMisalignedStoreEndsAtItsBlocksLastByte) {
  for (const std::int64_t flush : {0, 6}) {
    SCOPED_TRACE(flush);
    restart();
    map->flush[0].type_of_flush = flush;
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.correct_mis_store = 1;
    // The store covers 0x1234 to 0x1237, inside the 16-byte block 0x1230 to 0x123f, so its
    // corrected end is 0x123f. Under flush type 6 the end stays 0x1237 and the trace record is not
    // written.
    op.addr = 0x1234;
    op.addr_end = 0x1237;
    run_until(kStart);
    const std::int64_t end = flush == 6 ? 0x1237 : 0x123f;
    EXPECT_EQ(op.addr_end, end);
    EXPECT_EQ(tr->I[500 % model::kTraceRing].addr_end, flush == 6 ? 0 : 0x123f);
  }
}

TEST_F(OpEndTest, WrongPathOperationsCountAboveTheFirstWrongPathId) {
  // The comparison is strict: 800000000 itself is not counted, 800000001 is, so the sum is 1.
  for (const std::int64_t id : {800000000, 800000001}) {
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.id = id;
  }
  run_cycles(1);
  EXPECT_EQ(map->wg_flushed_br, 1);
}

TEST_F(OpEndTest, PostFinishCountDropsByTheParityOfGeneralRegisterTargets) {
  struct Case {
    std::int64_t a, b, c, lowered;
  };
  // Registers 3, 4 and 5 are general ones here, 150 and 250 are not. Two general targets lower the
  // count by 0, one by 1, and three by 1 rather than 3, since just the parity is taken off.
  const Case cases[] = {{3, 4, 250, 0}, {3, 150, 250, 1}, {3, 4, 5, 1}};
  for (const Case& k : cases) {
    st->GPR_POST_FIN = 10;
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.pseudo_rename = 1;
    op.reg_write_A = k.a;
    op.reg_write_B = k.b;
    op.reg_write_C = k.c;
    run_cycles(1);
    EXPECT_EQ(st->GPR_POST_FIN, 10 - k.lowered) << k.a << ' ' << k.b << ' ' << k.c;
  }
}

TEST_F(OpEndTest, TheMispredictedGroupRepairsTheHistoryOncePerCycle) {
  map->flush[0].br_gtag = 40;
  // Three operations end in the same cycle, yet one repair is expected for all of them together.
  for (const std::int64_t seq : {1, 2}) {
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.expand_seq = seq;
  }
  model::inst& cracked = op_running(m::mapper::clear_and_die_inst);
  cracked.expand_type = 2;
  cracked.expand_seq = 2;
  run_cycles(1);
  EXPECT_EQ(history_repairs, 1);
  // A further end in the next cycle repairs again, so the limit holds for a cycle and not for the
  // whole flush.
  op_running(m::mapper::clear_and_die_inst);
  run_cycles(1);
  EXPECT_EQ(history_repairs, 2);
}

TEST_F(OpEndTest, TheAgentLivesFourCyclesAndItsCopyFreesOnlyAnEntryStillItsOwn) {
  for (int k : {1, 3}) {
    l1->emq[k].iid = 500;
    l1->emq[k].joined[0].iid = 9;
  }
  l1->emq[3].iid = 600;  // taken over by another operation
  model::inst& own = op_running(m::mapper::clear_and_die_inst);
  // Access 1 is a load, so the release of its entry sets the load update time checked below.
  own.access = 1;
  point_emq(own, 1);
  model::inst& other = op_running(m::mapper::clear_and_die_inst);
  other.access = 1;
  point_emq(other, 3);

  // One cycle before the release both agents are still alive and entry 1 is still held. In the
  // next cycle the agents are gone and the entry is free together with its joined list.
  run_until(kStart + 3);
  EXPECT_EQ(operation_agents(), 2);
  EXPECT_EQ(l1->emq[1].iid, 500);
  run_until(kStart + 4);
  EXPECT_EQ(operation_agents(), 0);
  EXPECT_EQ(l1->emq[1].iid, 0);
  EXPECT_EQ(l1->emq[1].joined[0].iid, 0);
  EXPECT_EQ(st->last_ld_erat_update_time, kStart + 4);
  EXPECT_EQ(l1->emq[3].iid, 600);
  EXPECT_EQ(l1->emq[3].joined[0].iid, 9);
}

// The release reads the entry, id, thread, access kind, prefetch mark and
// address the operation had when its agent ended.
TEST_F(OpEndTest, TheReleaseSeesTheOperationsEntryKindAndAddress) {
  struct Case {
    std::int64_t access;
    std::int64_t store_time, load_time;  // the returns it records
  };
  st->print_emq_status = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  std::int64_t start = kStart;
  // The rounds start six cycles apart. The store releases in kStart + 4 and the load in kStart +
  // 10; the load round must leave the store time at kStart + 4.
  for (const Case& k : {Case{0, kStart + 4, 0}, Case{1, kStart + 4, kStart + 10}}) {
    SCOPED_TRACE(k.access);
    l1->emq[2].iid = 500;
    model::inst& op = op_running(m::mapper::clear_and_die_inst);
    op.access = k.access;
    op.prefetch = 3;
    op.addr = 0x1234ab;
    point_emq(op, 2);
    run_until(start + 3);
    EXPECT_EQ(l1->emq[2].iid, 500);
    // Capturing starts after the cycle before the release, so the line found must come from the
    // release cycle.
    testing::internal::CaptureStderr();
    run_until(start + 4);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("emq released id 500 trace 0 prefetch 3 addr   1234ab time " + std::to_string(start + 4)),
              std::string::npos)
        << lines;
    EXPECT_EQ(l1->emq[2].iid, 0);
    EXPECT_EQ(st->last_st_erat_update_time, k.store_time);
    EXPECT_EQ(st->last_ld_erat_update_time, k.load_time);
    // Moves to the next round, with the clock stopped one cycle short so that the new operation
    // starts in cycle start. From 10 this gives 16, then 22, and the stop below falls in 22 + 4 =
    // 26.
    start += 6;
    run_until(start - 1);
  }
  EXPECT_EXIT(
      {
        model::inst& op = op_running(m::mapper::clear_and_die_inst);
        op.access = 2;
        point_emq(op, 2);
        l1->emq[2].iid = 500;
        run_until_stop(start + 4);
      },
      ::testing::ExitedWithCode(1), "non load/store clearing EMQ\\? id 500 trace 0 at 26.000000");
}

}  // namespace
}  // namespace completion_test
