// The direction tables and their update, driven as branch execution and the
// issue router drive them: the write queues, a write blocked by a same-bank
// fetch read and its retry, a write released unwritten, flushed and saturated
// branches, the state tables (all zero, shipped, refused) and the fetch read
// of what a write left.
#include <gmock/gmock.h>

#include "model/front/branch/direction_tables.hpp"
#include "tests/model/front/branch/direction_fixture.hpp"

namespace branch_test {
namespace {

using testing::ExitedWithCode;

kernel::Task<> router(kernel::Ctx c) {
  for (;;) {
    co_await model::call(m::br_unit::update_BHT_GHT_machine_inst, c.self<model::mapper>()->bru);
    co_await kernel::wait_for(1);
  }
}

const bool replaced = model::replace_method_for_test<&executed_branch>(m::br_unit::br_inst) &&
                      model::replace_method_for_test<&router>(m::mapper::route_fx_ops_inst);

constexpr std::int64_t kBranch = 0x1000;  // BHT index 0x400, bank 0
const std::int64_t kIndex = model::branch::direction_indices(kBranch, 0).b;

// Branches of separate table entries (and write-queue entries), for cases of
// one test.
std::int64_t case_branch(std::int64_t k) { return kBranch + 0x100 * k; }
std::int64_t case_index(std::int64_t k) { return model::branch::direction_indices(case_branch(k), 0).b; }

class Direction : public DirectionTest {};

TEST_F(Direction, BranchesOfOneIndexWithinTwoCyclesTakeEntriesOfTheirOwn) {
  execute(10, kBranch, 1, 0, 0);
  run_cycles(1);
  execute(11, kBranch, 1, 0, 0);
  run_cycles(1);
  EXPECT_EQ(bru->last_br_bht[0].iid, 10);
  EXPECT_EQ(bru->last_br_bht[1].iid, 11);
  EXPECT_EQ(bru->last_br_bht[1].bl_ind, kIndex);
  EXPECT_EQ(bru->last_br_bht[1].b_bits, 1);  // its new state: weakly taken
  run_cycles(1);
  // Two cycles on, a third takes over the newer queued state of the index.
  model::inst* third = execute(12, kBranch, 1, 0, 0);
  run_cycles(1);
  (void)third;
  EXPECT_EQ(bru->assign_ptr_bht, 2);
  EXPECT_EQ(bru->last_br_bht[1].b_bits, 3);  // 1, counted once more toward taken
  EXPECT_EQ(bru->last_br_bht[2].iid, 0);
}

TEST_F(Direction, AWriteIntoTheBankOfThisCyclesFetchReadIsBlockedAndRetriedWhenReady) {
  start_router();
  bru->br_candidate[0].ready_time = 8;
  execute(10, kBranch, 1, 0, 0);  // executes in cycle 0, writes in cycle 3
  // Cycle 3's fetch read: another BHT index of bank 0, a GHT index of bank 1.
  bru->ifar_read[3] = {3, kBranch + 4 * 256, 4, 0, 0, 0, 0};
  run_cycles(4);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 0);
  EXPECT_EQ(bru->GHT[kIndex].ctr, 1);
  EXPECT_EQ(bru->last_br_bht[0].collision, 1);
  EXPECT_EQ(bru->ifar_read[3].b_ind, kIndex + 256);
  run_cycles(1);
  EXPECT_EQ(st->BHTW[1][1][1].count, 1);  // mispredicted, taken; blocked by a read, at a stage other than 4
  EXPECT_EQ(st->BHTW[1][1][7].count, 1);
  EXPECT_EQ(st->BHTW[1][1][0].count, 0);
  EXPECT_EQ(st->GHTW[1][1][7].count, 1);
  EXPECT_EQ(st->POWER_IFU[10].count, 1);
  EXPECT_EQ(st->POWER_IFU[11].count, 0);
  run_cycles(5);  // the machine retries in cycle 8; the retry writes in cycle 10
  EXPECT_EQ(bru->BHT[kIndex].ctr, 0);
  run_cycles(1);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 1);
  EXPECT_EQ(bru->last_br_bht[0].collision, 0);
  EXPECT_EQ(bru->br_candidate[0].ready_time, 13);
}

// The third retry meets a planned write and no fetch read: the entry is
// released without its write, and the branch's next execution starts from
// the table's state and writes it, where it used to take the dropped state.
TEST_F(Direction, AWriteReleasedUnwrittenLeavesItsEntryHoldingTheTablesState) {
  start_router();
  bru->br_candidate[0].ready_time = 8;
  execute(10, kBranch, 1, 0, 0);  // writes in cycle 3; retries in 8, 13 and 18 write in 10, 15 and 20
  for (std::int64_t t : {3, 10, 15}) bru->ifar_read[t % 10] = {t, kBranch + 4 * 256, 4, 0, 0, 0, 0};
  run_cycles(16);
  EXPECT_EQ(bru->last_br_bht[0].collision, 3);
  bru->BHT_update_t[0] = {20, 99, 0x1, kIndex + 256, 0, 0};
  run_cycles(5);
  EXPECT_EQ(bru->last_br_bht[0].collision, 0);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 0);
  EXPECT_EQ(bru->last_br_bht[0].b_bits, 0);
  execute(11, kBranch, 1, 0, 0);
  run_cycles(5);
  EXPECT_EQ(bru->assign_ptr_bht, 1);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 1);
}

