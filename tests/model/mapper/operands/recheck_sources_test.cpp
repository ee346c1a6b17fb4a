// The source recheck at the register read of a pipe, with stand-ins for the
// register-cache checks it makes.
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace operands_test {
namespace {

int cache_checks = 0;
bool not_in_cache = false;
std::int64_t logged_kind = -1;

// One stand-in per method it stands for.
template <int Which>
void counts_cache_check(kernel::Ctx) {
  ++cache_checks;
}
bool answers_not_in_cache(kernel::Ctx) { return not_in_cache; }
void logs_bypass(kernel::Ctx c) { logged_kind = c.data<model::inst>()->x; }

const bool replaced =
    model::replace_method_for_test<&counts_cache_check<0>>(m::mapper::check_reads_amc_inst) &&
    model::replace_method_for_test<&counts_cache_check<1>>(m::mapper::check_bypass_amc_inst) &&
    model::replace_method_for_test<&answers_not_in_cache>(m::mapper::check_not_in_amc_inst) &&
    model::replace_method_for_test<&logs_bypass>(m::mapper::log_sar_bypass_inst);

class Recheck : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    cache_checks = 0;
    not_in_cache = false;
    logged_kind = -1;
    // Needs the mapper that the base SetUp finds. One delay for the whole table makes the expected
    // cycles independent of which bypass the method looks up.
    all_bypass_delays(3);
    op = new_op();
    src = gpr(1);
    src->type = 2;
    link_source(op, 0, src, 50);
  }
  bool good_at(std::int64_t cycle) { return call_at(cycle, m::mapper::recheck_sources_inst, op) == 1; }

  model::inst* op = nullptr;
  model::Rename_entry_tag* src = nullptr;
};

TEST_F(Recheck, AReissueQueueOperationPassesWithoutTheCacheChecks) {
  op->rq = 1;
  EXPECT_TRUE(good_at(5));
  EXPECT_EQ(cache_checks, 0);
}

TEST_F(Recheck, ASourceWrittenExactlyTheRecheckDelayAgoPasses) {
  // Delay 3 from the table and 3 from issue to the register read (2 in the
  // four-thread core) of a consumer of class 0.
  const std::int64_t x = CORVANE_THREADS == 4 ? 5 : 6;
  // Both sides of the limit are tried: with x = 6 the source fails in cycle 105 and passes in 106.
  src->written = 100;
  EXPECT_FALSE(good_at(100 + x - 1));
  EXPECT_EQ(op->x, 2) << "the failing source's type";
  EXPECT_TRUE(good_at(100 + x));
}

TEST_F(Recheck, AStaleSourcePassesOnlyThroughAGrantedBypass) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread core consults no swap state";
  src->written = 1;
  src->not_in_amc = 1;
  op->read[0].swap_requested = 3;
  EXPECT_FALSE(good_at(6)) << "the bypassed value is there from cycle 1 + 6";
  EXPECT_TRUE(good_at(7));
  // By cycle 50 the delay is long over, so only the kind of request can reject.
  op->read[0].swap_requested = 1;
  EXPECT_FALSE(good_at(50)) << "a swap, not a bypass";
  // All three calls are counted, the one that passed as well as the two that failed.
  EXPECT_EQ(out->AMC_stats[0][0][22].count, 3);
}

TEST_F(Recheck, APairedSwapOfTheSameRegisterRejects) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "no paired swaps in the four-thread core";
  // Old enough by cycle 50 to pass by itself, which leaves the paired swap as the reason to
  // reject.
  src->written = 1;
  op->access = 2;
  op->arch_id = 9;
  // The 9 matches the operation's `arch_id`; the swap counts as pending while its `new_index_time`
  // is 0.
  map->swap_dual_issue[5] = {77, 0, 9, 0, 0};
  EXPECT_FALSE(good_at(50));
  // Tells this rejection from a failing source, which would leave the source's type, 2.
  EXPECT_EQ(op->x, 4);
  map->swap_dual_issue[5].new_index_time = 50;  // done
  EXPECT_TRUE(good_at(51));
}

TEST_F(Recheck, AValueOutOfTheCacheIsLoggedByTheOperationsKind) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "no register cache bypass in the four-thread core";
  src->written = 1;
  // Being out of the cache does not reject the operation here; it only causes the log call.
  not_in_cache = true;
  op->fxu = 1;
  EXPECT_TRUE(good_at(50));
  EXPECT_EQ(logged_kind, 1);
  // `fxu` stays 1, so the change of kind from 1 to 2 comes from `etype` alone.
  op->etype = 2ll << 28;
  EXPECT_TRUE(good_at(51));
  EXPECT_EQ(logged_kind, 2);
}

TEST_F(Recheck, FourThreadsCountsAnEarlyLetThroughEitherWay) {
  if (CORVANE_THREADS != 4) GTEST_SKIP() << "four-thread rule";
  src->written = 100;
  op->should_fail = 1;
  // One cycle after the write is too early, so the operation is rejected and counted in column 7;
  // the pass in cycle 200 goes to column 6. Both clear `should_fail`, so it is set again in
  // between.
  EXPECT_FALSE(good_at(101));
  EXPECT_EQ(out->DSP_BYPASS[0][7].count, 1);
  EXPECT_EQ(op->should_fail, 0);
  op->should_fail = 1;
  EXPECT_TRUE(good_at(200));
  EXPECT_EQ(out->DSP_BYPASS[0][6].count, 1);
  EXPECT_EQ(op->should_fail, 0);
}

TEST_F(Recheck, WriteAfterReadFindsAnOlderQueuedReaderOfTheRegister) {
  op->id = 500;
  op->reg = 7;
  model::Fx_slot_tag& slot = fx_entry(*map, 1, 40);
  // The slot holds a pointer to this local, so the test clears it before returning.
  std::int64_t go = 2;
  // Lower than the operation's id of 500, which makes the queued reader the older one.
  slot.iid = 400;
  slot.exec.addr = &go;
  model::Rename_entry_tag* reader = gpr(3);
  reader->arch_reg = 7;
  slot.read[0].rename.addr = reader;
  EXPECT_EQ(call_at(5, m::mapper::test_gpr_WAR_inst, op), 1);
  EXPECT_EQ(op->j, 1);
  // Reset by hand, so that a 0 after the next call shows the method left it alone.
  op->j = 0;
  op->reg = 900;
  call_at(6, m::mapper::test_gpr_WAR_inst, op);
  EXPECT_EQ(op->j, 0) << "no register: nothing scanned";
  slot.exec.addr = nullptr;
}

}  // namespace
}  // namespace operands_test
