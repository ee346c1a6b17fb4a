// The FX/LS issue-queue manager's cycle, its occupancy statistics and the
// NTC-please lock, and the SRQ release signals it takes every cycle.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kernel/build_config.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/fx_waiting.hpp"
#include "model/mapper/issue/lsq_grants.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;

std::vector<std::int64_t> age_outs;  // the thread groups swept
std::vector<std::array<std::int64_t, 3>> age_out_words;  // the class, group and count each sweep prints
int grants = 0;

template <int>
Task<> nothing(Ctx) {
  co_return;
}
template <int>
void none(Ctx) {}
template <int>
bool no(Ctx) {
  return false;
}
void age_out(Ctx c) {
  const model::inst& op = *c.data<model::inst>();
  age_outs.push_back(op.trace_grup);
  age_out_words.push_back({op.a, op.b, op.c});
}
void count_grants(model::mapper&) { ++grants; }
// The census's probes, with the selection's to-LSU pass mark each saw, and
// the selection's issue test: both pass this op only.
std::int64_t passing_id = 0;
std::vector<std::int64_t> census_marks;
bool census_probe(Ctx c) {
  census_marks.push_back(c.self<model::mapper>()->testing_fx_ops_to_lsu);
  return c.data<model::inst>()->id == passing_id;
}
bool passes(Ctx c) { return c.data<model::inst>()->id == passing_id; }

const bool replaced = model::replace_method_for_test<&nothing<0>>(m::br_unit::update_BHT_GHT_machine_inst) &&
                      model::replace_method_for_test<&none<1>>(m::mapper::amc_clear_old_inst) &&
                      model::replace_method_for_test<&none<2>>(m::mapper::calc_castout_hold_cmpl_inst) &&
                      model::replace_method_for_test<&age_out>(m::mapper::amc_set_age_out_fpr_inst) &&
                      model::replace_method_for_test<&census_probe>(m::mapper::test_fx_ready_inst) &&
                      model::replace_method_for_test<&passes>(m::mapper::test_fx_issue_inst) &&
                      model::replace_method_for_test<&no<2>>(m::mapper::test_fx_issue_2_ls_inst);

class FxManager : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    age_outs.clear();
    age_out_words.clear();
    census_marks.clear();
    grants = 0;
    passing_id = 0;
    model::issue::lsq_grants() = &count_grants;
    map->the_real_number_of_traces = CORVANE_THREADS;
  }

  // Starts the manager to run from cycle `cycle` on.
  void start_manager(std::int64_t cycle) {
    reach(cycle);
    manager_ = start_on_op(m::mapper::route_fx_ops_inst, [](model::inst&) {});
  }

  // An entry given back, reusable from `ready_time` on.
  void released(int z, int p, std::int64_t ready_time) {
    fx_entry(*map, z, p).iid = 999999998;
    fx_entry(*map, z, p).ready_time = ready_time;
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
  }

  model::inst* manager_ = nullptr;
};

TEST_F(FxManager, ReleasedEntriesFreeAtTheirReadyTimeAndEntriesMoveUpAtMostTenPositions) {
  released(0, 111, 20);
  released(1, 100, 500);  // p - 11 of 111, p - 10 of 110
  released(0, 90, 500);
  released(1, 90, 500);
  start_manager(19);
  run_cycles(1);
  EXPECT_EQ(fx_entry(*map, 0, 111).iid, 999999998);
  run_cycles(1);
  EXPECT_EQ(fx_entry(*map, 0, 111).iid, 0);
  // Cycle 19: 100 went to 110 and 90 to 100; cycle 20: 110 to 111, 100 to 110.
  EXPECT_EQ(fx_entry(*map, 1, 111).iid, 999999998);
  EXPECT_EQ(fx_entry(*map, 1, 111).ready_time, 500);
  EXPECT_EQ(fx_entry(*map, 0, 110).iid, 999999998);
  EXPECT_EQ(fx_entry(*map, 1, 110).iid, 999999998);  // the halves of a position move together
  EXPECT_EQ(fx_entry(*map, 0, 100).iid, 0);
  EXPECT_EQ(fx_entry(*map, 1, 100).iid, 0);
  EXPECT_EQ(grants, 2);
}

TEST_F(FxManager, AnEntryBelowTwoEmptyPositionsMovesToTheTop) {
  fx_entry(*map, 0, 109).iid = 7;
  ptr_assign(&fx_entry(*map, 0, 109).exec, header_of(map), &out->mail[7], header_of(out));
  out->mail[7].go = 5;
  start_manager(30);
  run_cycles(1);
  EXPECT_EQ(fx_entry(*map, 0, 111).iid, 7);
  EXPECT_EQ(fx_entry(*map, 0, 111).exec.addr, &out->mail[7]);
  EXPECT_EQ(fx_entry(*map, 0, 109).iid, 0);
  EXPECT_EQ(fx_entry(*map, 0, 110).iid, 0);
}

