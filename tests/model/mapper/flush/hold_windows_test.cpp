// The completion-hold window only grows; the dispatch-hold window is
// replaced. Both act after their delay.
#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

// A ref record carries a thread, a delay x and a length y to an agent on the mapper, which waits x
// cycles, updates that thread's window once and ends. The tests preset the window, stop just
// before or at the acting cycle and compare the bounds.
class HoldWindowTest : public FlushTest {
 protected:
  void hold(model::MethodId method, std::int64_t t, std::int64_t x, std::int64_t y) {
    model::ref& r = *start<model::ref>(method, map);
    r.trace = t;
    r.x = x;
    r.y = y;
  }
};

// Window bounds relative to the cycle a in which the agent acts.
TEST_F(HoldWindowTest, TheCompletionWindowNeverShrinks) {
  struct Case {
    const char* name;
    std::int64_t start, end, x, y;
    std::int64_t new_start, new_end;
  };
  // A start before a moves to a + 1, a later one stays, and the end becomes the later of the old
  // end and start + y. With y 4, a window from -1 to 1 becomes 1 to 5, while 1 to 18 keeps its 18.
  const Case cases[] = {
      {"start a cycle ago: the next y cycles", -1, 1, 2, 4, 1, 5},
      {"no delay", -3, -2, 0, 4, 1, 5},
      {"start this cycle stays", 0, 2, 2, 4, 0, 4},
      {"window covering the next y cycles", 1, 18, 2, 4, 1, 18},
      {"start in the future, end too early", 8, 10, 2, 4, 8, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The agent first runs in the cycle after the last one, then waits x: last cycle 9 and x 2
    // give a = 12.
    const std::int64_t a = last_cycle() + 1 + k.x;
    map->block_completion[0] = {a + k.start, a + k.end};
    map->block_completion[1] = {1, 2};
    hold(m::mapper::delay_completion_ref, 0, k.x, k.y);
    run_until(a - 1);
    EXPECT_EQ(map->block_completion[0].start, a + k.start) << "not before the delay";
    run_cycles(1);
    EXPECT_EQ(map->block_completion[0].start, a + k.new_start);
    EXPECT_EQ(map->block_completion[0].end, a + k.new_end);
    EXPECT_EQ(map->block_completion[1].end, 2) << "another thread's window";
    EXPECT_FALSE(agents_with_data(kernel::type_id::ref)) << "ends after one update";
  }
}

TEST_F(HoldWindowTest, TheDispatchWindowIsReplaced) {
  // The agent acts in cycle 12 and leaves 13 to 17, although the old window began later and
  // reached to 40.
  map->block_dispatch[0] = {20, 40};
  hold(m::mapper::delay_dispatch_ref, 0, 2, 4);
  run_until(kStart + 2);
  EXPECT_EQ(map->block_dispatch[0].start, kStart + 3);
  EXPECT_EQ(map->block_dispatch[0].end, kStart + 7);
}

}  // namespace
}  // namespace flush_test
