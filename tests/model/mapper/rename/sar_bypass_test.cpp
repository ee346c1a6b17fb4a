// SAR bypass on hand-made sources and request tables: the source side as the
// wait loops call it (castout victims, grant tests, side latches, posting) and
// the arbiter and side-latch claims as the prefetch scheduler calls them.
#include <gtest/gtest.h>

#include <string>

#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/rename/sar_due_marks.hpp"
#include "model/mapper/rename/sar_reads.hpp"
#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

constexpr bool kFour = kThreads == 4;
constexpr std::int64_t kFixedPoint = std::int64_t{4} << 28;  // unit class 4 in etype

class BypassTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    run_cycles(40);
  }

  // A fixed-point op on unit 0 of kind 1, dispatched long ago.
  model::inst* op_at(std::int64_t id = 500) {
    model::inst* op = new_op(0, 0, id);
    op->etype = kFixedPoint;
    op->fxu = 1;
    op->myside = 0;
    return op;
  }

  // Source k of the op reads register `reg` of a class from its SAR entry.
  model::Rename_entry_tag& sar_source(model::inst* op, int k, int cls, std::int64_t reg, std::int64_t state) {
    model::Rename_entry_tag& e = cls == 0 ? map_->gpr_sar[op->trace][reg] : map_->fpr_sar[op->trace][reg];
    hold_value(e, reg, op->trace);
    e.raw_reg = cls == 0 ? 2 : 1;
    e.not_in_amc = 1;
    point_source(op, k, cls * 100 + reg, &e);
    op->read[k].swap_requested = state;
    return e;
  }

  void point_source(model::inst* op, int k, std::int64_t n, model::Rename_entry_tag* e) {
    (k == 0 ? op->reg_read_A : k == 1 ? op->reg_read_B : k == 2 ? op->reg_read_C : k == 3 ? op->reg_read_D
                                                                                        : op->reg_read_E) = n;
    ptr_assign(&op->read[k].rename, header_of(op), e, header_of(map_));
  }

  // A place to write: the arbitration learns its marks again.
  model::Gpr_sar_bypass_req_tag& request(bool gpr, int kind, int unit, std::int64_t cycle) {
    model::rename::SarDueMarks::forget();
    return (gpr ? map_->gpr_sar_bypass_req : map_->fpr_sar_bypass_req)[kind][unit][cycle & 15];
  }

  // A request granted for `cycle`, as the arbiter leaves it in its slot.
  void granted(bool gpr, const model::inst* op, std::int64_t cycle, std::int64_t reg) {
    request(gpr, 1, 0, cycle) = {cycle, op->id, op->trace, 0, 0, 0, reg, 1, 0};
  }

  void debug_on(std::int64_t level = 1) {
    stat_->amc_debug = level;
    stat_->scroll_begin2 = 0;
    stat_->scroll_end2 = 1000000;
  }

  std::int64_t bypass_served(bool gpr, int n) const {
    return (gpr ? stat_->NUM_GPR_SOURCE_HISTO : stat_->NUM_FPR_SOURCE_HISTO)[2][0][n].count;
  }
};

TEST_F(BypassTest, NoSourcesMeanNothingToReadFromTheSar) {
  model::inst* op = op_at();
  EXPECT_EQ(call_on(op, mm::check_not_in_amc_inst), 0);
  call_on(op, mm::check_bypass_amc_inst);
  EXPECT_EQ(op->swap_req_max, 1);
  EXPECT_EQ(stat_->tempx + stat_->tempy + stat_->tempa + stat_->tempb, 0);
}

