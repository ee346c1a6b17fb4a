// The common reject step of the store pipe: the wait of x cycles with its
// flush test and real-tag attempts, the hand-back to the LSQA, the CPI-stack
// reason, the completion-trace count and the slbia's token return.
#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

class StoreRejectTest : public StoreTest {
 protected:
  // A store rejected with delay x; the common step starts in the next cycle,
  // sub-called by the pipe, which ends when the step returns.
  model::inst& rejected(std::int64_t x) {
    // cmpl_index 3 and op_number 2 lead to the GCT slot cmpl[3].finished[2], and arch_id 7 to the
    // trace entry that trace_rejects reads, so these values have to change together with those
    // checks.
    model::inst& op = record();
    op.id = 500;
    op.cmpl_index = 3;
    op.op_number = 2;
    op.arch_id = 7;
    op.x = x;
    return op;
  }
  // The returned cycle t is the one to count from: a step with x = 0 is over once run_until(t)
  // returns, one with x = 3 after run_until(t + 3).
  std::int64_t start(model::inst& op) {
    probe_target = m::fx_unit::store_reject_inst;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    return static_cast<std::int64_t>(now());
  }
  std::int64_t trace_rejects() const { return st->cmpl_trace_info[0][7].reject; }
};

TEST_F(StoreRejectTest, TheStepReturnsAfterXCyclesTryingForARealTagInEachWhileTheTagIsVirtual) {
  struct Case {
    std::int64_t x, srq_used;
    int real_tag_calls;
  };
  constexpr std::int64_t last_real = model::store::kLastRealSrqTag;
  // The limit is tested from both sides: last_real + 1 is virtual and brings one attempt in each
  // of the 3 waiting cycles, last_real is real and brings none. With x = 0 there is no waiting
  // cycle, so even a virtual tag brings no attempt.
  for (const Case k : {Case{0, last_real + 5, 0}, Case{3, last_real + 5, 3}, Case{3, last_real + 1, 3},
                       Case{3, last_real, 0}}) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " srq_used " << k.srq_used);
    store_calls = {};
    // Set again for each case, since the step lowers it to the store's id 500.
    map->oldest_agen_id = 600;
    model::inst& op = rejected(k.x);
    op.uses_a_srq = 1;
    op.srq_used = k.srq_used;
    const std::int64_t t = start(op);
    run_until(t + k.x - 1);
    if (k.x != 0) EXPECT_TRUE(has_agent(&op));
    run_until(t + k.x);
    EXPECT_FALSE(has_agent(&op));
    EXPECT_EQ(store_calls[RealTag].count, k.real_tag_calls);
    EXPECT_EQ(map->oldest_agen_id, 500);
  }
}

TEST_F(StoreRejectTest, AFlushFromAnOlderIdEndsTheStoreInTheNextWaitingCycle) {
  struct Case {
    std::int64_t flush_id;
    bool ends;
  };
  for (const Case k : {Case{499, true}, Case{500, false}}) {
    SCOPED_TRACE(k.flush_id);
    calls = {};
    model::inst& op = rejected(3);
    op.cmpl_index = model::kNoGctEntry;  // the common end frees no GCT slot
    const std::int64_t t = start(op);
    run_until(t);
    // Raised after the step has begun, so the flush is met in a waiting cycle. A flush id of 499
    // covers store 500, an id of 500 does not, and the thread's reject mark is cleared only when
    // the store is flushed.
    map->reject[0].on = 1;
    map->flush[0].on = 1;
    map->flush[0].id = k.flush_id;
    run_until(t + 1);
    EXPECT_EQ(calls[FlushFxIssue].count, k.ends ? 1 : 0);
    if (k.ends) EXPECT_EQ(calls[FlushFxIssue].cycle, t + 1);
    EXPECT_EQ(map->reject[0].on, k.ends ? 0 : 1);
    // Left on, the flush from 499 could also catch the next case's store, which has the same id.
    map->flush[0].on = 0;
    run_until(t + 6);  // the common end of a flushed store takes four cycles
    EXPECT_FALSE(has_agent(&op));
  }
}

