// The dispatch-bypass check of a newly dispatched operation.
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

// Each test asks the check about one fresh operation at chosen cycles, and fit_at turns the answer
// 1 into true. Calls within a test share that operation and the mapper's tables, so a field set
// for one step still holds in the next.
class DspBypassCheck : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
  }
  bool fit_at(std::int64_t cycle) { return call_at(cycle, m::mapper::check_dsp_bypass_inst, op) == 1; }

  model::inst* op = nullptr;
  // The four-thread core asks a real entry two cycles old, at most 32.
  const std::int64_t age = CORVANE_THREADS == 4 ? 2 : 4;
};

// The entry's age must exceed the bound, not just reach it: given at 100, it is refused at 102 and
// accepted at 103 with four threads, otherwise at 104 and 105.
TEST_F(DspBypassCheck, ALoadNeedsARealEntryGivenLongEnoughAgo) {
  op->access = 1;
  op->lrq_used = 45;  // none given at dispatch
  EXPECT_FALSE(fit_at(100));
  op->lrq_used = 3;
  op->lrq_used_time = 100;
  EXPECT_FALSE(fit_at(100 + age));
  EXPECT_TRUE(fit_at(101 + age));
  // Cycle 200 is far past the age bound, so only the entry number can cause this refusal.
  op->lrq_used = CORVANE_THREADS == 4 ? 33 : 45;
  EXPECT_FALSE(fit_at(200));
}

TEST_F(DspBypassCheck, AWriterOfTheGroupBeforeRefusesInItsDispatchCycleAndTheNext) {
  op->dtag = 8;
  model::Rename_entry_tag* src = gpr(1);
  src->dtag_wid = 7;
  src->dsp_cycle = 100;
  link_source(op, 0, src, 50);
  EXPECT_FALSE(fit_at(100));
  EXPECT_FALSE(fit_at(101));
  EXPECT_TRUE(fit_at(102));
  src->dsp_cycle = 103;
  src->dtag_wid = 5;  // an older group
  EXPECT_TRUE(fit_at(103));
  // dsp_cycle is still 103, so cycle 104 lies inside the two-cycle window and the pass rests on
  // the tags.
  src->dtag_wid = 0;  // no writer's group
  op->dtag = 0;
  EXPECT_TRUE(fit_at(104));
}

TEST_F(DspBypassCheck, ShortBranchesAndSerialisingOperationsAreRefused) {
  op->bcp8 = 3;
  EXPECT_FALSE(fit_at(10));
  op->bcp8 = 0;
  op->serialize = 1;
  op->access = 1;
  op->lrq_used = 1;
  EXPECT_FALSE(fit_at(11));
  op->serialize = 2;
  // EXPECT_EXIT matches stderr only, hence the redirection, which stays in the child process.
  EXPECT_EXIT((stdout_to_stderr(), fit_at(12)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(DspBypassCheck, AnFxStoreIsJudgedByItsAddressPartnersEntry) {
  op->access = 2;
  op->id = 201;
  op->sub_id = 0;
  // The exit happens in a child process, so the test can go on to fill the slots.
  EXPECT_EXIT(fit_at(10), testing::ExitedWithCode(1), "10 fx issue slot dispeared id 201 trace 0 at 10.000000");
  fx_entry(*map, 1, 9).iid = 201;  // its own slot
  fx_entry(*map, 0, 9).iid = 200;  // the address operation
  fx_entry(*map, 0, 9).srq_used = 10001;
  EXPECT_FALSE(fit_at(20));
  EXPECT_EQ(op->a, 9);
  fx_entry(*map, 0, 9).srq_used = 2;
  fx_entry(*map, 0, 9).srq_used_time = 15;
  EXPECT_TRUE(fit_at(21));
}

TEST_F(DspBypassCheck, AnFpStoreWithoutAPartnerIsJudgedByTheLaterTests) {
  op->access = 2;
  op->x = 1;
  EXPECT_TRUE(fit_at(10));
  fx_entry(*map, 0, 30) = {};
  // One below the operation's own id of 100, as 200 is below 201 in the store test above.
  fx_entry(*map, 0, 30).iid = 99;
  fx_entry(*map, 0, 30).srq_used = 10001;
  op->x = 1;
  EXPECT_FALSE(fit_at(11));
  EXPECT_EQ(op->x, 30);
}

}  // namespace
}  // namespace operands_test
