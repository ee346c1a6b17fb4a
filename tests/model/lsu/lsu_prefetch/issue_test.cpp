// The issue side of prefetch operations: the reservation of a side's issue
// slot that the schedulers' look-up sees, and the per-stream issue gate.
#include <iterator>
#include <map>

#include "tests/model/lsu/lsu_prefetch/lsu_prefetch_fixture.hpp"

namespace lsu_prefetch_test {
namespace {

class PrefetchIssue : public LsuPrefetchTest {};

TEST_F(PrefetchIssue, AReservationIsSeenAFewCyclesAheadAndNotARingTurnLater) {
  auto look_up = [this](std::int64_t side) -> model::inst& {
    model::inst& asking = operation();
    asking.myside = side;
    start_pipe(m::fx_unit::look_at_L1_prefetch_inst, asking);
    return asking;
  };
  start_pipe(m::fx_unit::set_L1_prefetch_inst, operation());
  const model::inst& same_cycle = look_up(1);  // in cycle 100, after the reservation
  run_cycles(1);
  EXPECT_EQ(map->L1_prefetch_priority_cycle[1][6].bbusy_time, 106);
  EXPECT_EQ(same_cycle.w, 0);
  struct Case {
    std::int64_t cycle, side;
    bool seen;
  };
  // Seen in cycle 101 (102 with four threads) only, and only on its side.
  const Case cases[] = {{101, 1, !kFour}, {101, 0, false}, {102, 1, kFour},
                        {102, 0, false},  {103, 1, false}, {121, 1, false}};
  std::map<const Case*, const model::inst*> asked;
  for (const Case& k : cases) {
    if (next_cycle() < k.cycle) run_until(k.cycle - 1);  // rows of one cycle ask together
    asked[&k] = &look_up(k.side);
    if (&k + 1 == std::end(cases) || (&k)[1].cycle != k.cycle) run_cycles(1);
  }
  for (const Case& k : cases)
    EXPECT_EQ(asked[&k]->w, k.seen ? 1 : 0) << "cycle " << k.cycle << " side " << k.side;
}

TEST_F(PrefetchIssue, TheGateLetsOneOperationOfAStreamIssuePerCycle) {
  l1->L1_prefetch_machine[1].count = 2;
  model::inst& first = operation();
  model::inst& second = operation();
  start_pipe(m::fx_unit::test_prefetch_issue_inst, first);  // both in cycle 100
  start_pipe(m::fx_unit::test_prefetch_issue_inst, second);
  run_cycles(1);
  EXPECT_EQ(l1->PS[3].issue, 2);  // the first holds it, the second waits
  EXPECT_EQ(l1->prefetches_this_cycle, 100);
  run_cycles(1);
  EXPECT_EQ(first.z, 1);  // may issue, in cycle 101
  EXPECT_EQ(l1->PS[3].issue, 1);
  EXPECT_EQ(l1->prefetches_this_cycle, 101);
  run_cycles(1);
  EXPECT_EQ(second.z, 1);
  EXPECT_EQ(l1->PS[3].issue, 0);
  EXPECT_EQ(st->DCP[31].count, 0);
  EXPECT_EQ(l1->L1_prefetch_machine[1].count, 2);
}

TEST_F(PrefetchIssue, AnOperationWaitingForTheCyclesIssueGivesWayToItsStream) {
  l1->L1_prefetch_machine[1].count = 2;
  l1->prefetches_this_cycle = 100;  // another stream's prefetch issued in cycle 100
  model::inst& first = operation();
  model::inst& second = operation();
  start_pipe(m::fx_unit::test_prefetch_issue_inst, first);
  start_pipe(m::fx_unit::test_prefetch_issue_inst, second);
  run_cycles(1);
  EXPECT_EQ(st->DCP[31].count, 1);
  run_cycles(1);
  EXPECT_EQ(first.z, 0);  // ended in cycle 101
  EXPECT_FALSE(has_agent(&first));
  EXPECT_EQ(st->DCP[48].count, 1);
  EXPECT_EQ(l1->L1_prefetch_machine[1].count, 1);
  EXPECT_EQ(l1->prefetches_this_cycle, 101);  // taken by the second
  run_cycles(1);
  EXPECT_EQ(second.z, 1);
  EXPECT_EQ(l1->PS[3].issue, 0);
}

}  // namespace
}  // namespace lsu_prefetch_test
