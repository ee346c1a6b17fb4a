/*
 * Checks the generators that each keep one global state, along with the selection and probability
 * helpers built on them. Tests share these states and may run in any order, so none assumes a
 * starting value: it reads the state through a draw and predicts later results with the step
 * function. Reading a state advances it once, so the next draw uses the step of the value read.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "support/random/random_streams.hpp"
#include "tests/support/random/states.hpp"

namespace {

using random_detail::kScale;

// The new state of each generator, read back from one draw (the draw advances it).
std::int32_t rn_state() { return as_state(get_rn(0.0, kWholeState)); }
// A real draw over the whole range is rounded to the nearest integer, so it needs no correction by
// one.
std::int32_t rn2_state() { return as_state(get_rn2(0.0, kWholeState)); }
// (state * C) * (2^31 - 1) lies just below the state, so it truncates to state - 1.
std::int32_t rn5_state() { return static_cast<std::int32_t>(get_rn5(0, INT_MAX)) + 1; }
std::int32_t rn6_state() { return get_rn6(0, INT_MAX) + 1; }
std::int32_t rn3_state() { return get_rn3(0, INT_MAX) + 1; }
std::int32_t rn4_state() { return static_cast<std::int32_t>(get_rn4(0, INT_MAX)) + 1; }

TEST(SingleState, GeneratorsThatStartAlikeAdvanceIndependently) {
  const std::int32_t rn = rn_state();
  const std::int32_t rn5 = rn5_state();
  const std::int32_t rn3 = rn3_state();
  for (int i = 0; i < 5; ++i) {
    // These three start from the same states as the generators read above, so a state shared by
    // mistake would show up as extra steps below.
    get_rn2(0.0, 1.0);
    get_rn6(0, 10);
    get_rn4(0, 10);
  }
  EXPECT_EQ(rn_state(), step(rn));
  EXPECT_EQ(rn5_state(), step(rn5));
  EXPECT_EQ(rn3_state(), step(rn3));
}

TEST(SingleState, IntegerDrawsTruncateTheScaledState) {
  std::int32_t s = rn3_state();
  EXPECT_EQ(get_rn3(100, 200), static_cast<std::int32_t>(step(s) * kScale * 100.0 + 100.0));
  // Beyond the 32-bit range the conversion gives the lowest value.
  EXPECT_EQ(get_rn3(std::uint64_t{1} << 40, (std::uint64_t{1} << 40) + 1), INT32_MIN);
  s = rn4_state();
  // get_rn4 keeps the low 32 bits of a 64-bit result.
  const std::uint64_t big = std::uint64_t{1} << 36;
  const auto v = static_cast<std::int64_t>(step(s) * kScale * static_cast<double>(big));
  // The scaled draw can need 36 bits; a result of 0x8'0000'0001, for example, would come back as
  // 1.
  EXPECT_EQ(get_rn4(0, big), static_cast<std::uint32_t>(v));
  s = rn6_state();
  EXPECT_EQ(get_rn6(-50, 50), static_cast<std::int32_t>(-50 + step(s) * kScale * 100));
  s = rn5_state();
  EXPECT_EQ(get_rn5(7, 9), static_cast<std::uint32_t>(7 + step(s) * kScale * 2));
}

TEST(SingleState, SelectRandomScalesADrawOfItsGenerator) {
  for (int i = 0; i < 100; ++i) {
    // A draw is below 1, so a range of 1 truncates to 0.
    ASSERT_EQ(select_random(1), 0u);
    ASSERT_EQ(select_random2(1), 0u);
  }
  EXPECT_EQ(select_random(0), 0u);
  // The state is read only now, so the result does not depend on whether the call with range 0
  // made a draw.
  std::int32_t s = rn_state();
  for (int i = 0; i < 100; ++i) {
    s = step(s);
    ASSERT_EQ(select_random(100), static_cast<std::uint64_t>(s * kScale * 100.0));
  }
  s = rn2_state();
  EXPECT_EQ(select_random2(1000), static_cast<std::uint64_t>(step(s) * kScale * 1000.0));
}

TEST(SingleState, CheckProbRnDecidesZeroAndCertainOddsWithoutADraw) {
  const std::int32_t before = rn5_state();
  EXPECT_EQ(check_prob_rn(0, 32), 0);
  EXPECT_EQ(check_prob_rn(32, 32), 1);
  // Zero odds win over equal arguments, so 0 of 0 gives 0.
  EXPECT_EQ(check_prob_rn(0, 0), 0);
  // Exactly one step since the first reading, and that step is the reading itself.
  EXPECT_EQ(rn5_state(), step(before));
}

TEST(SingleState, CheckProbRnComparesInSinglePrecision) {
  std::int32_t s = rn5_state();
  for (std::uint64_t a = 1; a < 32; ++a) {
    s = step(s);
    const auto r = static_cast<float>(static_cast<std::uint32_t>(s * kScale * 100000));
    // For a = 16 the limit is 50000, and a draw of exactly 50000 still succeeds.
    const float f = static_cast<float>(a) / 32.0f * 100000.0f;
    ASSERT_EQ(check_prob_rn(a, 32), f >= r ? 1 : 0) << a;
  }
}

// Mode 1 asks for at least two successes in n trials, mode 2 for at least one. With n = 4 and p =
// 1/3 the chances are 33/81 and 65/81. A zero argument has a substitute: 0 and 5 give 0.2 as 1 of
// 5 would, and 2 and 0 give 0.2 as 2 of 10 would. With n = 0 mode 1 has chance 0 and cannot
// succeed.
TEST(SingleState, CalcBtHoldTestsOneOrTwoSuccesses) {
  const struct {
    std::uint64_t n, a, b, mode;
    double p;
  } cases[] = {{4, 1, 3, 1, 1.0 / 3}, {4, 1, 3, 2, 1.0 / 3}, {6, 0, 5, 1, 0.2},
               {6, 2, 0, 2, 0.2},     {0, 1, 2, 1, 0.5},     {1, 9, 10, 2, 0.9}};
  for (const auto& c : cases) {
    const double q = 1.0 - c.p;
    const double n = static_cast<double>(c.n);
    const double chance =
        c.mode == 1 ? 1.0 - std::pow(q, n) - n * std::pow(q, n - 1.0) * c.p : 1.0 - std::pow(q, n);
    // Has to come before the call: it reads the state and works out the draw that calc_bt_hold
    // will then make.
    const double u = step(rn2_state()) * kScale;
    EXPECT_EQ(calc_bt_hold(c.n, c.a, c.b, c.mode), chance > u ? 1 : 0) << c.n << " " << c.mode;
  }
}

TEST(SingleStateDeathTest, CalcBtHoldRefusesOtherModes) {
  EXPECT_EXIT(calc_bt_hold(4, 1, 2, 3), testing::ExitedWithCode(1),
              "^calc_bt_hold saw y != 1 \\|\\| y != 2\n$");
}

}  // namespace
