// The real-address schemes of instruction and data addresses.
#include <gtest/gtest.h>

#include "kernel/feed/real_address.hpp"
#include "support/pages/pages.hpp"

namespace {

constexpr std::uint64_t kEa = 0x0000000112345678;
constexpr std::uint64_t kVsid = 0x00000001000ABCDE;

struct Scheme {
  int scheme;
  int guarded_on;
  std::uint32_t low, high;
};

class HashAddressTest : public testing::TestWithParam<Scheme> {};

TEST_P(HashAddressTest, Scheme) {
  const Scheme& s = GetParam();
  const feed::RealAddress ra = feed::hash_address(s.scheme, kEa, kVsid, s.guarded_on, 0);
  EXPECT_EQ(ra.low, s.low);
  EXPECT_EQ(ra.high, s.high);
}

INSTANTIATE_TEST_SUITE_P(, HashAddressTest,
                         testing::Values(Scheme{0, 0, 0x12345678, 0}, Scheme{1, 0, 0x1E415678, 0},
                                         Scheme{2, 0, 0x0EEA4678, 0}, Scheme{3, 0, 0xE9F9B678, 0xABCD},
                                         Scheme{4, 0, 0xE2345678, 0xABCD}, Scheme{5, 0, 0xEE415678, 0xABCD},
                                         // a guarded address (top 12 bits of the high word 0) is not hashed
                                         Scheme{4, 1, 0x12345678, 0x1}, Scheme{1, 1, 0x1E415678, 0}));

TEST(InRange, BoundsAreInclusive) {
  const std::uint32_t range[4] = {0x1, 0x0000FFFF, 0x1, 0x00001000};  // end high, end low, start high, start low
  EXPECT_TRUE(address_in_range(range, 0x100001000));
  EXPECT_TRUE(address_in_range(range, 0x10000FFFF));
  EXPECT_FALSE(address_in_range(range, 0x100010000));
  EXPECT_FALSE(address_in_range(range, 0x000001000));
}

}  // namespace
