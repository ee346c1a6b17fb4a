#include "support/replacement/way_pair_word.hpp"

#include <gtest/gtest.h>

namespace {

constexpr int kOrderBits = 6;

TEST(WayPairWord, AllZeroTableMatchesPairZero) {
  model::Encode_lru_tag table[4] = {};
  EXPECT_EQ(get_dc_lru(0, 4, table, kOrderBits), 0);
  EXPECT_EQ(get_dc_lru(1 << kOrderBits, 4, table, kOrderBits), 1);
  EXPECT_EQ(get_dc_lru(0, 0, table, kOrderBits), 100);
}

TEST(WayPairWord, PairMatchesByItsPathBitsAndPicksItsOddWay) {
  model::Encode_lru_tag table[4] = {{0b000111, 0b000111}, {0b011001, 0b011000}, {0, 0}, {0, 0}};
  table[2] = {0b100010, 0b100010};
  table[3] = {0b110100, 0b000000};
  const std::int64_t word = 0b011000 | (1 << (kOrderBits + 1));  // pair 1 matches, its odd way
  EXPECT_EQ(get_dc_lru(word, 4, table, kOrderBits), 3);
  EXPECT_EQ(get_dc_lru(0b000001, 2, table, kOrderBits), 100);
}

TEST(WayPairWord, MruSetsOrClearsTheWithinPairBitAndTurnsTheOrderBitsAway) {
  std::int64_t word = 0;
  make_dc_mru(word, 4, 0b110100, 0b000000, kOrderBits, 0);
  EXPECT_EQ(word, 0b110100 | (1 << (kOrderBits + 2)));
  const std::int64_t once = word;
  make_dc_mru(word, 4, 0b110100, 0b000000, kOrderBits, 0);
  EXPECT_EQ(word, once);  // already pointing away
  make_dc_mru(word, 5, 0b110100, 0b000000, kOrderBits, 0);
  EXPECT_EQ(word, 0b110100);  // odd way clears the pair's bit
  make_dc_mru(word, 5, 0b110100, 0b110100, kOrderBits, 3);
  EXPECT_EQ(word, 0b110100 | (1 << (kOrderBits + 2)));  // flags: no order bits, reverse choice
}

TEST(WayPairWord, MruXSwapsTheTargetItem) {
  std::int64_t word = 0;
  EXPECT_EQ(make_dc_mru_x(word, 0, 8, 1, 5), 1);
  EXPECT_EQ(word, 1);
  word = 0;
  EXPECT_EQ(make_dc_mru_x(word, 1, 8, 1, 5), 2);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(make_dc_mru_x(word, 3, 8, 0, 5), 1);  // item 0 has no win: pair (0,3) cleared, 3 wins
  EXPECT_EQ(word, 0);
}

TEST(WayPairWord, MruXReportsItsFailures) {
  std::int64_t word = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(make_dc_mru_x(word, 0, 8, 9, 12), 3);
  EXPECT_EQ(make_dc_mru_x(word, 6, 8, 1, 12), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  cg 12 NO mrux !!! \n  cg 12 swap pair not found !!! \n");
  EXPECT_EQ(word, 0);
}

}  // namespace
