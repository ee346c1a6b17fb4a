// The load-dependence lists: built from a load's own write and its sources'
// pending loads, and the tests on them.
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::Rename_entry_tag;

class LoadDep : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    for (int j = 0; j < 2; ++j) {
      targets[j] = gpr(20 + j, 100);
      link_target(op, j, targets[j]);
    }
  }
  void build_at(std::int64_t cycle) { call_at(cycle, m::mapper::set_dep_load_write_inst, op); }
  static int filled(const Rename_entry_tag& t) {
    int n = 0;
    for (const auto& e : t.load_dep) n += e.write_time != 0;
    return n;
  }

  model::inst* op = nullptr;
  Rename_entry_tag* targets[2] = {};
};

// The slot names the load's unit: side 2 is unit 2, and in the four-thread
// core, with its two units, unit 0.
TEST_F(LoadDep, ALoadWithoutPendingSourceLoadsGetsItsOwnSlotInEveryTarget) {
  const std::int64_t unit = CORVANE_THREADS == 4 ? 0 : 2;
  for (int s = 0; s < 10; ++s) targets[0]->load_dep[s] = {3, 77 + s};  // a previous list: cleared
  map->load_dep_write[unit][(40 + 6) % 32].reject_type = 1;
  op->u = 1;
  op->w = 6;
  op->myside = 2;
  build_at(40);
  for (Rename_entry_tag* t : targets) {
    EXPECT_EQ(filled(*t), 1);
    EXPECT_EQ(t->load_dep[0].lsu_num, unit);
    EXPECT_EQ(t->load_dep[0].write_time, 46);
  }
  EXPECT_EQ(map->load_dep_write[unit][46 % 32].reject_type, 0) << "a new load write clears the slot's reject";
}

// A load's own record may have no write time (its write falls in cycle 0):
// the records behind it are still cleared by the next rebuild.
TEST_F(LoadDep, ARebuildClearsTheRecordsBehindAFirstOneWithoutAWriteTime) {
  Rename_entry_tag* src = gpr(1);
  src->load_dep[0] = {1, 50};
  src->load_dep[1] = {1, 51};
  link_source(op, 0, src, 50);
  op->u = 1;
  op->w = -40;
  build_at(40);
  EXPECT_EQ(targets[0]->load_dep[0].write_time, 0);
  EXPECT_EQ(targets[0]->load_dep[2].write_time, 51);
  src->load_dep[0].write_time = 0;
  op->u = 0;
  build_at(41);
  for (Rename_entry_tag* t : targets) EXPECT_EQ(filled(*t), 0);
}

TEST_F(LoadDep, OnlyLoadsThatWriteAfterNowAreMerged) {
  Rename_entry_tag* src = gpr(1);
  src->load_dep[0] = {1, 40};  // writes in this cycle
  src->load_dep[1] = {1, 41};
  link_source(op, 0, src, 50);
  Rename_entry_tag* taken = gpr(2, 60);  // taken by another writer: contributes nothing
  taken->load_dep[0] = {1, 45};
  link_source(op, 1, taken, 50);
  build_at(40);
  EXPECT_EQ(filled(*targets[0]), 1);
  EXPECT_EQ(targets[0]->load_dep[0].write_time, 41);
}

TEST_F(LoadDep, TheMergeStopsAtThirtyTwoSlotsInSourceAndSlotOrder) {
  for (int k = 0; k < 5; ++k) {
    Rename_entry_tag* src = gpr(1 + k);
    for (int s = 0; s < 32; ++s) src->load_dep[s] = {k, 1000 + 100 * k + s};
    link_source(op, k, src, 50);
  }
  op->u = 1;
  op->myside = 4;
  op->w = 5;
  build_at(40);
  EXPECT_EQ(filled(*targets[1]), 32);
  EXPECT_EQ(targets[1]->load_dep[0].write_time, 45);
  EXPECT_EQ(targets[1]->load_dep[1].write_time, 1000);
  EXPECT_EQ(targets[1]->load_dep[31].write_time, 1030);
  EXPECT_EQ(call_at(41, m::mapper::check_load_dep_inst, op), 1);
}

TEST_F(LoadDep, ALoadWritingAroundNowThatWasNotRejectedHoldsItsDependant) {
  // In the four-thread core only a write two cycles ahead counts.
  const std::int64_t ahead = CORVANE_THREADS == 4 ? 2 : 1;
  Rename_entry_tag* src = gpr(1);
  src->load_dep[0] = {3, 60 + ahead};
  link_source(op, 0, src, 50);
  op->w = 0;
  EXPECT_EQ(call_at(60, m::mapper::check_load_dep2_inst, op), 1);
  EXPECT_EQ(op->w, 1);
  map->load_dep_write[3][(61 + ahead) % 32].reject_type = 1;
  src->load_dep[0].write_time = 61 + ahead;
  EXPECT_EQ(call_at(61, m::mapper::check_load_dep2_inst, op), 0) << "rejected";
  op->access = 2;
  src->load_dep[0].write_time = 62 + ahead;
  EXPECT_EQ(call_at(62, m::mapper::check_load_dep2_inst, op), 0) << "stores are excluded";
}

TEST_F(LoadDep, AnEmptySlotNeverCounts) {
  Rename_entry_tag* src = gpr(1);
  src->raw_reg = 1;  // a floating-point source also looks one cycle back
  link_source(op, 0, src, 50);
  EXPECT_EQ(call_at(1, m::mapper::check_load_dep2_inst, op), 0);
  // A record writing now, behind the empty first record: the list ends before it.
  const std::int64_t now = 2, write = CORVANE_THREADS == 4 ? now + 2 : now;
  src->load_dep[1] = {3, write};
  EXPECT_EQ(call_at(now, m::mapper::check_load_dep2_inst, op), 0);
  EXPECT_EQ(call_at(3, m::mapper::check_load_dep_inst, op), 0);
  src->load_dep[0] = src->load_dep[1];
  EXPECT_EQ(call_at(4, m::mapper::check_load_dep_inst, op), 1);
}

}  // namespace
}  // namespace operands_test
