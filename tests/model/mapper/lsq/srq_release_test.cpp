// The SRQ release ring with the receiver consuming it every cycle, and the
// services around the real SRQ entries.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

// The thread count selects the entry count and both delays below, so the tests state their cycles
// in these names and hold for either build.
constexpr bool kFour = CORVANE_THREADS == 4;
// With this many real entries in use none is free, which is what selects the short delay.
constexpr std::int64_t kRealEntries = kFour ? 32 : 40;
// The delay in cycles for a store that holds a real entry while all of them are in use.
constexpr std::int64_t kQuick = kFour ? 3 : 2;
// The delay for the other stores: those with no real entry, or those posting while at least one is
// free.
constexpr std::int64_t kSlow = kFour ? 6 : 5;

// A store's step that sub-calls the method under test once: z gets the cycle
// the call returns in, w its result.
model::MethodId probe_target{};
// The call may suspend for several cycles, so z is written only after it returns. Until then z
// keeps the -1 given at the start, which tells a pending call from a finished one.
kernel::Task<> probe(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  op->w = co_await model::call(probe_target, c.object);
  op->z = static_cast<std::int64_t>(model::cycle());
}

// The FX/LS manager's share of the ring: the receiver, once a cycle.
kernel::Task<> manager(kernel::Ctx c) {
  // The loop never ends, so a test that starts it has the ring consumed in every later cycle.
  // Tests that want to look at a slot after its due cycle leave the manager out.
  for (;;) {
    co_await model::call(m::mapper::receive_srq_signals_inst, c.object);
    co_await kernel::wait_for(1);
  }
}

// Stand-ins in the place of methods these tests do not run.
constexpr model::MethodId kProbe = m::mapper::test_rtx_interface_inst;
constexpr model::MethodId kManager = m::mapper::dump_core_look_at_inst;
// The initializer is there for its effect: it installs both replacements before any test body
// starts an agent on these methods.
const bool stand_ins =
    model::replace_method_for_test<&probe>(kProbe) && model::replace_method_for_test<&manager>(kManager);

class SrqRelease : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    map->the_real_number_of_traces = CORVANE_THREADS;  // set by the run's start-up
  }

  // Starts a store of thread 0 that sub-calls the method in cycle `at`; the
  // record outlives the agent.
  model::inst& store(model::MethodId id, std::int64_t at, std::int64_t uses_a_srq = 1) {
    // The clock stops one cycle short, so the agent first runs in cycle `at`. A test can still
    // change the record's fields between this call and its next run, and several tests rely on
    // that.
    run_until(at - 1);
    probe_target = id;
    auto* op = start<model::inst>(kProbe, map);
    // The extra reference keeps the record readable after the agent has ended, when the tests read
    // z, w and x.
    ++header_of(op)->refcount;
    op->id = 700;
    op->uses_a_srq = uses_a_srq;
    op->z = -1;
    return *op;
  }
  // The same, run through its cycle.
  model::inst& called(model::MethodId id, std::int64_t at, std::int64_t uses_a_srq = 1) {
    // Only the starting cycle is run. A method that waits is still pending when this returns, so z
    // may still be -1.
    model::inst& op = store(id, at, uses_a_srq);
    run_cycles(1);
    return op;
  }

  // Every SRQ counter of thread 0 (and its group) at n.
  void counters_at(std::int64_t n) {
    l1->store_q_used = l1->r_store_q_used = n;
    model::Complete_tag& t = l1->complete[0];
    t.srq_used = t.srq_used_trg = t.r_srq_used = t.r_srq_used_cmpl = t.r_srq_used_trg = n;
  }
  // The tag counters and the real-entry counters are checked apart because a release may lower one
  // group only: the delayed release lowers both, the immediate one only the real entries.
  void expect_counters(std::int64_t tags, std::int64_t real) const {
    const model::Complete_tag& t = l1->complete[0];
    EXPECT_EQ(l1->store_q_used, tags);
    EXPECT_EQ(t.srq_used, tags);
    EXPECT_EQ(t.srq_used_trg, tags);
    EXPECT_EQ(t.r_srq_used, real);
    EXPECT_EQ(t.r_srq_used_cmpl, real);
    EXPECT_EQ(t.r_srq_used_trg, real);
    EXPECT_EQ(l1->r_store_q_used, real);
  }

  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
};

