// The ERAT-miss-queue release, at once and delayed, the record of the
// translation's return, and the pins of entries to a thread.
#include "tests/model/mapper/completion/completion_fixture.hpp"

namespace completion_test {
namespace {

constexpr std::int64_t kNotPinned = 1000;
constexpr int kEntries = static_cast<int>(std::extent_v<decltype(model::L1Dcache::emq)>);

// The load pipe as far as the pins are concerned: it pins, or unpins with y
// at -1, and then holds the record.
kernel::Task<> load_pipe_stand_in(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  const auto method = op->y == -1 ? m::mapper::unpin_emq_i_inst : m::mapper::pin_emq_i_inst;
  co_await model::call(method, c.self<model::fx_unit>()->cmpl);
  // A pin leaves the entry's number in y, which the tests read after the cycle; the wait outlasts
  // them, so the record is still there.
  co_await kernel::wait_for(1000);
}
const bool replaced = model::replace_method_for_test<&load_pipe_stand_in>(m::fx_unit::lsu_load_inst);

class EmqTest : public CompletionTest {
 protected:
  void SetUp() override {
    CompletionTest::SetUp();
    for (int i = 0; i < kEntries; ++i) {
      l1->emq[i].side = i % 2;
      // 0 is a thread's number, so an unpinned entry needs its mark written out.
      l1->emq[i].locked_tr = kNotPinned;
    }
  }
  // An operation of thread t on side `side` holding EMQ entry k (k < 0: none).
  model::inst& releasing(model::MethodId method, int k, std::int64_t access) {
    model::inst& op = op_running(method);
    op.access = access;
    if (k >= 0) {
      point_emq(op, k);
      l1->emq[k].iid = op.id;
      l1->emq[k].joined[3] = {44, 1, 1};
    }
    return op;
  }
  model::inst& pinning(std::int64_t side, std::int64_t thread, std::int64_t y = 77) {
    model::inst& op = *start<model::inst>(m::fx_unit::lsu_load_inst, instance<model::fx_unit>("FXU0"));
    op.myside = side;
    op.trace = thread;
    op.y = y;
    return op;
  }
};

TEST_F(EmqTest, AReleaseFreesOnlyTheOperationsOwnEntryAndRecordsTheReturn) {
  st->wake_both_emq = 1;
  releasing(m::mapper::clear_emq_entry_inst, -1, 0);  // holds no entry
  releasing(m::mapper::clear_emq_entry_inst, 2, 0).trace = 1;  // the entry names thread 0
  run_until(kStart);
  EXPECT_EQ(st->wake_both_emq, 1);
  EXPECT_EQ(st->last_st_erat_update_time, 0);
  EXPECT_EQ(l1->emq[2].iid, 500);

  // With wake_both_emq set, a single release stamps both return times and uses up the mark. Later
  // releases stamp one time each: access 0 the store time, access 1 the load time.
  releasing(m::mapper::clear_emq_entry_inst, 3, 0);
  run_until(kStart + 1);
  EXPECT_EQ(st->last_st_erat_update_time, kStart + 1);
  EXPECT_EQ(st->last_ld_erat_update_time, kStart + 1);
  EXPECT_EQ(st->wake_both_emq, 0);
  EXPECT_EQ(l1->emq[3].iid, 0);
  EXPECT_EQ(l1->emq[3].joined[3].iid + l1->emq[3].joined[3].trace_emq, 0);
  EXPECT_EQ(l1->emq[3].locked_tr, kNotPinned);

  releasing(m::mapper::clear_emq_entry_inst, 3, 0);
  releasing(m::mapper::clear_emq_entry_inst, 1, 1);
  run_until(kStart + 2);
  EXPECT_EQ(st->last_st_erat_update_time, kStart + 2);
  EXPECT_EQ(st->last_ld_erat_update_time, kStart + 2);
  releasing(m::mapper::clear_emq_entry_inst, 1, 0);
  run_until(kStart + 3);
  EXPECT_EQ(st->last_st_erat_update_time, kStart + 3);
  EXPECT_EQ(st->last_ld_erat_update_time, kStart + 2);
}

TEST_F(EmqTest, ADelayedReleaseWaitsItsCyclesAndRecordsNoReturn) {
  st->wake_both_emq = 1;
  releasing(m::mapper::delay_clear_emq_slot_inst, 0, 1).a = 0;
  // The first run is in cycle 10, so a delay of 4 frees the entry in cycle 14, and it is still
  // held in 13.
  releasing(m::mapper::delay_clear_emq_slot_inst, 1, 1).a = 4;
  run_until(kStart);
  EXPECT_EQ(l1->emq[0].iid, 0);
  EXPECT_EQ(l1->emq[1].iid, 500);
  run_until(kStart + 3);
  EXPECT_EQ(l1->emq[1].iid, 500);
  run_until(kStart + 4);
  EXPECT_EQ(l1->emq[1].iid, 0);
  EXPECT_EQ(st->last_ld_erat_update_time, 0);
  EXPECT_EQ(st->wake_both_emq, 1);
}

TEST_F(EmqTest, AReleaseForAnAccessWithoutTranslationStopsTheRun) {
  // Each statement runs in a child process, so the stop of one does not reach the other.
  EXPECT_EXIT(
      {
        releasing(m::mapper::clear_emq_entry_inst, 0, 2);
        run_until_stop(kStart);
      },
      ::testing::ExitedWithCode(1), "non load/store clearing EMQ\\? id 500 trace 0 at 10.000000");
  EXPECT_EXIT(
      {
        releasing(m::mapper::clear_emq_entry_inst, 0, 3);
        run_until_stop(kStart);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(EmqTest, APinTakesTheUnpinnedEntryOfThePairWithTheSmallestOwner) {
  if constexpr (CORVANE_THREADS == 4) {
    model::inst& op = pinning(1, 0);
    run_until(kStart);
    EXPECT_EQ(op.y, 77);
    for (const model::Emq_tag& e : l1->emq) EXPECT_EQ(e.locked_tr, kNotPinned);
    EXPECT_EQ(l1->counter_ntc_locked[0].count, 0);
    return;
  }
  model::inst& first = pinning(1, 0);
  run_until(kStart);
  // No entry has an owner yet, and the tie goes to entry 6.
  EXPECT_EQ(first.y, 6);
  EXPECT_EQ(l1->emq[6].locked_tr, 0);

  l1->emq[6].locked_tr = kNotPinned;
  l1->emq[0].iid = 500;
  l1->emq[2].iid = 300;
  // With 4 and 6 pinned to another thread, 0 and 2 are left, and owner 300 beats 500.
  l1->emq[4].locked_tr = l1->emq[6].locked_tr = 1;
  model::inst& second = pinning(0, 0);
  run_until(kStart + 1);
  EXPECT_EQ(second.y, 2);
  EXPECT_EQ(l1->emq[2].locked_tr, 0);
  EXPECT_EQ(l1->emq[2].iid, 300);

  model::inst& third = pinning(1, 0);  // the busy entry 0 is the last one of pair 0
  // Started after the third in the same cycle, this one finds nothing left to pin, so y keeps its
  // 77 and the count stays at 3.
  model::inst& fourth = pinning(0, 0);
  run_until(kStart + 2);
  EXPECT_EQ(third.y, 0);
  EXPECT_EQ(l1->emq[0].iid, 500);
  EXPECT_EQ(fourth.y, 77);
  EXPECT_EQ(l1->counter_ntc_locked[0].count, 3);
  EXPECT_EQ(l1->counter_ntc_locked[1].count, 0);
}

TEST_F(EmqTest, AnUnpinFreesTheThreadsPinsOnBothPairs) {
  l1->emq[1].locked_tr = 0;
  l1->emq[2].locked_tr = 0;
  l1->emq[3].locked_tr = 1;
  pinning(0, 0, -1);
  run_until(kStart);
  // With four threads the unpin changes nothing. Otherwise it frees entry 1 as well as 2, though
  // the operation names side 0, while thread 1's pin on entry 3 stays.
  const std::int64_t pinned_to_0 = CORVANE_THREADS == 4 ? 0 : kNotPinned;
  EXPECT_EQ(l1->emq[1].locked_tr, pinned_to_0);
  EXPECT_EQ(l1->emq[2].locked_tr, pinned_to_0);
  EXPECT_EQ(l1->emq[3].locked_tr, 1);
}

}  // namespace
}  // namespace completion_test
