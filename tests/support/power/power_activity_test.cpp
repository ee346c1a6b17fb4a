/*
 * Checks which positions of the power activity vector are selected and which simulator counter
 * feeds each tested position. The counters are set by hand in a fresh statistics object, gathered
 * into a flat array by one fill call, and compared by position. A second fill under the other
 * model mode shows that some positions switch to different counters.
 */
#include "support/power/power_activity.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "kernel/parms/run_parameters.hpp"

namespace {

TEST(PowerActivity, SelectedPositions) {
  int selected = 0;
  for (int p = 0; p < kPowerPositions; ++p) selected += power_position_selected(p);
  EXPECT_EQ(selected, 208);
  for (int p : {137, 140, 142, 210, 350}) EXPECT_FALSE(power_position_selected(p)) << p;
  for (int p : {0, 136, 138, 141, 143, 209, 351}) EXPECT_TRUE(power_position_selected(p)) << p;
}

TEST(PowerActivity, PositionsTakeTheirCounters) {
  auto out = std::make_unique<model::stat_>();
  for (int t = 0; t < 4; ++t) out->POWER_ICACHE_STATS[t][0].count = 10 + t;
  out->POWER_DCACHE[0][0].count = 5;
  out->POWER_DCACHE[0][1].count = 7;  // 5 - 7 wraps in 32 bits
  out->POWER_DCACHE[1][1].count = 21;
  out->POWER_DCACHE[2][1].count = 31;
  out->POWER_FLT[1][0][0].count = 4;
  out->POWER_SIM[0][0][0].count = 0x1'0000'0009;  // low 32 bits
  out->POWER_CNT_CAH_READ = 12;
  out->any_flush_tr[3].count = 99;
  std::int32_t values[kPowerValues];
  // The filler value tells a position written as zero (137, 351) from one that was not written at
  // all (352).
  for (std::int32_t& v : values) v = -5;
  kernel::run_parameters.cosk_mode = 0;
  power_fill_stats(*out, values);
  // Position 0 sums the four per-thread counters, 46 in total, while 186 to 189 hold them one by
  // one.
  EXPECT_EQ(values[0], 10 + 11 + 12 + 13);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(values[186 + t], 10 + t);
  EXPECT_EQ(values[105], -2);
  EXPECT_EQ(values[103], 1);
  EXPECT_EQ(values[101], 9);
  EXPECT_EQ(values[172], 9);
  EXPECT_EQ(values[11], 12);
  EXPECT_EQ(values[209], 99);
  EXPECT_EQ(values[109], 21);
  EXPECT_EQ(values[137], 0);
  EXPECT_EQ(values[351], 0);
  EXPECT_EQ(values[352], -5);  // beyond the filled positions
  kernel::run_parameters.cosk_mode = 1;
  power_fill_stats(*out, values);
  // In this mode position 109 reads index 2 of the cache counters instead of index 1, so 31
  // replaces 21.
  EXPECT_EQ(values[109], 31);
  EXPECT_EQ(values[135], -31);
  // There is no fixture to reset the global parameters, so the mode is put back for later tests.
  kernel::run_parameters.cosk_mode = 0;
}

}  // namespace
