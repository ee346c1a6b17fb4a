// The touch tables: the shifts of a stream's columns, the L2 marks of the
// ramp steps and the steady state, the re-ramp fill, the clone variant, the
// row counts under any sequence of changes, the stop beyond the table, and
// the ramp number of a stream's length.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/model/lsu/streams/streams_fixture.hpp"

namespace streams_test {
namespace {

constexpr int kS = 3;  // the stream under test

class TouchTablesTest : public StreamsTest {
 protected:
  // The base SetUp must come first, because it creates the record written here. The id 91 turns up
  // again in the message of the out-of-table stop.
  void SetUp() override {
    StreamsTest::SetUp();
    rec->stream = kS;
    rec->id = 91;
  }
  model::L2_offset_tag& l2(int row) { return l1->L2_offset[row][kS]; }
  // Replaces the whole cell, so a field such as L3addr has to be set after this call. The row
  // count goes up without a look at the old mark: calling it twice on one cell would leave the
  // count one too high.
  void mark_l2(int row, std::int64_t z, std::int64_t clone) {
    l2(row) = {1, z, 0, 0, clone};
    ++l1->L2_line_offsets[row].count;
  }
  void mark_l1(int row) {
    l1->L1_offset[row][kS].want = 1;
    ++l1->L1_line_offsets[row].count;
  }
  // Ramp r: its step count and plane-0 marks per step.
  void ramp(int r, std::vector<std::int64_t> steps) {
    // Makes r the stream's ramp as well, so the last call wins. Steps of an earlier, longer ramp
    // are not erased; the step count alone ends the new one.
    st->tessel_ramp_cycles[r].count = static_cast<std::int64_t>(steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) st->tessel_ramps[0][r][k].count = steps[k];
    prq(kS).ramp_num = r;
  }
  // The marked rows of the stream's L2 column, as "row:z".
  std::string l2_marks() {
    // Each mark is followed by a space, the last one too, and an empty column gives an empty
    // string; the expected texts are written that way.
    std::string s;
    for (int r = 0; r < kL2Rows; ++r)
      if (l2(r).want != 0) s += std::to_string(r) + ":" + std::to_string(l2(r).z) + " ";
    return s;
  }
};

// Marks in rows 5 and 4 land in rows 4 and 3 with their z and clone, and the mark in row 0 falls
// out. The row counts must follow: rows 5 and 0 drop to 0, row 3 rises to 1, and row 4 stays at 1
// because it loses one mark and gains another.
TEST_F(TouchTablesTest, AnL2ShiftMovesMarksWithTheirPlaceAndCloneAndDropsRowZero) {
  mark_l2(5, 2, 1);
  mark_l2(4, 1, 0);
  mark_l2(0, 1, 0);
  l2(0).L3addr = 0x77;  // stays with its row
  run(m::fx_unit::shift_L2_table_inst);
  EXPECT_EQ(l2_marks(), "3:1 4:2 ");
  EXPECT_EQ(l2(4).clone, 1);
  EXPECT_EQ(l2(3).clone, 0);
  EXPECT_EQ(l2(5).z, 0);
  EXPECT_EQ(l2(0).L3addr, 0x77);
  EXPECT_EQ(fdcp(47), 1);
  EXPECT_EQ(l1->L2_line_offsets[5].count, 0);
  EXPECT_EQ(l1->L2_line_offsets[4].count, 1);
  EXPECT_EQ(l1->L2_line_offsets[3].count, 1);
  EXPECT_EQ(l1->L2_line_offsets[0].count, 0);
  EXPECT_TRUE(bad_row_counts().empty());
}

TEST_F(TouchTablesTest, AnL1ShiftCountsEveryMarkedRowAndADroppedOne) {
  mark_l1(0);
  mark_l1(kL1Rows - 1);  // the top row moves down, the top becomes empty
  run(m::fx_unit::shift_L1_table_inst);
  // Counter 38 adds one per marked row, the dropped one included, and counter 40 one per drop. The
  // first shift sees two marks and the second sees the one left, so 38 goes from 2 to 3 while 40
  // stays at 1.
  EXPECT_EQ(fdcp(38), 2);
  EXPECT_EQ(fdcp(40), 1);
  EXPECT_EQ(l1->L1_offset[kL1Rows - 2][kS].want, 1);
  EXPECT_EQ(l1->L1_offset[kL1Rows - 1][kS].want, 0);
  EXPECT_EQ(l1->L1_offset[0][kS].want, 0);
  EXPECT_TRUE(bad_row_counts().empty());
  run(m::fx_unit::shift_L1_table_inst);  // no row-0 mark: nothing dropped
  EXPECT_EQ(fdcp(40), 1);
  EXPECT_EQ(fdcp(38), 3);
}

TEST_F(TouchTablesTest, RampStepsAndTheSteadyState) {
  // A step of n marks n rows from the offset, with z running from 1 to n, and moves the offset by
  // n - 1, but not below 0. A first step above 1 moves it one further. For 2, 2, 0 the offset goes
  // 0, 2, 3, 2. Past the last step a call marks one row at the offset and leaves the offset alone.
  struct Case {
    const char* what;
    std::vector<std::int64_t> steps;
    std::vector<std::string> marks;     // after each call
    std::vector<std::int64_t> offsets;  // after each call
  } cases[] = {
      {"1, 0, 2: empty step, first-step extra only for the first step, then the steady state",
       {1, 0, 2},
       {"0:1 ", "0:1 ", "0:1 1:2 ", "0:1 1:1 "},
       {0, 0, 1, 1}},
      {"a first step of 3 leaves the offset past its marks", {3}, {"0:1 1:2 2:3 ", "0:1 1:2 2:3 3:1 "}, {3, 3}},
      {"an empty step lowers the offset", {2, 2, 0}, {"0:1 1:2 ", "0:1 1:2 2:1 3:2 ", "0:1 1:2 2:1 3:2 "}, {2, 3, 2}},
      {"no ramp: one mark a call at offset 0", {}, {"0:1 ", "0:1 "}, {0, 0}},
  };
  for (const Case& k : cases) {
    restart();
    // The restart gives each case fresh tables and counters, so the stream number has to be
    // written again.
    rec->stream = kS;
    ramp(2, k.steps);
    for (std::size_t i = 0; i < k.marks.size(); ++i) {
      run(m::fx_unit::tessel_touch_L2_inst);
      EXPECT_EQ(l2_marks(), k.marks[i]) << k.what << " call " << i;
      EXPECT_EQ(prq(kS).offset, k.offsets[i]) << k.what << " call " << i;
      // Goes up on empty steps as well, since this count selects the next step.
      EXPECT_EQ(prq(kS).lines_asked_for, static_cast<std::int64_t>(i) + 1) << k.what;
    }
    EXPECT_TRUE(bad_row_counts().empty()) << k.what;
  }
}

TEST_F(TouchTablesTest, MarksCountTheirStepAndAnOverwriteKeepsTheRowCount) {
  ramp(1, {1});
  // Row 0 is marked beforehand, so the touch overwrites a mark; adding to the row count again
  // would give 2.
  mark_l2(0, 1, 0);
  run(m::fx_unit::tessel_touch_L2_inst);
  EXPECT_EQ(fdcp(47), 1);
  EXPECT_EQ(l1->L2_line_offsets[0].count, 1);
  // Plane 1 of the ramp table collects the marks made per ramp and step, while plane 0 holds the
  // planned ones.
  EXPECT_EQ(st->tessel_ramps[1][1][0].count, 1);
  run(m::fx_unit::tessel_touch_L2_inst);  // steady state counts at the step count
  EXPECT_EQ(st->tessel_ramps[1][1][1].count, 1);
  EXPECT_EQ(prq(kS).L2_lines_touched, 2);
}

TEST_F(TouchTablesTest, AShadowCorrectionTakesTheStepBackToOffsetZero) {
  ramp(0, {1, 2});
  // Two lines asked for would mean the steady state of this two-step ramp. The open shadow takes
  // the call back to step 1, whose two marks start at row 0 instead of row 6, and the offset ends
  // at 0 + 2 - 1 = 1.
  prq(kS).lines_asked_for = 2;
  prq(kS).offset = 6;
  prq(kS).shadow_open = 4;
  run(m::fx_unit::tessel_touch_L2_inst);  // step 1 again, from row 0
  EXPECT_EQ(l2_marks(), "0:1 1:2 ");
  EXPECT_EQ(prq(kS).offset, 1);
}

TEST_F(TouchTablesTest, AReRampFillsUpToTheNextMark) {
  ramp(0, {});
  prq(kS).offset = 0;
  prq(kS).reramp_full = 1;
  // The fill starts in the row after the touch and stops at this mark, so rows 1 to 4 are added
  // and the flag is used up.
  mark_l2(5, 1, 0);
  run(m::fx_unit::tessel_touch_L2_inst);
  EXPECT_EQ(l2_marks(), "0:1 1:1 2:1 3:1 4:1 5:1 ");
  EXPECT_EQ(prq(kS).reramp_full, 0);
  prq(kS).reramp_full = 1;  // row 1 marked: no fill
  run(m::fx_unit::tessel_touch_L2_inst);
  EXPECT_EQ(l2_marks(), "0:1 1:1 2:1 3:1 4:1 5:1 ");
  // Empties the column below row 0 by hand, lowering want and row count together to keep the final
  // row check meaningful.
  l1->L2_offset[1][kS].want = 0;
  --l1->L2_line_offsets[1].count;
  for (int r = 2; r < kL2Rows; ++r)
    if (l2(r).want != 0) {
      l2(r).want = 0;
      --l1->L2_line_offsets[r].count;
    }
  prq(kS).reramp_full = 1;  // an empty column fills to its last row
  run(m::fx_unit::tessel_touch_L2_inst);
  EXPECT_EQ(l1->L2_line_offsets[kL2Rows - 1].count, 1);
  EXPECT_TRUE(bad_row_counts().empty());
}

TEST_F(TouchTablesTest, TheCloneVariantMarksClonesAndOneTouchPer512Bytes) {
  ramp(0, {0, 2});
  model::L2_base_addr_tag& base = l1->L2_base_addr[kS];
  base.direction = 1;
  run(m::fx_unit::tessel_touch_L2_512_clone_inst);  // empty step: the offset stays
  EXPECT_EQ(prq(kS).offset, 0);
  run(m::fx_unit::tessel_touch_L2_512_clone_inst);
  EXPECT_EQ(l2_marks(), "0:1 1:2 ");
  EXPECT_EQ(l2(1).clone, 1);
  // This variant moves the offset by the full step of 2, where the plain touch would move it by 1.
  EXPECT_EQ(prq(kS).offset, 2);
  struct Case {
    std::int64_t direction, line;
    bool marks;
  } cases[] = {{1, 1, true}, {1, 2, false}, {0, 2, true}, {0, 1, false}};
  for (const Case& k : cases) {
    base.direction = k.direction;
    base.addr = k.line * 128;
    // Taken before the call, because a mark goes into the row of the old offset: the first case
    // marks row 2 and moves the offset to 3.
    const std::int64_t offset = prq(kS).offset, touched = prq(kS).L2_lines_touched;
    run(m::fx_unit::tessel_touch_L2_512_clone_inst);
    EXPECT_EQ(prq(kS).offset, offset + (k.marks ? 1 : 0)) << k.direction << " " << k.line;
    EXPECT_EQ(l2(static_cast<int>(offset)).want, k.marks ? 1 : 0) << k.direction << " " << k.line;
    EXPECT_EQ(prq(kS).L2_lines_touched, touched + 1);
  }
}

TEST_F(TouchTablesTest, RowCountsHoldOverAnySequenceOfMarksShiftsAndCleanUps) {
  // The fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(130);
  ramp(0, {1, 2, 0, 3});
  ramp(1, {});
  const model::MethodId steps[] = {m::fx_unit::tessel_touch_L2_inst, m::fx_unit::shift_L2_table_inst,
                                   m::fx_unit::shift_L1_table_inst, m::fx_unit::tessel_clear_L1_prefetches_inst,
                                   m::fx_unit::tessel_clear_L2_prefetches_inst};
  for (int i = 0; i < 300; ++i) {
    rec->stream = static_cast<std::int64_t>(random() % kStreams);
    if (random() % 3 == 0) {
      const int row = static_cast<int>(random() % kL1Rows);
      model::L1_offset_tag& cell = l1->L1_offset[row][rec->stream];
      // An already marked cell must not raise the count a second time.
      if (cell.want == 0) ++l1->L1_line_offsets[row].count;
      cell.want = 1;
    }
    model::Tessel_prq_tag& e = prq(static_cast<int>(rec->stream));
    e.ramp_num = random() % 2;
    // The largest step is 3, so from offset 20 a touch reaches row 22 of the 28 and cannot run
    // into the out-of-table stop.
    if (e.offset > 20) e.offset = 0;  // the walk stays inside the table
    e.reramp_full = random() % 8 == 0 ? 1 : 0;
    start_on_record(steps[random() % 5]);
    run_cycles(1);
    ASSERT_TRUE(bad_row_counts().empty()) << "step " << i;
  }
}

TEST_F(TouchTablesTest, AMarkBeyondTheTableStopsTheRun) {
  ramp(0, {});
  // One past the last row, 27. The exit happens in the child process of EXPECT_EXIT, so the other
  // tests go on.
  prq(kS).offset = kL2Rows;
  start_on_record(m::fx_unit::tessel_touch_L2_inst);
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              "offset index 28 went out-of-bounds, check parm file, id 91 @ ");
}

TEST_F(TouchTablesTest, TheRampNumberOfAStreamLength) {
  // The cases stand on both sides of each limit: above 16 lines gives 6, from 13 gives 5, from 7
  // gives 4, from 5 gives 3, from 3 gives 2, and fewer give 1. A concurrent stream lowers the 6
  // for 17 lines to 5.
  struct Case {
    std::int64_t lines, concurrent, ramp;
  } cases[] = {{17, 0, 6}, {17, 1, 5}, {16, 0, 5}, {13, 0, 5}, {12, 0, 4}, {7, 0, 4},
               {6, 0, 3},  {5, 0, 3},  {4, 0, 2},  {3, 0, 2},  {2, 0, 1},  {0, 0, 1}};
  // The record's v selects the table entry that supplies concurrent and receives the ramp number.
  rec->v = 1023;
  for (const Case& k : cases) {
    prq(kS).L1_lines_touched = k.lines;
    l1->prq_iaddr_table[1023].concurrent = k.concurrent;
    run(m::fx_unit::calc_ramp_num_inst);
    EXPECT_EQ(l1->prq_iaddr_table[1023].ramp, k.ramp) << k.lines << " " << k.concurrent;
  }
}

}  // namespace
}  // namespace streams_test