TEST_F(Direction, ABranchFlushedWhileItWaitsWritesAndCountsNothing) {
  execute(10, kBranch, 1, 0, 0);
  run_cycles(2);
  map->flush[0].on = 1;
  map->flush[0].id = 9;
  run_cycles(4);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 0);
  EXPECT_EQ(bru->GHT[kIndex].ctr, 0);
  EXPECT_EQ(st->BHTW[1][1][7].count, 0);
  EXPECT_EQ(st->POWER_IFU[10].count, 0);
}

TEST_F(Direction, ASaturatedCounterMakesNoWrite) {
  for (std::int64_t taken : {1, 0}) {
    const std::int64_t saturated = taken ? 3 : 2;
    execute(10 + taken, case_branch(taken), taken, saturated, saturated);
    run_cycles(1);
    EXPECT_EQ(prepared_answer, 0) << taken;
    run_cycles(4);
    EXPECT_EQ(bru->BHT[case_index(taken)].ctr, 0) << taken;
  }
  EXPECT_EQ(st->POWER_IFU[10].count + st->POWER_IFU[12].count + st->POWER_IFU[14].count, 0);
  EXPECT_EQ(st->BHTW[0][1][7].count + st->BHTW[0][0][7].count, 0);
}

TEST_F(Direction, AllZeroStateTablesLeaveEveryWrittenEntryAtZero) {
  for (auto* table : {&bru->BHT_state, &bru->GHT_state, &bru->ARB_state})
    for (auto& row : *table)
      for (auto& e : row) e.trans = 0;
  bru->BHT[kIndex].ctr = 1;
  execute(10, kBranch, 1, 1, 0);
  run_cycles(5);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 0);
  EXPECT_EQ(bru->GHT[kIndex].ctr, 0);
}

TEST_F(Direction, AStateTableEntryOutsideTheStatesIsRefused) {
  bru->BHT_state[1][2].trans = 4;
  execute(10, kBranch, 1, 0, 0);
  EXPECT_EXIT(run_cycles(1), ExitedWithCode(1),
              "^ERROR: BHT_state\\[1\\]\\[2\\]\\.trans is 4; a table state must be 0 to 3\n");
}

TEST_F(Direction, WithTheShippedTablesTwoTakenExecutionsSaturateTheLocalCounter) {
  execute(10, kBranch, 1, 0, 0);
  run_cycles(5);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 1);
  // The next fetch of the branch reads it as taken.
  st->perfect_BHT = 0;
  Decode_buf_save0_tag& g = group(0, kBranch, 0);
  branch(g, 0, 3, 1);
  ifu->br_decode_ptr = 0;
  sub_call(m::ifetch_unit::read_BHT_ctrl, ifu, record<model::ctrl>());
  EXPECT_EQ(g.inst[0].guess_info.guess_taken, 1);
  EXPECT_EQ(g.inst[0].guess_info.bht_bits, 1);
  execute(11, kBranch, 1, 1, 1);
  run_cycles(5);
  EXPECT_EQ(bru->BHT[kIndex].ctr, 3);
}

TEST_F(Direction, TheSelectorMovesTowardTheTableThatWasRight) {
  // Local guess not taken, global guess taken.
  for (std::int64_t taken : {1, 0}) {
    execute(10 + taken, case_branch(taken), taken, 0, 1);
    run_cycles(6);
    EXPECT_EQ(bru->ARB[case_index(taken)].arb, taken ? 1 : 2) << taken;  // weakly global / strongly local
  }
  EXPECT_EQ(st->BHT_ACC[1].count, 2);
}

// The update line names a selector change only beside a GHT change.
TEST_F(Direction, TheUpdateLineOfASaturatedGlobalCounterNamesNoSelectorChange) {
  st->ifx_recording = 4;
  st->ifx_recording_begin = 0;
  st->ifx_recording_end = -1;  // cycles are unsigned: the window has no end
  testing::internal::CaptureStderr();
  execute(10, kBranch, 1, 0, 3);  // the local guess wrong, the global one right and saturated
  run_cycles(6);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, testing::HasSubstr(" ght no change   0 arb no change   1 ")) << err;
  EXPECT_EQ(bru->ARB[kIndex].arb, 1) << "the selector moved all the same";
}

}  // namespace
}  // namespace branch_test
