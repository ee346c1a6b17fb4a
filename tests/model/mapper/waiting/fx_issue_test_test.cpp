// The FX/LS issue test on selector-style copies of queued operations, with a
// stand-in for the unit-busy check of the issue queues.
#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

bool unit_busy = false;
int unit_checks = 0;

// The unit-busy check answers false in probe mode, as the issue queues' does.
// The issue test runs it by id from its plain body, so it is plain too.
bool unit_busy_stand_in(kernel::Ctx c) {
  // Counted before the mode is looked at, so the count tells whether the check was reached at all,
  // whatever it answered.
  ++unit_checks;
  return c.self<model::mapper>()->check_fx_ready_on == 1 ? false : unit_busy;
}

const bool replaced = model::replace_method_for_test<&unit_busy_stand_in>(m::mapper::check_fx_unit_busy_inst);

// SetUp leaves an operation that nothing holds back: its group 40 is the next to complete and the
// unit is free. Each test then adds one obstacle or more and looks at the answer, at the stall
// counters, or at both. passes_at runs the real issue test and probe_at the readiness probe, which
// differ in what they check and what they record.
class FxIssueTest : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    unit_busy = false;
    unit_checks = 0;
    op = new_op();
    op->cmpl_index = 3;
    op->fxu = 1;
    op->cycle_dispatched = 10;
    map->cmpl[3].sub_gid[0].gid = 40;
    map->complete[0].cur_gtag = 40;  // next to complete
  }
  bool passes_at(std::int64_t cycle) { return call_at(cycle, m::mapper::test_fx_issue_inst, op) == 1; }
  bool probe_at(std::int64_t cycle) { return call_at(cycle, m::mapper::test_fx_ready_inst, op) == 1; }
  // Counters sit under the operation's completion entry, 3 as set in SetUp, and its id modulo 16:
  // id 100 uses slot 4. The index k is the stall reason.
  std::int64_t stall(int k) const { return map->cmpl[3].stall_reason[op->id % 16].why[k].count; }
  // Sums every reason, so a zero shows that nothing was recorded, not just that one expected
  // reason is missing.
  std::int64_t stalls() const {
    std::int64_t n = 0;
    for (const auto& w : map->cmpl[3].stall_reason[op->id % 16].why) n += w.count;
    return n;
  }
  // The debug lines of one test, in the print window.
  std::string lines_of(std::int64_t cycle) {
    // Debug printing is on for this one call only. The call is a full issue test, so a refusal in
    // it also adds to the stall counters.
    out->issue_debug = 5;
    out->scroll_begin2 = 0;
    out->scroll_end2 = 1000000;
    testing::internal::CaptureStderr();
    passes_at(cycle);
    out->issue_debug = 0;
    return testing::internal::GetCapturedStderr();
  }

  model::inst* op = nullptr;
};

TEST_F(FxIssueTest, AFreeOperationPassesAndCountsNothing) {
  EXPECT_TRUE(passes_at(50));
  EXPECT_EQ(stalls(), 0);
  EXPECT_EQ(unit_checks, 1);
}

// The lock names group 40 of thread 1. The operation belongs to thread 0, so its equal group
// number does not let it through; the thread must match too.
TEST_F(FxIssueTest, TheNextToCompleteLockHoldsLoadsOfOtherThreadsOnly) {
  map->cur_ntc_plz_gtag = 40;
  map->cur_ntc_plz_tr = 1;
  EXPECT_TRUE(passes_at(50)) << "a fixed-point operation is never held";
  op->fxu = 0;
  EXPECT_FALSE(passes_at(51));
  EXPECT_EQ(stall(33), 1);
  map->cur_ntc_plz_tr = 0;
  EXPECT_TRUE(passes_at(52)) << "its own thread's next-to-complete group";
}

TEST_F(FxIssueTest, TheIssueHoldLetsOnlyItsHolderThrough) {
  // The id already matches the operation's 100, but the thread does not. Both must match before
  // the hold lets it pass.
  map->block_issue_id = 100;
  map->block_issue_trace = 1;
  EXPECT_FALSE(passes_at(50));
  EXPECT_EQ(stall(33), 1);
  map->block_issue_trace = 0;
  EXPECT_TRUE(passes_at(51));
}

TEST_F(FxIssueTest, AReissueQueueOperationPassesWhateverElse) {
  op->rq = 1;
  unit_busy = true;
  op->access = 1;
  op->lrq_used = 10005;
  op->serialize = 1;
  map->complete[0].cur_gtag = 0;
  EXPECT_TRUE(passes_at(50));
  // A count of zero shows that the pass is decided before the unit check is reached.
  EXPECT_EQ(unit_checks, 0);
}