// The position an entry moves into may still point somewhere: the moved
// pointer is counted once, whether that was nowhere, the same target or
// another place in the same structure.
TEST_F(FxManager, AMovedEntrysPointerIsCountedOnceWhateverItsNewPositionHeld) {
  struct Case {
    const char* name;
    int stale_mail;  // where position 111 points before the move; -1: nowhere
    int added;       // references the mail structure gains
  };
  const Case cases[] = {{"nowhere", -1, 1}, {"the same mailbox", 7, 0}, {"another mailbox", 3, 0}};
  Header* mail = header_of(out);
  start_manager(30);
  for (const Case& k : cases) {
    model::Fx_slot_tag& top = fx_entry(*map, 0, 111);
    ptr_assign(&top.exec, header_of(map), k.stale_mail < 0 ? nullptr : &out->mail[k.stale_mail], mail);
    model::Fx_slot_tag& entry = fx_entry(*map, 0, 110);
    entry.iid = 7;
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
    ptr_assign(&entry.exec, header_of(map), &out->mail[7], mail);
    out->mail[7].go = 5;
    const std::int32_t before = mail->refcount;
    run_cycles(1);
    EXPECT_EQ(top.iid, 7) << k.name;
    EXPECT_EQ(top.exec.addr, &out->mail[7]) << k.name;
    EXPECT_EQ(mail->refcount - before, k.added) << k.name;
    top.iid = 0;
    for (auto* e : {&top, &entry}) ptr_assign(&e->exec, header_of(map), nullptr, nullptr);
  }
}

// The selection's tours end in the pass of fixed-point operations to the
// load-store units, whose mark the census's probes never see: the census
// runs before the selection, and the mark is cleared after it.
TEST_F(FxManager, TheCensusNeverRunsInTheSelectionsPassToTheLoadStoreUnits) {
  model::Fx_slot_tag& e = fx_entry(*map, 1, 111);
  e.iid = 7;
  ptr_assign(&e.exec, header_of(map), &out->mail[7], header_of(out));
  model::issue::rebuild_fx_taken(*map);  // an entry written by hand
  map->fxu_eligible = 1;  // the tours go on to the fixed-point passes
  start_manager(10);
  for (int k = 0; k < 3; ++k) {
    out->mail[7].go = 2;  // waiting (again, where the selection took it)
    run_cycles(1);
  }
  EXPECT_EQ(census_marks, std::vector<std::int64_t>(3, 0));
}

// The selection's tour, which the manager runs itself, stopped by a mailbox
// naming another op: the mismatch's call prints, dumps the queues, waits two
// cycles and ends the run, as the selection's own call does.
TEST_F(FxManager, ASelectionsMailboxMismatchEndsTheRunTwoCyclesLater) {
  model::Fx_slot_tag& e = fx_entry(*map, 0, 10);
  e.iid = 1;
  ptr_assign(&e.exec, header_of(map), &out->mail[1], header_of(out));
  out->mail[1].go = 2;
  out->mail[1].iid = 9;
  model::issue::rebuild_fx_taken(*map);  // an entry written by hand
  passing_id = 1;
  for (int u = 0; u < 8; ++u) map->issue_unit_control_lsu[u] = map->issue_unit_control_fxu[u] = {5, 0, 0, 0};
  map->issue_unit_control_lsu[0] = {3, 0, 0, 0};
  EXPECT_EXIT(
      {
        start_manager(30);
        run_cycles(3);
      },
      testing::ExitedWithCode(1),
      "1ERROR mailbox id - id 1 trace 0 issued from fx_slot\\[0\\]\\[10\\] mailbox iid 9 tr 0 at 30.000000\n"
      "(.|\n)* lsqa srq side 0 used 0  t 30.000000 \n(.|\n)*FATAL INTERNAL ERROR: zel based time 32.000000");
}

TEST_F(FxManager, AFullFprAgeOutCountStartsTheSweepOfItsThreadGroup) {
  map->amc_age_out[1][0].count = 16384;
  map->amc_age_out[1][1].count = 16383;
  start_manager(5);
  run_cycles(1);
  EXPECT_EQ(age_outs, kFour ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{0});
  if (!kFour) EXPECT_EQ(age_out_words, (std::vector<std::array<std::int64_t, 3>>{{1, 0, 16384}}));
  EXPECT_EQ(map->amc_age_out[1][0].count, kFour ? 16384 : 0);
  EXPECT_EQ(map->amc_age_out[1][1].count, 16383);
}

