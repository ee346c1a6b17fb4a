// The move of loads and stores into the LSQA: the places of a side, the last
// place kept for the next-to-complete group, the pieces of a paired access
// and the way a moved piece goes on from its own issue-queue wait.
#include <gmock/gmock.h>

#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/lsqa/lsqa_fixture.hpp"

namespace lsqa_test {
namespace {

using testing::HasSubstr;

class Transfer : public LsqaTest {
 protected:
  bool transfer(model::inst* op, std::int64_t cycle = 10) {
    return call_at(cycle, m::mapper::transfer_to_lsqa_inst, op) == 1;
  }
  // A paired access: its first piece in slot 3 at doubleword 0, its second
  // piece (id + 1) in slot 4, whose ring record has the address `second`.
  model::inst* pair(std::int64_t second) {
    model::inst* first = queued(100, 3);
    first->expand_type = 2;
    first->expand_seq = 1;
    first->expand_max = 2;
    first->issue_flag = 0x100000;
    first->opcode = 31;
    first->opcode_ext = 87;
    first->addr = 0x3000;
    piece = queued(101, 4);
    ring(100).xaddr_a = 0x1000;
    ring(101).xaddr_a = second;
    ring(101).expand_seq = ring(101).expand_max = 2;
    map->addr_to_lsqa[0][1].index = 3;
    return first;
  }
  model::inst* piece = nullptr;
};

// The next-to-complete group enters at any occupancy: younger operations may
// hold every place of the side until their groups complete.
TEST_F(Transfer, SevenEnterFreelyTheRestOnlyNextToComplete) {
  model::inst* ops[9];
  for (int k = 0; k < 9; ++k) ops[k] = queued(100 + k, 10 + k);
  for (int k = 0; k < 7; ++k) EXPECT_TRUE(transfer(ops[k], 10 + k)) << k;
  EXPECT_FALSE(transfer(ops[7], 20)) << "the last place, another group";
  EXPECT_EQ(bucket(0, 0, 31), 1);
  make_ntc(ops[7]);
  EXPECT_TRUE(transfer(ops[7], 21));
  map->complete[0].cur_gtag = 0;  // no group is next to complete
  EXPECT_FALSE(transfer(ops[8], 22)) << "a full side, another group";
  EXPECT_EQ(bucket(0, 0, 31), 2);
  make_ntc(ops[8]);
  EXPECT_TRUE(transfer(ops[8], 23)) << "a full side, next to complete";
  EXPECT_EQ(map->lsqa_transfered, 9);
}

TEST_F(Transfer, WithSizeOneOnlyTheNextToCompleteGroupEnters) {
  for (const bool ntc : {false, true}) {
    SCOPED_TRACE(ntc);
    restart();
    map->lsqa_size = 1;
    model::inst* op = queued(100, 3);
    if (ntc) make_ntc(op);
    EXPECT_EQ(transfer(op), ntc);
    EXPECT_EQ(bucket(0, 0, 31), ntc ? 0 : 1);
  }
}

TEST_F(Transfer, OnlyLiveSlotsInTheLsqaOnTheSideTakePlaces) {
  take_places(0, 6);
  take_places(1, 3);                                   // another side
  model::inst* queued_op = queued(300, 50);            // in the issue queue (go 2)
  model::inst* freed = queued(301, 51);                // a freed slot still naming its mailbox
  mailbox(freed).go = 101;
  slot(51).iid = 999999998;
  (void)queued_op;
  EXPECT_TRUE(transfer(queued(100, 3))) << "six places taken: not yet the last";
}

TEST_F(Transfer, TheMovedOperationTakesTheSideOfItsDoubleword) {
  map->addr_to_lsqa[0][2].index = 5;
  model::inst* op = queued(100, 3);
  op->xaddr_a = 0x1010;
  op->myside = 1;
  op->lsqa_ls_tag = 1;
  all_lines();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(transfer(op));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(" transfer to lsqa access 1 id 100 tr 0 from side 1 new side 5 xaddr_x     1010 lsqaq 0 "
                             "index 3 t 10.000000 \n"));
  EXPECT_EQ(op->myside, 5);
  EXPECT_EQ(slot(3).side, 5);
  EXPECT_EQ(slot(3).ignore_count, 1);
  EXPECT_TRUE(model::issue::fx_taken(*map).ignored.has(3)) << "the mark the occupancy pass reads";
  EXPECT_EQ(mailbox(op).go, 101);
  EXPECT_EQ(op->lsqa_ls_tag, 0);
  EXPECT_EQ(op->id, 100);
  EXPECT_EQ(op->xaddr_a, 0x1010);
}

TEST_F(Transfer, ASecondPieceOnTheFirstPiecesSideMovesToTheNextDoublewordWithTwoLines) {
  model::inst* first = pair(0x2000);  // doubleword 0: the first piece's side 0
  testing::internal::CaptureStderr();
  ASSERT_TRUE(transfer(first));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(" DW fail/fix id 100 tr 0 xaddr_x(1)     1000 side 0 xaddr_x(2)     2000 side 0 opcode "
                             "31 87  t 10.000000 \n DW fail/fix id 100 tr 0 xaddr_x(1)     1000 side 0 xaddr_x(2)     "
                             "2008 side 3 opcode 31 87  t 10.000000 \n"))
      << "printed without any debug switch";
  EXPECT_EQ(ring(101).xaddr_a, 0x2008);
  EXPECT_EQ(ring(101).addr, 0x3008);
  EXPECT_EQ(ring(101).shadow_issue, 4);
  EXPECT_EQ(slot(4).side, 3);
  EXPECT_EQ(slot(4).ignore_count, 1);
  EXPECT_TRUE(model::issue::fx_taken(*map).ignored.has(4)) << "the mark the occupancy pass reads";
  EXPECT_EQ(mailbox(piece).go, 101);
  EXPECT_EQ(first->id, 100);
  EXPECT_EQ(first->xaddr_a, 0x1000);
  EXPECT_EQ(first->myside, 0);
}

