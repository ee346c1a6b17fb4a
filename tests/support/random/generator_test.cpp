/*
 * Checks the basic random step, the exact modular product and the first draw of each single-state
 * generator. The step is compared with 64-bit arithmetic, and the generators are compared bit for
 * bit with values computed from their starting states. Those first draws exist only once per
 * process, which is why they are checked in a separate one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/random/random_streams.hpp"
#include "tests/support/random/states.hpp"

namespace {

using random_detail::kScale;

constexpr std::int64_t kModulus = 2147483647;

TEST(Step16807, FollowsTheStatedSequence) {
  // 16807 * 12345 is still below the modulus, so this first step needs no reduction.
  EXPECT_EQ(step(12345), 207482415);
  EXPECT_EQ(step(207482415), 1790989824);
  EXPECT_EQ(step(1790989824), 2035175616);
  EXPECT_EQ(step(0), 0);
}

TEST(Step16807, IsTheExactProductOrTwoBelowIt) {
  int below = 0;
  std::int32_t x = 12345;
  for (int i = 0; i < 10000; ++i) {
    // The exact value is recomputed from the actual state on each pass, so an earlier difference
    // of two does not add up.
    const std::int64_t exact = 16807 * static_cast<std::int64_t>(x) % kModulus;
    const std::int32_t next = step(x);
    ASSERT_TRUE(next == exact || next == exact - 2) << x;
    below += next != exact;
    x = next;
  }
  // About one step in eight carries.
  EXPECT_GT(below, 10000 / 16);
  EXPECT_LT(below, 10000 / 4);
}

TEST(PMult, IsTheExactModularProduct) {
  const struct {
    int a, b, product;
  } cases[] = {{16807, 16807, 282475249},
               {12345, 625805957, 1075860906},
               {2147483646, 2147483646, 1},
               {1, 2147483646, 2147483646}};
  for (const auto& c : cases) EXPECT_EQ(P_mult(c.a, c.b), c.product) << c.a << " " << c.b;
}

// The eight generators start from their own fixed states. The check runs in a
// fresh process so that no other draw of this binary comes first.
bool first_draws_match() {
  bool ok = true;
  const auto check = [&ok](const char* what, double got, double want) {
    // Exact comparison is intended: expected values repeat the generator's order of operations,
    // since another order could round differently.
    if (got != want) {
      std::fprintf(stderr, "%s: %.17g, want %.17g\n", what, got, want);
      ok = false;
    }
  };
  const double s12345 = 207482415 * kScale;
  check("get_rn", get_rn(2.0, 6.0), (s12345 * 4.0) + 2.0);
  // The second draw continues from the state the first one left, so the order of these two calls
  // matters.
  check("get_rn second", get_rn(0.0, 1.0), 1790989824 * kScale);
  // Starts from the same state as get_rn but keeps its own, so the two get_rn draws above have not
  // moved it.
  check("get_rn2", get_rn2(0.0, 1.0), s12345);
  check("get_rn3", get_rn3(10, 1010), static_cast<int>(step(123456) * kScale * 1000.0 + 10.0));
  check("get_rn4", get_rn4(0, 1000), static_cast<int>(step(123456) * kScale * 1000.0));
  check("get_rn5", get_rn5(0, 100000), static_cast<int>(step(123456789) * kScale * 100000.0));
  check("get_rn6", get_rn6(1, 1024), static_cast<int>(1 + step(123456789) * kScale * 1023));
  check("get_rn_negexp", static_cast<double>(get_rn_negexp(1000)),
        static_cast<double>(static_cast<std::int64_t>(-1000.0 * std::log(step(1234567) * kScale))));
  check("int_NEGEXP", int_NEGEXP(1000), static_cast<int>(-1000.0 * std::log(207482415 * kScale)));
  return ok;
}

TEST(SingleStateGenerators, FirstDrawsComeFromTheFixedInitialStates) {
  // This style runs the binary again for the child; a plain fork would inherit states already
  // advanced by other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_draws_match() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