TEST_F(BypassTest, AnEmptySourceRecordHidesTheSourcesBehindItFromAllButTheVictimCheck) {
  if (kFour) GTEST_SKIP() << "the four-thread build re-points no sources";
  model::inst* op = op_at();
  op->etype = 0;  // a unit class without an issue-queue copy
  model::Rename_entry_tag& given_away = map_->gpr_rename[0][40];
  hold_value(given_away, 8, 0, 12);  // another op's value now
  op->reg_read_A = 999999999;
  point_source(op, 1, 5, &given_away);
  op->read[1].inst_wid = 3;
  sar_source(op, 2, 0, 6, 0);
  map_->gpr_sar[0][5] = map_->gpr_sar[0][6];
  map_->gpr_sar[0][5].arch_reg = 5;
  map_->gpr_sar[0][5].wid = 44;
  EXPECT_EQ(call_on(op, mm::check_not_in_amc_inst), 0);
  call_on(op, mm::check_bypass_amc_inst);
  EXPECT_EQ(op->swap_req_max, 1);
  EXPECT_EQ(op->read[2].swap_requested, 0) << "never seen";
  call_on(op, mm::check_reads_amc_inst);
  EXPECT_EQ(op->read[1].rename.addr, &map_->gpr_sar[0][5]) << "the victim is re-pointed at its SAR entry";
  EXPECT_EQ(op->read[1].inst_wid, 44);
  EXPECT_EQ(stat_->AMC_stats[0][0][20].count, 1);
}

// The queue wait's register-cache step over the filled slots it keeps, run
// as an agent on the op; the slots' set goes to filled_seen.
unsigned filled_seen = 0;
kernel::Task<> check_filled(kernel::Ctx c) {
  const model::inst& op = *c.data<model::inst>();
  filled_seen = model::filled_slots(op);
  model::check_filled_reads_amc(c, op, filled_seen);
  co_return;
}
const bool check_filled_registered =
    kernel::register_method<&check_filled>(kernel::type_id::mapper, "check_filled_for_test", kernel::type_id::inst,
                                           900002);

// Empty slots before, between and after the filled ones: the step over the
// filled slots re-points the victim the whole check re-points, wherever the
// holes lie, and leaves a source that still holds its entry.
TEST_F(BypassTest, TheStepOverFilledSlotsFindsTheVictimTheWholeCheckFinds) {
  if (kFour) GTEST_SKIP() << "the four-thread build re-points no sources";
  struct Case {
    unsigned filled;
    int victim;  // -1: every filled slot still holds its entry
  };
  for (const Case& q : {Case{0b00010, 1}, Case{0b10001, 4}, Case{0b00101, 2}, Case{0b01001, -1}}) {
    SCOPED_TRACE("filled " + std::to_string(q.filled) + " victim " + std::to_string(q.victim));
    model::inst* op = op_at();
    op->etype = 0;  // a unit class without an issue-queue copy
    model::Rename_entry_tag& given_away = map_->gpr_rename[0][40];
    hold_value(given_away, 8, 0, 12);  // another op's value now
    model::Rename_entry_tag& held = map_->gpr_rename[0][41];
    hold_value(held, 7, 0, 21);
    for (int k = 0; k < 5; ++k) {
      if ((q.filled >> k & 1) == 0) continue;
      point_source(op, k, k == q.victim ? 5 : 7, k == q.victim ? &given_away : &held);
      op->read[k].inst_wid = k == q.victim ? 3 : 21;
    }
    map_->gpr_sar[0][5].arch_reg = 5;
    map_->gpr_sar[0][5].valid = 1;
    map_->gpr_sar[0][5].trace_reg = 0;
    map_->gpr_sar[0][5].wid = 44;
    T_inject(op, map_, &kernel::MethodOf<&check_filled>::entry, 1.0);
    run_cycles(1);
    EXPECT_EQ(filled_seen, q.filled);
    for (int k = 0; k < 5; ++k) {
      const void* expected = (q.filled >> k & 1) == 0 ? nullptr
                             : k == q.victim          ? static_cast<const void*>(&map_->gpr_sar[0][5])
                                                      : static_cast<const void*>(&held);
      EXPECT_EQ(op->read[k].rename.addr, expected) << "slot " << k;
    }
    EXPECT_EQ(op->read[q.victim < 0 ? 0 : q.victim].inst_wid, q.victim < 0 ? 21 : 44);
  }
}