TEST_F(SrqRelease, TwoPostsDueInTheSameCycleShareTheSlotAndFallTogether) {
  start<model::inst>(kManager, map);
  counters_at(kRealEntries);  // all real entries in use
  model::inst& slow = called(m::mapper::check_stag_bypass_inst, 100, 0);  // holds no real entry
  // With four threads the slow post of cycle 100 is due at 106 and the quick one is posted at 103;
  // otherwise they meet at 105, again from 100 and 103.
  const std::int64_t due = 100 + kSlow;
  model::inst& quick = store(m::mapper::check_stag_bypass_inst, due - kQuick);
  run_until(due - 1);
  // The ring has ten slots, picked by the due cycle modulo 10, and a second index for the thread.
  // Both posts land in one slot, so its number is 2 and the receiver takes 2 off each counter at
  // once.
  EXPECT_EQ(l1->srq_signal[due % 10][0].xt, due);
  EXPECT_EQ(l1->srq_signal[due % 10][0].num, 2);
  expect_counters(kRealEntries, kRealEntries);
  run_until(due);
  expect_counters(kRealEntries - 2, kRealEntries - 2);
  EXPECT_EQ(l1->srq_signal[due % 10][0].xt, 0);
  EXPECT_EQ(l1->srq_signal[due % 10][0].num, 0);
  EXPECT_EQ(slow.z, due);  // each caller is held for its delay
  EXPECT_EQ(quick.z, due);
  EXPECT_EQ(st->PMU_SRQ_num, 0);  // the manager's record has no allocation time
}

TEST_F(SrqRelease, ASlotOfAPassedCycleIsLeftAloneUntilTheNextPostAddsToIt) {
  start<model::inst>(kManager, map);
  counters_at(10);
  run_until(99);
  // The slot is planted after its cycle 95 has passed. At 105 the receiver comes to slot 5 again,
  // finds a time that is not the current cycle, and changes nothing.
  l1->srq_signal[5][0] = {95, 3};
  run_until(105);
  EXPECT_EQ(l1->srq_signal[5][0].xt, 95);
  EXPECT_EQ(l1->srq_signal[5][0].num, 3);
  expect_counters(10, 10);

  const std::int64_t due = 115;  // the slot's next turn
  called(m::mapper::check_stag_bypass_inst, due - kSlow);
  EXPECT_EQ(l1->srq_signal[5][0].xt, due);
  // The post replaces the time but adds to the number, so the 3 left there and the new 1 make 4.
  // The receiver then takes off 4, from 10 to 6.
  EXPECT_EQ(l1->srq_signal[5][0].num, 4);
  run_until(due);
  expect_counters(6, 6);
}

TEST_F(SrqRelease, TheDelayFollowsTheRealEntriesAndAQuadwordStorePairReleasesTwoWithFourThreads) {
  struct Case {
    const char* name;
    std::int64_t uses_a_srq, in_use, opcode, opcode_ext, expand_max;
    std::int64_t delay, released;
  };
  // The first three rows show that the short delay needs both a real entry of the store's own and
  // none free. The others vary opcode, extension and expand_max: only 62, 2 and 4 together release
  // two entries, and only with four threads.
  const Case cases[] = {
      {"real entry, all in use", 1, kRealEntries, 31, 0, 1, kQuick, 1},
      {"real entry, one free", 1, kRealEntries - 1, 31, 0, 1, kSlow, 1},
      {"no real entry, all in use", 0, kRealEntries, 31, 0, 1, kSlow, 1},
      {"quadword store pair", 1, kRealEntries, 62, 2, 4, kQuick, kFour ? 2 : 1},
      // The trace feed's one-store form (super_stores) took one entry.
      {"quadword store as one store", 1, kRealEntries, 62, 2, 2, kQuick, 1},
      {"other store of opcode 62", 1, kRealEntries, 62, 0, 4, kQuick, 1},
  };
  std::int64_t at = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    l1->r_store_q_used = k.in_use;
    // The store has not run yet, so the opcode fields set next are in place when it posts.
    model::inst& op = store(m::mapper::check_stag_bypass_inst, at, k.uses_a_srq);
    op.opcode = k.opcode;
    op.opcode_ext = k.opcode_ext;
    op.expand_max = k.expand_max;
    run_until(at + k.delay);
    const model::Srq_signal_tag& slot = l1->srq_signal[(at + k.delay) % 10][0];
    EXPECT_EQ(slot.xt, at + k.delay);
    EXPECT_EQ(slot.num, k.released);
    EXPECT_EQ(op.b, k.delay);
    EXPECT_EQ(op.z, at + k.delay);
    // No manager runs here, so the slot is cleared by hand. The steps of 20 cycles bring equal
    // delays back to the same slot, and a number left there would be added to the next case's.
    l1->srq_signal[(at + k.delay) % 10][0] = {};
    at += 20;
  }
}

