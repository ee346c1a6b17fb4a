// Delayed flushing: the applier's rotation, its per-run limit, the spin-wait
// hold of a waiting thread, the switch-off a cycle after the application, the
// thread-group runs, the alignment of a flush point to its expansion, the
// refused settings, and the repair agent it starts.
#include <string>
#include <vector>

#include "model/common/shapes.hpp"
#include "support/threads/thread_groups.hpp"
#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

struct SetState {
  const void* ifu;
  std::int64_t state, kind, btag, addr, cycle;
};
struct Repair {
  std::int64_t trace, trace_grup, on, id, cycle;
};
inline std::vector<SetState> set_states;
inline std::vector<Repair> repairs;

kernel::Task<> set_state_stand_in(kernel::Ctx c) {
  const model::ctrl& d = *c.data<model::ctrl>();
  set_states.push_back({c.self<model::ifetch_unit>(), d.dummy, d.dummy1, d.dummy2, d.dummy3,
                        static_cast<std::int64_t>(model::cycle())});
  co_return;
}

kernel::Task<> repair_stand_in(kernel::Ctx c) {
  const model::inst& op = *c.data<model::inst>();
  const model::Flush_tag& f = c.self<model::mapper>()->flush[op.trace];
  repairs.push_back({op.trace, op.trace_grup, f.on, f.id, static_cast<std::int64_t>(model::cycle())});
  co_return;
}

const bool stand_ins = model::replace_method_for_test<&set_state_stand_in>(m::ifetch_unit::set_state_ctrl) &&
                       model::replace_method_for_test<&repair_stand_in>(m::mapper::flush_renames_and_cmpl_inst);

class DelayedFlushingTest : public FlushTest {
 protected:
  void SetUp() override {
    FlushTest::SetUp();
    set_states.clear();
    repairs.clear();
    map->delayed_flushing = 1;
    map->delayed_flushing_delta = 1;
    map->threads_flushed_max = 1;
    map->threads_flushed_alg = 0;
    map->the_real_number_of_traces = CORVANE_THREADS;
  }

  // Records a flush of thread t at point id in the cycle of the last pass.
  void record(std::int64_t t, std::int64_t id) {
    model::Flush_tag& f = map->flush[t];
    f.pend_t = last_cycle();
    f.pend_id = id;
    f.pend_fetch_state = 6;
    f.pend_type_of_flush = 2;
    f.pend_resolve_btag = 30 + t;
    f.pend_resolve_addr = 0x1000 + t;
    ring(t)[(id + 1) % model::kTraceRing].expand_seq = 1;
  }

  model::Inst_tag* ring(std::int64_t t) { return model::deref<model::trace_read>(map->traces[t].trace_read)->I; }
  const void* ifu(std::int64_t t) { return map->traces[t].ifu.addr; }

  // One cycle in which the applier runs as the stage agent runs it: once
  // with abcd 0 and, with threads_flushed_alg 1, once more with abcd 1.
  void applier_cycle() {
    start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map)->abcd = 0;
    if (map->threads_flushed_alg == 1) start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map)->abcd = 1;
    run_cycles(1);
  }

  // The set-state calls of the last cycle for thread t.
  std::vector<SetState> calls_of(std::int64_t t) const {
    std::vector<SetState> v;
    for (const SetState& s : set_states)
      if (s.ifu == map->traces[t].ifu.addr && s.cycle == last_cycle()) v.push_back(s);
    return v;
  }
};

// Two flushes due in one cycle with a limit of one per run: the first thread
// is served, the second spins until the next cycle's run, which starts past
// the served thread.
TEST_F(DelayedFlushingTest, ALimitOfOnePerRunServesTheSecondThreadInTheNextCycle) {
  const std::int64_t c = last_cycle();
  record(0, 400);
  record(1, 700);
  const std::int64_t applied_before = map->grupless_gtag[0].count;
  applier_cycle();  // c + 1
  EXPECT_EQ(map->flush[0].on, 1);
  EXPECT_EQ(map->flush[0].id, 400);
  EXPECT_EQ(map->flush[0].pend_t, 0);
  EXPECT_EQ(map->flush[0].pend_reset_t, c + 2);
  ASSERT_EQ(calls_of(0).size(), 1u);
  EXPECT_EQ(calls_of(0)[0].state, 6);
  EXPECT_EQ(calls_of(0)[0].kind, 2);
  EXPECT_EQ(calls_of(0)[0].btag, 30);
  EXPECT_EQ(calls_of(0)[0].addr, 0x1000);
  ASSERT_EQ(calls_of(1).size(), 1u);
  EXPECT_EQ(calls_of(1)[0].state, 9) << "held in spin-wait";
  EXPECT_EQ(calls_of(1)[0].kind, 0);
  EXPECT_EQ(map->flush[1].on, 0);
  EXPECT_EQ(map->thread_flush_next, 1) << "past the served thread";
  EXPECT_EQ(map->grupless_gtag[0].count, applied_before + 1);

  applier_cycle();  // c + 2
  EXPECT_EQ(map->flush[1].on, 1);
  EXPECT_EQ(map->flush[1].id, 700);
  EXPECT_EQ(map->flush[0].on, 0) << "switched off in the cycle after its application";
  EXPECT_EQ(map->thread_flush_next, 2 % CORVANE_THREADS);
  EXPECT_TRUE(calls_of(0).empty());

  ASSERT_EQ(repairs.size(), 2u);
  EXPECT_EQ(repairs[0].trace, 0);
  EXPECT_EQ(repairs[0].cycle, c + 1);
  EXPECT_EQ(repairs[0].on, 1);
  EXPECT_EQ(repairs[0].id, 400);
  EXPECT_EQ(repairs[1].trace, 1);
  EXPECT_EQ(repairs[1].trace_grup, calc_trace_grup(1));
  EXPECT_EQ(repairs[1].cycle, c + 2);

  applier_cycle();  // c + 3
  EXPECT_EQ(map->flush[1].on, 0);
  EXPECT_EQ(repairs.size(), 2u);
}

