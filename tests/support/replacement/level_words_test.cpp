/*
 * Checks the helpers that keep a replacement tree as one word of bits per level: turning an entry
 * into its path, walking the words to a victim, finding the lowest set bit, and printing the
 * levels.
 */
#include "support/replacement/level_words.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LevelWords, PathOfAnEntry) {
  EXPECT_EQ(get_path(5, 8, 3), 5);
  EXPECT_EQ(get_path(5, 64, 6), 5);
  EXPECT_EQ(get_path(47, 64, 6), 47);
  EXPECT_EQ(get_path(3, 8, 0), 0);
  EXPECT_EQ(get_path(1, 2, 4), 0b1000);  // the half reaches 0: further bits are 0
}

TEST(LevelWords, VictimFromLevelBits) {
  model::Bits_tag words[6] = {};
  EXPECT_EQ(get_lru(words, 6, 48), 0);
  for (auto& w : words) w.bits = -1;
  // Levels 0 to 4 add up to 31; the sixth would add 32 and give 63, past the 48 entries.
  EXPECT_EQ(get_lru(words, 6, 48), 31);
  EXPECT_EQ(get_lru(words, 0, 48), 0);
  model::Bits_tag first_only[2] = {{1}, {0}};
  EXPECT_EQ(get_lru(first_only, 2, 4), 1);  // level 0 is the lowest index bit
  model::Bits_tag second[2] = {{0}, {0b01}};
  EXPECT_EQ(get_lru(second, 2, 4), 2);
}

TEST(LevelWords, ExcludedBit) {
  // 12 is 0b1100, whose lowest set bit has the value 4; 100 means none was found.
  EXPECT_EQ(get_excluded_bit(12, 6), 4);
  EXPECT_EQ(get_excluded_bit(0, 6), 100);
  EXPECT_EQ(get_excluded_bit(1, 0), 100);
  EXPECT_EQ(get_excluded_bit(0b100001, 6), 1);
  EXPECT_EQ(get_excluded_bit(1LL << 31, 40), 100);
}

TEST(LevelWords, PrintTree) {
  model::Bits_tag words[2] = {{1}, {0b10}};
  testing::internal::CaptureStderr();
  print_lru_tree(words, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  0 \n  1 \n  0   1 \n  0   1 \n");
}

}  // namespace