// The walk over the filled slots, unrolled by their bits: the first filled
// slot whose entry was given away (another writer, or another thread's) and
// still lives in the cache, whatever lies before it; a cast-out entry or an
// empty slot is passed over, and the last slot is reached.
TEST(FilledSlotWalk, FindsTheFirstFilledSlotThatLostItsEntry) {
  struct Case {
    unsigned filled;
    unsigned other_writer;  // filled slots whose entry another writer took
    unsigned other_thread;  // filled slots whose entry another thread took
    unsigned cast_out;      // filled slots whose entry left the cache
    int first;
  };
  const Case cases[] = {
      {0b00001, 0, 0, 0, model::rename::kSources},              // every entry held
      {0b00011, 0b00010, 0, 0, 1},                              // behind a held slot
      {0b10101, 0b10100, 0, 0, 2},                              // the first of two
      {0b10000, 0b10000, 0, 0, 4},                              // the last slot
      {0b01001, 0, 0b01000, 0, 3},                              // another thread's
      {0b00111, 0b00011, 0, 0b00001, 1},                        // a cast-out entry passed
      {0b00110, 0b00110, 0, 0b00110, model::rename::kSources},  // all cast out
  };
  for (const Case& q : cases) {
    SCOPED_TRACE("filled " + std::to_string(q.filled) + " first " + std::to_string(q.first));
    model::inst op{};
    model::Rename_entry_tag entries[model::rename::kSources]{};
    for (int k = 0; k < model::rename::kSources; ++k) {
      if ((q.filled >> k & 1) == 0) continue;
      op.read[k].rename.addr = &entries[k];
      op.read[k].inst_wid = 30 + k;
      entries[k].wid = (q.other_writer >> k & 1) != 0 ? 90 : 30 + k;
      entries[k].trace_reg = (q.other_thread >> k & 1) != 0 ? 1 : 0;
      entries[k].not_in_amc = (q.cast_out >> k & 1) != 0 ? 1 : 0;
    }
    ASSERT_EQ(model::filled_slots(op), q.filled);
    EXPECT_EQ(model::rename::first_lost_of(op, q.filled), q.first);
  }
}

TEST_F(BypassTest, AGrantTestOutsideItsCycleRequestsAgainFromEightCyclesOn) {
  if (kFour) GTEST_SKIP() << "the four-thread build posts no requests";
  for (const int offset : {-1, 1, 0}) {
    model::inst* op = op_at(600 + offset);
    sar_source(op, 0, 0, 3, 2);
    const std::int64_t now = next_cycle();
    granted(true, op, now - offset, 3);
    call_on(op, mm::check_bypass_amc_inst);
    SCOPED_TRACE("offset " + std::to_string(offset));
    if (offset == 0) {
      EXPECT_EQ(op->read[0].swap_requested, 3);
      EXPECT_EQ(bypass_served(true, 1), 1);
    } else {
      EXPECT_EQ(op->read[0].swap_requested, 2);
      const auto& posted = request(true, 1, 0, now + 8);
      EXPECT_EQ(posted.xtime, now + 8);
      EXPECT_EQ(posted.iid, op->id);
      EXPECT_EQ(posted.req_num, 1);
      EXPECT_EQ(posted.killme, 0);
      EXPECT_EQ(op->swap_req_max, 1);
    }
  }
}

TEST_F(BypassTest, TwoGprSourcesPassOnOneGrantFprSourcesOnTheirOwnRegister) {
  if (kFour) GTEST_SKIP() << "the four-thread build grants without a test";
  for (const bool gpr : {true, false}) {
    model::inst* op = op_at(gpr ? 700 : 701);
    const int cls = gpr ? 0 : 1;
    sar_source(op, 0, cls, 3, 2);
    sar_source(op, 1, cls, 4, 2);
    const std::int64_t now = next_cycle();
    granted(gpr, op, now, 3);
    call_on(op, mm::check_bypass_amc_inst);
    if (gpr) {
      EXPECT_EQ(op->read[0].swap_requested, 3);
      EXPECT_EQ(op->read[1].swap_requested, 3);
      EXPECT_EQ(bypass_served(true, 2), 1);
    } else {
      // The source without its slot requests again, and the granted one with it.
      EXPECT_EQ(op->read[0].swap_requested, 2);
      EXPECT_EQ(op->read[1].swap_requested, 2);
      EXPECT_EQ(request(false, 1, 0, now + 8).rreg, 3);
      EXPECT_EQ(request(false, 1, 0, now + 9).rreg, 4);
      EXPECT_EQ(op->swap_req_max, 2);
    }
  }
}

