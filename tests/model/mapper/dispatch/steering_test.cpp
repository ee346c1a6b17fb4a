// Steering at the decode pipe (sides, pairs and the conflict check) and the
// unit counts of a dispatch group.
#include <string>

#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using model::inst;


class SteeringTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    run_cycles(2);  // away from cycle 0, which every steering record starts at
  }
  // An operation at group slot `slot` of thread t's group record that is
  // steered and counted.
  inst* steered(std::int64_t etype, std::int64_t slot, std::int64_t t = 0) {
    inst* o = op({m::mapper::assign_units_inst, m::mapper::assign_vsx_units_inst, m::mapper::log_units_inst}, t);
    model::Grup_tag& g = map_->grup[t][0];
    in_group(o, g);
    o->op_number = next_member_++;
    o->id = 100 + o->op_number;
    o->gtag = g.ggtag;
    o->etype = etype;
    o->groop_slot = slot;
    o->trace_grup = o->trace_grup_ifu = kThreads == 1 ? 0 : t % 2;
    o->reg_write_A = o->reg_write_B = o->reg_write_C = 999999999;
    return o;
  }
  int next_member_ = 0;
};

TEST_F(SteeringTest, TheSecondThreadGroupSteersLoadsFixedPointAndCrOpsToItsPair) {
  if (kThreads != 2 && kThreads != 8) GTEST_SKIP() << "the thread-group rule";
  inst* load = steered(kLoadStore, 0, 1);
  inst* fx = steered(kFixedPoint, 1, 1);
  inst* cr = steered(kCrUnit, 2, 1);
  inst* cr_write = steered(kCrUnit, 4, 1);
  cr_write->reg_write_A = 7;  // writes a general register: the fixed-point kind
  inst* fp = steered(kFloatingPoint, 5, 1);
  inst* load0 = steered(kLoadStore, 0, 0);
  run_cycles(1);
  EXPECT_EQ(load->myside, 2);
  EXPECT_EQ(fx->myside, 3);
  EXPECT_EQ(cr->myside, 0);
  EXPECT_EQ(cr_write->myside, 3);
  EXPECT_EQ(fp->myside, 2);
  EXPECT_EQ(load0->myside, 0);
  for (const inst* o : {load, fx, cr, fp}) {
    EXPECT_EQ(o->myslot, o->myside);
    EXPECT_EQ(o->myfxside, o->myside);
    EXPECT_EQ(map_->grup[1][0].op[o->op_number].my_side, o->myside);
  }
  EXPECT_EQ(map_->uniq_steering[5].side, 2);  // the floating-point op's record
  EXPECT_EQ(map_->uniq_steering[5].xtime, next_cycle() - 1);
  EXPECT_EQ(map_->uniq_steering[1].xtime, 0);  // fixed-point ops are not recorded
}

TEST_F(SteeringTest, APartnerSlotOnTheSamePairConflictsOnlyInTheSameCycle) {
  if (kThreads != 2 && kThreads != 8) GTEST_SKIP() << "the thread-group rule";
  map_->uniq_steering[4] = {next_cycle() - 1, 2};  // an earlier cycle
  inst* load = steered(kLoadStore, 1, 1);
  run_cycles(1);
  EXPECT_EQ(load->myside, 2);
  map_->uniq_steering[4] = {next_cycle(), 3};
  steered(kFixedPoint, 1, 1);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR: steering conflict - Inst id 101 trace 1 trace_grup 1 groop_slot 1 access 0 myside 3 myfxside "
              "999 myslot 999 at 3.000000");
}

TEST_F(SteeringTest, OneThreadSplitsACyclesOperationsBetweenThePairs) {
  if (kThreads != 1) GTEST_SKIP() << "the one-thread rule";
  map_->uniq_toggle_same_count = 1;
  map_->next_gen_side = 1;
  inst* a = steered(kLoadStore, 0);
  inst* partner = steered(kFixedPoint, 3);
  inst* same = steered(kFloatingPoint, 6);  // slot 6 is slot 0 of the next triple pair
  inst* other = steered(kFixedPoint, 1);
  inst* cr = steered(kCrUnit, 2);
  run_cycles(1);
  EXPECT_EQ(a->myside, 2);
  EXPECT_EQ(partner->myside, 0);
  EXPECT_EQ(same->myside, 2);
  EXPECT_EQ(other->myside, 2);  // each new steering toggles next_gen_side
  EXPECT_EQ(cr->myside, 0);
  EXPECT_EQ(map_->uniq_toggle_side[1].count, 2);
  EXPECT_EQ(map_->uniq_toggle_side[0].count, 1);
  EXPECT_EQ(map_->uniq_toggle_count, 3);
}

TEST_F(SteeringTest, OneThreadBalancesThePairsAndDrawsTheStartEveryEighthCycle) {
  if (kThreads != 1) GTEST_SKIP() << "the one-thread rule";
  map_->next_gen_side = 0;
  std::int64_t previous = -1;
  for (int cycle = 1; cycle <= 8; ++cycle) {
    inst* o = steered(kLoadStore, 0);
    run_cycles(1);
    if (cycle < 8) {
      EXPECT_EQ(map_->uniq_toggle_same_count, cycle) << cycle;
      // The pair that took the last cycle's op is the one that took more.
      if (previous >= 0) EXPECT_EQ(o->myside, previous == 0 ? 2 : 0) << cycle;
    } else {
      EXPECT_EQ(map_->uniq_toggle_same_count, 0);
    }
    previous = o->myside / 2;
  }
  inst* loop = steered(kLoadStore, 0);
  loop->issue_flag = 0x1000;  // a loop start draws at once
  run_cycles(1);
  EXPECT_EQ(map_->uniq_toggle_same_count, 0);
}