TEST_F(Transfer, EveryLaterPieceNeedsRoomOnItsOwnSideOrNothingMoves) {
  struct Case {
    int taken;  // places of the piece's side 3
    bool ntc;
    bool enters;
  };
  for (const Case& k : {Case{6, false, true}, Case{7, false, false}, Case{7, true, true}, Case{8, false, false},
                        Case{8, true, true}}) {
    SCOPED_TRACE(testing::Message() << k.taken << " taken, ntc " << k.ntc);
    restart();
    model::inst* first = pair(0x2008);
    take_places(3, k.taken);
    if (k.ntc) make_ntc(first);
    EXPECT_EQ(transfer(first), k.enters);
    EXPECT_EQ(bucket(0, 0, 30), k.enters ? 0 : 1) << "counted on the first piece's side";
    EXPECT_EQ(mailbox(first).go, k.enters ? 101 : 2);
    EXPECT_EQ(mailbox(piece).go, k.enters ? 101 : 2);
    EXPECT_EQ(ring(101).shadow_issue, k.enters ? 4 : 0);
    EXPECT_EQ(slot(4).side, k.enters ? 3 : 0);
    EXPECT_EQ(first->id, 100);
    EXPECT_EQ(first->xaddr_a, 0x1000);
  }
}

TEST_F(Transfer, AMovedPieceGoesFromItsOwnIssueQueueWaitThroughTheLsqaToItsPipe) {
  model::inst* first = pair(0x2000);
  piece->expand_type = 2;
  piece->expand_seq = piece->expand_max = 2;
  piece->issue_flag = 0x100000;
  piece->etype = std::int64_t{8} << 28;  // a shadow load
  reach(8);
  start_on_op(m::mapper::await_fx_issue_inst, piece);
  ASSERT_TRUE(transfer(first));
  model::inst* router = new_op();
  router->id = 0;
  for (std::int64_t c = 11; c <= 14 && seen.unit_cycle < 0; ++c) call_at(c, m::mapper::lsqa_issue_inst, router);
  EXPECT_EQ(seen.unit_method, "load");
  EXPECT_EQ(seen.unit, fx_unit(3 % kUnits));
  EXPECT_EQ(piece->myside, 3);
  EXPECT_EQ(piece->xaddr_a, 0x2008);
  EXPECT_EQ(piece->addr, 0x3008);
}

}  // namespace
}  // namespace lsqa_test