TEST_F(DelayedFlushingTest, AFlushWaitsItsDeltaInSpinWait) {
  map->delayed_flushing_delta = 3;
  const std::int64_t c = last_cycle();
  record(0, 400);
  for (std::int64_t k = 1; k < 3; ++k) {
    applier_cycle();
    ASSERT_EQ(calls_of(0).size(), 1u) << k;
    EXPECT_EQ(calls_of(0)[0].state, 9) << k;
    EXPECT_EQ(map->flush[0].on, 0) << k;
  }
  applier_cycle();
  EXPECT_EQ(last_cycle(), c + 3);
  EXPECT_EQ(map->flush[0].on, 1);
  EXPECT_EQ(calls_of(0)[0].state, 6);
}

TEST_F(DelayedFlushingTest, EachThreadGroupsRunServesItsOwnGroupAndOnlyRunZeroSwitchesOff) {
  map->threads_flushed_alg = 1;
  std::int64_t member[2] = {-1, -1};  // a thread of each group
  for (std::int64_t t = CORVANE_THREADS - 1; t >= 0; --t) member[calc_trace_grup(static_cast<std::uint64_t>(t))] = t;
  ASSERT_GE(member[0], 0);
  ASSERT_GE(member[1], 0);
  // Only the group-1 run: its thread is served, group 0's waits untouched.
  record(member[0], 400);
  record(member[1], 700);
  run_cycles(1);
  start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map)->abcd = 1;
  run_cycles(1);
  EXPECT_EQ(map->flush[member[1]].on, 1);
  EXPECT_EQ(map->flush[member[0]].on, 0);
  EXPECT_NE(map->flush[member[0]].pend_t, 0);
  EXPECT_TRUE(calls_of(member[0]).empty()) << "another group's run leaves the thread alone";
  EXPECT_EQ(map->thread_flush[1].next, (member[1] + 1) % CORVANE_THREADS);
  EXPECT_EQ(map->thread_flush[0].next, 0);
  // In the cycle of the switch-off, the group-1 run alone leaves it on.
  start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map)->abcd = 1;
  run_cycles(1);
  EXPECT_EQ(map->flush[member[1]].on, 1);
  // A full cycle: group 0's run serves its thread.
  applier_cycle();
  EXPECT_EQ(map->flush[member[0]].on, 1);
  EXPECT_EQ(map->thread_flush[0].next, (member[0] + 1) % CORVANE_THREADS);
  // And in the next, the group-0 run switches it off.
  applier_cycle();
  EXPECT_EQ(map->flush[member[0]].on, 0);
}

TEST_F(DelayedFlushingTest, AFlushPointInsideAnExpansionMovesToBeforeItsFirstOperation) {
  struct Case {
    const char* name;
    std::int64_t point, next_seq, applied;
    bool line;
  };
  const Case cases[] = {
      {"before the third operation", 402, 3, 400, true},
      {"before a first operation", 402, 1, 402, false},
      {"wrong-path point", 800000005, 3, 800000005, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    record(0, k.point);
    ring(0)[(k.point + 1) % model::kTraceRing].expand_seq = k.next_seq;
    ::testing::internal::CaptureStderr();
    applier_cycle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(map->flush[0].id, k.applied);
    const std::string line = " Change flush id " + std::to_string(k.point) + " trace 0 to " +
                             std::to_string(k.applied) + " time " + std::to_string(last_cycle()) + ".000000 \n";
    EXPECT_EQ(err.find(line) != std::string::npos, k.line) << err;
    applier_cycle();  // switches the flush off
  }
}

TEST_F(DelayedFlushingTest, SettingsUnderWhichNoFlushIsAppliedAreRefused) {
  map->threads_flushed_max = 0;
  start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map);
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1),
              "ERROR: delayed flushing needs the mapper's threads_flushed_max at 1 or more; it is 0");
}

TEST_F(DelayedFlushingTest, ARunWithoutThreadsIsRefused) {
  map->the_real_number_of_traces = 0;
  start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map);
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1),
              "ERROR: delayed flushing needs the mapper's the_real_number_of_traces at 1 or more; it is 0");
}

TEST_F(DelayedFlushingTest, AnUnknownRotationIsRuntimeError15) {
  map->threads_flushed_alg = 2;
  start<model::ctrl>(m::mapper::inspect_delayed_flushing_ctrl, map);
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace flush_test
