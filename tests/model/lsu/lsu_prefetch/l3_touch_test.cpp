// The touch agent: a dcbtst's touch waits for the data-prefetch port, sends
// its request and gives its load-miss-queue entry back; the touch of a load
// that found the queue full drops instead of waiting and sends no line twice.
#include <unistd.h>

#include <iterator>

#include "tests/model/lsu/lsu_prefetch/lsu_prefetch_fixture.hpp"

namespace lsu_prefetch_test {
namespace {

// Starts the touch agent directly and checks what it leaves behind: the request in ci->dpf_req,
// the port's time stamps, the queue entry with its two use counters, and the table of lines
// touched lately. The helpers start the agent one cycle ahead, so a test can still change the
// operation or block the port before run_cycles lets the agent look. A touch holding entry 5 waits
// while it is blocked; one with a of 1 holds no entry and gets a single try. kEntries follows the
// queue's declared size.
constexpr std::int64_t kEntries = std::extent_v<decltype(model::L1Dcache::LMQ)>;

class L3Touch : public LsuPrefetchTest {
 protected:
  void SetUp() override {
    LsuPrefetchTest::SetUp();
    ci->L3_prefetch_ok = 1;
    // The suspend fields start as after a full queue, so a wake-up shows as busy 0, a wake time
    // other than 7 and a cleared reject flag.
    st->lmq_suspend_busy = 1;
    st->lmq_suspend_wake_time = 7;
    st->lmq_suspend_full_rjt = 1;
  }
  // A dcbtst of thread 0 on side 1 holding entry 5, as the load pipe starts
  // its touch (command 4: its TH field was 16).
  model::inst& dcbtst(std::int64_t in_use) {
    for (std::int64_t i = 0; i < in_use; ++i) l1->LMQ[i].using_ = 1;
    model::LMQ_tag& e = l1->LMQ[5];
    e.using_ = 1;
    e.load_count = 100;
    e.store_forward = 1;
    e.inst_id = 611;
    l1->load_q_used_miss = map->dispatch[0].load_q_used_miss = in_use;
    model::inst& op = touch(611, 0x40001234);
    // Setting these after touch() is in time, since the agent first runs in the next cycle; y
    // replaces the 5 that touch() gave.
    op.lmq_num = 5;
    op.y = 4;
    return op;
  }
  model::inst& touch(std::int64_t id, std::int64_t addr) {
    model::inst& op = operation();
    op.id = id;
    op.addr = addr;
    op.addr_b = 3;
    op.xaddr_a = 0x9000;
    op.vmx_type = 2;
    op.y = 5;
    start_agent(m::fx_unit::lsu_L3_prefetch_inst, op);
    return op;
  }
};

TEST_F(L3Touch, ADcbtstWaitsForThePortSendsAndGivesItsEntryBack) {
  struct Case {
    const char* name;
    int cause;  // 0 the nest holds touches off, 1 the side used the port, 2 a table walk did
  };
  for (const Case& k : {Case{"hold off", 0}, Case{"side's port", 1}, Case{"table walk", 2}}) {
    SCOPED_TRACE(k.name);
    ci->dpf_req = {};
    model::inst& op = dcbtst(kEntries - 2);
    const std::int64_t blocked = next_cycle();
    if (k.cause == 0) ci->L3_prefetch_ok = 0;
    // A stamp blocks the port for the one cycle it names and lapses by itself; the hold-off row
    // needs L3_prefetch_ok set back to 1.
    if (k.cause == 1) map->L2pteg_req_this_cycle[1].xtime = blocked;
    if (k.cause == 2) l1->dpf_pteg_req_time = blocked;
    run_cycles(1);
    EXPECT_TRUE(has_agent(&op));
    EXPECT_EQ(ci->dpf_req.cmd, 0);
    EXPECT_EQ(l1->LMQ[5].using_, 1);
    ci->L3_prefetch_ok = 1;
    run_cycles(1);
    EXPECT_FALSE(has_agent(&op));
    const model::Dpf_req_tag& r = ci->dpf_req;
    EXPECT_EQ(r.cmd, 4);
    EXPECT_EQ(r.addr, 0x40001234);
    EXPECT_EQ(r.Haddr, 3);
    EXPECT_EQ(r.iid, 611);
    EXPECT_EQ(r.thread_id, 0);
    EXPECT_EQ(r.core_id, 0x9000);
    EXPECT_EQ(r.imfo, 2);
    EXPECT_EQ(l1->dpf_pteg_req_time, blocked + 1);
    EXPECT_EQ(map->L2pteg_req_this_cycle[1].xtime, blocked + 1);
    const model::LMQ_tag& e = l1->LMQ[5];
    EXPECT_EQ(e.using_, 0);
    EXPECT_EQ(e.load_count, 0);
    EXPECT_EQ(e.store_forward, 0);
    EXPECT_EQ(l1->load_q_used_miss, kEntries - 3);
    EXPECT_EQ(map->dispatch[0].load_q_used_miss, kEntries - 3);
    EXPECT_EQ(st->lmq_suspend_busy, 1);  // the queue was not full
  }
}

TEST_F(L3Touch, FreeingTheEntryOfAFullQueueWakesTheLoadPipe) {
  st->print_hold_lmq = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  model::inst& op = dcbtst(kEntries);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(has_agent(&op));
  EXPECT_EQ(st->lmq_suspend_busy, 0);
  EXPECT_EQ(st->lmq_suspend_wake_time, last_cycle());
  EXPECT_EQ(st->lmq_suspend_full_rjt, 0);
  // The printed count is still kEntries: the line carries the count from before the entry is given
  // back.
  if (kScrollPrints)
    EXPECT_EQ(line.rfind("WAKE UP FULL->FIRST DEALLCAOTE (dcbtst) - LMQ[5].id 611 lmq count " +
                             std::to_string(kEntries) + " at ",
                         0),
              0u)
        << line;
}

TEST_F(L3Touch, AFullQueueTouchSendsANewLineOnceAndDropsRatherThanWait) {
  auto full_queue_touch = [this](std::int64_t id, std::int64_t addr) -> model::inst& {
    model::inst& op = touch(id, addr);
    op.a = 1;
    run_cycles(1);
    return op;
  };
  // Slots 2 and 6 tie for the oldest stamp, 4 against 9 elsewhere; of equals the later one is
  // replaced, so the new line goes to slot 6.
  for (int i = 0; i < 8; ++i) map->lmq_L3_touch[i].tstamp = i == 2 || i == 6 ? 4 : 9;
  const model::inst& sent = full_queue_touch(700, 0x5000);
  EXPECT_FALSE(has_agent(&sent));
  EXPECT_EQ(ci->dpf_req.cmd, 5);
  EXPECT_EQ(ci->dpf_req.iid, 700);
  EXPECT_EQ(fdcp(158), 1);
  const model::Lmq_L3_touch_tag& e = map->lmq_L3_touch[6];  // the last of the oldest
  EXPECT_EQ(e.aaddr, 0x5000 >> 7);
  EXPECT_EQ(e.aaddr_b, 3);
  EXPECT_EQ(e.tstamp, last_cycle());
  EXPECT_EQ(e.iid, 700);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(l1->LMQ[0].using_, 0);  // holds no entry
  EXPECT_EQ(map->lmq_L3_touch[2].valid, 0);

  ci->dpf_req = {};
  // 0x5040 >> 7 is 0xa0, the same as 0x5000 >> 7, so the table entry written above stops this one.
  const model::inst& duplicate = full_queue_touch(701, 0x5040);  // the same 128-byte line
  EXPECT_FALSE(has_agent(&duplicate));
  EXPECT_EQ(ci->dpf_req.cmd, 0);
  EXPECT_EQ(fdcp(157), 1);
  EXPECT_EQ(fdcp(158), 1);

  ci->L3_prefetch_ok = 0;
  const model::inst& held_off = full_queue_touch(702, 0x9000);
  ci->L3_prefetch_ok = 1;
  // The drop just before did not enter 0x9000 in the table: this second try counts as a drop in
  // 156, not as a duplicate in 157.
  l1->dpf_pteg_req_time = next_cycle();
  const model::inst& port_taken = full_queue_touch(703, 0x9000);
  for (const model::inst* op : {&held_off, &port_taken}) EXPECT_FALSE(has_agent(op));
  EXPECT_EQ(ci->dpf_req.cmd, 0);
  EXPECT_EQ(fdcp(156), 2);
  EXPECT_EQ(fdcp(158), 1);
}

TEST_F(L3Touch, APortStateOtherThanZeroOrOneStopsTheRun) {
  ci->L3_prefetch_ok = 2;
  dcbtst(1);
  EXPECT_EXIT(run_until_stop(100), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// kEntries is the first index past the queue. The port is open, so the agent is not held back
// before it gets to the entry.
TEST_F(L3Touch, ADcbtstOfNoQueueEntryStopsTheRunRatherThanFreeOne) {
  dcbtst(1).lmq_num = kEntries;
  EXPECT_EXIT(run_until_stop(100), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace lsu_prefetch_test
