// The VSX result-bus look-ups and the latency count, as sub-calls in an
// operation's agent.
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {


class ResultBus : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->myside = 1;
  }
  bool asks(std::int64_t cycle, model::MethodId id) { return call_at(cycle, id, op) == 1; }
  model::inst* op = nullptr;
};

TEST_F(ResultBus, TheFinishCycleIsTakenOnlyWhenItsSlotOnTheOperationsSideHoldsThatCycle) {
  struct Case {
    std::int64_t side, slot_value;
    bool taken;
  };
  // Finish cycle 300 (slot 300 mod 128 = 44).
  const Case cases[] = {
      {1, 300, true},   // reserved for this very cycle
      {1, 172, false},  // a reservation 128 cycles earlier
      {1, 0, false},    // a free slot
      {0, 300, false},  // the other side's bus
  };
  for (const Case& k : cases) {
    for (auto& row : map->result_bus_vsx)
      for (auto& e : row) e.bbusy_time = 0;
    map->result_bus_vsx[k.side][44].bbusy_time = k.slot_value;
    op->finish_time = 300;
    EXPECT_EQ(asks(static_cast<std::int64_t>(now()), m::mapper::look_at_result_bus_vsx_ft_inst), k.taken)
        << k.side << " " << k.slot_value;
  }
}

TEST_F(ResultBus, TheLoadStoreBusIsLookedAtThreeCyclesAhead) {
  map->result_bus_lsu[1][(50 + 3) % 10].bbusy_time = 53;
  EXPECT_TRUE(asks(50, m::mapper::look_at_result_bus_lsu_inst));
  EXPECT_FALSE(asks(51, m::mapper::look_at_result_bus_lsu_inst));
}

TEST_F(ResultBus, TheBusAheadIsLookedAtOnlyPastTheFirstCyclesAfterDispatchAndWhileNoOperationSwitchesItOff) {
  // Reserved 10 cycles ahead of every cycle the cases ask at.
  for (std::int64_t t = 0; t < 128; ++t) map->result_bus_vsx[1][t].bbusy_time = 0;
  op->x = 10;
  op->cycle_dispatched = 100;
  const std::int64_t settle = 4;  // in every build
  struct Case {
    std::int64_t at, no_check;
    bool taken;
  };
  const Case cases[] = {
      {100 + settle, 0, false},     // not yet past its first cycles
      {100 + settle + 1, 0, true},  // the first cycle past them
      {100 + settle + 2, 7, false}, // switched off
      {100 + settle + 3, 0, true},
  };
  for (const Case& k : cases) {
    map->result_bus_vsx[1][(k.at + 10) % 128].bbusy_time = k.at + 10;
    map->no_check_bus_issue_id = k.no_check;
    EXPECT_EQ(asks(k.at, m::mapper::look_at_result_bus_vsx_inst), k.taken) << k.at;
  }
}

TEST_F(ResultBus, TheLatencyCountTellsLongFromShortByTheShortWriteFlagAndTheSwitchChangesNothing) {
  op->trace_grup = 1;
  op->issue_flag = 0x800;
  EXPECT_TRUE(asks(10, m::mapper::log_vsx_latency_inst));
  op->issue_flag = 0;
  EXPECT_TRUE(asks(11, m::mapper::log_vsx_latency_inst));
  EXPECT_TRUE(asks(12, m::mapper::log_vsx_latency_inst));
  EXPECT_EQ(map->temp_vsx_dynamic_count[1].num_long, 1);
  EXPECT_EQ(map->temp_vsx_dynamic_count[1].num_short, 2);
  EXPECT_EQ(map->temp_vsx_dynamic_count[0].num_short, 0);
  op->issue_flag = 0;
  EXPECT_TRUE(asks(13, m::mapper::set_vsx_latency_inst));
  EXPECT_EQ(op->issue_flag, 0);
}

}  // namespace
}  // namespace operands_test
