// The dispatch-bypass test on prepared log places, unit marks and ready
// counts: the unit an op marked by the arbitration takes, and why it may not.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// Checks whether an op that the arbitration marked in the dispatch-bypass log takes the unit named
// there, and what the map, the queue entry and the mailbox hold afterwards. A test first calls
// marked(), then changes whatever should stop or alter the issue, then calls test(). That order is
// needed because marked() moves the clock on and wipes the unit marks. With four threads the tests
// skip, save one that expects a plain refusal.
constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kLoadStorePipe = 0, kFxu = 1, kFpu = 2;
constexpr std::int64_t kId = 50, kNumber = 6;

// marked() and test() meet only through kId, sub id 1, kNumber and cycle_; a change to one side
// alone makes the op miss its log place or its queue entry.
class BypassIssue : public IssueTest {
 protected:
  // The next bypass cycle: the op's place marked for a unit of `side`, and its
  // queue entry in half `fxu`; the unit marks and eligibility counts cleared.
  model::Dsp_bypass_log_tag& marked(std::int64_t side, std::int64_t type, std::int64_t fxu = 1) {
    // Steps of 8 from 30 give 38, 46, 54 and 62, which all leave 6 modulo 8, so successive calls
    // reuse one log row and must reset it. The times in the exit messages below count these steps.
    cycle_ += 8;
    model::Dsp_bypass_log_tag& e = map->dsp_bypass_log[0][cycle_ % 8][kNumber];
    e = {};
    e.xtime = cycle_;
    e.iid = kId;
    e.selected = 1;
    e.selected_side = side;
    e.selected_type = type;
    model::Fx_slot_tag& slot = fx_entry(*map, fxu, 80);
    slot = {};
    slot.iid = kId;
    slot.sub_iid = 1;
    // Cases in a loop share one map, so a unit left issued by one case would refuse the next.
    map->fxu_eligible = map->lsu_eligible = 0;
    for (int s = 0; s < 8; ++s) {
      map->lsu_reuse[s] = {};
      map->fxu_issue[s] = {};
      map->fpu_issue[s] = {};
      for (auto* ready : {map->fxls_issue_ready, map->fxu_issue_ready, map->load_issue_ready, map->store_issue_ready,
                          map->lu_load_issue_ready, map->fp_issue_ready})
        ready[s] = {};
    }
    return e;
  }

  // Tests op kId of side 0, with `prepare` applied, in the bypass cycle.
  template <class Prepare>
  bool test(Prepare prepare) {
    return ask(m::mapper::test_dsp_bypass_inst, cycle_, [&](model::inst& op) {
      op_ = &op;
      op.id = kId;
      op.sub_id = 1;
      op.op_number = kNumber;
      op.fxu = 1;
      op.etype = 4LL << 28;
      op.cycle_dispatched = cycle_ - 3;
      ptr_assign(&op.mailbox, header_of(&op), &out->mail[kId], header_of(out));
      prepare(op);
    });
  }
  bool test() {
    return test([](model::inst&) {});
  }

  std::int64_t cycle_ = 30;
  model::inst* op_ = nullptr;
};

TEST_F(BypassIssue, AMarkedOpTakesItsUnitAndStampsItsEntry) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  struct Case {
    const char* what;
    std::int64_t side, type, fxu, issue_flag, go, fxu_eligible, lsu_eligible;
  };
  // The eligibility count does not follow the pipe: the second op goes to a load-store pipe yet
  // counts as FXU eligible, while issue_flag 0x200 makes the third count for the LSUs.
  const Case cases[] = {
      {"the FXU of side 2", 2, kFxu, 1, 0, 12, 1, 0},
      {"a fixed-point op on the LU", 3, kLoadStorePipe, 1, 0, 23, 1, 0},
      {"a fixed-point op the LSUs take", 1, kLoadStorePipe, 1, 0x200, 1, 0, 1},
      {"a load on the LSU", 2, kLoadStorePipe, 0, 0, 12, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    marked(k.side, k.type, k.fxu);
    EXPECT_TRUE(test([&](model::inst& op) {
      op.fxu = k.fxu;
      op.issue_flag = k.issue_flag;
    }));
    EXPECT_EQ(out->mail[kId].go, k.go);
    EXPECT_EQ(map->fxu_eligible, k.fxu_eligible);
    EXPECT_EQ(map->lsu_eligible, k.lsu_eligible);
    EXPECT_EQ(op_->myside, k.side);
    EXPECT_EQ(k.type == kFxu ? map->fxu_issue[k.side].issued : map->lsu_reuse[k.side].issued, 1);
    // A nonzero issue_flag books the busy record in half 0 although the queue entry stays in half
    // 1: the third case reads fx_unit[0][1] but entry 80 of half 1.
    EXPECT_EQ(map->fx_unit[k.issue_flag != 0 ? 0 : k.fxu][k.side].free_time, cycle_ + 3);  // the busy record
    const model::Fx_slot_tag& slot = fx_entry(*map, k.fxu, 80);
    EXPECT_EQ(slot.issued, 2);
    EXPECT_EQ(slot.last_issue_time, cycle_);
  }
}