TEST_F(FxManager, TheLockIsTakenInTheFirstCycleOnAThreadRejectedMoreThan63Times) {
  if (kFour) GTEST_SKIP() << "four threads have no NTC-please lock";
  map->last_ntc_reject[0] = {4, 63, 66, 1};
  map->last_ntc_reject[1] = {5, 64, 77, 3};
  start_manager(1);
  run_cycles(1);
  EXPECT_EQ(map->ntc_please_check_mode, 1);
  EXPECT_GT(map->ntc_please_check_t, 1);
  EXPECT_EQ(map->cur_ntc_plz_gtag, 77);
  EXPECT_EQ(map->cur_ntc_plz_tr, 1);
  EXPECT_EQ(out->NTF[14].count, 1);
}

// The dispatch priority's line prints above issue debug level 4, in the
// print window only (a scroll print; four threads draw no priority).
TEST_F(FxManager, ThePriorityLinePrintsAboveDebugLevelFourInThePrintWindow) {
  struct Case {
    const char* name;
    std::int64_t debug;
    bool window_open, prints;
  };
  const Case cases[] = {
      {"level 5 in the window", 5, true, true},
      {"level 4 in the window", 4, true, false},
      {"level 5 before the window", 5, false, false},
  };
  out->scroll_end2 = 1000;
  std::int64_t cycle = 5;
  start_manager(cycle);
  for (const Case& k : cases) {
    out->scroll_begin2 = k.window_open ? 0 : cycle + 1;
    out->issue_debug = k.debug;
    testing::internal::CaptureStderr();
    run_cycles(1);
    const std::string lines = testing::internal::GetCapturedStderr();
    const std::string line =
        "FXLS PRIO " + std::to_string(map->fxls_priority) + " @ " + std::to_string(cycle) + ".000000\n";
    EXPECT_EQ(lines.find(line) != std::string::npos, k.prints && !kFour && kScrollPrints) << k.name << ": " << lines;
    ++cycle;
  }
}

// With the LSQA store-merge queue on, each cycle counts its held entries;
// with it off the count is left alone.
TEST_F(FxManager, TheStoreMergeCountTakesTheHeldEntriesOnlyWithTheQueueOn) {
  l1d->lsqa_store_merge[0].iid = 4;
  l1d->lsqa_store_merge[63].iid = 5;
  l1d->lsqa_store_merge_q = 1;
  l1d->lsqa_store_merge_num = 9;
  start_manager(5);
  run_cycles(1);
  EXPECT_EQ(l1d->lsqa_store_merge_num, 2);
  l1d->lsqa_store_merge_q = 0;
  l1d->lsqa_store_merge_num = 9;
  run_cycles(1);
  EXPECT_EQ(l1d->lsqa_store_merge_num, 9);
}

TEST_F(FxManager, AnLrqOrSrqCountThatIsNotTheSumOverThreadGroupsStopsTheRun) {
  l1d->store_q_used = 3;
  l1d->complete[0].srq_used_trg = 1;
  l1d->complete[1].srq_used_trg = 1;
  EXPECT_EXIT(
      {
        start_manager(7);
        run_cycles(1);
      },
      testing::ExitedWithCode(1), "ERROR store_q_used 3 = srq_used\\[0\\] 1 srq_used\\[1\\] 1 at 7.000000\n");
}

// The lock on its own: toggles, drops and the smallest time stamp.
class NtcPleaseLock : public IssueTest {
 protected:
  void lock(std::int64_t now) { model::issue::keep_ntc_please_lock(*map, *out, now); }
};

TEST_F(NtcPleaseLock, AToggleToModeZeroDropsTheLockAndADroppedLockIsNotReplacedAtOnce) {
  map->ntc_please_check_mode = 1;
  map->ntc_please_check_t = 100;
  map->cur_ntc_plz_gtag = 77;
  map->cur_ntc_plz_tr = 1;
  map->last_ntc_reject[0] = {4, 90, 66, 8};
  map->last_ntc_reject[1] = {5, 70, 77, 3};
  lock(50);
  EXPECT_EQ(out->NTF[16].count, 1);  // kept
  map->last_ntc_reject[1].count = 63;
  lock(51);
  EXPECT_EQ(map->cur_ntc_plz_gtag, 0);
  EXPECT_EQ(out->NTF[15].count, 1);
  lock(52);
  EXPECT_EQ(map->cur_ntc_plz_gtag, 66);
  EXPECT_EQ(map->cur_ntc_plz_tr, 0);
  lock(100);  // the toggle to mode 0
  EXPECT_EQ(map->ntc_please_check_mode, 0);
  EXPECT_EQ(map->cur_ntc_plz_gtag, 0);
  EXPECT_EQ(out->NTF[15].count, 2);
  EXPECT_EQ(out->NTF[14].count, 1);
}

