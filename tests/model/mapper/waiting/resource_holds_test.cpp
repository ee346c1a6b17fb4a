// The load-miss-queue and translation holds of a rejected load-store operation.
#include <string>

#include "kernel/build_config.hpp"

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

constexpr std::int64_t kLmqHold = 1000;

class ResourceHolds : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    l1 = instance<model::L1Dcache>("L1D");
    op = new_op();
  }
  std::int64_t lmq(std::int64_t cycle) { return call_at(cycle, m::mapper::check_lmq_hold_inst, op); }
  std::int64_t emq(std::int64_t cycle) { return call_at(cycle, m::mapper::check_emq_hold_inst, op); }
  // An ERAT-miss-queue entry serving pair `pair` in state `status`.
  void emq_entry(int k, std::int64_t pair, std::int64_t status, std::int64_t iid = 300) {
    l1->emq[k] = {};
    l1->emq[k].iid = iid;
    l1->emq[k].side = pair;
    l1->emq[k].emqStatus = status;
  }

  model::L1Dcache* l1 = nullptr;
  model::inst* op = nullptr;
};

TEST_F(ResourceHolds, TheLoadMissQueueHoldIsALatch) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread rule also looks at the entries";
  out->lmq_suspend_busy = 1;
  EXPECT_EQ(lmq(10), 0) << "no hold";
  EXPECT_EQ(op->lmq_hold, 0);

  op->lmq_hold = kLmqHold;
  out->lmq_suspend_wake_time = 9;
  EXPECT_EQ(lmq(11), 1) << "busy, no give-back this cycle";
  EXPECT_EQ(op->lmq_hold, kLmqHold);
  out->lmq_suspend_wake_time = 12;
  EXPECT_EQ(lmq(12), 0) << "an entry given back in this very cycle";
  EXPECT_EQ(op->lmq_hold, 0);

  op->lmq_hold = kLmqHold;
  out->lmq_suspend_busy = 0;
  EXPECT_EQ(lmq(13), 0) << "nobody waits for the queue any more";
  EXPECT_EQ(op->lmq_hold, 0);

  op->lmq_hold = kLmqHold;
  out->lmq_suspend_busy = 1;  // a new reject sets the latch again
  EXPECT_EQ(lmq(14), 1);
}

TEST_F(ResourceHolds, FourThreadsReleasesWhenAnEntryMayHaveRoom) {
  if (CORVANE_THREADS != 4) GTEST_SKIP() << "four-thread rule";
  out->lmq_suspend_busy = 1;
  out->lmq_suspend_wake_time = 3;
  constexpr std::int64_t kNoWake = -100;
  const struct {
    std::int64_t using_, wake, expected;  // wake: the entry's wake-up relative to the cycle of the call
  } cases[] = {
      {0, kNoWake, 0},  // no entry in use
      {0, 0, 0},        // a wake-up of an entry not in use does not hold
      {1, kNoWake, 1},  // in use, no wake-up
      {1, 0, 0},        // in use, due this cycle
      {1, -1, 0},       // in use, due before
      {1, 1, 1},        // in use, due later
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    for (auto& e : l1->LMQ) e = {};
    l1->LMQ[5].using_ = k.using_;
    l1->LMQ[5].wake_up = k.wake == kNoWake ? 0 : cycle + k.wake;
    op->lmq_hold = kLmqHold;
    EXPECT_EQ(lmq(cycle), k.expected) << "using " << k.using_ << " wake " << k.wake;
    EXPECT_EQ(op->lmq_hold, k.expected != 0 ? kLmqHold : 0);
    ++cycle;
  }
}

TEST_F(ResourceHolds, LimboEndsWithNoBusyEntryOfThePairOrItsWakeThisCycle) {
  EXPECT_EQ(emq(10), 0) << "no hold";
  op->myside = 1;  // pair 0
  emq_entry(0, 1, 5);                 // the other pair's
  emq_entry(1, 0, 2);                 // not reloading yet
  emq_entry(2, 0, 5, 0);              // free
  op->rejected_trans2 = 1;
  EXPECT_EQ(emq(11), 0);
  EXPECT_EQ(op->rejected_trans2, 0);

  op->myside = 2;  // pair 1: entry 0 now holds it
  op->rejected_trans2 = 1;
  out->emq_suspend_busy[1][28 % 16].wake_time = 12;  // posted 16 cycles before
  EXPECT_EQ(emq(28), 1);
  EXPECT_EQ(op->rejected_trans2, 1);
  out->emq_suspend_busy[0][29 % 16].wake_time = 29;  // the other pair's ring
  EXPECT_EQ(emq(29), 1);
  out->emq_suspend_busy[1][30 % 16].wake_time = 30;
  EXPECT_EQ(emq(30), 0);
  EXPECT_EQ(op->rejected_trans2, 0);
}

TEST_F(ResourceHolds, EachHoldSaysWhereItStandsInTheWindow) {
  if (!kScrollPrints) GTEST_SKIP() << "lines of the builds with scroll prints";
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000;
  out->print_hold_lmq = out->print_emq_status = 1;
  out->lmq_suspend_busy = 0;
  op->lmq_hold = kLmqHold;
  op->rejected_trans2 = 1;
  emq_entry(0, 0, 5);
  testing::internal::CaptureStderr();
  lmq(10);
  emq(11);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "++ inst id 100 trace 0 saw wake_up at 10.000000\n"
            "@@ inst id 100 trace 0 in limbo while erat is updated at 11.000000\n");
}

}  // namespace
}  // namespace operands_test