TEST_F(SrqRelease, APostOfAThreadOutsideTheRingStopsTheRun) {
  model::inst& op = store(m::mapper::check_stag_bypass_inst, 100);
  // The size of the inner array is the first thread index past its end. The run stops inside the
  // child process of the exit test, so the test program itself goes on.
  op.trace = std::ssize(l1->srq_signal[0]);
  EXPECT_EXIT(run_until_stop(100), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(SrqRelease, TheImmediateReleaseGivesBackARealEntryButKeepsTheTag) {
  counters_at(20);
  st->issue_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  model::inst& op = store(m::mapper::update_srqs_fraed_inst, 100);
  // The time in the entry is 100 - 90 = 10 cycles, which is what the total grows by, while the
  // number of samples grows by one.
  op.srq_alloc_time = 90;
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string line = testing::internal::GetCapturedStderr();
  expect_counters(20, 19);
  EXPECT_EQ(op.z, 100);  // at once
  EXPECT_EQ(st->PMU_SRQ_num, 1);
  EXPECT_EQ(st->PMU_SRQ_tot, 10);
  if (kScrollPrints) EXPECT_EQ(line, "drop srq id 700 trace 0 at 100.000000\n");

  // The real count falls again, from 19 to 18, but without an allocation time neither statistic
  // moves.
  called(m::mapper::update_srqs_fraed_inst, 110);  // no allocation time: no residency
  expect_counters(20, 18);
  EXPECT_EQ(st->PMU_SRQ_num, 1);
  EXPECT_EQ(st->PMU_SRQ_tot, 10);
}

TEST_F(SrqRelease, TheQuestionTellsWhetherNoRealEntryIsFree) {
  st->issue_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  struct Case {
    std::int64_t in_use;
    bool none_free;
    const char* line;
  };
  const Case cases[] = {
      {kRealEntries, true, "id 700 trace 0 NO spin open SRQ 0 free at "},
      {kRealEntries - 2, false, "id 700 trace 0 spin open SRQ 2 free at "},
  };
  std::int64_t at = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in_use);
    l1->r_store_q_used = k.in_use;
    testing::internal::CaptureStderr();
    model::inst& op = called(m::mapper::check_srqs_fraed_inst, at++);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(op.w, k.none_free ? 1 : 0);
    // The free count is left in x: 0 in the first case, which answers 1, and 2 in the second,
    // which answers 0.
    EXPECT_EQ(op.x, kRealEntries - k.in_use);
    // This is a prefix test: the expected text stops before the cycle, which differs from case to
    // case.
    if (kScrollPrints) EXPECT_EQ(line.rfind(k.line, 0), 0u) << line;
  }
}

TEST_F(SrqRelease, TheLoadSideCountGoesOverTheThreadsTakenSlotsOfTheFirstHalf) {
  struct Case {
    int half, slot;
    std::int64_t iid, thread, counted;
  };
  // The first two rows are counted, slots 0 and 111. Each of the others misses one condition: an
  // iid of 0, another thread's slot, a slot of the second half.
  const Case cases[] = {
      {0, 0, 5, 0, 1}, {0, 111, 6, 0, 1}, {0, 3, 0, 0, 0}, {0, 4, 7, 1, 0}, {1, 0, 8, 0, 0},
  };
  for (const Case& k : cases) {
    model::Fx_slot_tag& s = fx_entry(*map, k.half, k.slot);
    s.iid = k.iid;
    s.trace_iss = k.thread;
  }
  // One call covers all five slots, so a count set in a wrong slot shows up in the check below.
  called(m::mapper::update_lrqs_fraed_inst, 100);
  for (const Case& k : cases) EXPECT_EQ(fx_entry(*map, k.half, k.slot).lrq_fred, k.counted) << k.half << " " << k.slot;
}

}  // namespace
