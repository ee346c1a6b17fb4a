// The current cycle: the whole number of the pass time, at whole and
// fractional times, small and large.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