TEST_F(BypassTest, AFixedPointOpOnALoadStoreUnitRequestsOnlyForASingleSarSource) {
  if (kFour) GTEST_SKIP() << "the four-thread build posts no requests";
  for (const int sources : {1, 2}) {
    model::inst* op = op_at(800 + sources);
    op->fx_on_lsu = 1;
    for (int k = 0; k < sources; ++k) sar_source(op, k, 0, 10 + k, 3);
    const std::int64_t now = next_cycle();
    call_on(op, mm::check_bypass_amc_inst);
    EXPECT_EQ(op->swap_req_max, 1);
    EXPECT_EQ(request(true, 0, 0, now + 8).xtime == now + 8, sources == 1) << sources << " sources, unit kind 0";
  }
}

TEST_F(BypassTest, ARequestSoonAfterDispatchIsKilledAndTheExtendedGprsUseBankEight) {
  if (kFour) GTEST_SKIP() << "the four-thread build posts no requests";
  struct Case {
    std::int64_t since_dispatch;
    std::int64_t stage;
    std::int64_t reg;
    std::int64_t killme;
    std::int64_t bank;
  };
  for (const Case& c : {Case{3, 0, 5, 1, 5}, Case{5, 0, 13, 0, 5}, Case{6, 2, 33, 1, 8}}) {
    model::inst* op = op_at(900 + c.reg);
    const std::int64_t now = next_cycle();
    op->cycle_dispatched = now - c.since_dispatch;
    op->stage = c.stage;
    sar_source(op, 0, 0, c.reg, 0);
    call_on(op, mm::check_bypass_amc_inst);
    const auto& posted = request(true, 1, 0, now + 8);
    EXPECT_EQ(posted.killme, c.killme) << c.since_dispatch;
    EXPECT_EQ(posted.bank, c.bank) << c.reg;  // thread 0's row is the register less 32 when above 31
  }
}

TEST_F(BypassTest, ASourceFindsItsValueInTheLatestMatchingSideLatch) {
  if (kFour) GTEST_SKIP() << "six FPR latches per thread group";
  model::inst* op = op_at();
  sar_source(op, 0, 1, 7, 0);
  for (int i = 0; i < 6; ++i) map_->fpr_side_latch[0][i].source_num = i % 3;
  auto& latches = map_->fpr_side_latch[0];
  latches[0] = {500, 0, 0, 7, 20, 0, 0};
  latches[3] = {500, 0, 0, 7, 20, 0, 0};  // same claim time: the later latch
  latches[1] = {500, 0, 0, 7, 30, 0, 1};  // another source number
  call_on(op, mm::check_bypass_amc_inst);
  EXPECT_EQ(op->read[0].swap_requested, 3);
  EXPECT_EQ(stat_->AMC_stats[0][0][62].count, 1);
  EXPECT_EQ(op->swap_req_max, 1) << "nothing left to request";
}

class ArbiterTest : public BypassTest {
 protected:
  // A request of class gpr on [kind][unit] due 7 cycles after the next cycle.
  model::Gpr_sar_bypass_req_tag& due(bool gpr, int kind, int unit, std::int64_t iid, std::int64_t group = 0) {
    const std::int64_t cycle = next_cycle() + 7;
    model::Gpr_sar_bypass_req_tag& r = request(gpr, kind, unit, cycle);
    r = {cycle, iid, 0, group, 0, 0, 3, 1, 2};
    return r;
  }

  model::inst* scheduler_ = nullptr;
  void SetUp() override {
    BypassTest::SetUp();
    scheduler_ = new_op(0, 0, 0);
  }
  std::int64_t granted_iid(bool gpr, int kind, int unit) {
    return request(gpr, kind, unit, next_cycle() + 6).iid;  // the slot of the last arbitration
  }
};

