// The prefetch machines' release after the drop delay, the side of a
// stream's touches and the allocation stages.
#include <gtest/gtest.h>

#include "tests/model/lsu/prefetch/prefetch_fixture.hpp"

namespace prefetch_test {
namespace {

// Stream number that an allocation stage holds while no stream occupies it.
constexpr std::int64_t kEmpty = CORVANE_THREADS == 4 ? 12 : 16;

class MachinesTest : public PrefetchTest {};

TEST_F(MachinesTest, AFinishedOperationFreesItsMachineAfterTheDropDelayOfItsKind) {
  struct Case {
    std::int64_t prefetch, l1_delay, l2_delay, freed_after;
  };
  // Kinds 1 and 4 wait out the L1 delay, kinds 5 and 6 the L2 delay; the two delays differ in each
  // row, so taking the wrong one shows. In the last row the L2 delay of -1 counts as none, and the
  // machine is freed in the operation's first cycle.
  const Case cases[] = {{1, 0, 9, 0}, {4, 3, 9, 3}, {5, 3, 2, 2}, {6, -4, -1, 0}};
  l1->L1_prefetch_machine[2].count = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE("prefetch kind " + std::to_string(k.prefetch));
    l1->tessel_delay_drop_scratch_L1_dyn = k.l1_delay;
    l1->tessel_delay_drop_scratch_L2_dyn = k.l2_delay;
    l1->L1_prefetch_machine[2].count = 1;
    auto* op = start<model::inst>(m::mapper::drop_prefetch_machine_inst, map);
    op->prefetch = k.prefetch;
    op->myslot = 2;
    const std::int64_t first = static_cast<std::int64_t>(now());
    // With a delay of 3 the machine is still held after cycle first + 2 and free after first + 3.
    // Without a delay there is no earlier cycle of the operation to look at.
    if (k.freed_after > 0) {
      run_until(first + k.freed_after - 1);
      EXPECT_EQ(l1->L1_prefetch_machine[2].count, 1);
    }
    run_until(first + k.freed_after);
    EXPECT_EQ(l1->L1_prefetch_machine[2].count, 0);
    // The operation's own record must be gone too, not just its claim on the machine.
    EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
  }
}

TEST_F(MachinesTest, AMachineOutsideTheFourStopsTheRun) {
  // Machines are numbered 0 to 3, so 4 is the first number out of range.
  start<model::inst>(m::mapper::drop_prefetch_machine_inst, map)->myslot = 4;
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(MachinesTest, TheSideOfAStreamsTouchesIsItsThreadGroups) {
  l1->tessel_prq[3].last_trace_grup = 1;
  // The record must outlive the agent, because its side is read after the agent has finished.
  model::inst* rec = kept_record<model::inst>();
  // The stream is taken from y, here stream 3, whose thread group was set to 1 above.
  rec->y = 3;
  run_on(rec, m::mapper::set_prefetch_side_inst, map);
  run_cycles(1);
  EXPECT_EQ(rec->myside, CORVANE_THREADS == 4 ? 1 : 2);
}

TEST_F(MachinesTest, AStreamLeavesEveryAllocationStageThatHoldsIt) {
  // Stream 7 sits in stages of both sides, twice on side 1, so a search that ended at its first
  // match would leave one behind. Stream 3 must stay.
  l1->tessel_prq_allocate[0][2].stream_id = 7;
  l1->tessel_prq_allocate[1][0].stream_id = 7;
  l1->tessel_prq_allocate[1][1].stream_id = 7;
  l1->tessel_prq_allocate[0][1].stream_id = 3;
  start<model::inst>(m::mapper::check_prq_alloc_inst, map)->stream = 7;
  run_cycles(1);
  EXPECT_EQ(l1->tessel_prq_allocate[0][1].stream_id, 3);
  // Stage 0 of side 0 was never filled; it shows that a cleared stage reads the same as an
  // untouched one.
  for (auto [side, stage] : {std::pair{0, 2}, {1, 0}, {1, 1}, {0, 0}})
    EXPECT_EQ(l1->tessel_prq_allocate[side][stage].stream_id, kEmpty) << side << " " << stage;

  l1->tessel_prq_allocate[1][2].stream_id = 9;
  start<model::inst>(m::mapper::print_prq_alloc_stage_inst, map);
  // The agent prints only when it runs, so capturing can begin after it is started. It runs in
  // cycle 1, the time in the expected text; streams 3 and 9 are the two left in the stages.
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string e = std::to_string(kEmpty);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PRQ_ALLOC state at time 1.000000: side 0 (stage 0->" + e + ", stage 1->3, stage 2->" + e +
                ")  side 1 (stage 0->" + e + ", stage 1->" + e + ", stage 2->9) \n");
}

}  // namespace
}  // namespace prefetch_test
