/*
 * Foretells the picks of the random functions by replaying their generator: a test reads the
 * current state, advances its own copy with step() and scales it to the draw the next call must
 * see. TS_predict is checked against three thresholds, markov_predict against the rows of the
 * shared Markov table. Since that table lives on between tests, the fixture clears its doubles and
 * re-arms the one-time normalisation, while counts are compared with values read beforehand.
 */
#include <gtest/gtest.h>

#include "support/random/random_streams.hpp"
#include "tests/support/random/states.hpp"

namespace {

using random_detail::kScale;

std::int32_t rn_state() { return as_state(get_rn(0.0, kWholeState)); }

TEST(TsPredict, PicksTheFirstThresholdNotExceeded) {
  set_TS_thresholds(0.25, 0.75, 2.0);
  std::int32_t s = rn_state();
  for (int i = 0; i < 200; ++i) {
    // One step per call: the copy stays in line with the generator just as long as each prediction
    // takes a single draw.
    s = step(s);
    const double u = s * kScale;
    // The bounds are inclusive, so a draw of exactly 0.25 still gives 0.
    ASSERT_EQ(TS_predict(), u <= 0.25 ? 0 : u <= 0.75 ? 1 : 2);
  }
}

TEST(TsPredictDeathTest, EndsWhenTheDrawExceedsEveryThreshold) {
  set_TS_thresholds(0.0, 0.0, 0.0);
  EXPECT_EXIT(TS_predict(), testing::ExitedWithCode(1), "^ overrun TS \\? \n$");
}

class MarkovTest : public testing::Test {
 protected:
  void SetUp() override {
    zero_markov();
    // markov_predict builds the cumulative rows from the weights while this flag is set, then
    // clears it. Without setting it here, weights written by a test would be ignored after an
    // earlier test had predicted.
    table_.first_use = 1;
  }
  MarkovTable& table_ = markov_table();
};

TEST_F(MarkovTest, ZeroMarkovClearsTheDoublesButNotTheCounts) {
  table_.weights[3][4] = 2.0;
  table_.cumulative[17][14] = 1.0;
  table_.thresholds[0][3] = 1.0;
  table_.store_probability[2][1] = 0.5;
  table_.store_cumulative[1][3] = 0.5;
  const int counted = table_.load_counts[5][6] + 1;
  markov(5, 6, 0);
  zero_markov();
  EXPECT_EQ(table_.weights[3][4], 0.0);
  EXPECT_EQ(table_.cumulative[17][14], 0.0);
  EXPECT_EQ(table_.thresholds[0][3], 0.0);
  EXPECT_EQ(table_.store_probability[2][1], 0.0);
  EXPECT_EQ(table_.store_cumulative[1][3], 0.0);
  EXPECT_EQ(table_.load_counts[5][6], counted);
}

TEST_F(MarkovTest, MarkovCountsLoadAndStoreTransitions) {
  const int loads = table_.load_counts[17][15];
  const int stores = table_.store_counts[2][4];
  markov(17, 15, 0);
  markov(2, 4, 1);
  markov(2, 4, 7);
  EXPECT_EQ(table_.load_counts[17][15], loads + 1);
  EXPECT_EQ(table_.store_counts[2][4], stores + 2);
  // Transitions outside the tables are not counted (and touch nothing).
  markov(18, 0, 0);
  // For stores row 3 is already outside, while for loads rows run to 17 and columns to 15.
  markov(3, 0, 1);
  markov(0, 16, 0);
  markov(-1, 0, 1);
}

TEST_F(MarkovTest, PredictNormalisesTheWeightsOnceAndPicksTheColumn) {
  table_.weights[2][3] = 1.0;
  table_.weights[2][9] = 3.0;
  std::int32_t s = rn_state();
  for (int i = 0; i < 100; ++i) {
    s = step(s);
    // Weights 1 and 3 sum to 4, so the row's cumulative value is 0.25 from column 3 and 1.0 from
    // column 9 on.
    ASSERT_EQ(markov_predict(2, 1), s * kScale <= 0.25 ? 3 : 9);
  }
  EXPECT_EQ(table_.cumulative[2][14], 1.0);
  EXPECT_EQ(table_.first_use, 0);
  // Later weights are not seen.
  table_.weights[2][1] = 100.0;
  // With a fresh normalisation column 1 would hold 100 of 104 parts and win nearly every draw.
  EXPECT_NE(markov_predict(2, 1), 1);
  // A row without weights reaches no column.
  EXPECT_EQ(markov_predict(4, 1), 14);
}

TEST_F(MarkovTest, PredictModesZeroAndOtherUseTheFourColumnTables) {
  table_.thresholds[5][2] = 1.0;
  table_.store_cumulative[1][1] = 1.0;
  for (int i = 0; i < 20; ++i) {
    // Row 5 reads 0, 0, 1, 0: a draw above 0 passes the first two columns and stops at 2. Row 6 is
    // all zero, so the last column, 3, is the fallback.
    ASSERT_EQ(markov_predict(5, 0), 2);
    ASSERT_EQ(markov_predict(6, 0), 3);
    ASSERT_EQ(markov_predict(1, 2), 1);
    ASSERT_EQ(markov_predict(1, -4), 1);
  }
  // A state without a row in the table falls through to the last column.
  EXPECT_EQ(markov_predict(18, 1), 14);
  EXPECT_EQ(markov_predict(-1, 0), 3);
  EXPECT_EQ(markov_predict(3, 2), 3);
}

}  // namespace
