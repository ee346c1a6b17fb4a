// A late result (a store-conditional's) published where its value lives when
// a castout moved it out of the entry its target names.
#include "model/mapper/operands/moved_targets.hpp"

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::Rename_entry_tag;

class MovedTargets : public OperandsTest {
 public:
  using OperandsTest::gpr;
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->reg_write_A = 15;
    op->reg_write_B = op->reg_write_C = 999999999;
    named = gpr(10, 100);
    named->arch_reg = 15;
    link_target(op, 0, named);
    sar = &map->gpr_sar[0][15];
    *sar = *named;
    sar->not_in_amc = 1;
  }
  // The acknowledgement in `cycle`: re-point, publish, copy.
  unsigned publish_at(std::int64_t cycle) {
    const unsigned moved = model::operands::repoint_moved_targets(*map, *op);
    call_at(cycle, m::mapper::set_targets_inst, op);
    model::operands::copy_moved_stamps(*map, *op, moved);
    return moved;
  }

  model::inst* op = nullptr;
  Rename_entry_tag* named = nullptr;
  Rename_entry_tag* sar = nullptr;
};

TEST_F(MovedTargets, AValueStillInItsEntryIsPublishedThereAlone) {
  EXPECT_EQ(publish_at(20), 0u);
  EXPECT_EQ(named->written, 20);
  EXPECT_EQ(sar->written, 0);
}

// The castout done (the queue gave the entry away) or still queued (the
// entry held for it): the SAR entry and a copy a swap brought back are
// stamped, a freed entry is not, another register of the writer id neither.
void expect_published_where_it_lives(MovedTargets& t, bool entry_freed) {
  Rename_entry_tag* copy = t.gpr(30, 100);
  copy->arch_reg = 15;
  Rename_entry_tag* other = t.gpr(31, 100);
  other->arch_reg = 16;
  if (entry_freed) {
    t.named->valid = 0;
    t.named->wid = 0;
  } else {
    t.named->stop_dealloc = 1;
  }
  EXPECT_EQ(t.publish_at(20), 1u);
  EXPECT_EQ(t.op->write[0].rename.addr, t.sar);
  EXPECT_EQ(t.sar->written, 20);
  EXPECT_EQ(copy->written, 20);
  EXPECT_EQ(other->written, 0);
  EXPECT_EQ(t.named->written, entry_freed ? 0 : 20);
}

TEST_F(MovedTargets, ACastOutDoneIsPublishedInTheSarAndItsCopies) { expect_published_where_it_lives(*this, true); }
TEST_F(MovedTargets, ACastOutQueuedIsPublishedInTheSarItsCopiesAndItsEntry) {
  expect_published_where_it_lives(*this, false);
}

TEST_F(MovedTargets, WithoutItsValueInTheSarTheTargetKeepsItsEntry) {
  named->valid = 0;
  sar->wid = 99;  // a younger castout of the register replaced it
  EXPECT_EQ(publish_at(20), 0u);
  EXPECT_EQ(op->write[0].rename.addr, named);
  EXPECT_EQ(sar->written, 0);
}

// An extended GPR above the SAR's last column and a register of another class.
TEST_F(MovedTargets, RegistersTheSarDoesNotKeepAreLeftAlone) {
  named->valid = 0;
  for (const std::int64_t reg : {std::int64_t{37}, std::int64_t{500}}) {
    op->reg_write_A = reg;
    EXPECT_EQ(model::operands::repoint_moved_targets(*map, *op), 0u) << reg;
    EXPECT_EQ(op->write[0].rename.addr, named) << reg;
  }
}

}  // namespace
}  // namespace operands_test
