// Unified issue-queue positions: buffer places by group slot, positions shared
// by the two parts of a store, and the quad counts.
#include <string>

#include "model/mapper/issue/uniq_held.hpp"
#include "model/mapper/issue/uniq_release.hpp"
#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using model::inst;


class UniqSlotsTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(map_->uniq_pos)); ++i) map_->uniq_pos[i].index = i;
    // Half 0 offers positions 5, 17 and 40; half 1 positions 33, 50 and 60.
    const std::int64_t offered[2][3] = {{5, 17, 40}, {33, 50, 60}};
    for (int h = 0; h < 2; ++h)
      for (int p = 0; p < 3; ++p) map_->uniq_buffer[h][p].index = offered[h][p];
  }
  inst* placed(std::int64_t etype, std::int64_t slot, std::int64_t side = 0, std::int64_t trace = 0) {
    inst* o = op({m::mapper::assign_slot_inst, m::mapper::log_slot_inst}, trace);
    in_group(o, map_->grup[trace][0]);
    o->id = 200 + slot;
    o->etype = etype;
    o->groop_slot = slot;
    o->myside = side;
    return o;
  }
  // A member of the group record at a slot, using the unified queue.
  void member(int k, std::int64_t slot, std::int64_t side) {
    model::Op_tag& m = map_->grup[0][0].op[k];
    m.iid = 300 + k;
    m.use_uniq = 1;
    m.my_side = side;
    m.slot = slot;
  }
};