TEST_F(SteeringTest, FourThreadsUseSidesZeroAndOneAndMarkTheFirstOfEachSide) {
  if (kThreads != 4) GTEST_SKIP() << "the four-thread rule";
  map_->fp_store_time = 99;  // no floating-point store in this cycle
  inst* load = steered(kLoadStore, 0, 1);
  inst* load2 = steered(kLoadStore, 1, 1);
  inst* vector_load = steered(kLoadStore, 2, 0);
  vector_load->vmx_sub_type = 4;
  inst* fp1 = steered(kFloatingPoint | 0x8, 3, 0);
  inst* fp2 = steered(kFloatingPoint | 0x8, 4, 0);
  inst* plain_fp = steered(kFloatingPoint, 5, 0);
  run_cycles(1);
  EXPECT_EQ(load->myside, 1);
  EXPECT_EQ(load->issue_flag & 0x8, 0x8);
  EXPECT_EQ(load2->issue_flag & 0x8, 0);
  EXPECT_EQ(vector_load->myside, 1);
  EXPECT_EQ(fp1->myside, 0);
  EXPECT_EQ(fp2->myside, 1);
  EXPECT_EQ(plain_fp->myside, 0);
}

TEST_F(SteeringTest, AFixedPointOpOnTheLoadStorePipesLeavesSteeringAsAStoreDataOp) {
  inst* o = steered(kFixedPoint, 0);
  o->issue_flag = 0x200;
  inst* plain = steered(kFixedPoint, 1);
  plain->issue_flag = 0x200;
  st_->use_lsu_only = 2;  // now only ops with etype bit 8 or 20
  run_cycles(1);
  EXPECT_EQ(o->access, 0);
  EXPECT_EQ(plain->access, 0);
  SetUp();
  st_->use_lsu_only = 0;
  inst* lsu = steered(kFixedPoint, 0);
  lsu->issue_flag = 0x200;
  run_cycles(1);
  EXPECT_EQ(lsu->access, kThreads == 4 ? 0 : 2);
}

TEST_F(SteeringTest, EveryOperationIsCountedIntoItsGroupByUnitClassAndSlot) {
  struct Case {
    std::int64_t etype, access, issue_flag;
    int fx_issues, fp_issues, fx_side, fp_side;
    bool uniq;
  };
  const Case cases[] = {
      {kFixedPoint, 0, 0, 1, 0, 1, 0, true},
      {kLoadStore, 1, 0, 1, 0, 1, 0, true},
      {kLoadStore | 0x20, 0, 0, 0, 0, 0, 0, false},      // a store's address part
      {kLoadStore | 0x20, 0, 0x4, 0, 0, 1, 0, true},     // ... that issues on its own
      {kLoadStore | 0x10, 2, 0, 1, 0, 0, 0, true},       // store data waiting for its address
      {kFloatingPoint, 1, 0, 1, 0, 0, 1, true},     // a floating-point load
      {kFloatingPoint, 2, 0, 0, 1, 0, 1, true},
      {0x01000000, 0, 0, 0, 1, 0, 1, true},         // a vector op
      {kCrUnit, 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.etype);
    SetUp();
    next_member_ = 0;
    map_->grup[0][0] = {};
    inst* o = steered(k.etype, 0);
    o->access = k.access;
    o->issue_flag = k.issue_flag;
    run_cycles(1);
    const model::Grup_tag& g = map_->grup[0][0];
    EXPECT_EQ(g.fx_issues, k.fx_issues);
    EXPECT_EQ(g.fp_issues, k.fp_issues);
    EXPECT_EQ(g.fx_side_issues[o->myslot].count, k.fx_side);
    EXPECT_EQ(g.fp_side_issues[o->myslot].count, k.fp_side);
    EXPECT_EQ(g.op[0].use_uniq, k.uniq ? 1 : 0);
    EXPECT_EQ(map_->unified_queue_count[o->myside % 2].this_cyc, 1);
  }
}

TEST_F(SteeringTest, AnOperationWhoseRecordIsNotItsOwnStopsTheRunAfterTheDump) {
  inst* o = steered(kFixedPoint, 0);
  o->gtag = 999;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              " log units first inst id 100 tr 0 couldnt find grup gtag 999 ggtag 0 next_grup 0 time 2.000000 \n"
              " num    0 iid        0 tr 0 gtag        0 tstamp        0 tot 0 t 2.000000 \n");
}

TEST_F(SteeringTest, AnOperationWithoutAGroupRecordIsARuntimeError) {
  // A step that waits, and steps that never wait (run on the caller's stack)
  // with no result and with one.
  for (model::MethodId step : {m::mapper::test_grup_properties_inst, m::mapper::log_units_inst,
                               m::mapper::assign_units_inst, m::mapper::assign_slot_inst, m::mapper::set_gct_merge_inst}) {
    SCOPED_TRACE(step.index);
    SetUp();
    op({step});
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), "\\(RUNTIME_CODE_ERROR\\) code 15 at line");
  }
}

}  // namespace
}  // namespace dispatch_test
