// The fetch unit's counters that no agent of the model starts: the flush
// records written every third flush, the branch confidence count that a flush
// can cancel, and the random choice of the slots a swap may use.
#include <gtest/gtest.h>

#include <cstdint>

#include "model/inventory/inventory.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

class Counters : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
    map = instance<model::mapper>("MAP");
    run_cycles(5);
  }
  // One flush counted in the next cycle.
  void count_flush() {
    start<model::ctrl>(m::ifetch_unit::update_flush_counter_ctrl, ifu);
    run_cycles(1);
  }
  model::ifetch_unit* ifu = nullptr;
  model::mapper* map = nullptr;
};

TEST_F(Counters, EveryThirdFlushWritesOneRecordIntoTheOldestSlot) {
  const std::int64_t stamps[4] = {40, 7, 30, 7};  // two oldest: the higher index wins
  for (int k = 0; k < 4; ++k) ifu->eat_flush_cnt[k] = {100 + k, stamps[k]};
  count_flush();
  count_flush();
  EXPECT_EQ(ifu->flush_counter, 2);
  EXPECT_EQ(ifu->eat_flush_cnt[3].num, 103);
  count_flush();
  EXPECT_EQ(ifu->flush_counter, 0);
  EXPECT_EQ(ifu->eat_counter, 3);
  EXPECT_EQ(ifu->eat_flush_cnt[3].num, 3);
  EXPECT_EQ(ifu->eat_flush_cnt[3].tstamp, last_cycle());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ifu->eat_flush_cnt[k].num, 100 + k) << k;
  ifu->eat_counter = 0;
  count_flush();
  EXPECT_EQ(ifu->flush_counter, 1);
  EXPECT_EQ(ifu->eat_counter, 0);
  EXPECT_EQ(ifu->eat_flush_cnt[3].num, 3);
}

TEST_F(Counters, AmongEqualStampsTheLastRecordIsWritten) {
  for (auto& e : ifu->eat_flush_cnt) e = {5, 9};
  for (int i = 0; i < 3; ++i) count_flush();
  EXPECT_EQ(ifu->eat_flush_cnt[3].num, 3);
  EXPECT_EQ(ifu->eat_flush_cnt[2].num, 5);
}

TEST_F(Counters, AConfidenceEventCountsTwoCyclesAfterItsStartUnlessAFlushCatchesIt) {
  const std::int64_t before = ifu->br_confidence_counter;
  model::ctrl* d = start<model::ctrl>(m::ifetch_unit::update_confidence_counter_ctrl, ifu);
  d->dummy = 50;
  run_cycles(2);
  EXPECT_EQ(ifu->br_confidence_counter, before);
  run_cycles(1);
  EXPECT_EQ(ifu->br_confidence_counter, before + 1);

  model::ctrl* caught = start<model::ctrl>(m::ifetch_unit::update_confidence_counter_ctrl, ifu);
  caught->dummy = 50;
  run_cycles(1);
  map->flush[ifu->trace_if].on = 1;
  map->flush[ifu->trace_if].id = 49;  // the op lies behind the flush point
  run_cycles(5);
  EXPECT_EQ(ifu->br_confidence_counter, before + 1);
  EXPECT_FALSE(has_agent(caught));
}

TEST_F(Counters, TheSwapLimitAllowsExactlyTheBuildsNumberOfSlots) {
  constexpr int kAllowed = CORVANE_THREADS == 1 ? 6 : CORVANE_THREADS == 4 ? 4 : 3;
  for (int draw = 0; draw < 3; ++draw) {  // each with the stream's next numbers
    for (auto& s : map->swap_slot_limit) s.allow = 5;
    start<model::inst>(m::ifetch_unit::load_swap_limit_inst, ifu);
    run_cycles(1);
    int allowed = 0;
    for (const auto& s : map->swap_slot_limit) {
      EXPECT_TRUE(s.allow == 0 || s.allow == 1);
      allowed += s.allow == 1;
    }
    EXPECT_EQ(allowed, kAllowed) << draw;
  }
}

}  // namespace
