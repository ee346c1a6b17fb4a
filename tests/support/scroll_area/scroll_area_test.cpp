// The text scroll area: opening instruction entries and the start-up bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "kernel/parms/run_parameters.hpp"
#include "support/scroll_area/scroll_area.hpp"

namespace {

// The scroll area and the run parameters are global. Both are cleared before each test, so cells
// and records not written by the test read as 0.
class ScrollAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    std::memset(&scroll_area(), 0, sizeof(ScrollArea));
  }
  void TearDown() override { kernel::run_parameters = kernel::RunParameters{}; }

  // The second and third values are the moduli that turn an id into a slot and a cycle into a
  // column; the first switches the bounds check on when it is not 0.
  static void depths(std::int32_t scroll_pipe, std::int32_t insts, std::int32_t cycles) {
    kernel::run_parameters.scroll_pipe = scroll_pipe;
    kernel::run_parameters.num_insts = insts;
    kernel::run_parameters.num_cycles = cycles;
  }
};

TEST_F(ScrollAreaTest, OpensTheEntryAtTheIdSlotAndCycleColumn) {
  depths(1, 7, 5);
  ScrollArea& area = scroll_area();
  // Leftovers of an earlier instruction in the same slot: opening the entry must reset the unit
  // but keep the completion cycle.
  area.inst_records[1][2].completion_cycle = 77;
  area.inst_records[1][2].unit = 4;
  model::Inst_tag x{};
  x.trace = 1;
  x.id = 23;  // slot 23 mod 7 = 2

  EXPECT_EQ(allocate_scroll_entry(x, 13.7), 1);  // cycle index 12, column 12 mod 5 = 2

  EXPECT_EQ(area.inst_grid[1][2][2], kScrollFetchCode);
  const InstScrollRecord& r = area.inst_records[1][2];
  EXPECT_EQ(r.start_cycle, 12u);
  EXPECT_EQ(r.unit, 0u);
  EXPECT_EQ(r.state, kScrollOpen);
  EXPECT_EQ(r.opened_cycle, 12u);
  EXPECT_EQ(r.completion_cycle, 77u);  // left as it was
  EXPECT_EQ(r.id, 23u);
  EXPECT_EQ(area.current_inst, &r);
  EXPECT_EQ(area.inst_grid[0][2][2], 0u);  // other threads untouched
}

TEST_F(ScrollAreaTest, LargestDepthsStayInsideTheArea) {
  depths(1, kScrollSlots, kScrollColumns);
  model::Inst_tag x{};
  x.trace = kScrollThreads - 1;
  // Twice the depth less one wraps to the last slot, and the cycle index 2 * kScrollColumns - 1
  // likewise to the last column.
  x.id = 2 * kScrollSlots - 1;
  allocate_scroll_entry(x, 2.0 * kScrollColumns);
  EXPECT_EQ(scroll_area().inst_grid[kScrollThreads - 1][kScrollSlots - 1][kScrollColumns - 1], kScrollFetchCode);

  // Before the first cycle the cycle index wraps as an unsigned count.
  allocate_scroll_entry(x, 0.0);
  // The index is the cycle less one, so cycle 0 gives 2^64 - 1. With 80 columns that is column 15,
  // not the last one.
  const auto column = std::numeric_limits<std::uint64_t>::max() % kScrollColumns;
  EXPECT_EQ(scroll_area().inst_grid[kScrollThreads - 1][kScrollSlots - 1][column], kScrollFetchCode);
}

TEST_F(ScrollAreaTest, AcceptsDepthsTheAreaHolds) {
  // With scroll_pipe at 0 even 0 and 700 pass, since the depths are not checked; with it on, 2 is
  // the smallest depth.
  const std::int32_t accepted[][3] = {{0, 0, 0}, {0, 700, 100}, {1, 2, 2}, {3, kScrollSlots, kScrollColumns}};
  for (const auto& c : accepted) {
    depths(c[0], c[1], c[2]);
    check_scroll_area_parameters();  // returns
  }
}

TEST_F(ScrollAreaTest, RefusesDepthsOutsideTheAreaWithScrollPipeOn) {
  struct Case {
    std::int32_t insts, cycles;
    const char* message;
  };
  // One depth is wrong in each case and the other is 10, so the message shows which was refused.
  // The texts are regular expressions, hence the escaped question marks.
  const Case refused[] = {
      {0, 10, " num_insts = 0 \\?\\?\\? the text scroll area holds 2 to 300 with scroll_pipe on"},
      {301, 10, " num_insts = 301 \\?\\?\\?"},
      {10, 0, " num_cycles = 0 \\?\\?\\? the text scroll area holds 2 to 80 with scroll_pipe on"},
      {10, 81, " num_cycles = 81 \\?\\?\\?"},
  };
  for (const Case& c : refused) {
    depths(2, c.insts, c.cycles);
    // The check ends the process, so it runs in a child and the loop goes on to the next case.
    EXPECT_EXIT(check_scroll_area_parameters(), ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
