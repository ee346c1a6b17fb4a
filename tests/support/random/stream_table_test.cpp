/*
 * Checks the table of random streams and the distributions that draw from it. P_GETSEEDS fills the
 * table with seeds spaced far apart in one sequence, and a draw advances only the entry it uses.
 * Tests reseed first so that states are known, then follow an entry with the step function. The
 * normal generator also keeps a spare value outside the table, which reseeding does not clear, so
 * its test has to empty that first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/random/random_streams.hpp"
#include "tests/support/random/states.hpp"

namespace {

using random_detail::kScale;

// The exponent is (2^31 - 1) / 100 rounded down, which divides the sequence evenly among the
// streams.
constexpr int kJump = 625805957;  // 16807^21474836 mod (2^31 - 1), for 100 streams

// The seeds of the start-up table: P_GETSEEDS(100, 12345).
std::vector<std::int32_t> startup_seeds() {
  std::vector<std::int32_t> seeds{12345};
  while (seeds.size() < 100) seeds.push_back(P_mult(seeds.back(), kJump));
  return seeds;
}

TEST(StreamTable, StartUpSeedsAreSpacedByTheJumpMultiplier) {
  const std::vector<std::int32_t> seeds = startup_seeds();
  EXPECT_EQ(seeds[1], 1075860906);
  EXPECT_EQ(seeds[2], 2096568013);
  EXPECT_EQ(seeds[3], 878083585);
  P_GETSEEDS(100, 12345);
  for (int entry = 0; entry < 100; ++entry)
    ASSERT_EQ(as_state(UNIFORM(entry, 0.0, kWholeState)), step(seeds[entry])) << entry;
  // The cell after the last stream holds state 0, which stays 0.
  EXPECT_EQ(UNIFORM(100, 0.0, 1.0), 0.0);
  EXPECT_EQ(UNIFORM(100, 3.0, 5.0), 3.0);
}

TEST(StreamTable, OneStreamHoldsOnlyTheFirstSeed) {
  P_GETSEEDS(1, 777);
  EXPECT_EQ(as_state(UNIFORM(0, 0.0, kWholeState)), step(777));
  EXPECT_EQ(UNIFORM(1, 0.0, 1.0), 0.0);
}

TEST(StreamTable, NoStreamsLeavesOnlyTheZeroCell) {
  for (int n : {0, -5}) {
    P_GETSEEDS(n, 12345);
    // Earlier tests left a seed in entry 0, so a zero draw shows that the call overwrote it.
    EXPECT_EQ(UNIFORM(0, 0.0, 1.0), 0.0) << n;
  }
}

TEST(StreamTable, UniformFormsTheDrawInTheStatedOrder) {
  P_GETSEEDS(100, 12345);
  const double u = step(12345) * kScale;
  EXPECT_EQ(UNIFORM(0, -3.0, 7.0), (u * 10.0) + -3.0);
  // An empty range still advances the entry.
  P_GETSEEDS(100, 12345);
  EXPECT_EQ(UNIFORM(0, 2.5, 2.5), 2.5);
  // Two steps from the seed: one for the empty range and one for this reading.
  EXPECT_EQ(as_state(UNIFORM(0, 0.0, kWholeState)), step(step(12345)));
}

TEST(StreamTable, BinomialDrawsOnceFromEntryStreamMinusOne) {
  const std::vector<std::int32_t> seeds = startup_seeds();
  P_GETSEEDS(100, 12345);
  for (int i = 0; i < 50; ++i) {
    // Stream numbers start at 1, so stream 41 uses entry 40. Odds of 0 still cost a draw.
    EXPECT_EQ(binomial(41, 0.0), 0);
    EXPECT_EQ(binomial(43, 1.0), 1);
  }
  std::int32_t state = seeds[49];
  for (int i = 0; i < 200; ++i) {
    state = step(state);
    ASSERT_EQ(binomial(50, 0.5), 0.5 > state * kScale ? 1 : 0);
  }
  std::int32_t advanced = seeds[40];
  // Fifty draws by stream 41 plus the one that reads the state back.
  for (int i = 0; i < 51; ++i) advanced = step(advanced);
  EXPECT_EQ(as_state(UNIFORM(40, 0.0, kWholeState)), advanced);
}

TEST(StreamTable, SelectUniformFromXTruncatesADrawOfEntryOne) {
  P_GETSEEDS(100, 12345);
  std::int32_t state = startup_seeds()[1];
  for (int i = 0; i < 100; ++i) {
    state = step(state);
    ASSERT_EQ(select_uniform_from_x(6), static_cast<int>(state * kScale * 6.0));
  }
}

TEST(StreamTable, NegexpOwesTheWholePartOfEachWait) {
  P_GETSEEDS(100, 12345);
  const double x = -1000.0 * std::log(step(startup_seeds()[62]) * kScale);
  const int owed = static_cast<int>(x);
  ASSERT_GT(owed, 0);
  EXPECT_EQ(negexp(63, 1000.0), 0);
  for (int i = 0; i < owed; ++i) ASSERT_EQ(negexp(63, 1000.0), 1) << i;
  EXPECT_EQ(negexp(63, 1000.0), 0);
}

TEST(StreamTable, NegexpCarriesFractionsUntilTheyPassOne) {
  P_GETSEEDS(100, 12345);
  constexpr double kMean = 0.01;
  std::int32_t state = startup_seeds()[2];
  double carried = 0.0;
  int zeros = 0;
  // Waits average 0.01, so many calls return 0 while their fractions add up. The call that passes
  // 1 still returns 0, and the next one pays the 1.
  while (carried <= 1.0) {
    state = step(state);
    carried += -kMean * std::log(state * kScale);
    ++zeros;
  }
  for (int i = 0; i < zeros; ++i) ASSERT_EQ(negexp(3, kMean), 0) << i;
  EXPECT_EQ(negexp(3, kMean), 1);
  EXPECT_EQ(negexp(3, kMean), 0);
}

TEST(StreamTable, NegexpOfEntryIsTheLogOfItsDraw) {
  P_GETSEEDS(100, 12345);
  // Here the entry is named directly, without the minus one that negexp applies.
  EXPECT_EQ(NEGEXP(0, 4.0), -4.0 * std::log(step(12345) * kScale));
}

// Leaves the normal-draw cache empty: one NORMAL either used the cached value
// (entry 0 not advanced) or made a pair (one value now cached).
void empty_normal_cache() {
  P_GETSEEDS(100, 12345);
  NORMAL(0, 0.0, 1.0);
  // An unmoved entry 0 means the first call used up the cached value. Otherwise it made a new
  // pair, and a second call takes the half left over.
  if (as_state(UNIFORM(0, 0.0, kWholeState)) != step(12345)) NORMAL(0, 0.0, 1.0);
}

TEST(StreamTable, NormalMakesPairsAndReturnsTheCachedHalfNext) {
  empty_normal_cache();
  // Emptying the cache advanced entry 0, so the table is seeded again.
  P_GETSEEDS(100, 12345);
  std::int32_t x = 12345;
  double g = 0, h = 0, s = 0;
  // Polar method: draw points in the square from -1 to 1 until one falls inside the unit circle.
  // Rejected points still use two draws each, so x ends at the state entry 0 must have.
  do {
    x = step(x);
    g = ((2.0 * x) * kScale) - 1.0;
    x = step(x);
    h = ((2.0 * x) * kScale) - 1.0;
    s = g * g + h * h;
  } while (s >= 1.0);
  const double f = std::sqrt((std::log(s) * -2.0) / s);
  EXPECT_EQ(NORMAL(0, 10.0, 3.0), (g * f) * 3.0 + 10.0);
  // The cached half comes back whatever entry is named, without a draw.
  EXPECT_EQ(NORMAL(9, -1.0, 2.0), (h * f) * 2.0 + -1.0);
  EXPECT_EQ(as_state(UNIFORM(9, 0.0, kWholeState)), step(startup_seeds()[9]));
  EXPECT_EQ(as_state(UNIFORM(0, 0.0, kWholeState)), step(x));
}

}  // namespace