TEST_F(NtcPleaseLock, TheOldestQualifyingRejectWinsAndALaterThreadWinsATie) {
  if (CORVANE_THREADS < 2) GTEST_SKIP() << "one thread";
  map->ntc_please_check_mode = 1;
  map->ntc_please_check_t = 1000;
  map->last_ntc_reject[0] = {4, 64, 66, 3};
  map->last_ntc_reject[1] = {5, 64, 77, 3};
  lock(10);
  EXPECT_EQ(map->cur_ntc_plz_tr, 1);
}

// The occupancy pass on its own.
class FxOccupancy : public IssueTest {
 protected:
  model::inst scratch{};
  bool count(std::int64_t now) { return model::issue::count_fx_occupancy(*map, scratch, *out, now); }

  model::Fx_slot_tag& put(int z, int p, std::int64_t id, std::int64_t trace, std::int64_t quad) {
    model::Fx_slot_tag& e = fx_entry(*map, z, p);
    e.iid = id;
    e.trace_iss = trace;
    e.slot = quad;
    ptr_assign(&e.exec, header_of(map), &out->mail[id % 2048], header_of(out));
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
    return e;
  }
};

constexpr std::int64_t kAll = CORVANE_THREADS;

TEST_F(FxOccupancy, PositionsCountWhatHoldsThemLiveEntriesOnlyWhatLives) {
  put(0, 5, 999999998, 1, 2).ready_time = 11;
  put(1, 7, 999999998, 1, 2).ready_time = 10;  // freed by the pass: counts nothing
  ASSERT_TRUE(count(10));
  EXPECT_EQ(fx_entry(*map, 0, 5).iid, 999999998);
  EXPECT_EQ(fx_entry(*map, 1, 7).iid, 0);
  EXPECT_EQ(out->temp_q_count[1].count, 1);
  EXPECT_EQ(out->temp_q_count[1].side2, 1);
  EXPECT_EQ(out->temp_q_count[kAll].count, 1);
  EXPECT_EQ(out->POWER_FXQ_ENTRY_HISTO[5].count, 1);
  EXPECT_EQ(scratch.z, 1);
  EXPECT_EQ(scratch.y, 0);
  EXPECT_EQ(map->ls_fxq_empty_in_a_row, 1);
  EXPECT_EQ(map->fxq_empty_in_a_row, 0);
  EXPECT_EQ(map->unified_queue_count[1].count, kFour ? 0 : 1);
  EXPECT_EQ(map->unified_queue_quad[2].count, kFour ? 0 : 1);
  EXPECT_EQ(map->unified_queue_thread[0][1].count, 1);
}

TEST_F(FxOccupancy, TheFixedPointHalfCountsBesideAStorePairOnlyAndIgnoredPositionsNotAtAll) {
  struct Case {
    std::int64_t access, issue_flag, ignore;
    std::int64_t positions;
  };
  const Case cases[] = {{0, 0, 0, 1}, {2, 0x40, 0, 2}, {2, 0x40, 1, 0}};
  std::int64_t now = 20;
  for (const Case& k : cases) {
    model::Fx_slot_tag& load_store = put(0, 7, 3, 0, 0);
    load_store.access_fx = k.access;
    load_store.issue_flag = k.issue_flag;
    model::issue::set_fx_ignore_count(*map, 0, 7, k.ignore);
    put(1, 7, 4, 0, 1);
    ASSERT_TRUE(count(++now));
    EXPECT_EQ(out->temp_q_count[0].count, k.positions) << k.access << k.ignore;
    EXPECT_EQ(scratch.z, k.ignore ? 0 : 1) << k.access << k.ignore;
    EXPECT_EQ(scratch.v, 1) << "live, counted or not";
  }
}

