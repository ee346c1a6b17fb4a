// The FP issue test's readiness probe with the built source test: a probe
// that fails on an unwritten first source takes the short way past the
// source test's call and must leave what the call would, and every other
// probe must still reach the call.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

struct Case {
  const char* what;
  std::int64_t first_age;   // cycles since the first source's producer wrote; 0: not written
  std::int64_t second_age;  // the same for the second source
  bool ready;
  int stall;  // the stall reason a failed probe counts (7 + the failing source's type)
  bool left_written;  // the test leaves the failing (or last) source's write time in `rename_written`, else 0
};

// A written value is ready three cycles on (every bypass delay 3); the first
// source's type is 7, the second's 5. Each row runs a cycle after the last.
const Case kCases[] = {
    {"the first source written too late: the whole test", 2, 3, false, 14, true},
    {"the first source unwritten: the short way", 0, 3, false, 14, false},
    {"the first source ready, the second unwritten: past the first", 3, 0, false, 12, false},
    {"both ready", 3, 3, true, 0, true},
};

class FpSources : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    all_bypass_delays(3);
  }
  std::int64_t stalls(const model::inst& op) const {
    std::int64_t n = 0;
    for (const auto& w : map->cmpl[3].stall_reason[op.id % 16].why) n += w.count;
    return n;
  }
};

TEST_F(FpSources, AFailedProbeCountsTheClassOfTheSourceItFailsOnWhicheverWayTheTestTakes) {
  int index = 1;
  std::int64_t cycle = 102;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    model::inst* op = new_op();
    op->cmpl_index = 3;
    op->myside = 1;
    for (auto& w : map->cmpl[3].stall_reason[op->id % 16].why) w.count = 0;
    model::Rename_entry_tag* first = gpr(index++);
    model::Rename_entry_tag* second = gpr(index++);
    first->type = 7;
    second->type = 5;
    first->written = k.first_age != 0 ? cycle - k.first_age : 0;
    second->written = k.second_age != 0 ? cycle - k.second_age : 0;
    link_source(op, 0, first, 50);
    link_source(op, 1, second, 50);
    map->rename_written = 77;
    EXPECT_EQ(call_at(cycle, m::mapper::test_fp_ready_inst, op) == 1, k.ready);
    const std::int64_t left = k.first_age == 2 ? first->written : second->written;
    EXPECT_EQ(map->rename_written, k.left_written ? left : 0);
    ++cycle;
    if (kFour) continue;  // the four-thread probe records nothing
    EXPECT_EQ(stalls(*op), k.ready ? 0 : 1);
    if (!k.ready) EXPECT_EQ(map->cmpl[3].stall_reason[op->id % 16].why[k.stall].count, 1);
  }
}

}  // namespace
}  // namespace operands_test