// The time since the last completion must exceed the gap, and the gap depends on how soon after
// dispatch that completion came. In the first row it comes at 402 with a gap of 8, so 410 is
// refused and 411 passes; in the second, at 505 with a gap of 6, 511 is refused and 512 passes.
TEST_F(FxIssueTest, SerialisationWaitsAfterTheThreadsLastCompletion) {
  op->serialize = 1;
  // The last completion long before the dispatch: the bound is negative and
  // the operation passes at once.
  op->cycle_dispatched = 300;
  map->complete[0].last_cmpl_time = 101;
  EXPECT_TRUE(passes_at(301));
  struct Row {
    std::int64_t completed_after_dispatch, waits, gap;
  };
  std::int64_t dispatch = 400;
  for (const Row& r : {Row{2, 9, 8}, Row{5, 7, 6}}) {
    SCOPED_TRACE(r.completed_after_dispatch);
    op->cycle_dispatched = dispatch;
    const std::int64_t last = dispatch + r.completed_after_dispatch;
    map->complete[0].last_cmpl_time = last;
    EXPECT_FALSE(passes_at(last + r.waits - 1));
    EXPECT_EQ(op->b, r.gap);
    EXPECT_TRUE(passes_at(last + r.waits));
    // The wait is over by now, so this refusal comes only from the group no longer being next to
    // complete.
    map->complete[0].cur_gtag = 39;  // no longer next to complete
    EXPECT_FALSE(passes_at(last + r.waits + 1));
    map->complete[0].cur_gtag = 40;
    dispatch += 100;
  }
  // Two rows with two refusals each: one for the wait, one for the group.
  EXPECT_EQ(stall(18), 4);
}

TEST_F(FxIssueTest, ABusyUnitSupersedesAResultBusConflict) {
  op->ebusy = 1;
  // The result bus is a ring of 128 slots. An operation tested at 50 conflicts with the entry for
  // cycle 53, three cycles on, which also holds the full cycle number.
  map->result_bus_fxu[0][(50 + 3) % 128] = {53, 4};
  EXPECT_NE(lines_of(50).find("fail in test_fx_issue RESULT_BUS id 100"), std::string::npos);
  map->result_bus_fxu[0][(51 + 3) % 128] = {54, 4};
  map->fx_unit[1][0].free_time = 60;
  EXPECT_NE(lines_of(51).find("fail in test_fx_issue UNIT_BUSY id 100"), std::string::npos);
  // Both refusals land under the same reason; only the debug line tells them apart.
  EXPECT_EQ(stall(5), 2);
}

TEST_F(FxIssueTest, ProbeModeNeverFailsOnTheUnit) {
  map->fx_unit[1][0].free_time = 60;
  unit_busy = true;
  EXPECT_TRUE(probe_at(50));
  EXPECT_EQ(map->check_fx_ready_on, 0);
  EXPECT_EQ(stalls(), 0);
  // The same busy unit refuses the real test, so the earlier pass was due to probe mode alone.
  EXPECT_FALSE(passes_at(51));
}

TEST_F(FxIssueTest, ALoadWaitsForARealReorderQueueEntryHeldFiveCycles) {
  op->fxu = 0;
  op->access = 1;
  op->lrq_used = 10005;  // still waiting in the allocation queue
  EXPECT_FALSE(passes_at(50));
  EXPECT_EQ(stalls(), 0) << "queue waits are recorded only by the probe";
  EXPECT_FALSE(probe_at(51));
  EXPECT_EQ(stall(83), 1);
  EXPECT_EQ(out->BLOCK_ISSUE_LRQ[0].count, 1);
  op->lrq_used = 1;
  // With the entry given at 48, cycle 52 is four cycles later and refused, while 53 is five and
  // passes.
  op->lrq_used_time = 48;
  EXPECT_FALSE(passes_at(52));
  EXPECT_TRUE(passes_at(53));
}

TEST_F(FxIssueTest, ANotReadySourceIsRecordedByTheProbeWithItsClass) {
  model::Rename_entry_tag* src = gpr(1);
  src->type = 2;
  link_source(op, 0, src, 50);
  EXPECT_FALSE(passes_at(50));
  EXPECT_EQ(stalls(), 0);
  EXPECT_FALSE(probe_at(51));
  // The reason index is 7 plus the source's type, here 2, so the wait is counted under 9.
  EXPECT_EQ(stall(7 + 2), 1);
}

TEST_F(FxIssueTest, AStoreWaitsForItsAddressPartnersStoreQueueEntry) {
  op->access = 2;
  op->a = 17;
  // Partner id 99 is one below the operation's 100. The slot's number 10002 is refused like the
  // load's 10005 above, while entry 3, given at 40, is accepted.
  fx_entry(*map, 0, 17).iid = 99;
  fx_entry(*map, 0, 17).srq_used = 10002;
  EXPECT_FALSE(passes_at(50));
  fx_entry(*map, 0, 17).srq_used = 3;
  fx_entry(*map, 0, 17).srq_used_time = 40;
  EXPECT_TRUE(passes_at(51));
}

