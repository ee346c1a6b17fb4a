// The swap's small methods on hand-made records, in every build they serve:
// the mailboxes, the bank reservation and its check, the kill, the end time of
// a dual-issue swap and the phantom swap; and the four-thread swap agent,
// which ends at its check.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

// Selects the expected bank of row 13 and lets the four-thread agent test skip itself in other
// builds.
constexpr bool kFour = kThreads == 4;

// Fixture for calling the swap's methods one at a time on hand-made state. swap_op() supplies an
// op linked to a SAR record, and answer_box() links it to a mailbox. call_on() runs one method and
// gives its result, while start_on() leaves an agent running for tests that follow it over several
// cycles.
class SwapPartsTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    run_cycles(10);
  }

  // An op whose swap brings back GPR 3 of its thread from the SAR; its row
  // word `w` is 13.
  model::inst* swap_op(std::int64_t thread = 0, std::int64_t group = 0, std::int64_t id = 500) {
    model::inst* op = new_op(thread, group, id);
    model::Rename_entry_tag& sar = map_->gpr_sar[thread][3];
    // 2 marks the record as a GPR; the test that sets 5 here expects the swap to stop the run.
    sar.raw_reg = 2;
    sar.arch_reg = 3;
    ptr_assign(&op->sar_rename, header_of(op), &sar, header_of(map_));
    op->reg = 3;
    op->w = 13;
    return op;
  }

  // Gives the op mailbox i as its swap's answer box.
  void answer_box(model::inst* op, int i) {
    ptr_assign(&op->swapbox, header_of(op), &map_->swap_mailbox[i], header_of(map_));
  }
};

TEST_F(SwapPartsTest, ASourceTakesTheLowestFreeMailboxPending) {
  map_->swap_mailbox[0].iid = 7;
  map_->swap_mailbox[1].iid = 8;
  // The iid of 0 alone makes the box free. The old thread, index and time are left in on purpose,
  // to show that taking the box overwrites them.
  map_->swap_mailbox[2] = {0, 5, 44, 66};  // freed by its last owner
  // Uses thread 1 where the build has one and thread 0 otherwise.
  model::inst* op = new_op(1 % kThreads, 0, 500);
  // j selects the source, so the box must be linked to read[3] and not to another slot.
  op->j = 3;
  call_on(op, mm::get_swapbox_inst);
  EXPECT_EQ(op->read[3].swap_box.addr, &map_->swap_mailbox[2]);
  const model::Swap_mailbox_tag& box = map_->swap_mailbox[2];
  EXPECT_EQ(box.iid, 500);
  EXPECT_EQ(box.ttrace, 1 % kThreads);
  // 1000 with time 0 means that no answer has come yet.
  EXPECT_EQ(box.new_index, 1000);
  EXPECT_EQ(box.new_index_time, 0);
}

TEST_F(SwapPartsTest, WithEveryMailboxTakenTheRunStops) {
  for (auto& box : map_->swap_mailbox) box.iid = 9;
  model::inst* op = new_op(0, 0, 500);
  // Only schedules the call; the stop has to happen inside EXPECT_EXIT, which runs the cycle.
  call_next_cycle(op, mm::get_swapbox_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), " ran out of swap mailboxes time [0-9.]+ \n");
}

TEST_F(SwapPartsTest, AFlushFreesOnlyTheMailboxesThatAreStillTheOps) {
  model::inst* op = new_op(0, 0, 500);
  map_->swap_mailbox[4] = {500, 0, 1000, 0};
  map_->swap_mailbox[5] = {612, 0, 1000, 0};  // another op's since
  map_->swap_mailbox[6] = {500, 1, 1000, 0};  // thread 1's op 500
  // All three sources still point at their boxes, so the flush has to compare both id and thread
  // before it frees one: box 5 fails on the id and box 6 on the thread.
  for (int k = 0; k < 3; ++k)
    ptr_assign(&op->read[k].swap_box, header_of(op), &map_->swap_mailbox[4 + k], header_of(map_));
  call_on(op, mm::flush_swapbox_inst);
  EXPECT_EQ(map_->swap_mailbox[4].iid, 0);
  EXPECT_EQ(map_->swap_mailbox[5].iid, 612);
  EXPECT_EQ(map_->swap_mailbox[6].iid, 500);
}

// The read slot two cycles ahead as another swap left it, and the toggle.
struct Reservation {
  const char* name;
  bool taken;
  std::int64_t holder_group;
  std::int64_t toggle;
  bool logged_already;  // the group has reserved for that cycle
  bool ours;            // the slot is the swap's afterwards
  std::int64_t toggle_after;
};

