#include "support/replacement/way_pair_word.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

// The reach of a table's updates: the lowest reached order word without a
// pair, from the words given; -1 when every one has its pair.
struct Reach {
  const char* name;
  model::Encode_lru_tag table[4];
  std::vector<std::int64_t> starts;
  bool pairwise;
  std::int64_t unmatched;
};

void PrintTo(const Reach& c, std::ostream* os) { *os << c.name; }

class OrderWordReach : public testing::TestWithParam<Reach> {};

TEST_P(OrderWordReach, FindsTheFirstReachedWordWithoutAPair) {
  const Reach& c = GetParam();
  EXPECT_EQ(unmatched_order_word(c.starts, 4, c.table, kOrderBits, c.pairwise), c.unmatched);
}

constexpr model::Encode_lru_tag kTree[4] = {{3, 0}, {3, 2}, {5, 1}, {5, 5}};
// One bit per two pairs (bit set: the lower pair is the older): a cyclic word
// such as 0b111101 (0 over 1, 1 over 2, 2 over 0, all over 3) matches no pair,
// but the updates keep an order.
constexpr model::Encode_lru_tag kPairwise[4] = {
    {0b000111, 0b000111}, {0b011001, 0b011000}, {0b101010, 0b100000}, {0b110100, 0}};
// Consistent under make_dc_mru alone; make_dc_mru_x reaches 0b011.
constexpr model::Encode_lru_tag kHalves[4] = {{1, 0}, {1, 0}, {6, 0}, {6, 6}};

INSTANTIATE_TEST_SUITE_P(
    Tables, OrderWordReach,
    testing::Values(Reach{"tree", {kTree[0], kTree[1], kTree[2], kTree[3]}, {0}, false, -1},
                    Reach{"tree_pairwise", {kTree[0], kTree[1], kTree[2], kTree[3]}, {0}, true, -1},
                    Reach{"tree_pair2_narrowed", {kTree[0], kTree[1], {7, 1}, kTree[3]}, {0}, false, 3},
                    Reach{"tree_pair3_value4", {kTree[0], kTree[1], kTree[2], {5, 4}}, {0}, false, 5},
                    Reach{"pairwise_order", {kPairwise[0], kPairwise[1], kPairwise[2], kPairwise[3]}, {0}, true, -1},
                    Reach{"pairwise_from_a_cycle",
                          {kPairwise[0], kPairwise[1], kPairwise[2], kPairwise[3]},
                          {0, 0b111101 | (1 << 8)},
                          false,
                          0b111101},
                    Reach{"halves", {kHalves[0], kHalves[1], kHalves[2], kHalves[3]}, {0}, false, -1},
                    Reach{"halves_pairwise", {kHalves[0], kHalves[1], kHalves[2], kHalves[3]}, {0}, true, 3}),
    [](const testing::TestParamInfo<Reach>& info) { return std::string(info.param.name); });

TEST(OrderWordReach, ACycleOfThePairwiseTableMatchesNoPair) {
  EXPECT_EQ(get_dc_lru(0b111101, 4, kPairwise, kOrderBits), 100);
}

}  // namespace