// An operation in the LSQA keeps its unified-queue position: the statistics
// leave its position out, the counts that dispatch tests do not. Each row
// runs with the load-store entry in the queue and in the LSQA.
TEST_F(FxOccupancy, APositionHeldInTheLsqaStillCountsForDispatchButNotInTheStatistics) {
  struct Case {
    const char* what;
    std::int64_t load_store_id, access, issue_flag, etype;
    bool fixed_point;
    std::int64_t statistics_positions;  // held positions of the statistics, in the queue
    std::int64_t quad_positions;        // positions counted for dispatch in the quads 1 and 3
  };
  const Case cases[] = {
      {"a load alone", 3, 1, 0, 0, false, 1, 1},
      {"a store pair beside its fixed-point half", 3, 2, 0x40, 0, true, 2, 2},
      {"a fixed-point entry beside a load", 3, 1, 0, 0, true, 1, 1},
      {"a store address counting only once forced", 3, 0, 0, 0x10, false, 1, 0},
      {"a fixed-point entry beside a freed load-store entry", 0, 1, 0, 0, true, 1, 1},
  };
  // Quad 1 of half 0 for the load-store entry, quad 3 of half 1 for the
  // fixed-point one (four threads pair the quads by parity: both in half 1).
  const auto dispatch_count = [this] { return map->unified_queue_count[0].count + map->unified_queue_count[1].count; };
  const auto quads = [this] { return map->unified_queue_quad[1].count + map->unified_queue_quad[3].count; };
  std::int64_t now = 40;
  for (const Case& k : cases) {
    std::int64_t counted[2] = {}, quad_counted[2] = {}, positions[2] = {};
    for (const std::int64_t in_lsqa : {0, 1}) {
      SCOPED_TRACE(std::string(k.what) + (in_lsqa ? ", in the LSQA" : ", in the queue"));
      fx_entry(*map, 0, 7) = {};
      fx_entry(*map, 1, 7) = {};
      for (auto& c : map->unified_queue_count) c.count = 0;
      for (auto& q : map->unified_queue_quad) q.count = 0;
      model::Fx_slot_tag& load_store = put(0, 7, k.load_store_id, 0, 1);
      load_store.access_fx = k.access;
      load_store.issue_flag = k.issue_flag;
      load_store.etype = k.etype;
      model::issue::set_fx_ignore_count(*map, 0, 7, in_lsqa);
      if (k.fixed_point) put(1, 7, 4, 0, 3);
      ASSERT_TRUE(count(++now));
      counted[in_lsqa] = dispatch_count();
      quad_counted[in_lsqa] = quads();
      positions[in_lsqa] = out->temp_q_count[kAll].count;
      EXPECT_EQ(scratch.z, in_lsqa ? 0 : 1);
    }
    SCOPED_TRACE(k.what);
    EXPECT_EQ(counted[1], counted[0]);
    EXPECT_EQ(counted[0], k.quad_positions);
    if (!kFour) EXPECT_EQ(quad_counted[1], quad_counted[0]);
    if (!kFour) EXPECT_EQ(quad_counted[0], k.quad_positions);
    EXPECT_EQ(positions[0], k.statistics_positions);
    EXPECT_EQ(positions[1], 0);
  }
  model::issue::set_fx_ignore_count(*map, 0, 7, 1);
  fx_entry(*map, 0, 7).iid = 3;
  fx_entry(*map, 0, 7).slot = 8;
  model::issue::rebuild_fx_taken(*map);
  EXPECT_FALSE(count(++now)) << "a quad above 7 stops the pass in the LSQA too";
}

TEST_F(FxOccupancy, AnEntryMarkedWithBit0x10CountsForItsQuadOnlyFromItsForceCycle) {
  model::Fx_slot_tag& e = put(0, 9, 3, 0, 3);
  e.etype = 0x10;
  ASSERT_TRUE(count(30));
  EXPECT_EQ(out->temp_q_count[0].count, 1);
  EXPECT_EQ(out->temp_q_count[0].side3, 0);
  e.force_count = 32;
  ASSERT_TRUE(count(31));
  EXPECT_EQ(out->temp_q_count[0].side3, 0);
  ASSERT_TRUE(count(32));
  EXPECT_EQ(out->temp_q_count[0].side3, 1);
  e.slot = 8;
  put(1, 50, 999999998, 0, 0).ready_time = 33;
  EXPECT_FALSE(count(33));
  EXPECT_EQ(fx_entry(*map, 1, 50).iid, 0) << "a stopped pass still frees what is due above it";
}

// An indexed floating-point store: its address op carries the fixed-point-form
// mark (issue_flag 0x40) and its data op waits one position below, in the
// fixed-point half. Their one unified-queue position counts once, by the data
// op, and by the address op once the data op has left.
TEST_F(FxOccupancy, AnIndexedFloatingPointStoreCountsItsPositionOnce) {
  model::Fx_slot_tag& address = put(0, 9, 3, 0, 3);
  address.etype = 0x10;
  address.issue_flag = 0x40;
  model::Fx_slot_tag& data = put(1, 8, 4, 0, 3);
  data.access_fx = 2;
  data.issue_flag = 0x240;
  ASSERT_TRUE(count(30));
  EXPECT_EQ(out->temp_q_count[0].count, 2);
  EXPECT_EQ(out->temp_q_count[0].side3, 1);
  data.iid = 0;
  model::issue::rebuild_fx_taken(*map);
  address.force_count = 31;
  ASSERT_TRUE(count(31));
  EXPECT_EQ(out->temp_q_count[0].count, 1);
  EXPECT_EQ(out->temp_q_count[0].side3, 1);
}