TEST_F(BypassIssue, ATakenOrWantedPipeRefusesTheBypassAndKeepsTheNewSide) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  struct Case {
    const char* what;
    std::int64_t side, type;
    void (*prepare)(model::mapper&);
  };
  // Waiting ops are counted on the partner side, not the marked one, to show that sides 0 and 1,
  // and 2 and 3, are judged as pairs: a count at 2 refuses side 3.
  const Case cases[] = {
      {"the LU was used", 3, kLoadStorePipe, [](model::mapper& m) { m.lsu_reuse[3].issued = 1; }},
      {"the even FXU took a simple op", 1, kLoadStorePipe,
       [](model::mapper& m) { m.fxu_issue[0].issued = m.fxu_issue[0].simple_fx = 1; }},
      {"a queued load waits for the LU pair", 3, kLoadStorePipe,
       [](model::mapper& m) { m.lu_load_issue_ready[2].count = 1; }},
      {"a queued store waits for the LSU pair", 0, kLoadStorePipe,
       [](model::mapper& m) { m.store_issue_ready[1].count = 1; }},
      {"the FXU was used", 2, kFxu, [](model::mapper& m) { m.fxu_issue[2].issued = 1; }},
      {"a queued op waits for the FXU pair", 2, kFxu, [](model::mapper& m) { m.fxu_issue_ready[3].count = 1; }},
      {"the FPU was used", 2, kFpu, [](model::mapper& m) { m.fpu_issue[2].issued = 1; }},
      {"a queued op waits for the FPU pair", 0, kFpu, [](model::mapper& m) { m.fp_issue_ready[1].count = 1; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    marked(k.side, k.type);
    k.prepare(*map);
    // A value preset to 5 shows that a refusal leaves the mailbox unwritten, which a zero could
    // not.
    out->mail[kId].go = 5;
    EXPECT_FALSE(test());
    EXPECT_EQ(op_->myside, k.side);
    EXPECT_EQ(op_->reject_me, 0);
    EXPECT_EQ(out->mail[kId].go, 5);
    EXPECT_EQ(map->fxu_eligible + map->lsu_eligible, 0);
    EXPECT_EQ(fx_entry(*map, 1, 80).issued, 0);
  }
}

TEST_F(BypassIssue, TheFpuPathBooksAnIdlePipeOnlyAndLeavesTheQueueAlone) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  marked(0, kFpu);
  EXPECT_TRUE(test([](model::inst& op) { op.complex = 10; }));
  EXPECT_EQ(map->fpu_issue[0].issued, 1);
  EXPECT_EQ(map->fp_unit[0].free_time, cycle_ + 31);
  EXPECT_EQ(map->fp_unit[0].issue_type, 10);
  EXPECT_EQ(map->fp_unit[0].issue_time, cycle_);
  EXPECT_EQ(out->mail[kId].go, 0);
  EXPECT_EQ(fx_entry(*map, 1, 80).issued, 0);
  const std::int64_t busy_until = cycle_ + 31;
  marked(0, kFpu);  // eight cycles later the pipe is still busy
  // The first op at 38 booked the pipe until 69, so at 46 the test still succeeds but the first
  // op's free time and issue type stay.
  EXPECT_TRUE(test([](model::inst& op) { op.complex = 0; }));
  EXPECT_EQ(map->fp_unit[0].free_time, busy_until);
  EXPECT_EQ(map->fp_unit[0].issue_type, 10);
}

TEST_F(BypassIssue, NoMarkAHoldOnAnotherOpAndAnOpWithoutAPlaceRefuseBeforeTheLogCounts) {
  if (kFour) {
    EXPECT_FALSE(test());
    return;
  }
  marked(2, kFxu).selected = 0;
  EXPECT_FALSE(test());
  EXPECT_EQ(op_->myside, 0);
  // An xtime of 0 would end the run, as the last case shows, so a plain false proves that the hold
  // is checked before the log.
  marked(2, kFxu).xtime = 0;  // no claim: the hold answers first
  map->block_issue_id = 77;
  EXPECT_FALSE(test());
  map->block_issue_id = 0;
  marked(2, kFxu).xtime = 0;
  EXPECT_FALSE(test([](model::inst& op) { op.op_number = 32; }));
  map->block_issue_id = kId;  // a hold on the op itself lets it test
  marked(2, kFxu).xtime = 0;
  // Four calls of marked() put this at cycle 62, and 62 % 8 gives the row 6 in the message;
  // another call above changes the time.
  EXPECT_EXIT(test(), testing::ExitedWithCode(1),
              "ERROR: id 50 trace 0 did not find itself; dsp_bypass_log\\[0\\]\\[6\\]\\[6\\] is taken by id 50 trace 0 "
              "xtime 0 at 62");
}

TEST_F(BypassIssue, AnIssueWithoutItsQueueEntryStopsTheRun) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  marked(2, kFxu);
  // The op has sub id 1, so the entry no longer matches although its id does.
  fx_entry(*map, 1, 80).sub_iid = 2;
  EXPECT_EXIT(test(), testing::ExitedWithCode(1), "1 fx issue slot dispeared id 50 trace 0 log_fx_unit_busy at 38");
}

}  // namespace
}  // namespace issue_test