TEST_F(UniqSlotsTest, GroupSlotsTakeTheBufferPlaceOfTheirPlaceInATriple) {
  if (kThreads == 4) GTEST_SKIP() << "no buffer with four threads";
  struct Case {
    const char* what;
    std::int64_t slot, side, earlier_side;
    bool p0, p1, p2;  // places still offered
    std::int64_t position;
  };
  const Case cases[] = {
      {"slot 0", 0, 0, -1, true, true, true, 5},
      {"slot 3, half 1", 3, 2, -1, true, true, true, 33},
      {"slot 1 after a member of its half", 1, 0, 0, true, true, true, 17},
      {"slot 1 after a member of the other half", 1, 0, 2, true, true, true, 5},
      {"slot 4 after a member of its half that took place 0", 4, 0, 0, false, true, true, 17},
      {"slot 1 after a member of its half, the places compacted down", 1, 0, 0, true, false, false, 5},
      {"slot 4 without one", 4, 1, -1, true, true, true, 5},
      {"slot 2", 2, 0, -1, true, true, true, 40},
      {"slot 5, place 2 taken", 5, 0, -1, true, true, false, 17},
      {"slot 8, only place 0 left", 8, 0, -1, true, false, false, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    if (k.earlier_side >= 0) member(0, k.slot - 1, k.earlier_side);
    const bool offered[3] = {k.p0, k.p1, k.p2};
    for (int p = 0; p < 3; ++p)
      if (!offered[p]) map_->uniq_buffer[k.side / 2][p].index = 64;
    inst* o = placed(kFixedPoint, k.slot, k.side);
    run_cycles(1);
    EXPECT_EQ(o->myqpos, k.position);
    EXPECT_EQ(o->myslot, k.position / 16);
    EXPECT_EQ(map_->uniq_pos[k.position].iid, o->id);
    EXPECT_EQ(map_->uniq_pos[k.position].count, 1);
    EXPECT_EQ(map_->unified_queue_quad[o->myslot].count, 1);
    EXPECT_EQ(map_->unified_queue_count[k.side / 2].count, 1);
    EXPECT_EQ(st_->UNIT_DSP_SIDE[0][o->myslot][1].count, 1);
    int empty = 0;
    for (const auto& place : map_->uniq_buffer[k.side / 2]) empty += place.index == 64;
    EXPECT_EQ(empty, 1 + !k.p0 + !k.p1 + !k.p2);
  }
}

TEST_F(UniqSlotsTest, AStoreAndItsDataShareOnePositionThatTheQuadCountsOnce) {
  inst* address = placed(kFixedPoint, 0);
  address->myslot = address->myqpos = 5;  // four threads: the manager's own choice
  inst* data = placed(kFixedPoint, 1);
  data->access = 2;  // a fixed-point store's data part
  run_cycles(1);
  EXPECT_EQ(data->myqpos, address->myqpos);
  EXPECT_EQ(data->myslot, address->myslot);
  if (kThreads != 4) EXPECT_EQ(map_->uniq_pos[address->myqpos].count, 2);
  EXPECT_EQ(map_->unified_queue_quad[address->myslot].count, 1);
  EXPECT_EQ(map_->unified_queue_count[0].count, 1);
}

// The halves of a store split over two dispatch groups are placed in
// different cycles; another thread's operation placed between them does not
// take the data half off its own address half's position.
TEST_F(UniqSlotsTest, AStoresDataSharesItsOwnThreadsPositionPastAnotherThreadsOperation) {
  if (kThreads == 1) GTEST_SKIP() << "one thread";
  inst* address = placed(kFixedPoint, 0);
  address->myslot = address->myqpos = 5;  // four threads: the manager's own choice
  inst* other = placed(kFixedPoint, 0, 2, 1);
  other->myqpos = 33;
  other->myslot = 3;
  run_cycles(1);
  ASSERT_EQ(address->myqpos, 5);
  ASSERT_EQ(other->myqpos, 33);
  inst* data = placed(kFixedPoint, 0);
  data->id = address->id + 1;
  data->access = 2;
  run_cycles(1);
  EXPECT_EQ(data->myqpos, address->myqpos);
  EXPECT_EQ(data->myslot, address->myslot);
  if (kThreads != 4) {
    EXPECT_EQ(map_->uniq_pos[address->myqpos].count, 2);
    EXPECT_EQ(map_->uniq_pos[other->myqpos].count, 1);
  }
  EXPECT_EQ(map_->unified_queue_quad[address->myslot].count, 1);
  EXPECT_EQ(map_->unified_queue_quad[other->myslot].count, 1);
}

// Where the data half's group waits, its address half may issue and give the
// position back first, and the position may go to another operation. The
// data half's queue entry still takes a place in a quad: it takes a position
// of its own where its buffer place holds one, counted in its quad, and else
// holds no share, its release giving nothing back.
TEST_F(UniqSlotsTest, AStoresDataPlacedAfterItsAddressGaveThePositionBackTakesAPositionOfItsOwn) {
  if (kThreads == 4) GTEST_SKIP() << "four threads keep no positions";
  struct Case {
    const char* what;
    bool taken_again;
    std::int64_t data_slot;
    std::int64_t position;  // kNoShare: none
  };
  const Case cases[] = {
      {"position free, place 2 offered", false, 5, 40},
      {"position taken again, place 2 offered", true, 5, 40},
      {"position free, place 0 taken by the address half", false, 3, model::issue::kNoShare},
      {"position taken again, place 0 taken", true, 3, model::issue::kNoShare},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* address = placed(kFixedPoint, 0);
    run_cycles(1);
    const std::int64_t released = address->myqpos;
    ASSERT_TRUE(model::issue::release_position(*map_, *address));
    ASSERT_EQ(map_->uniq_pos[released].iid, 0);
    if (k.taken_again) {
      map_->uniq_pos[released].iid = 900;
      map_->uniq_pos[released].count = 1;
    }
    const model::Uniq_pos_tag before = map_->uniq_pos[released];
    const bool own = k.position != model::issue::kNoShare;
    const std::int64_t quad_before = own ? map_->unified_queue_quad[k.position / 16].count : 0;
    inst* data = placed(kFixedPoint, k.data_slot);
    data->id = address->id + 1;
    data->access = 2;
    run_cycles(1);
    EXPECT_EQ(data->myqpos, k.position);
    EXPECT_EQ(map_->uniq_pos[released].iid, before.iid);
    EXPECT_EQ(map_->uniq_pos[released].count, before.count);
    if (!own) {
      EXPECT_TRUE(model::issue::release_position(*map_, *data));
      EXPECT_EQ(map_->uniq_pos[released].count, before.count);
      continue;
    }
    EXPECT_EQ(data->myslot, k.position / 16);
    EXPECT_EQ(map_->uniq_pos[k.position].iid, data->id);
    EXPECT_EQ(map_->uniq_pos[k.position].count, 1);
    EXPECT_EQ(map_->unified_queue_quad[data->myslot].count, quad_before + 1);
    EXPECT_TRUE(model::issue::release_position(*map_, *data));
    EXPECT_EQ(map_->uniq_pos[k.position].iid, 0);
  }
}

TEST_F(UniqSlotsTest, FloatingPointStoreDataSharesTheFourthStoreQuadwordOpTakesItsOwn) {
  if (kThreads == 4) GTEST_SKIP() << "no pairs of these kinds with four threads";
  inst* address = placed(kFixedPoint, 0);
  inst* fp_data = placed(kFloatingPoint, 1);
  fp_data->access = 2;
  inst* quad = placed(kFixedPoint, 2);
  quad->access = 2;
  quad->opcode = 62;
  quad->opcode_ext = 2;
  quad->expand_seq = 3;
  run_cycles(1);
  EXPECT_EQ(fp_data->myqpos, address->myqpos);
  EXPECT_NE(quad->myqpos, address->myqpos);
  EXPECT_EQ(map_->uniq_pos[quad->myqpos].count, 1);
}

// The position an operation takes is marked held, whatever the mark said
// before, and an operation of id 0 leaves its position free and unmarked.
TEST_F(UniqSlotsTest, ATakenPositionIsMarkedHeldByItsOperation) {
  if (kThreads == 4) GTEST_SKIP() << "four threads keep no positions";
  const auto marked = [&](std::int64_t i) { return (model::issue::positions_maybe_free(*map_) >> i & 1) == 0; };
  map_->uniq_held = std::int64_t{1} << 33;  // half 1's place 0, though the position is free
  inst* o = placed(kFixedPoint, 0);
  inst* none = placed(kFixedPoint, 0, 2);
  none->id = 0;
  run_cycles(1);
  ASSERT_EQ(o->myqpos, 5);
  ASSERT_EQ(none->myqpos, 33);
  EXPECT_TRUE(marked(5));
  EXPECT_FALSE(marked(33));
}

TEST_F(UniqSlotsTest, AQuadHoldsSixteenOperations) {
  if (kThreads == 4) GTEST_SKIP() << "no quad limit with four threads";
  map_->unified_queue_quad[0].count = 15;
  placed(kFixedPoint, 0);
  run_cycles(1);
  EXPECT_EQ(map_->unified_queue_quad[0].count, 16);
  map_->uniq_buffer[0][0].index = 6;
  placed(kFixedPoint, 3);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR: id 203 trace 0 myslot 0 myside 0 groop_slot 3 unified_queue_quad\\[0\\].count 17 > "
              "\\(unified_queue/4\\) at 1.000000");
}