TEST_F(FxOccupancy, EmptyRunsAreBookedWhenTheyEndAndLongOnesShareBucket21) {
  for (std::int64_t now = 1; now <= 25; ++now) ASSERT_TRUE(count(now));
  EXPECT_EQ(out->POWER_FXQ_EMPTY_HISTO[2][21].count, 0);
  put(1, 0, 999999998, 0, 0).ready_time = 27;
  ASSERT_TRUE(count(26));
  EXPECT_EQ(out->POWER_FXQ_EMPTY_HISTO[2][21].count, 1);
  EXPECT_EQ(out->POWER_FXQ_EMPTY_HISTO[1][21].count, 0);  // the fixed-point half goes on empty
  EXPECT_EQ(map->fx_fxq_empty_in_a_row, 26);
}

TEST_F(FxOccupancy, WaitingEntriesAreBookedAtTheNextPassUnlessThereAreAHundred) {
  for (int p = 0; p < 100; ++p) {
    put(0, p, 100 + p, 1, 0);
    out->mail[100 + p].go = 2;
  }
  ASSERT_TRUE(count(40));
  EXPECT_EQ(out->fx_ready[1][0][100].count, 100);
  EXPECT_EQ(scratch.w, 100);
  fx_entry(*map, 0, 99).iid = 0;
  ASSERT_TRUE(count(41));
  EXPECT_EQ(out->fx_ready[1][0][0].count, 1);  // the empty cycle before 40
  for (int n = 1; n < 100; ++n) EXPECT_EQ(out->fx_ready[1][0][n].count, 0) << n;
  ASSERT_TRUE(count(42));
  EXPECT_EQ(out->fx_ready[1][0][99].count, 1);
  EXPECT_EQ(out->fx_ready[kAll][0][99].count, 1);
}

// Every position below the one dispatch places at next is free, so the pass
// begins there: an entry at that position counts as one above it does.
TEST_F(FxOccupancy, ThePassBeginsWhereDispatchPlacesNext) {
  for (const std::int64_t start : {0, 40}) {
    SetUp();  // a fresh queue for every start
    map->grup_fx_issue_q_start = start;
    put(0, 40, 7, 1, 2);
    put(1, 90, 8, 1, 3);
    ASSERT_TRUE(count(10));
    EXPECT_EQ(out->temp_q_count[1].count, 2) << start;
    EXPECT_EQ(out->temp_q_count[1].side2, 1) << start;
    EXPECT_EQ(out->temp_q_count[1].side3, 1) << start;
    EXPECT_EQ(out->POWER_FXQ_ENTRY_HISTO[40].count, 1) << start;
    EXPECT_EQ(out->POWER_FXQ_ENTRY_HISTO[90].count, 1) << start;
    EXPECT_EQ(scratch.z, 2) << start;
  }
}

// Entries at the pass's start and in the last positions count, whatever the
// number of positions between them.
TEST_F(FxOccupancy, EveryEntryFromThePassesStartToTheLastPositionCounts) {
  for (const int start : {0, 103, 104, 105, 106, 107, 108, 109, 110, 111}) {
    SetUp();  // a fresh queue for every start
    map->grup_fx_issue_q_start = start;
    put(0, start, 7, 1, 2);
    int above = 0;
    for (int p = std::max(start + 1, 109); p < 112; ++p, ++above) put(1, p, p, 1, 3);
    ASSERT_TRUE(count(10));
    EXPECT_EQ(out->temp_q_count[1].count, 1 + above) << start;
    EXPECT_EQ(out->temp_q_count[1].side2, 1) << start;
    EXPECT_EQ(out->temp_q_count[1].side3, above) << start;
    EXPECT_EQ(scratch.z, 1 + above) << start;
  }
}

