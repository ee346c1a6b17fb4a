// The current cycle: the whole number of the pass time, at whole and
// fractional times, small and large; and the slot of a ring, for counts on
// both sides of zero and of a ring's length.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "model/common/common.hpp"

namespace {

TEST(Cycle, IsTheWholeNumberOfThePassTime) {
  const double saved = kernel::time_pass;
  const struct {
    double time;
    std::uint64_t cycle;
  } rows[] = {{0.0, 0},           {0.25, 0},          {0.999, 0},
              {1.0, 1},           {1.5, 1},           {11220.0, 11220},
              {26431.75, 26431},  {4294967296.5, 4294967296ULL},
              {9007199254740992.0, 9007199254740992ULL}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.time);
    kernel::time_pass = row.time;
    EXPECT_EQ(model::cycle(), row.cycle);
  }
  kernel::time_pass = saved;
}

TEST(RingIndex, IsTheCountModuloTheRingInItsRange) {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t v, n, slot;
  } rows[] = {{0, 4, 0},    {3, 4, 3},     {4, 4, 0},    {5, 4, 1},    {-1, 4, 3},
              {-4, 4, 0},   {-5, 4, 3},    {29, 30, 29}, {30, 30, 0},  {-1, 30, 29},
              {-30, 30, 0}, {-31, 30, 29}, {7, 1, 0},    {-7, 1, 0},   {kLowest, 600, 592},
              {kHighest, 600, 7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.v);
    EXPECT_EQ(model::ring_index(row.v, row.n), row.slot);
  }
}

}  // namespace