TEST_F(ArbiterTest, NothingDuePrintsNothing) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  debug_on();
  testing::internal::CaptureStderr();
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ArbiterTest, OnEqualAgesTheLaterCandidateWins) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  due(true, 0, 0, 11);
  due(false, 0, 0, 12);
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(granted_iid(false, 0, 0), 12) << "FPR over GPR";
  EXPECT_EQ(granted_iid(true, 0, 0), 0) << "collected and not granted";
  due(true, 0, 1, 21);
  due(true, 2, 1, 22);
  map_->sar_bypass_winner[0][0].xtime = 0;
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(granted_iid(true, 2, 1), 22) << "kind 2 over kind 0";
}

TEST_F(ArbiterTest, LastCyclesWinnerIsPreferredAcrossClasses) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  due(true, 1, 0, 30);
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(map_->sar_bypass_winner[0][0].iid, 30);
  due(true, 0, 0, 31);
  due(false, 1, 2, 30);
  map_->fpr_sar_bypass_lru[1][2].tstamp = next_cycle() - 1;  // granted recently
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(granted_iid(false, 1, 2), 30);
  EXPECT_EQ(scheduler_->id, 30) << "the preference step names the winner in the running record";
}

TEST_F(ArbiterTest, EachThreadGroupGrantsOneRequestTheOneThreadBuildGroupZeroOnly) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  due(true, 1, 0, 90, 1);
  due(true, 1, 1, 91, 0);
  due(false, 1, 1, 92, 0);
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(granted_iid(true, 1, 0), kThreads == 1 ? 0 : 90);
  EXPECT_EQ(granted_iid(false, 1, 1) + granted_iid(true, 1, 1), 92) << "one grant for group 0";
}

TEST_F(ArbiterTest, AFailedWinnerStillTakesTheGrantButNoSideLatch) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  struct Case {
    const char* why;
    bool bypass_counted;
  };
  for (const Case& c : {Case{"killed", true}, Case{"bank", false}, Case{"castout", true}}) {
    SCOPED_TRACE(c.why);
    const std::string why = c.why;
    const std::int64_t t = next_cycle();
    model::Gpr_sar_bypass_req_tag& r = due(true, 1, 0, 40);
    if (why == "killed") r.killme = 1;
    if (why == "bank") map_->gpr_sar_bank_used[2][t & 15].xtime_read = t + 2;
    if (why == "castout") map_->castout_queue[9] = {77, 0, 3, 0, 0, 0};
    const std::int64_t bypasses = map_->gpr_bypass;
    call_on(scheduler_, mm::sar_bypass_arb_inst);
    map_->castout_queue[9].iid = 0;
    EXPECT_EQ(r.iid, 40) << "written back as the winner";
    EXPECT_EQ(r.killme, 1);
    EXPECT_EQ(map_->gpr_sar_bypass_lru[1][0].tstamp, t);
    EXPECT_EQ(map_->gpr_sar_bank_used[2][t & 15].xtime_read, t) << "the bank is marked";
    EXPECT_EQ(map_->gpr_bypass - bypasses, c.bypass_counted ? 1 : 0);
    run_cycles(6);
    const auto latches_before = map_->gpr_side_latch[0][1].iid + map_->gpr_side_latch[0][0].iid;
    call_on(scheduler_, mm::set_sar_side_latch_inst);
    EXPECT_EQ(map_->gpr_side_latch[0][1].iid + map_->gpr_side_latch[0][0].iid, latches_before);
  }
}

// A cycle without due requests leaves the candidate table alone; the next
// cycle with one clears the rows past its own candidates, so an earlier
// cycle's candidates (later rows, equal ages) never win again.
TEST_F(ArbiterTest, EarlierCandidatesAreClearedByTheNextCycleWithRequests) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  due(true, 0, 0, 11);
  due(true, 0, 1, 12);
  due(true, 0, 2, 13);
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(map_->sar_bypass_winner[0][0].iid, 13);
  map_->sar_bypass_winner[0][0].xtime = 0;
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(map_->sar_bypass_calc[2].valid, 1) << "nothing due: the table is not touched";
  due(false, 2, 3, 14);
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(granted_iid(false, 2, 3), 14);
  EXPECT_EQ(map_->sar_bypass_winner[0][0].iid, 14);
  EXPECT_EQ(map_->sar_bypass_calc[0].valid, 1);
  for (int i = 1; i < static_cast<int>(std::size(map_->sar_bypass_calc)); ++i)
    EXPECT_EQ(map_->sar_bypass_calc[i].valid, 0) << i;
}

