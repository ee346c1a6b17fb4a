// The cycle the operand and waiting rules read: the same number as cycle()
// at whole and fractional times, small and large.
#include <gtest/gtest.h>

#include "model/mapper/operands/operand_records.hpp"

namespace {

TEST(CycleNow, IsTheCycleOfEveryTime) {
  const double saved = kernel::time_pass;
  for (const double t : {0.0, 0.25, 0.999, 1.0, 1.5, 11220.0, 26431.75, 4294967296.5, 9007199254740992.0}) {
    SCOPED_TRACE(t);
    kernel::time_pass = t;
    EXPECT_EQ(model::operands::cycle_now(), model::cycle());
  }
  kernel::time_pass = saved;
}

}  // namespace
