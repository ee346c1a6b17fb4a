// The load-store unit's small services: the load-miss-queue reservation, the
// bank-request ring, the partner sector, the bc+8 count and the bypass winner.
#include <string>

#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace fx_test {
namespace {

// Builds other than the four-thread one give a thread an entry of its own next to the shared ones,
// so the expected entry numbers and hold times below depend on this constant.
constexpr bool kOwned = CORVANE_THREADS != 4;
constexpr std::int64_t kEntries = std::extent_v<decltype(model::L1Dcache::LMQ)>;

class LoadServicesTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    for (std::int64_t i = 0; i < kEntries; ++i) l1->LMQ[i].number = i;
  }
  // A load of a thread on a side, reserving an entry in the next cycle.
  model::inst& reserving(std::int64_t thread, std::int64_t side) {
    // The call itself moves the clock: before it, next_cycle() is the cycle the reservation will
    // run in, and after it that cycle is next_cycle() - 1. Expected times have to be written with
    // this shift in mind.
    model::inst& op = record();
    op.id = 700;
    op.trace = thread;
    op.myside = side;
    // Entry 0 is a valid index, so -1 marks a load without an entry and is still there when the
    // reservation is refused.
    op.lmq_num = -1;
    sub_call(m::fx_unit::reserve_lmq_slot_inst, op);
    return op;
  }
  // Both bounds are included. Only using_ is set; dealloc_time and load_count keep what an earlier
  // step left in them.
  void busy(std::int64_t first, std::int64_t last) {
    for (std::int64_t i = first; i <= last; ++i) l1->LMQ[i].using_ = 1;
  }
  std::int64_t next_cycle() const { return static_cast<std::int64_t>(now()); }
};

TEST_F(LoadServicesTest, ALoadOfThread1GetsItsOwnEntryOrASharedOneNeverAnotherThreads) {
  if constexpr (!kOwned) GTEST_SKIP() << "the four-thread build has no owned entries";
  model::inst& own = reserving(1, 1);
  EXPECT_EQ(own.b, 1);
  EXPECT_EQ(own.lmq_num, 1);
  // The reservation holds the entry until two cycles after the one it ran in: a call in cycle 5
  // writes 7.
  EXPECT_EQ(l1->LMQ[1].dealloc_time, next_cycle() - 1 + 2);
  EXPECT_EQ(l1->LMQ[1].inst_id, 700);
  EXPECT_EQ(l1->LMQ[1].streamm, 1000);

  l1->LMQ[1].dealloc_time = next_cycle();  // held through this cycle: not free yet
  EXPECT_EQ(reserving(1, 1).lmq_num, 8);

  busy(1, 1);
  busy(8, 15);
  model::inst& none = reserving(1, 1);  // entries 2 to 7 are free but not its own
  EXPECT_EQ(none.b, 0);
  EXPECT_EQ(none.lmq_num, -1);
}

TEST_F(LoadServicesTest, AFreeEntryThatALoadStillLeavesIsNotReserved) {
  const std::int64_t first = kOwned ? 1 : 0;  // the thread's own entry, or the first of all
  // The entry is neither in use nor held by a time, so load_count alone has to keep it from being
  // given out. The first call must land elsewhere, which leaves this entry free for the second.
  l1->LMQ[first].load_count = 1;
  EXPECT_NE(reserving(1, 1).lmq_num, first);
  l1->LMQ[first].load_count = 0;
  EXPECT_EQ(reserving(1, 1).lmq_num, first);
}

TEST_F(LoadServicesTest, ATakeoverOfAnEntryReservedThisCycleFollowsTheSideRule) {
  struct Case {
    const char* name;
    std::int64_t holder_thread, thread, side;
    bool taken;
  };
  // A side 1 load may take over from its own thread but not from another one, a side 0 load may
  // take over from another thread, and a side 2 load is refused even when the holder is of its own
  // thread.
  const Case cases[] = {
      {"side 1 load of the holder's thread 1", 1, 1, 1, true},
      {"side 0 load of another thread", 1, 0, 0, true},
      {"side 1 load of another thread", 0, 1, 1, false},
      {"side 2 load", 0, 0, 2, false},
  };
  // With this hold the entry looks as if another load had reserved it in the very cycle of the
  // call: two cycles ahead with owned entries, one in the four-thread build.
  const std::int64_t hold = kOwned ? 2 : 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    busy(0, kEntries - 1);
    model::LMQ_tag& e = l1->LMQ[3];
    // Entry 3 is the one candidate left, so the call must either take it over or give up.
    e.using_ = 0;
    e.dealloc_time = next_cycle() + hold;
    e.inst_id = 650;
    e.trace_lmq = k.holder_thread;
    // Both threads occur in two cases and the counter runs on between them, so the difference is
    // compared.
    const std::int64_t takeovers = st->LMQ_STATS[k.thread][0].count;
    model::inst& op = reserving(k.thread, k.side);
    EXPECT_EQ(op.lmq_num, 3);
    // lmq_num is 3 in either outcome, so b tells them apart: the id of the load that lost the
    // entry, or 0.
    EXPECT_EQ(op.b, k.taken ? 650 : 0);
    EXPECT_EQ(st->LMQ_STATS[k.thread][0].count, takeovers + (k.taken ? 1 : 0));
    if (k.taken) EXPECT_EQ(op.c, k.holder_thread);
    EXPECT_EQ(e.inst_id, k.taken ? 700 : 650);
  }
}