// The arbitration looks for due requests in every place of both tables: a
// request alone in any place is collected and granted.
TEST_F(ArbiterTest, ARequestAloneInAnyPlaceIsGranted) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  for (int kind = 0; kind < 3; ++kind)
    for (int unit = 0; unit < 4; ++unit)
      for (const bool gpr : {true, false}) {
        SCOPED_TRACE(testing::Message() << (gpr ? "gpr" : "fpr") << " kind " << kind << " unit " << unit);
        const std::int64_t iid = 100 + kind * 8 + unit * 2 + (gpr ? 0 : 1);
        due(gpr, kind, unit, iid);
        map_->sar_bypass_winner[0][0].xtime = 0;
        call_on(scheduler_, mm::sar_bypass_arb_inst);
        EXPECT_EQ(granted_iid(gpr, kind, unit), iid);
        EXPECT_EQ(map_->sar_bypass_winner[0][0].iid, iid);
      }
}

TEST_F(ArbiterTest, TwentyFourDueRequestsStopTheRun) {
  if (kFour) GTEST_SKIP() << "the four-thread arbiter";
  for (int kind = 0; kind < 3; ++kind)
    for (int unit = 0; unit < 4; ++unit)
      for (const bool gpr : {true, false}) due(gpr, kind, unit, 50 + kind * 8 + unit);
  call_next_cycle(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "ERROR too many bypass requests 24 at");
}

TEST_F(ArbiterTest, SideLatchClaimsByRequestNumberAndSourceNumber) {
  const std::int64_t t = next_cycle();
  request(true, 1, 0, t) = {t, 60, 0, 0, 0, 0, 3, 3, 2};   // the third request of its op
  request(false, 1, 1, t) = {t, 61, 0, 0, 1, 0, 4, 1, 2};  // source number 1
  auto& fpr = map_->fpr_side_latch[0];
  for (int i = 0; i < static_cast<int>(std::size(fpr)); ++i) fpr[i] = {0, 0, 0, 1000, 50 + i, 0, i % 3};
  if (!kFour) fpr[1].tstamp = fpr[4].tstamp + 1;
  call_on(scheduler_, mm::set_sar_side_latch_inst);
  EXPECT_EQ(map_->gpr_side_latch[0][0].iid + map_->gpr_side_latch[0][1].iid, 0) << "no latch for request 3";
  const int claimed = kFour ? 0 : 4;  // four threads: the older of two latches, any source
  EXPECT_EQ(fpr[claimed].iid, 61);
  EXPECT_EQ(fpr[claimed].tstamp, t);
  for (int i = 0; i < static_cast<int>(std::size(fpr)); ++i)
    if (i != claimed) EXPECT_EQ(fpr[i].iid, 0) << i;
}

// Both tables due in the last place of the slot: the unit's FPR request
// claims its latch before its GPR request; the lines print at any amc_debug
// but 0.
TEST_F(ArbiterTest, AUnitsFprRequestClaimsItsLatchBeforeItsGprRequest) {
  for (const std::int64_t level : {1, -1}) {
    SCOPED_TRACE(level);
    SetUp();
    const std::int64_t t = next_cycle();
    request(true, 2, 3, t) = {t, 80, 0, 0, 0, 0, 5, 1, 2};
    request(false, 2, 3, t) = {t, 81, 0, 0, 0, 0, 6, 1, 2};
    debug_on(level);
    testing::internal::CaptureStderr();
    call_on(scheduler_, mm::set_sar_side_latch_inst);
    const std::string printed = testing::internal::GetCapturedStderr();
    const auto fpr = printed.find("claimed fpr_side_latch"), gpr = printed.find("claimed gpr_side_latch");
    ASSERT_NE(fpr, std::string::npos) << printed;
    ASSERT_NE(gpr, std::string::npos) << printed;
    EXPECT_LT(fpr, gpr) << printed;
    EXPECT_NE(printed.find("fpr_sar_bypass_req[2][3]"), std::string::npos) << printed;
  }
}

