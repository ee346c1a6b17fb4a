// The misaligned vector-load pipe, started on a load as the four-thread
// load check hands it over: its result-bus claim, its targets' write, the
// release of its issue resources, its finish and the hand-over to the load's
// completion, and its early and late flushes.
#include "tests/model/lsu/misaligned/misaligned_fixture.hpp"

namespace misaligned_test {
namespace {

// Drives the misaligned vector-load pipe through the probe and checks, cycle by cycle, what it
// leaves in the shared unit state and in the recorders. Each test starts a load with load(),
// adjusts the record if needed and only then runs cycles, so the pipe sees the adjusted fields
// from its first stage. Expected times are offsets from s, the cycle in which load() injected the
// probe; the pipe itself begins one cycle later. The tables reuse one machine without a restart,
// so state left by one case must be cleared or measured against a baseline.
class VectorPipeTest : public MisalignedTest {
 protected:
  void SetUp() override {
    MisalignedTest::SetUp();
    map->dwyn_extra_cache_access_cycle = 2;
    st->extra_lsu_load_stage = 0;
    st->pmu_d_lsu = 3;
    for (auto& d : map->delay_lsu_ops_side) d.count = 0;
  }

  // A vector load on a side, started in the pipe in cycle s.
  model::inst& load(std::int64_t side = 0) {
    model::inst& op = access(0x10078, 0x10087);
    op.myside = side;
    op.opcode = 31;
    op.opcode_ext = 844;
    ptr_assign(&op.cmp_slot_held, header_of(&op), &l1->LRQ[5], header_of(l1));
    // The queue entry carries the load's own id, 500, so the flush test can see it go back to 0.
    l1->LRQ[5].iid = 500;
    s = static_cast<std::int64_t>(now());
    probe_target = m::fx_unit::vsx_load_misaligned_inst;
    // Injected directly rather than through check(), which would run the first cycle before the
    // caller could set prefetch or lrq_merged.
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    return op;
  }

