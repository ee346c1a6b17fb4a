/*
 * Feeds events into the running damage statistics and closes three cycles, reading the results
 * through one live reference. The calls build on each other: a counted cycle files the pattern
 * gathered since the one before and restarts it at "0".
 */
#include "support/analysis/damage.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Damage, EventsFillSlotsAndCyclesCountPatterns) {
  const DamageStats& s = damage_stats();
  EXPECT_EQ(damage(4, 1, 0, 0, 0, 0), 1);  // "r": pending -1
  damage(0, 0, 1, 0, 0, 0);                // "a" with pending -1: slot 7, then pending 0
  EXPECT_EQ(s.slot[7], 1);
  EXPECT_EQ(s.pattern, "0ra");
  damage(0, 0, 0, 0, 7, 0);  // other phases do nothing
  damage(0, 0, 0, 0, 1, 2);
  EXPECT_EQ(s.histogram[1], 1);
  EXPECT_EQ(s.table[1][1], 1);
  EXPECT_EQ(s.slot[7], 0);
  EXPECT_EQ(s.pattern, "0");
  // No event came since the last cycle, so the bare "0" is filed as a pattern.
  damage(0, 0, 0, 0, 1, 2);
  damage(5, 1, 0, 0, 0, 0);
  damage(5, 1, 1, 0, 0, 0);
  damage(0, 0, 0, 0, 1, 2);
  ASSERT_EQ(s.patterns.size(), 3u);
  EXPECT_EQ(s.patterns[0], (std::pair<std::string, std::int64_t>{"0ra", 1}));
  EXPECT_EQ(s.patterns[1], (std::pair<std::string, std::int64_t>{"0", 1}));
  EXPECT_EQ(s.patterns[2], (std::pair<std::string, std::int64_t>{"0rra", 1}));
  EXPECT_EQ(s.table[1][1], 2);  // pending -2 put one event into slot 6
  EXPECT_EQ(s.histogram[0], 1);
}

}  // namespace
