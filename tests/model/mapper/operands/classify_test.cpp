// The classification tests of dispatch: the compare behind a condition-register
// source and the group of a move from a special register.
#include <cstdint>

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

// mfspr/mtspr RT,SPR as the instruction word writes them.
std::int64_t spr_word(std::uint32_t xo, std::uint32_t rt, std::uint32_t spr, bool record = false) {
  const std::uint32_t field = ((spr & 31) << 5) | (spr >> 5);
  return (31u << 26) | (rt << 21) | (field << 11) | (xo << 1) | (record ? 1 : 0);
}

class Classify : public OperandsTest {};

TEST_F(Classify, MovesFromTheListedSpecialRegistersFormGroupOne) {
  struct Row {
    std::int64_t image;
    std::int64_t group;
  };
  const Row rows[] = {
      {spr_word(339, 3, 8), 1},         // mflr
      {spr_word(339, 31, 8, true), 1},  // any target, record bit
      {spr_word(339, 3, 1), 1},         // mfxer
      {spr_word(339, 3, 922), 1},
      {spr_word(339, 3, 1023), 2},
      {spr_word(339, 3, 9), 1},         // mfctr
      {spr_word(339, 3, 268), 2},       // the time base by mfspr
      {spr_word(371, 3, 8), 1},         // the move-from-time-base form differs only in bit 6
      {spr_word(467, 3, 897), 1},       // mtspr 897
      {spr_word(467, 3, 8), 2},         // mtlr
      {spr_word(339, 5, 780), 1},
      {spr_word(339, 5, 796), 1},
      {spr_word(339, 5, 781), 2},
      {(31 << 26) | (3 << 21) | (83 << 1), 2},  // mfmsr
  };
  model::inst* op = new_op();
  std::int64_t cycle = 1;
  for (const Row& r : rows) {
    op->image = r.image;
    EXPECT_EQ(call_at(cycle++, m::mapper::check_mfspr_inst, op), r.group) << std::hex << r.image;
  }
}

TEST_F(Classify, TheYoungestOlderCompareOutsideTheOwnDispatchGroupIsTheOne) {
  model::inst* op = new_op();
  op->id = 300;
  op->dtag = 9;
  op->br_type = 2;
  op->j = 1;
  model::Rename_entry_tag* cr = gpr(1, 250);
  cr->written_from_unit = 1;
  link_source(op, 1, cr, 250);
  map->cmp_tracking[0][4] = {280, 9};   // own dispatch group
  map->cmp_tracking[0][7] = {250, 8};   // the writer
  map->cmp_tracking[0][2] = {200, 7};
  map->cmp_tracking[0][9] = {310, 10};  // younger
  EXPECT_EQ(call_at(1, m::mapper::check_cmp_array_inst, op), 1);
  EXPECT_EQ(op->x, 7);
  EXPECT_EQ(op->issue_flag & 16, 16);

  op->issue_flag = 0;
  cr->wid = 240;  // written by another compare: only x changes
  op->x = 0;
  call_at(2, m::mapper::check_cmp_array_inst, op);
  EXPECT_EQ(op->x, 7);
  EXPECT_EQ(op->issue_flag, 0);

  op->br_type = 1;  // neither a branch of kind 2 upward nor bcp8 above 9
  op->x = 0;
  call_at(3, m::mapper::check_cmp_array_inst, op);
  EXPECT_EQ(op->x, 0);
}

}  // namespace
}  // namespace operands_test