// The entry histogram has a bucket for positions 0 to 99 only; every
// position counts in the other figures, on both sides of the histogram's end
// and of the bit words' boundary, from every start.
TEST_F(FxOccupancy, TheEntryHistogramEndsAtPosition99AndEveryPositionCountsOnBothSides) {
  const int positions[] = {63, 64, 98, 99, 100, 101, 111};
  for (const int start : {0, 64, 99, 100, 101}) {
    SetUp();  // a fresh queue for every start
    map->grup_fx_issue_q_start = start;
    int held = 0;
    for (const int p : positions) {
      if (p < start) continue;
      put(p % 2, p, 10 + p, 1, 2);
      ++held;
    }
    ASSERT_TRUE(count(10));
    EXPECT_EQ(out->temp_q_count[1].count, held) << start;
    EXPECT_EQ(scratch.z, held) << start;
    for (const int p : {63, 64, 98, 99})
      EXPECT_EQ(out->POWER_FXQ_ENTRY_HISTO[p].count, p >= start ? 1 : 0) << start << " " << p;
    // The positions above the histogram's end count nowhere beyond it.
    for (const model::Count_tag& bucket : out->POWER_FPQ_HISTO) EXPECT_EQ(bucket.count, 0) << start;
  }
}

// Positions above the entry histogram's end add to none of its buckets, the
// first among them, while every other figure counts them.
TEST_F(FxOccupancy, PositionsAboveTheHistogramsEndAddToNoBucket) {
  map->grup_fx_issue_q_start = 100;
  for (int p = 100; p < 112; ++p) put(p % 2, p, 10 + p, 1, 2);
  ASSERT_TRUE(count(10));
  for (const model::Count_tag& bucket : out->POWER_FXQ_ENTRY_HISTO) EXPECT_EQ(bucket.count, 0);
  EXPECT_EQ(out->temp_q_count[1].count, 12);
  EXPECT_EQ(scratch.z, 12);
}

// A quad above 7 stops the pass on either side of the histogram's end, and
// what is due is still freed everywhere.
TEST_F(FxOccupancy, AQuadAbove7StopsThePassBelowAndAboveTheHistogramsEnd) {
  for (const int bad : {99, 100}) {
    SetUp();
    put(0, bad, 7, 1, 8);
    put(1, 30, 999999998, 0, 0).ready_time = 5;
    put(1, 110, 999999998, 0, 0).ready_time = 5;
    EXPECT_FALSE(count(5)) << bad;
    EXPECT_EQ(fx_entry(*map, 1, 30).iid, 0) << bad;
    EXPECT_EQ(fx_entry(*map, 1, 110).iid, 0) << bad;
  }
}

// A stopped pass leaves every count as it stood at the stop: the positions
// below it, and the stopping entry's position but not its quad.
TEST_F(FxOccupancy, AStoppedPassLeavesTheCountsOfThePositionsBelowTheStop) {
  out->mail[10].go = 2;
  put(0, 10, 10, 1, 2);
  put(1, 20, 20, 1, 8);
  put(1, 30, 30, 1, 3);
  EXPECT_FALSE(count(5));
  EXPECT_EQ(scratch.x, 20);
  for (const std::int64_t row : {std::int64_t{1}, kAll}) {
    EXPECT_EQ(out->temp_q_count[row].count, 2) << row;
    EXPECT_EQ(out->temp_q_count[row].side2, 1) << row;
    EXPECT_EQ(out->temp_q_count[row].side3, 0) << row;
    EXPECT_EQ(out->fx_ready[row][0][100].count, 1) << row;
  }
  EXPECT_EQ(scratch.z, 2);
  EXPECT_EQ(scratch.y, 1);
  EXPECT_EQ(scratch.v, 0);
  EXPECT_EQ(scratch.w, 1);
}

// A stopped pass counts no position above its stop, whichever halves hold
// the stopping position and the positions above it, though it may visit the
// positions of one half before those of both.
TEST_F(FxOccupancy, AStoppedPassCountsNothingAboveItsStopWhicheverHalvesHoldThem) {
  struct Case {
    const char* name;
    bool load_store, fixed_point;  // the halves holding the stopping position 20
  };
  for (const Case c : {Case{"fixed-point half", false, true}, Case{"both halves", true, true},
                       Case{"load-store half", true, false}}) {
    SetUp();
    for (const int id : {10, 40, 50, 51, 60, 70}) out->mail[id].go = 2;
    put(1, 10, 10, 1, 2);
    if (c.load_store) put(0, 20, 20, 1, 8);
    if (c.fixed_point) put(1, 20, 21, 1, c.load_store ? 3 : 8);
    put(1, 40, 40, 1, 3);
    put(0, 50, 50, 1, 3);
    put(1, 50, 51, 1, 3);
    put(0, 60, 60, 1, 3);
    put(1, 70, 70, 1, 3);
    EXPECT_FALSE(count(5)) << c.name;
    EXPECT_EQ(scratch.x, 20) << c.name;
    EXPECT_EQ(scratch.z, 2) << c.name;
    EXPECT_EQ(scratch.y, 0) << c.name;
    EXPECT_EQ(scratch.v, 1) << c.name;
    EXPECT_EQ(scratch.w, 1) << c.name;
    for (const int p : {10, 20, 40, 50, 60, 70})
      EXPECT_EQ(out->POWER_FXQ_ENTRY_HISTO[p].count, p <= 20 ? 1 : 0) << c.name << " position " << p;
    for (const std::int64_t row : {std::int64_t{1}, kAll}) {
      EXPECT_EQ(out->temp_q_count[row].count, 2) << c.name << " row " << row;
      EXPECT_EQ(out->temp_q_count[row].side3, 0) << c.name << " row " << row;
      EXPECT_EQ(out->fx_ready[row][0][100].count, 0) << c.name << " row " << row;
      EXPECT_EQ(out->fx_ready[row][1][100].count, 1) << c.name << " row " << row;
    }
  }
}