// The arbitration and the side-latch step look only at the places marked as
// holding a request still due: a request posted once the marks are known is
// collected seven cycles before its cycle and claims a side latch in it.
TEST_F(ArbiterTest, ARequestPostedOnceTheMarksAreKnownIsGrantedAndClaimsItsLatch) {
  if (kFour) GTEST_SKIP() << "the four-thread build posts no requests";
  model::inst* op = op_at(900);
  sar_source(op, 0, 0, 3, 2);
  granted(true, op, next_cycle() - 1, 3);  // a grant of another cycle: the op posts
  call_on(scheduler_, mm::sar_bypass_arb_inst);  // nothing due: the marks are learnt
  const std::int64_t due = next_cycle() + 8;
  call_on(op, mm::check_bypass_amc_inst);
  ASSERT_EQ(map_->gpr_sar_bypass_req[1][0][due & 15].xtime, due);
  call_on(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EQ(map_->sar_bypass_winner[0][0].iid, 900);
  run_cycles(6);
  call_on(scheduler_, mm::set_sar_side_latch_inst);
  EXPECT_EQ(map_->gpr_side_latch[0][0].iid + map_->gpr_side_latch[0][1].iid, 900);
}

// The side-latch step drops the marks of its slot's requests whose cycle has
// come, and keeps that of a request due a lap of the slots later.
TEST_F(ArbiterTest, TheSideLatchStepKeepsTheMarkOfARequestALapLater) {
  call_on(scheduler_, mm::set_sar_side_latch_inst);  // nothing due: the marks are learnt
  const std::int64_t lap = next_cycle() + 16;
  map_->gpr_sar_bypass_req[1][0][lap & 15] = {lap, 95, 0, 0, 0, 0, 3, 1, 2};
  model::rename::SarDueMarks::posted(*map_, 1, 0, true, lap & 15);
  call_on(scheduler_, mm::set_sar_side_latch_inst);  // the request's slot, a lap early
  EXPECT_EQ(map_->gpr_side_latch[0][0].iid + map_->gpr_side_latch[0][1].iid, 0);
  run_cycles(15);
  call_on(scheduler_, mm::set_sar_side_latch_inst);
  EXPECT_EQ(map_->gpr_side_latch[0][0].iid + map_->gpr_side_latch[0][1].iid, 95);
}

TEST_F(ArbiterTest, TheFourThreadArbiterStopsAtACollectedCandidate) {
  if (!kFour) GTEST_SKIP() << "the four-thread arbiter";
  due(true, 1, 0, 70);
  call_next_cycle(scheduler_, mm::sar_bypass_arb_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

TEST_F(BypassTest, IssuesWithBypassedSourcesAreCountedPerUnit) {
  model::inst* op = op_at();
  op->x = 2;
  op->myside = 1;
  call_on(op, mm::log_sar_bypass_inst);
  EXPECT_EQ(stat_->AMC_stats[0][0][25].count, 1);
  EXPECT_EQ(stat_->AMC_stats[0][0][36].count, 1);
  EXPECT_EQ(stat_->AMC_stats[0][0][38].count, 1);
  op->x = 3;
  call_next_cycle(op, mm::log_sar_bypass_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

TEST_F(BypassTest, TheIssueSetupForcesAnAskedBypassAndStopsAtAnUnknownRequestState) {
  model::inst* op = op_at();
  sar_source(op, 0, 0, 5, 2);  // a bypass asked
  op->fx_on_lsu = 0;
  EXPECT_EQ(call_on(op, mm::setup_bypass_amc_inst), 1);
  EXPECT_EQ(stat_->tempx, 1);
  EXPECT_EQ(op->read[0].swap_requested, 2);
  op->read[0].swap_requested = 4;
  call_next_cycle(op, mm::setup_bypass_amc_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

struct Queue {
  const char* name;
  std::int64_t unit;
  int cls;
};

using VictimTest = RenameCaseTest<Queue>;

TEST_P(VictimTest, AVictimsNewMappingReachesItsIssueQueueSlot) {
  if (kFour) GTEST_SKIP() << "the four-thread build re-points no sources";
  const Queue& q = GetParam();
  model::inst* op = new_op(0, 0);
  op->etype = q.unit << 28;
  op->fxu = 1;
  model::Rename_entry_tag& given_away = map_->fpr_rename[0][40];
  hold_value(given_away, 9, 0, 12);
  op->reg_read_B = q.cls * 100 + 6;
  ptr_assign(&op->read[1].rename, header_of(op), &given_away, header_of(map_));
  op->read[1].inst_wid = 3;
  const std::string name = q.name;
  FatPtr* copy = nullptr;
  if (name == "cr") {
    map_->cr_slot[5].iid = op->id;
    copy = &map_->cr_slot[5].read[1].rename;
  } else if (name == "fx") {
    fx_entry(*map_, 1, 7).iid = op->id;
    copy = &fx_entry(*map_, 1, 7).read[1].rename;
  } else {
    map_->fp_slot[3].iid = op->id;
    copy = &map_->fp_slot[3].read[1].rename;
  }
  call_on(op, mm::check_reads_amc_inst);
  const void* sar = q.cls == 0 ? static_cast<void*>(&map_->gpr_sar[0][6]) : static_cast<void*>(&map_->fpr_sar[0][6]);
  EXPECT_EQ(op->read[1].rename.addr, sar);
  EXPECT_EQ(copy->addr, sar);
}

INSTANTIATE_TEST_SUITE_P(Queues, VictimTest,
                         testing::Values(Queue{"cr", 1, 0}, Queue{"fx", 4, 0}, Queue{"fp", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// An operation of the reissue queue keeps a source that lost its entry, in
// either source record; one of the issue queue has it re-pointed.
TEST_F(BypassTest, AReissueQueueOperationsVictimIsLeftAsItIs) {
  if (kFour) GTEST_SKIP() << "the four-thread build re-points no sources";
  for (const std::int64_t rq : {0, 1}) {
    for (const int k : {0, 4}) {
      SCOPED_TRACE("rq " + std::to_string(rq) + " source " + std::to_string(k));
      model::inst* op = new_op(0, 0);
      op->etype = std::int64_t{4} << 28;
      op->fxu = 1;
      op->rq = rq;
      model::Rename_entry_tag& given_away = map_->fpr_rename[0][40];
      hold_value(given_away, 9, 0, 12);
      (k == 0 ? op->reg_read_A : op->reg_read_E) = 6;
      ptr_assign(&op->read[k].rename, header_of(op), &given_away, header_of(map_));
      op->read[k].inst_wid = 3;
      fx_entry(*map_, 1, 7).iid = op->id;
      const std::int64_t counted = stat_->AMC_stats[0][0][20].count;
      call_on(op, mm::check_reads_amc_inst);
      EXPECT_EQ(op->read[k].rename.addr == &given_away, rq != 0);
      EXPECT_EQ(stat_->AMC_stats[0][0][20].count, counted + (rq != 0 ? 0 : 1));
    }
  }
}

TEST_F(BypassTest, AVictimWhoseIssueSlotIsGoneStopsTheRun) {
  if (kFour) GTEST_SKIP() << "the four-thread build re-points no sources";
  model::inst* op = op_at();
  op->etype = std::int64_t{1} << 28;
  model::Rename_entry_tag& given_away = map_->gpr_rename[0][40];
  hold_value(given_away, 9, 0, 12);
  point_source(op, 0, 6, &given_away);
  call_next_cycle(op, mm::check_reads_amc_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "2 issue slot dispeared 500");
}

TEST_F(BypassTest, TheFourThreadRequestProtocolPostsNothing) {
  if (!kFour) GTEST_SKIP() << "the four-thread rules";
  model::inst* op = op_at();
  sar_source(op, 0, 0, 3, 0);
  sar_source(op, 1, 1, 4, 2);
  const std::int64_t now = next_cycle();
  call_on(op, mm::check_bypass_amc_inst);
  EXPECT_EQ(op->read[0].swap_requested, 2);
  EXPECT_EQ(op->read[1].swap_requested, 3) << "granted without a test";
  EXPECT_EQ(op->swap_req_max, 0);
  EXPECT_NE(request(true, 1, 0, now + 8).xtime, now + 8);
}

}  // namespace
}  // namespace rename_test