TEST_F(LoadServicesTest, ABankRequestTakesItsCyclesSlotAndWarnsOfAnOccupant) {
  // A load of side 2 reading the array in cycle `at`.
  auto request = [this](std::int64_t id, std::int64_t thread, std::int64_t at) -> model::inst& {
    model::inst& op = record();
    op.id = id;
    op.trace = thread;
    op.b = at;
    op.myside = 2;
    return op;
  };
  const model::Dbankrx_tag& slot = l1->dbankrx[2][7];
  // Cycles 17 and 27 share slot 7, as the slots repeat after ten cycles.
  model::inst& first = request(11, 0, 17);
  sub_call(m::fx_unit::set_load_bank_request_inst, first);
  if constexpr (!kOwned) {
    EXPECT_EQ(slot.bbusy_time, 0);
    return;
  }
  EXPECT_EQ(slot.bbusy_time, 17);
  EXPECT_EQ(slot.iid, 11);
  EXPECT_EQ(slot.misallign, 0);

  model::inst& second = request(12, 1, 17);
  second.state = 10000;
  testing::internal::CaptureStderr();
  sub_call(m::fx_unit::set_load_bank_request_inst, second);
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find(" another already here? id 12 tr 1 state 10000 occupant 11 0 t "), std::string::npos);
  EXPECT_EQ(second.x, 11);
  EXPECT_EQ(slot.iid, 12);
  EXPECT_EQ(slot.misallign, 1);

  // Slot 7 still holds cycle 17. That is not cycle 27, so the old occupant is overwritten without
  // a warning.
  model::inst& later = request(13, 0, 27);
  later.lwarx = 1;  // a load-and-reserve records nothing
  sub_call(m::fx_unit::set_load_bank_request_inst, later);
  EXPECT_EQ(slot.bbusy_time, 17);
  later.lwarx = 0;
  testing::internal::CaptureStderr();
  sub_call(m::fx_unit::set_load_bank_request_inst, later);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(slot.bbusy_time, 27);
}

TEST_F(LoadServicesTest, TheComplementSectorIsThePairsOtherMember) {
  const std::int64_t partner[] = {1, 0, 3, 2};
  for (std::int64_t x = 0; x < 4; ++x) {
    model::inst& op = record();
    op.x = x;
    sub_call(m::fx_unit::get_complement_sector_inst, op);
    EXPECT_EQ(op.x, partner[x]);
  }
  model::inst& bad = record();
  bad.x = 4;
  // The death test matches its pattern against stderr, so the child process first points stdout
  // there.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        sub_call(m::fx_unit::get_complement_sector_inst, bad);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 121424");
}

TEST_F(LoadServicesTest, OnlyTheFirstOperationOfAConvertedInstructionCountsBcp8) {
  map->extra_bcp8[1].count = 4;
  struct Case {
    std::int64_t issue_flag, expand_seq, count;
  };
  // Bit 17 of issue_flag and sequence number 1 are both needed. The counter runs on from 4, so the
  // counting case comes last, and a receives the count even when it did not rise.
  for (const Case& k : {Case{1 << 17, 2, 4}, Case{0, 1, 4}, Case{1 << 17, 1, 5}}) {
    model::inst& op = record();
    op.trace = 1;
    op.issue_flag = k.issue_flag;
    op.expand_seq = k.expand_seq;
    sub_call(m::fx_unit::update_bcp8_stats_inst, op);
    EXPECT_EQ(op.a, k.count);
    EXPECT_EQ(map->extra_bcp8[1].count, k.count);
  }
}

TEST_F(LoadServicesTest, TheBypassWinnerIsPublishedInTheNest) {
  model::inst& op = record();
  op.z = 4321;
  // The method is injected as an agent instead of being called, so the model has to run before the
  // result can be read.
  T_inject(&op, fxu, model::method_fn(m::fx_unit::change_bypass_winner_inst), 1.0);
  run_cycles(1);
  EXPECT_EQ(instance<model::gps>("NEWG")->cosk_concurrent_bypass_winner, 4321);
}

}  // namespace
}  // namespace fx_test
