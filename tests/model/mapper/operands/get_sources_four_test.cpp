// The four-thread core's source test: early issue and the dispatch-group rule.
#include "tests/model/mapper/operands/operands_fixture.hpp"

#include "kernel/parms/run_parameters.hpp"

namespace operands_test {
namespace {

using model::inst;

// Each test builds an operation, sets its dispatch cycle and calls the source test at a chosen
// cycle. What decides is the distance between the two, from 0 to 3 cycles in the early-issue tests
// and 40 in the last. Bypass delays are all 1, so a source written at 10 is long ready by 50.
class GetSourcesFour : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    all_bypass_delays(1);
  }
  // Row index just past the per-thread rows; a count for thread 0 is expected here as well.
  std::int64_t all() const { return kernel::run_parameters.number_of_traces; }
  std::int64_t dsp(std::int64_t row, int col) const { return out->DSP_BYPASS[row][col].count; }
};

// The source is ready, so the failure comes from the operation's age alone: 50 - 49 = 1 cycle.
TEST_F(GetSourcesFour, WithSourcesOneCycleAfterDispatchNeverPasses) {
  inst* op = new_op();
  op->cycle_dispatched = 49;
  op->etype = 4ll << 28;
  auto* e = gpr(1);
  e->written = 10;  // long ready
  link_source(op, 0, e, 50);
  EXPECT_EQ(call_at(50, m::mapper::get_sources_inst, op), 0);
  EXPECT_EQ(op->x, 4);
  EXPECT_EQ(map->block_get_sources, 2);
  EXPECT_EQ(dsp(0, 0), 1);
  EXPECT_EQ(dsp(0, 9), 1) << "its source was ready";
}

TEST_F(GetSourcesFour, WithoutSourcesOneCycleAfterDispatchCountsColumnsZeroAndNine) {
  inst* op = new_op();
  op->cycle_dispatched = 49;
  op->etype = 4ll << 28;
  EXPECT_EQ(call_at(50, m::mapper::get_sources_inst, op), 0);
  EXPECT_EQ(op->x, 4);
  for (std::int64_t row : {std::int64_t{0}, all()}) {
    EXPECT_EQ(dsp(row, 0), 1);
    EXPECT_EQ(dsp(row, 9), 1);
  }
}

// Same ready source as in the one-cycle test, but at age 0 no column of the thread's row may move.
TEST_F(GetSourcesFour, InItsOwnDispatchCycleAFailingCallCountsNothing) {
  inst* op = new_op();
  op->cycle_dispatched = 50;
  op->etype = 4ll << 28;
  auto* e = gpr(1);
  e->written = 10;
  link_source(op, 0, e, 50);
  EXPECT_EQ(call_at(50, m::mapper::get_sources_inst, op), 0);
  for (const auto& c : out->DSP_BYPASS[0]) EXPECT_EQ(c.count, 0);
}

// The operation's group is 7, so a writer in group 6 is its neighbour and one in group 3 is not.
// The calls fall at 98 + 2 = 100 and 198 + 2 = 200, and slot 0 carries the permission for both.
TEST_F(GetSourcesFour, AWriterOfTheGroupBeforeHoldsTwoCyclesAfterDispatch) {
  for (const bool neighbour : {true, false}) {
    SCOPED_TRACE(neighbour ? "writer in the group before" : "writer of an older group");
    inst* op = new_op();
    op->cycle_dispatched = neighbour ? 98 : 198;
    op->etype = 4ll << 28;
    op->dtag = 7;
    auto* e = gpr(1);
    e->dtag_wid = neighbour ? 6 : 3;
    e->dsp_cycle = op->cycle_dispatched;
    link_source(op, 0, e, 50);
    map->allow_dsp_2_fx[0][0].xtime = op->cycle_dispatched + 2;  // permission to issue two cycles on
    const std::int64_t when = op->cycle_dispatched + 2;
    EXPECT_EQ(call_at(when, m::mapper::get_sources_inst, op), neighbour ? 0 : 1);
    if (!neighbour) EXPECT_EQ(op->should_fail, 1) << "let through early";
  }
}

TEST_F(GetSourcesFour, TheBlockRingStopsOnlyTheFirstOperationOfItsCycle) {
  // The entry is stamped with cycle 60 and not yet seen; 60 % 10 puts it in slot 0.
  map->block_dsp_3_fx[0][60 % 10] = {60, 0};
  inst* first = new_op();
  inst* second = new_op();
  for (inst* op : {first, second}) {
    op->cycle_dispatched = 57;
    op->etype = 4ll << 28;
  }
  second->id = 101;
  // Order matters: the first call uses up the block by setting seen, so the second passes in the
  // same cycle.
  EXPECT_EQ(call_each_at(60, m::mapper::get_sources_inst, {first, second}), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(map->block_dsp_3_fx[0][0].seen, 1);
}

TEST_F(GetSourcesFour, AStaleSourceThatFailsStopsTheRun) {
  inst* op = new_op();
  auto* e = gpr(1, 60);  // rewritten by operation 60
  link_source(op, 0, e, 50);
  op->cycle_dispatched = 10;
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(call_at(50, m::mapper::get_sources_inst, op), testing::ExitedWithCode(1),
              "get_sources register disapeared id 100 trace 0 writter was id 50 now id 60");
}

}  // namespace
}  // namespace operands_test