class ReservationTest : public SwapPartsTest, public testing::WithParamInterface<Reservation> {};

TEST_P(ReservationTest, TheSlotGoesToTheFirstReserverUnlessTheToggleLetsTheOtherGroupTakeIt) {
  const Reservation& r = GetParam();
  model::inst* op = swap_op();
  const std::int64_t t = next_cycle();
  // Row 13: bank 5, or bank 3 by the four-thread rule (row >> 2).
  const int bank = kFour ? 3 : 5;
  // The reservations form a ring of 16 cycles, so an entry counts only if its stamp matches. For t
  // + 2 = 18 the slot is 18 & 15 = 2, and the group's own log, a ring of 4, uses 18 & 3 = 2.
  model::Gpr_sar_bank_read_tag& slot = map_->gpr_sar_bank_read[bank][(t + 2) & 15];
  if (r.taken) slot = {t + 2, 900, 1, r.holder_group};
  map_->gpr_sar_bank_swap_toggle = r.toggle;
  // The group's log already names this cycle, so the swap gets 0 instead of a bank and the free
  // slot stays empty.
  if (r.logged_already) map_->sar_swap_here[0][(t + 2) & 3].xtime = t + 2;
  call_on(op, mm::log_next_swap_inst);
  EXPECT_EQ(op->z, r.logged_already ? 0 : bank);
  EXPECT_EQ(slot.iid, r.ours ? 500 : r.taken ? 900 : 0);
  if (r.ours) EXPECT_EQ(slot.xtime_read, t + 2);
  if (r.ours) EXPECT_EQ(slot.traceg, 0);
  EXPECT_EQ(map_->gpr_sar_bank_swap_toggle, r.toggle_after);
  EXPECT_EQ(map_->sar_swap_here[0][(t + 2) & 3].xtime, t + 2);
  // Called in the cycle after the reservation, it answers 1 only if the slot still carries this
  // op's id.
  EXPECT_EQ(call_on(op, mm::check_next_swap_inst), r.ours ? 1 : 0) << "the check a cycle later";
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ReservationTest,
    testing::Values(Reservation{"Free", false, 0, 1, false, true, 1},
                    Reservation{"TakenByTheOwnGroup", true, 0, 0, false, false, 0},
                    Reservation{"OtherGroupToggleOurs", true, 1, 0, false, true, 1},
                    Reservation{"OtherGroupToggleTheirs", true, 1, 1, false, false, 0},
                    Reservation{"GroupReservedThatCycle", false, 0, 1, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the mailbox still belongs to op 500 when its swap is killed.
struct Kill {
  const char* name;
  std::int64_t owner;  // the mailbox's iid at the kill
};

class KillTest : public SwapPartsTest, public testing::WithParamInterface<Kill> {};

TEST_P(KillTest, AKillCountsItsReasonAndAnswersOnlyAMailboxThatIsStillTheOps) {
  model::inst* op = swap_op();
  answer_box(op, 9);
  map_->swap_mailbox[9] = {GetParam().owner, 0, 1000, 0};
  op->x = 809;
  // y is the reason and serves as the index of the count raised, here 51.
  op->y = 51;
  op->stage = 7;
  op->reject_me = 1;  // not a swap agent: the kill returns
  const std::int64_t t = next_cycle();
  EXPECT_EQ(call_on(op, mm::kill_swap_inst), 1);
  const bool own = GetParam().owner == 500;
  // 1001 tells the waiting op that its swap was cancelled. A box with another owner keeps 1000 and
  // time 0, or a later user would read an answer not meant for it.
  EXPECT_EQ(map_->swap_mailbox[9].new_index, own ? 1001 : 1000);
  EXPECT_EQ(map_->swap_mailbox[9].new_index_time, own ? t + 3 : 0);
  EXPECT_EQ(stat_->AMC_stats[0][0][51].count, 1);
  // The element after the last thread holds the count over all threads.
  EXPECT_EQ(stat_->AMC_stats[0][kThreads][51].count, 1);
}

INSTANTIATE_TEST_SUITE_P(Mailboxes, KillTest, testing::Values(Kill{"Own", 500}, Kill{"Freed", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwapPartsTest, ASwapAgentEndsAtItsKill) {
  model::inst* op = swap_op();
  op->x = 805;
  op->y = 5;
  call_on(op, mm::kill_swap_inst);
  // The kill ends the agent that called it, so no result is ever stored, yet the reason has
  // already been counted.
  EXPECT_EQ(driven_result, -1) << "the kill did not return";
  EXPECT_FALSE(has_agent(op));
  EXPECT_EQ(stat_->AMC_stats[0][0][5].count, 1);
}

TEST_F(SwapPartsTest, TheEndTimeGoesToTheOpsLatestDualIssueEntry) {
  model::inst* op = swap_op();
  op->etype = 32;
  op->stage = 6;
  map_->swap_dual_issue[2] = {500, 0, 9, 0, 30};
  map_->swap_dual_issue[5] = {500, 0, 9, 0, 41};
  // Entries 5 and 8 share the op's highest stamp, 41, and the higher index wins. Entry 11 has a
  // later stamp, 50, but its thread differs, so it must be passed over.
  map_->swap_dual_issue[8] = {500, 0, 9, 0, 41};  // the later on equal stamps
  map_->swap_dual_issue[11] = {500, 7, 9, 0, 50};  // thread 7's op 500
  const std::int64_t t = next_cycle();
  call_on(op, mm::swap_dual_set_inst);
  EXPECT_EQ(map_->swap_dual_issue[8].new_index_time, t + 4);
  EXPECT_EQ(map_->swap_dual_issue[5].new_index_time, 0);
  EXPECT_EQ(map_->swap_dual_issue[11].new_index_time, 0);
  op->issue_flag = 4;  // no longer of the dual-issue kind
  // Cleared again so that a second write by the call below would show.
  map_->swap_dual_issue[8].new_index_time = 0;
  call_on(op, mm::swap_dual_set_inst);
  EXPECT_EQ(map_->swap_dual_issue[8].new_index_time, 0);
}

// a is the delay before the queue place is taken and b the number of cycles it is held.
struct Phantom {
  std::int64_t a, b;
};

class PhantomTest : public SwapPartsTest, public testing::WithParamInterface<Phantom> {};

TEST_P(PhantomTest, APhantomSwapHoldsAQueuePlaceFromItsFirstDelayForItsSecond) {
  const Phantom& p = GetParam();
  model::inst* op = new_op(0, 0, 500);
  op->a = p.a;
  op->b = p.b;
  start_on(op, mm::sar_false_swap_inst);
  const std::int64_t s = next_cycle();
  for (std::int64_t c = s; c <= s + p.a + p.b; ++c) {
    run_until(c);
    // The place is held from s + a up to but not including s + a + b. With 2 and 3 that is s + 2
    // to s + 4, and the agent is gone in s + 5; with b = 0 the place is never seen as held.
    const bool held = c >= s + p.a && c < s + p.a + p.b;
    EXPECT_EQ(map_->swap_queue_used[0].used, held ? 1 : 0) << "cycle s + " << c - s;
  }
  EXPECT_FALSE(has_agent(op));
}

INSTANTIATE_TEST_SUITE_P(Delays, PhantomTest, testing::Values(Phantom{2, 3}, Phantom{0, 1}, Phantom{1, 0}));

TEST_F(SwapPartsTest, ASwapOfARecordNeitherGprNorFprIsARuntimeError) {
  model::inst* op = swap_op();
  map_->gpr_sar[0][3].raw_reg = 5;
  start_on(op, mm::sar_swap_queue_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "\\(RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(SwapPartsTest, TheFourThreadSwapSharesOneStageAndEndsAtItsCheck) {
  if (!kFour) GTEST_SKIP() << "the four-thread swap";
  model::inst* op = swap_op(1, 1);
  // The agent is started without the request that would have counted it in, so the place it gives
  // back at its check is set by hand. It is in element 0 although the op is of group 1.
  map_->swap_queue_used[0].used = 1;
  start_on(op, mm::sar_swap_queue_inst);
  const std::int64_t s = next_cycle();
  run_until(s + 5);
  EXPECT_EQ(map_->swap_queue_sync[0].sync + map_->swap_queue_sync[1].sync, 0) << "6 cycles of queue";
  run_until(s + 6);
  EXPECT_EQ(map_->swap_queue_sync[0].sync, 1) << "both groups' stage";
  // A swap of either group holds the stage of both, so the two groups cannot reserve at the same
  // time.
  EXPECT_EQ(map_->swap_queue_sync[1].sync, 1);
  EXPECT_TRUE(has_agent(op));
  run_until(s + 7);
  EXPECT_EQ(map_->swap_queue_used[0].used, 0);
  EXPECT_EQ(map_->swap_queue_sync[0].sync + map_->swap_queue_sync[1].sync, 0);
  EXPECT_FALSE(has_agent(op)) << "ended at its check";
  EXPECT_EQ(agents_with_data(model::inst::kTypeId), 0);
}

}  // namespace
}  // namespace rename_test