TEST_F(StoreRejectTest, AStoreFromTheLsqaGoesBackIntoItsWaitAtOnce) {
  map->use_lsqa = 1;
  st->write_cmpl_trace_mode = 1;
  st->cosk_pmu_cpi_stackx = 1;
  // Only the store with go 100 returns to the LSQA. The trace and CPI-stack modes are both on, so
  // an unchanged cmpl_r and trace count show that it leaves before either step.
  for (const std::int64_t go : {100, 99}) {
    SCOPED_TRACE(go);
    store_calls = {};
    model::inst& op = rejected(2);
    op.cmpl_r = 200;
    op.retry_issue = 1;
    give_mailbox(op, go);
    const std::int64_t rejects = trace_rejects();
    const std::int64_t t = start(op);
    run_until(t);
    const bool to_lsqa = go == 100;
    EXPECT_EQ(store_calls[AwaitLsqa].count, to_lsqa ? 1 : 0);
    EXPECT_EQ(op.retry_issue, to_lsqa ? 2 : 1);
    EXPECT_EQ(op.cmpl_r, to_lsqa ? 200 : 211);
    EXPECT_EQ(trace_rejects(), rejects + (to_lsqa ? 0 : 1));
    // Lets the store with go 99 use up its two waiting cycles before the operation is set up
    // again.
    run_until(t + 2);
  }
}

TEST_F(StoreRejectTest, TheCpiStackModeChargesTheRejectToTheOperationOrItsGctSlot) {
  struct Case {
    std::int64_t mode, cmpl_r;
    std::int64_t cmpl_r_after, slot_after;
  };
  // Mode 0 changes nothing. Mode 1 turns a cmpl_r of 200 into 211 but keeps 205. Mode 2 writes 211
  // to the GCT slot and leaves the operation alone. Mode 3 puts the operation back from 205 to
  // 200.
  const Case cases[] = {{0, 200, 200, 0}, {1, 200, 211, 0}, {1, 205, 205, 0}, {2, 200, 200, 211}, {3, 205, 200, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " cmpl_r " << k.cmpl_r);
    st->cosk_pmu_cpi_stackx = k.mode;
    // Mode 2 leaves 211 here, which the row after it would read.
    map->cmpl[3].finished[2].pmu_r = 0;
    model::inst& op = rejected(0);
    op.cmpl_r = k.cmpl_r;
    run_until(start(op));
    EXPECT_EQ(op.cmpl_r, k.cmpl_r_after);
    EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, k.slot_after);
  }
}

TEST_F(StoreRejectTest, AnUnknownCpiStackModeIsARuntimeError) {
  st->cosk_pmu_cpi_stackx = 4;
  start(rejected(0));
  EXPECT_EXIT(run_until_stop(now() + 1), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(StoreRejectTest, TheCompletionTraceCountsTracedNonTranslationRejects) {
  struct Case {
    std::int64_t id, rejected_trans;
    std::int64_t counted;
  };
  st->write_cmpl_trace_mode = 1;
  // An id counts only below 800000000, and a store whose rejected_trans is set is not counted even
  // with the low id 500.
  for (const Case k : {Case{799999999, 0, 1}, Case{800000000, 0, 0}, Case{500, 1, 0}}) {
    SCOPED_TRACE(k.id);
    model::inst& op = rejected(0);
    op.id = k.id;
    op.rejected_trans = k.rejected_trans;
    const std::int64_t before = trace_rejects();
    run_until(start(op));
    EXPECT_EQ(trace_rejects(), before + k.counted);
  }
}

class SlbiaRejectTest : public StoreRejectTest {
 protected:
  // An slbia holding the TLB arbitration token, whose word is the
  // statistics object's tempx.
  model::inst& slbia_with_token(std::int64_t word) {
    model::inst& op = rejected(0);
    op.opcode = 31;
    op.opcode_ext = 498;
    op.expand_seq = 1;
    st->tempx = word;
    ptr_assign(&op.tlb_arb_held, header_of(&op), &st->tempx, header_of(st));
    return op;
  }
};

TEST_F(SlbiaRejectTest, TheFirstRejectGivesTheTokenBackAndLaterOnesFindNone) {
  model::inst& op = slbia_with_token(1);
  run_until(start(op));
  EXPECT_EQ(st->tempx, 0);
  const auto* l2 = instance<model::L2cache>("L2C");
  // With the pointer at this value the second reject finds no token. Were it still on the word,
  // now 0, the run would stop as in the next test.
  EXPECT_EQ(op.tlb_arb_held.addr, l2->tlb_arb_held_null.addr);
  run_until(start(op));  // no token: no stop
  EXPECT_FALSE(has_agent(&op));
}

TEST_F(SlbiaRejectTest, ATokenGivenBackAlreadyStopsTheRun) {
  start(slbia_with_token(0));
  EXPECT_EXIT(run_until_stop(now() + 1), testing::ExitedWithCode(1),
              "ERROR: my tlb_arb_held is not longer valid id 500 trace 0 at");
}

}  // namespace
}  // namespace store_test