TEST_F(UniqSlotsTest, AnEmptyBufferPlaceStopsTheRun) {
  if (kThreads == 4) GTEST_SKIP() << "no buffer with four threads";
  struct Case {
    std::int64_t slot;
    bool earlier;
    std::string line;
  };
  const Case cases[] = {
      {0, false, "ERROR: id 200 trace 0 found empty uniq_buffer\\[0\\]; myside 0 at 0.000000"},
      {1, false, "ERROR: id 201 trace 0 found empty \\(x1\\) uniq_buffer\\[0\\]; myside 0 at 0.000000"},
      {1, true, "ERROR: id 201 trace 0 found empty uniq_buffer\\[1\\]; myside 0 thinks id 300 number 0 my_side 0 "
                "slot 0  at 0.000000"},
      {2, false, "ERROR: id 202 trace 0 found empty uniq_buffer\\[2->up\\]; myside 0 at 0.000000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    SetUp();
    for (auto& place : map_->uniq_buffer[0]) place.index = 64;
    if (k.earlier) member(0, 0, 0);
    placed(kFixedPoint, k.slot);
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), k.line);
  }
}

TEST_F(UniqSlotsTest, AHalfPositionOrQuadOutsideItsTableIsARuntimeError) {
  constexpr bool kFour = kThreads == 4;
  struct Case {
    const char* what;
    std::int64_t side, place, position, slot;  // buffer place 0 of half 0, the index its position holds
    bool applies;
  };
  const Case cases[] = {
      {"a side of no half", 4, 5, 5, 0, !kFour},
      {"a place beyond the positions", 0, 70, 5, 0, !kFour},
      {"a position in a quad beyond the queue", 0, 5, 8 * 16, 0, !kFour},
      {"a quad beyond the queue", 0, 5, 5, 8, kFour},
      {"a quad below the queue", 0, 5, 5, -1, kFour},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (!k.applies) continue;
    SetUp();
    map_->uniq_buffer[0][0].index = k.place;
    map_->uniq_pos[5].index = k.position;
    placed(kFixedPoint, 0, k.side)->myslot = k.slot;
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), "\\(RUNTIME_CODE_ERROR\\) code 15 at line");
  }
}

}  // namespace
}  // namespace dispatch_test
