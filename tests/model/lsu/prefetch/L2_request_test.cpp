// The L2 request path: the nine stages of a scheduled touch and the last
// stage of one from the load pipe, the port and the nest's permission, the
// request written into the core's prefetch slot, the stream's ring of sent
// touches, the machine given back, the touches a table walk overwrites, and
// the clone path over a 512-byte block.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tests/model/lsu/prefetch/touch_fixture.hpp"

namespace touch_test {
namespace {

constexpr std::int64_t kStart = 1;  // the cycle each touch first runs in
constexpr int kSide = 2;
constexpr int kSlot = 1;
constexpr int kStream = 3;

class L2RequestTest : public TouchTest {
 protected:
  void SetUp() override {
    TouchTest::SetUp();
    run_cycles(1);
  }
  // A touch of stream s on its machine, started on the path in this cycle.
  model::inst* touch(model::MethodId path, std::int64_t s = kStream) {
    model::inst* op = start<model::inst>(path, map);
    op->prefetch = 5;
    op->id = 4321;
    op->trace = 1;
    op->addr = 0x31080;
    op->addr_b = 0x9;
    op->xaddr_a = 0x71080;
    op->vmx_type = 1;
    op->stream = s;
    op->myside = kSide;
    op->myslot = kSlot;
    op->a = 2;
    l1->L1_prefetch_machine[kSlot].count = 1;
    return op;
  }
  bool sent() const { return io->dpf_req.cmd != 0; }
  std::int64_t lost() const { return st->DCP[37].count + st->FDCP[48].count; }
  std::int64_t stalled() const { return st->DCP[36].count + st->FDCP[49].count; }
  std::int64_t machine() const { return l1->L1_prefetch_machine[kSlot].count; }
  static constexpr std::int64_t kReleased = kFourThreads ? 1 : 0;  // the four-thread path gives no machine back
};

TEST_F(L2RequestTest, AScheduledTouchSendsInTheNinthCycleAfterItsStartAndGivesItsMachineBack) {
  touch(m::mapper::make_L2_request_inst);
  run_until(kStart + 8);
  EXPECT_FALSE(sent());
  EXPECT_EQ(machine(), 1);
  run_until(kStart + 9);
  const model::Dpf_req_tag& r = io->dpf_req;
  EXPECT_EQ(r.cmd, 5);
  EXPECT_EQ(r.addr, 0x31080);
  EXPECT_EQ(r.Haddr, 0x9);
  EXPECT_EQ(r.core_id, 0x71080);
  EXPECT_EQ(r.iid, 4321);
  EXPECT_EQ(r.thread_id, 1);
  EXPECT_EQ(r.imfo, 1);
  EXPECT_EQ(r.lmqid, 0);
  EXPECT_EQ(map->L2pteg_req_this_cycle[kSide].xtime, kStart + 9);
  EXPECT_EQ(st->DCP[59].count + st->POWER_DPF[2].count, 2);
  EXPECT_EQ(machine(), kReleased);
  const model::Tessel_prq_tag& e = l1->tessel_prq[kStream];
  EXPECT_EQ(e.send_histo[0].saddr, 0x31080);
  EXPECT_EQ(e.send_histo[0].tstamp, kStart + 9);
  EXPECT_EQ(e.index, 1);
  run_until(kStart + 10);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
  EXPECT_EQ(lost() + stalled(), 0);
}

TEST_F(L2RequestTest, TheRequestsFlagsComeFromTheTouchsAndOnlyTouchKindsFiveAndSixCarryTheHighWord) {
  struct Case {
    std::int64_t prefetch, inst_flags, flags, haddr;
  };
  for (const Case& k : {Case{5, 0, 2, 9}, Case{6, 2, 3, 9}, Case{5, 4, 0, 9}, Case{6, 6, 1, 9}, Case{1, 0, 2, 0}}) {
    SCOPED_TRACE(std::to_string(k.prefetch) + " " + std::to_string(k.inst_flags));
    restart();
    model::inst* op = touch(m::mapper::jump_to_L2_request_inst);
    op->prefetch = k.prefetch;
    op->inst_flags = k.inst_flags;
    run_until(kStart + 3);
    EXPECT_EQ(io->dpf_req.cmd, k.prefetch);
    EXPECT_EQ(io->dpf_req.flags, k.flags);
    EXPECT_EQ(io->dpf_req.Haddr, k.haddr);
  }
}

// What the port and the nest do to a touch: the cycle it is sent in (0: it
// is dropped), and the cycles counted as lost and as stalled.
TEST_F(L2RequestTest, ABusyPortStallsTheStagesButDropsATouchAtItsLastStageAndTheNestHoldsTouchesBack) {
  struct Case {
    const char* what;
    model::MethodId path;
    std::int64_t walk, side_taken, other_side_taken;  // cycles the port is taken (0: none)
    std::int64_t refused_until;                      // the nest refuses prefetches up to this cycle
    std::int64_t sent_at, lost, stalled;
  };
  const model::MethodId scheduled = m::mapper::make_L2_request_inst, jumped = m::mapper::jump_to_L2_request_inst;
  const Case cases[] = {
      {"walk in a stage", scheduled, kStart + 4, 0, 0, 0, kStart + 10, 0, 0},
      {"side taken in a stage", scheduled, 0, kStart + 5, 0, 0, kStart + 10, 0, 0},
      {"other side taken", scheduled, 0, 0, kStart + 5, 0, kStart + 9, 0, 0},
      {"walk at the last stage", scheduled, kStart + 9, 0, 0, 0, 0, 2, 0},
      {"nest refuses", scheduled, 0, 0, 0, kStart + 4, kStart + 14, 0, 2 * 5},
      {"jump, port free", jumped, 0, 0, 0, 0, kStart + 3, 0, 0},
      {"jump, walk", jumped, kStart + 3, 0, 0, 0, 0, 2, 0},
      {"jump, side taken", jumped, 0, kStart + 3, 0, 0, 0, 2, 0},
      {"jump, nest refuses", jumped, 0, 0, 0, kStart + 3, kStart + 4, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    touch(k.path);
    std::int64_t sent_at = 0;
    for (std::int64_t t = kStart; t <= kStart + 16; ++t) {
      l1->dpf_pteg_req_time = t == k.walk ? t : 0;
      map->L2pteg_req_this_cycle[kSide].xtime = t == k.side_taken ? t : 0;
      map->L2pteg_req_this_cycle[kSide + 1].xtime = t == k.other_side_taken ? t : 0;
      io->L3_prefetch_ok = t <= k.refused_until ? 0 : 1;
      run_until(t);
      if (sent_at == 0 && sent()) sent_at = t;
    }
    EXPECT_EQ(sent_at, k.sent_at);
    EXPECT_EQ(lost(), k.lost);
    EXPECT_EQ(stalled(), k.stalled);
    EXPECT_EQ(machine(), kReleased);
    EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
  }
}

TEST_F(L2RequestTest, WhileTheL2IsMarkedActiveEveryTouchWaitsAndCountsEachCycle) {
  map->stable_L2_active = 4;
  touch(m::mapper::jump_to_L2_request_inst);
  run_until(kStart + 10);
  EXPECT_FALSE(sent());
  EXPECT_EQ(stalled(), 2 * 8);  // cycles 4 to 11
  map->stable_L2_active = 3;
  run_until(kStart + 11);
  EXPECT_TRUE(sent());
}

TEST_F(L2RequestTest, ATouchThatATableWalkOverwritesInItsSendCycleIsCountedAsLost) {
  for (std::int64_t s : {std::int64_t{kStream}, std::int64_t{999}}) {
    SCOPED_TRACE(s);
    restart();
    touch(m::mapper::jump_to_L2_request_inst, s);
    run_until(kStart + 3);
    ASSERT_TRUE(sent());
    l1->dpf_pteg_req_time = kStart + 3;  // the walk wrote the slot later in the send cycle
    run_until(kStart + 4);
    EXPECT_EQ(lost(), s == 999 ? 0 : 2);
  }
}

TEST_F(L2RequestTest, TheSendRingWrapsAndTouchesOfNoQueueStreamKeepNoBookAndNoMachine) {
  l1->tessel_prq[kStream].index = 49;
  touch(m::mapper::jump_to_L2_request_inst);
  run_until(kStart + 3);
  EXPECT_EQ(l1->tessel_prq[kStream].send_histo[49].saddr, 0x31080);
  EXPECT_EQ(l1->tessel_prq[kStream].index, 0);

  constexpr std::int64_t kPastQueue = std::extent_v<decltype(model::L1Dcache::tessel_prq)>;
  for (std::int64_t s : {std::int64_t{999}, kPastQueue}) {
    SCOPED_TRACE(s);
    restart();
    st->tessel_track_prq = 1;
    touch(m::mapper::jump_to_L2_request_inst, s);
    testing::internal::CaptureStderr();
    run_until(kStart + 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(sent());
    EXPECT_EQ(machine(), 1);
    for (const model::Tessel_prq_tag& e : l1->tessel_prq) EXPECT_EQ(e.index, 0);
  }
}

TEST_F(L2RequestTest, WithADropDelayTheMachineComesBackThatManyCyclesAfterTheSend) {
  if (kFourThreads) GTEST_SKIP() << "the four-thread path gives no machine back";
  l1->tessel_delay_drop_scratch_L2_dyn = 3;
  touch(m::mapper::jump_to_L2_request_inst);
  run_until(kStart + 5);
  EXPECT_TRUE(sent());
  EXPECT_EQ(machine(), 1);
  run_until(kStart + 6);
  EXPECT_EQ(machine(), 0);
}

TEST_F(L2RequestTest, TheSendLinesFollowTheirOwnSwitches) {
  st->tessel_track_prq = 1;  // outside the print window too
  st->print_pfq_status = 1;
  l1->L2_base_addr[kStream].L1_id = 555;
  model::inst* op = touch(m::mapper::jump_to_L2_request_inst);
  op->dtag = 8;
  op->opcode = 2;
  op->opcode_ext = 7;
  op->w = 1;
  testing::internal::CaptureStderr();
  run_until(kStart + 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SEND L2 - for stream 3 trace 1 addr    31080 offset  9 id      555 256B 2 v 7 EA 0x00000009:00031080 @ t "
            "4.000000\n"
            "++ L2 Touch sent for stream 3 id 4321 trace 1 offset 3 addr    31080 clone 1 at time 4.000000\n");
}

TEST_F(L2RequestTest, ANestAnswerOtherThanZeroOrOneIsARuntimeError) {
  io->L3_prefetch_ok = 2;
  touch(m::mapper::make_L2_request_inst);
  EXPECT_EXIT(run_until_stop(kStart), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// The clone starts the lines of the touch's 512-byte block from its own line
// to the block's end in its direction on the request path, one a cycle; its
// own record goes last and alone gives the machine back. (Lines started a
// cycle apart meet at their side's port: one of them may be dropped there.)
TEST_F(L2RequestTest, ACloneStartsTheRestOfItsBlockOneLineACycle) {
  struct Case {
    std::int64_t direction, addr;
    std::vector<std::string> lines;  // address and offset of each line started
  };
  const Case cases[] = {
      {1, 0x31080, {"31080 offset 2", "31100 offset 3", "31180 offset 4"}},
      {2, 0x31080, {"31080 offset 2", "31000 offset 1"}},
      {2, 0x31000, {"31000 offset 2"}},
      {0, 0x31080, {"31080 offset 2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.direction) + " " + std::to_string(k.addr));
    restart();
    st->tessel_print_prq = 2;
    st->scroll_begin2 = 0;
    st->scroll_end2 = 100;
    l1->L2_limit_tstmp = kStart + 1;  // the first cycle waits for the rate limit
    model::inst* op = touch(m::mapper::make_cloned_L2_request_inst);
    op->addr = k.addr;
    op->w = k.direction;
    testing::internal::CaptureStderr();
    run_until(kStart + 20);
    const std::string err = testing::internal::GetCapturedStderr();
    for (std::size_t i = 0; i < k.lines.size(); ++i)
      EXPECT_NE(err.find("L2 SCHEDULE - L2 touch sent to pipe stream 3 addr    " + k.lines[i] + " id     4321 at " +
                         std::to_string(kStart + 1 + static_cast<std::int64_t>(i)) + ".000000\n"),
                std::string::npos)
          << err;
    const auto lines = static_cast<std::int64_t>(k.lines.size());
    EXPECT_EQ(st->FDCP[59].count, 1);
    EXPECT_EQ(st->FDCP[63].count, lines);
    EXPECT_EQ(st->DCP[59].count + st->DCP[37].count, lines);
    EXPECT_EQ(l1->L2_spinning_clone, 0);
    EXPECT_EQ(machine(), kReleased);
    EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
  }
}

TEST_F(L2RequestTest, ACloneDirectionOtherThanNoneUpOrDownIsARuntimeError) {
  touch(m::mapper::make_cloned_L2_request_inst)->w = 3;
  EXPECT_EXIT(run_until_stop(kStart), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace touch_test