// The quad counts' debug lines follow the positions' order, whichever
// halves hold them.
TEST_F(FxOccupancy, TheQuadCountLinesComeInPositionOrder) {
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000;
  out->issue_debug = 7;
  put(0, 10, 10, 1, 2);
  put(0, 20, 20, 1, 2);
  put(1, 20, 21, 1, 2);
  put(1, 30, 30, 1, 2);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(count(5));
  const std::string lines = testing::internal::GetCapturedStderr();
  std::vector<std::size_t> at;
  for (const char* line : {"count fx0 quad id 0 trace 1 slot 2 at [10]", "count fx0 quad id 0 trace 1 slot 2 at [20]",
                           "count fx1 quad id 0 trace 1 slot 2 at [30]"})
    at.push_back(lines.find(line));
  EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0) << lines;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << lines;
}

// The pass notes the entries waiting for selection, by half and position,
// for the readiness scan of its cycle; a scan in another cycle reads the
// entries again.
TEST_F(FxOccupancy, ThePassNotesTheWaitingEntriesForTheScanOfItsCycleOnly) {
  out->mail[3].go = out->mail[5].go = out->mail[6].go = 2;
  out->mail[4].go = 3;  // failed its test
  put(0, 20, 3, 0, 1);
  put(1, 20, 4, 0, 1);
  put(1, 63, 5, 0, 1);
  put(1, 64, 6, 0, 1);
  put(0, 30, 999999998, 0, 1).ready_time = 99;  // released: its mailbox is no longer its op's
  out->mail[999999998 % 2048].go = 2;
  ASSERT_TRUE(count(50));
  out->mail[4].go = 2;  // waits from now on
  const auto positions = [](const model::issue::FxPositions& set) {
    std::vector<int> found;
    for (int p = 0; p < model::issue::kFxPositions; ++p)
      if (set.has(p)) found.push_back(p);
    return found;
  };
  const model::issue::FxPositions(&noted)[2] = model::issue::waiting_positions(*map, 50);
  EXPECT_EQ(positions(noted[0]), (std::vector<int>{20}));
  EXPECT_EQ(positions(noted[1]), (std::vector<int>{63, 64}));
  const model::issue::FxPositions(&later)[2] = model::issue::waiting_positions(*map, 51);
  EXPECT_EQ(positions(later[0]), (std::vector<int>{20}));
  EXPECT_EQ(positions(later[1]), (std::vector<int>{20, 63, 64}));
}

class SrqSignals : public IssueTest {};

TEST_F(SrqSignals, TheSignalsDueNowLowerTheCountersAndClearTheirSlot) {
  map->the_real_number_of_traces = CORVANE_THREADS;
  l1d->store_q_used = l1d->r_store_q_used = 5;
  l1d->complete[0].srq_used = l1d->complete[0].r_srq_used = l1d->complete[0].r_srq_used_cmpl = 5;
  l1d->complete[0].srq_used_trg = l1d->complete[0].r_srq_used_trg = 5;
  l1d->srq_signal[5][0] = {105, 2};
  if (CORVANE_THREADS > 1) l1d->srq_signal[5][1] = {95, 1};
  run_on_op(m::mapper::receive_srq_signals_inst, 105, [](model::inst&) {});
  EXPECT_EQ(l1d->store_q_used, 3);
  EXPECT_EQ(l1d->r_store_q_used, 3);
  EXPECT_EQ(l1d->complete[0].r_srq_used_cmpl, 3);
  EXPECT_EQ(l1d->complete[0].r_srq_used_trg, 3);
  EXPECT_EQ(l1d->srq_signal[5][0].xt, 0);
  EXPECT_EQ(l1d->srq_signal[5][0].num, 0);
  if (CORVANE_THREADS > 1) EXPECT_EQ(l1d->srq_signal[5][1].num, 1);
  EXPECT_EQ(out->PMU_SRQ_num, 0);  // the manager's record has no allocation time
}

}  // namespace
}  // namespace issue_test