  std::int64_t s = 0;
};

TEST_F(VectorPipeTest, ALoadRunsItsStagesToTheHandOverOnTime) {
  struct Case {
    const char* name;
    std::int64_t side, extra_stage, dwyn, delay, prefetch;
    std::int64_t write_delay, release, complete;  // w at the write, cycles after s
  };
  // Against the plain row, the extra stage moves all three times by one, while the side delay row
  // keeps the release at 6, moves completion from 13 to 15 and, without the two extra cache
  // cycles, the write from 8 to 6.
  const Case cases[] = {
      {"plain", 0, 0, 2, 0, 0, 8, 6, 13},
      {"extra load stage", 1, 1, 2, 0, 0, 9, 7, 14},
      {"side delay 2", 0, 0, 0, 2, 0, 6, 6, 15},
      {"a prefetch", 0, 0, 2, 0, 1, 8, 6, 13},
      {"side 2 (four threads: unit 0)", 2, 0, 2, 0, 0, 8, 6, 13},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int64_t unit = kFour ? k.side % 2 : k.side;  // the four-thread core has two units
    calls = {};
    seen = {};
    st->extra_lsu_load_stage = k.extra_stage;
    map->dwyn_extra_cache_access_cycle = k.dwyn;
    map->delay_lsu_ops_side[unit].count = k.delay;
    // These counters add up over the cases, so each case compares with the values it found.
    const std::int64_t power = st->POWER_FINISH[unit][0].count, finish = st->FINISH[2][unit].count;
    const std::int64_t lsu = st->lsu_finished[unit].count;
    model::inst& op = load(k.side);
    op.prefetch = k.prefetch;
    run_cycles(static_cast<int>(k.complete) + 2);
    // The bus is a ring of ten slots indexed by cycle, so the stored time is checked too: it tells
    // this claim from one ten cycles away.
    const auto& bus = map->result_bus_lsu[unit][(s + 4) % 10];
    EXPECT_EQ(bus.bbusy_time, s + 4);
    EXPECT_EQ(bus.bbusy_src, 4);
    EXPECT_EQ(calls[SetTargets].count, k.prefetch != 0 ? 0 : 1);
    EXPECT_EQ(seen[DepLoadWrite].cycle, s + 1);
    EXPECT_EQ(seen[DepLoadWrite].w, k.write_delay);
    EXPECT_EQ(seen[DepLoadWrite].u, 1) << "the load's own write enters its targets' lists";
    EXPECT_EQ(calls[SetUqDealloc].cycle, s + k.release);
    EXPECT_EQ(calls[ClearFxIssue].cycle, s + k.release);
    EXPECT_EQ(calls[LogDspIssue].cycle, s + k.release);
    EXPECT_EQ(map->load_dep_write[unit][(s + k.release + 1) % 32].xtime, s + k.release + 1);
    // Only units 0 and 1 are expected to count here; side 2 adds nothing unless the four-thread
    // core maps it to unit 0.
    EXPECT_EQ(st->POWER_FINISH[unit][0].count, power + (unit < 2 ? 1 : 0));
    EXPECT_EQ(st->FINISH[2][unit].count, finish + (k.prefetch != 0 ? 0 : 1));
    EXPECT_EQ(st->lsu_finished[unit].count, lsu + 1);
    const model::Finished_tag& member = map->cmpl[3].finished[2];
    EXPECT_EQ(member.ftime, s + k.release + 1 + 3);
    EXPECT_EQ(member.done, 0);
    EXPECT_EQ(member.xtime, s + k.complete - 1);
    EXPECT_EQ(map->cmpl[3].count[0].count, 0);
    EXPECT_EQ(op.cmpl_index, 1000);
    EXPECT_EQ(seen[LoadComplete].count, 1);
    EXPECT_EQ(seen[LoadComplete].cycle, s + k.complete);
    // The completion's recorder ends the agent inside the sub-call, so the probe never resumes to
    // overwrite the -1 from SetUp.
    EXPECT_EQ(answer, -1) << "the pipe never returns to the load pipe";
    map->delay_lsu_ops_side[unit].count = 0;
  }
}

TEST_F(VectorPipeTest, ASecondClaimOfTheSameBusCycleRaisesItsCount) {
  const std::int64_t at = static_cast<std::int64_t>(now()) + 4;
  auto& bus = map->result_bus_lsu[0][at % 10];
  bus.bbusy_time = at;
  bus.count = 3;
  bus.bbusy_src = 1;
  load();
  run_cycles(3);
  EXPECT_EQ(bus.count, 4);
  EXPECT_EQ(bus.bbusy_src, 4);
}

TEST_F(VectorPipeTest, TheOldestAgenMarkIsClearedFromTheLoadsIdOn) {
  for (std::int64_t mark : {500, 499}) {
    map->oldest_agen_id = mark;
    load();
    run_cycles(1);
    EXPECT_EQ(map->oldest_agen_id, mark == 500 ? 0 : 499);
    // Lets the first load reach its hand-over, 13 cycles after its start, before the second reuses
    // completion entry 3 and LRQ entry 5.
    run_cycles(20);
  }
}

TEST_F(VectorPipeTest, AFlushEndsThePipeEarlyWithItsIssueFlushOrLateWithItsLrqCounts) {
  struct Case {
    const char* name;
    int flush_after;  // cycles run before the thread is flushed
    std::int64_t prefetch, merged;
    bool early;
    std::int64_t stage;  // of the flushed load
  };
  // Three cycles is before the resource release at 6; eight is after it but before the hand-over
  // at 13.
  const Case cases[] = {
      {"in stage C", 3, 0, 0, true, 3},
      {"a prefetch in stage C is caught late", 3, 1, 0, false, 6},
      {"after the finish", 8, 0, 0, false, 6},
      {"after the finish, merged", 8, 0, 1, false, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    seen = {};
    map->flush[0].on = 0;
    l1->load_q_used = l1->r_load_q_used = 5;
    map->flush[0].lrq_used = map->flush[0].r_lrq_used = 5;
    map->flush[0].lrq_used_trg = map->flush[0].r_lrq_used_trg = 5;
    model::inst& op = load();
    op.prefetch = k.prefetch;
    op.lrq_merged = k.merged;
    run_cycles(k.flush_after);
    flush_thread();
    run_cycles(20);
    map->flush[0].on = 0;
    EXPECT_EQ(seen[LoadComplete].count, 0);
    EXPECT_EQ(l1->LRQ[5].iid, 0);
    EXPECT_EQ(op.stage, k.stage);
    EXPECT_EQ(calls[FlushFxIssue].count, k.early ? 1 : 0);
    // Only a late flush of an unmerged load takes one off each of the six counts, 5 to 4; the
    // other cases leave them at 5.
    const std::int64_t lrq = k.early || k.merged != 0 ? 5 : 4;
    EXPECT_EQ(l1->load_q_used, lrq);
    EXPECT_EQ(l1->r_load_q_used, lrq);
    EXPECT_EQ(map->flush[0].lrq_used, lrq);
    EXPECT_EQ(map->flush[0].r_lrq_used, lrq);
    EXPECT_EQ(map->flush[0].lrq_used_trg, lrq);
    EXPECT_EQ(map->flush[0].r_lrq_used_trg, lrq);
  }
}

}  // namespace
}  // namespace misaligned_test