TEST_F(FxIssueTest, AForwardingLoadWaitsForTheStoreData) {
  op->fxu = 0;
  op->follow_store_id = 90;
  auto* dcache = static_cast<model::L1Dcache*>(map->dcache.addr);
  EXPECT_FALSE(passes_at(50)) << "the store has no queue entry";
  dcache->SRQ[33].iid = 90;
  EXPECT_FALSE(passes_at(51));
  EXPECT_EQ(op->b, 33);
  dcache->SRQ[33].in_sdq = 1;
  EXPECT_TRUE(passes_at(52));
  // With the data flag cleared again, only the store's completion can let the load pass.
  dcache->SRQ[33].in_sdq = 0;
  map->complete[0].last_int_op_id = 90;  // the store has completed
  EXPECT_TRUE(passes_at(53));
}

TEST_F(FxIssueTest, ASimpleOperationMayTakeAFreeLoadStorePipe) {
  map->testing_fx_ops_to_lsu = 1;
  op->opcode = 24;  // ori
  EXPECT_TRUE(passes_at(50));
  EXPECT_EQ(map->issueing_fx_ops_to_lsu, 1);
  // Cleared by hand so that the next check shows the refused call did not set it.
  map->issueing_fx_ops_to_lsu = 0;
  map->lsu_reuse[0].issued = 1;
  EXPECT_FALSE(passes_at(51));
  EXPECT_EQ(map->issueing_fx_ops_to_lsu, 0);
}

// Both predicates must give the same answer for each row, and exactly 1 for true, since the result
// is compared with a bool. The extended opcode counts only under primary 31, and it is not cut to
// ten bits: 1052 has the low bits of 28 but must be refused.
TEST_F(FxIssueTest, TheSimpleOperationPredicate) {
  struct Row {
    std::int64_t opcode, ext, image, complex, bcp8, expand_seq;
    bool simple;
  };
  const Row rows[] = {
      {31, 266, 0, 0, 0, 0, true},    // add
      {31, 28, 0, 0, 0, 0, true},     // and
      {31, 476, 0, 0, 0, 0, true},    // nand
      {31, 444, 0, 0, 0, 0, true},    // or
      {31, 124, 0, 0, 0, 0, true},    // nor
      {31, 316, 0, 0, 0, 0, true},    // xor
      {31, 284, 0, 0, 0, 0, true},    // eqv
      {31, 60, 0, 0, 0, 0, true},     // andc
      {31, 412, 0, 0, 0, 0, true},    // orc
      {31, 40, 0, 0, 0, 0, false},    // subf
      {31, 29, 0, 0, 0, 0, false},    // beside and
      {31, 267, 0, 0, 0, 0, false},   // beside add
      {31, 1024 + 28, 0, 0, 0, 0, false},  // past the extended opcodes, and's bit below
      {31, -1, 0, 0, 0, 0, false},
      {31, 444, 1, 0, 0, 0, false},   // or.
      {31, 444, 0, 1, 0, 0, false},   // complex
      {31, 444, 0, 0, 1, 0, false},   // predicated by a short forward branch
      {31, 444, 0, 0, 3, 0, false},
      {31, 444, 0, 0, 4, 2, false},   // the second piece of a predicated pair
      {31, 444, 0, 0, 4, 1, true},
      {31, 444, 0, 0, 5, 2, true},
      {14, 0, 0, 0, 0, 0, true},      // addi
      {15, 0, 0, 0, 0, 0, true},      // addis
      {24, 0, 0, 0, 0, 0, true},      // ori
      {27, 0, 0, 0, 0, 0, true},      // xoris
      {13, 0, 0, 0, 0, 0, false},     // addic.
      {23, 0, 0, 0, 0, 0, false},     // rlwnm
      {28, 0, 0, 0, 0, 0, false},     // andi.
      {24, 0, 0, 1, 0, 0, false},     // ori, complex
      {28, 444, 0, 0, 0, 0, false},   // an extended opcode of another primary
  };
  std::int64_t cycle = 10;
  for (const Row& r : rows) {
    // One operation serves all rows, so each row sets all six fields; a skipped one would carry
    // over from the row before.
    op->opcode = r.opcode;
    op->opcode_ext = r.ext;
    op->image = r.image;
    op->complex = r.complex;
    op->bcp8 = r.bcp8;
    op->expand_seq = r.expand_seq;
    EXPECT_EQ(call_at(cycle++, m::mapper::test_fx_issue_simple_inst, op), r.simple) << r.opcode << "/" << r.ext;
    EXPECT_EQ(call_at(cycle++, m::mapper::test_fx_issue_2_ls_inst, op), r.simple) << r.opcode << "/" << r.ext;
  }
}

}  // namespace
}  // namespace operands_test
