// The wait of a missed load for its data, its flushed release, the
// four-thread announcement and the trailer, on the fx-pipe fixture: a load
// that holds LMQ entry 4 enters the method in cycle t0 = kIssue, the nest's
// announcement and data are written into the entry by hand, and recorders
// stand in for the mapper's target, bus and issue services.
#define LOAD_FIXTURE_REAL_MISS_WAIT
#include <gmock/gmock.h>

#include <array>

#include "model/common/operation.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::FlushRenames;
using fx_test::HandleFlush;
using fx_test::ResetFlush;
using fx_test::SetTargets;
using fx_test::SetUqDealloc;
using fx_test::UnsetTargets;

constexpr std::int64_t t0 = kIssue;
constexpr std::int64_t kEntry = 4;

// The last enumerator is the number of services and sizes the array of records below.
enum Service { LsuStart, DepWrite, ClearRq, MisalignedFlush, kServices };
std::array<fx_test::Calls, kServices> services;
std::int64_t dep_distance = 0;  // w at the dependency write

// One recorder is instantiated for each service, so every replaced method writes to its own
// record.
template <Service K>
kernel::Task<> recorder(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  fx_test::Calls& r = services[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.x = op->x;
  // The z of a record holds the operation's y here, not its z.
  r.z = op->y;
  if constexpr (K == DepWrite) dep_distance = op->w;
  // The flush of a misaligned load does not return to its caller: the load's agent ends inside it.
  // A recorder that returned would let the load go on past the flush.
  if constexpr (K == MisalignedFlush) co_await kernel::end_agent();
}
// The initializer runs before any test starts, so the replacements are in place when the first
// load enters its wait.
const bool recorders =
    model::replace_method_for_test<&recorder<LsuStart>>(m::mapper::set_targets_lsu_start_inst) &&
    model::replace_method_for_test<&recorder<DepWrite>>(m::mapper::set_dep_load_write_inst) &&
    model::replace_method_for_test<&recorder<ClearRq>>(m::mapper::clear_rq_issue_inst) &&
    model::replace_method_for_test<&recorder<MisalignedFlush>>(m::fx_unit::flush_misalligned_load_inst);

class DataReturnTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    services = {};
    dep_distance = 0;
    for (auto& e : l1->LMQ) e = {};
    for (auto& slot : map->result_bus_lsu[0]) slot = {};
    // One missed load is counted from the start, so a single release brings both counters to 0 and
    // a second one would show as -1.
    l1->load_q_used_miss = map->dispatch[0].load_q_used_miss = 1;
    // The queue counts 5 loads in both places, and a flushed load that gives its entry back leaves
    // 4.
    l1->load_q_used = map->flush[0].lrq_used = 5;
  }

  // A load of 8 bytes at 0x1000 (sector 0) that sent its own miss, waiting in
  // entry k from cycle t0.
  model::inst& waiting(std::int64_t k = kEntry, model::MethodId method = m::fx_unit::load_wants_coming_inst) {
    model::inst& op = load(method);
    op.addr_end = 0x1007;
    op.xaddr_a = 0x1000;
    op.load_L1_miss = 3;
    op.lmq_num = k;
    // This pointer is the load's hold on the entry. The release looks at it, so a load that has
    // already given its share back cannot give it back twice.
    ptr_assign(&op.lmq_slot_held, header_of(&op), &l1->LMQ[k], header_of(l1));
    hold_lrq_entry(op);
    model::LMQ_tag& e = l1->LMQ[k];
    e.using_ = 1;
    // The load's share of the entry, which its release takes off. Tests that need the entry to
    // outlive the load set 2.
    e.load_count = 1;
    e.miss_addr = 0x1000;
    e.inst_id = 500;
    e.number = k;
    return op;
  }
  model::inst& waiting_prefetch(std::int64_t rq) {
    model::inst& op = waiting();
    op.id = 9000;
    op.prefetch = 1;
    op.dtag = 1;
    op.rq = rq;
    // A prefetch is counted here besides load_count, and both have to be 0 after its release.
    entry().load_count_nc = 1;
    return op;
  }
  model::LMQ_tag& entry(std::int64_t k = kEntry) { return l1->LMQ[k]; }
  // The nest announces sector 0 in cycle t and its data are in the L1.
  void announce(std::int64_t t, bool valid = true) {
    // pre_valid holds the cycle of the announcement itself, not a flag, so a later announcement is
    // told from an earlier one by its number.
    entry().sector[0].pre_valid = t;
    entry().sector[0].valid = valid ? 1 : 0;
  }
  // The ten slots are reused, so a result belongs to cycle t only if its bbusy_time is t.
  const model::Result_bus_lsu_tag& bus(std::int64_t t) const { return map->result_bus_lsu[0][t % 10]; }

  // The cycles after the data cycle d: the write-array cycle, the finish and
  // the hand-over to the load completion.
  std::int64_t write_array_cycle(std::int64_t d) const {
    // Without the extra array cycle and the extra stage, data in cycle 14 give the write-array
    // cycle 16.
    return d + 2 + map->dwyn_extra_cache_access_cycle + (st->extra_lsu_load_stage != 0 ? 1 : 0);
  }
  std::int64_t hand_over_cycle(std::int64_t d) const {
    // The finish delay of the side comes on top of six fixed cycles: write-array cycle 16 without
    // a delay gives 22.
    return write_array_cycle(d) + 2 + map->delay_lsu_ops_side[0].count + 4;
  }
  static std::int64_t wake_up_delay() { return kFour ? 2 : 1; }
  bool waits(const model::inst& op) const { return has_agent(&op); }
};

TEST_F(DataReturnTest, ALoadAnnouncedAtTheHandOverWakesItsDependantsAndFinishesOnTime) {
  // With 0 the announcement is there when the load enters the wait; with 3 the load has to poll
  // first.
  for (const std::int64_t later : {0, 3}) {
    SCOPED_TRACE(later);
    restart();
    model::inst& op = waiting();
    const std::int64_t tA = t0 + later;
    run_until(tA - 1);
    announce(tA);
    run_until(tA + 3);
    EXPECT_EQ(calls[SetTargets].count, 1);
    // The targets wake one cycle after the announcement, two in the four-thread build, while the
    // dependency write stays at the second cycle in both.
    EXPECT_EQ(calls[SetTargets].cycle, tA + wake_up_delay());
    EXPECT_EQ(services[DepWrite].cycle, tA + 2);
    EXPECT_EQ(dep_distance, map->dwyn_extra_cache_access_cycle + 5 + (st->extra_lsu_load_stage != 0 ? 1 : 0));
    EXPECT_EQ(bus(tA + 4).bbusy_time, tA + 4);
    EXPECT_EQ(bus(tA + 4).count, 1);
    EXPECT_EQ(bus(tA + 4).bbusy_src, 1);
    EXPECT_EQ(st->PREVALID[0].count, 1);
    // For an announcement three cycles late these are the four polling cycles t0 to t0 + 3 and two
    // more, 6 in all.
    EXPECT_EQ(stall(90), later + 3);  // each polling cycle, then tA + 2 and tA + 3
    const std::int64_t d = tA + 4, w = write_array_cycle(d), h = hand_over_cycle(d);
    run_until(w);
    EXPECT_EQ(map->load_dep_write[0][(w + 1) % 32].xtime, w + 1);
    // The load keeps its share of the entry through the write-array cycle and gives it back two
    // cycles later, ahead of its completion.
    EXPECT_EQ(entry().load_count, 1);
    run_until(w + 1);
    EXPECT_EQ(map->cmpl[3].finished[2].ftime, w + 1 + st->pmu_d_lsu);
    EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 205);
    EXPECT_EQ(st->FINISH[2][0].count, 1);
    run_until(w + 2);
    EXPECT_EQ(entry().load_count, 0);
    EXPECT_EQ(l1->load_q_used_miss, 0);
    EXPECT_EQ(map->dispatch[0].load_q_used_miss, 0);
    run_until(h + 1);
    EXPECT_EQ(map->cmpl[3].finished[2].xtime, h);
    EXPECT_EQ(map->cmpl[3].count[0].count, 0);
    EXPECT_EQ(op.cmpl_index, 1000);
    EXPECT_EQ(completed_at(), h + 1);
    EXPECT_EQ(st->PREVALID[3].count, 1);
    EXPECT_EQ(st->POWER_CWF, 1);
    // An undisturbed load never withdraws its wake-up.
    EXPECT_EQ(calls[UnsetTargets].count, 0);
  }
}

TEST_F(DataReturnTest, TheBusReservationCountsTheLoadsOfItsCycleAndTheLoadStartLineSaysHow) {
  st->issue_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  // Cycles 4 and 14 share slot 4. The old count of 7 must be dropped, not raised: two loads of
  // cycle 14 give 2, not 9.
  map->result_bus_lsu[0][(t0 + 4) % 10] = {t0 + 4 - 10, 0, 7};  // a reservation of ten cycles before
  waiting();
  announce(t0);
  model::inst& second = waiting(5);
  second.id = 501;
  // The second load gets no announcement. The start time in its entry is what makes it reserve the
  // bus, through the second of the two paths, and it is set back to 0 once used. The start service
  // is then called for the first load alone.
  entry(5).lsu_start = t0;
  entry(5).inst_id = 501;
  testing::internal::CaptureStderr();
  run_until(t0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bus(t0 + 4).count, 2);
  EXPECT_THAT(err, testing::HasSubstr("id 500 trace 0 SET result_bus_lsu[0][14] src 1 load coming at 10.000000\n"));
  EXPECT_THAT(err, testing::HasSubstr("id 501 trace 0 SET result_bus_lsu[0][14] src 1 load coming2 at 10.000000\n"));
  EXPECT_EQ(services[LsuStart].count, 1);
  EXPECT_EQ(entry(5).lsu_start, 0);
}

// The wake-up is taken back when the sector is announced again (by the
// cycle after the announcement) or its data are not there in the data cycle;
// the load polls again and reserves the bus anew.
TEST_F(DataReturnTest, AReannouncementOrMissingDataWithdrawsTheWakeUpAndPollsAgain) {
  struct Case {
    const char* name;
    // A new announcement replaces the cycle in pre_valid, and the difference from the cycle the
    // load woke up for tells it that its data will come later.
    std::int64_t again;  // cycles after the announcement; 0: none
    bool valid;
    int prevalid_row;     // the PREVALID counter of the withdrawal, -1 none
  };
  const Case cases[] = {
      {"again in tA + 1", 1, true, 1},
      {"again in tA + 2", 2, true, 1},
      {"again in tA + 3", 3, true, 2},
      {"again in tA + 4", 4, true, -1},
      {"data not valid", 0, false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = waiting();
    announce(t0, k.valid);
    entry().sector_came[0] = {1, t0};
    // The second announcement is written just before its cycle runs, so the load finds it in that
    // cycle and no earlier.
    if (k.again != 0) {
      run_until(t0 + k.again - 1);
      announce(t0 + k.again);
    }
    run_until(t0 + 4);
    // The wake-up is withdrawn exactly once by the data cycle, whichever cycle noticed the change.
    EXPECT_EQ(calls[UnsetTargets].count, 1);
    for (int row = 1; row <= 2; ++row) EXPECT_EQ(st->PREVALID[row].count, k.prevalid_row == row ? 1 : 0) << row;
    EXPECT_TRUE(waits(op));
    if (k.again != 0) {
      // The data cycle is counted from the second announcement: with t0 = 10 and a repeat in cycle
      // 13 the bus is reserved for cycle 17 and no longer for 14.
      EXPECT_EQ(bus(t0 + k.again + 4).bbusy_time, t0 + k.again + 4);
      EXPECT_EQ(st->PREVALID[0].count, 2);
      run_until(hand_over_cycle(t0 + k.again + 4) + 1);
      EXPECT_EQ(completed_at(), hand_over_cycle(t0 + k.again + 4) + 1);
    } else {
      // Missing data clear the announcement and its record. Otherwise the polling load would take
      // the same stale announcement again.
      EXPECT_EQ(entry().sector[0].pre_valid, 0);
      EXPECT_EQ(entry().sector_came[0].signal + entry().sector_came[0].when, 0);
      run_until(t0 + 20);
      EXPECT_EQ(st->PREVALID[0].count, 1);  // no announcement since
      EXPECT_TRUE(waits(op));
    }
  }
}

TEST_F(DataReturnTest, APrefetchOperationNeverReservesOrWakesAndEndsAtItsDataCycle) {
  std::int64_t staged[2] = {};
  for (const std::int64_t rq : {0, 1}) {
    SCOPED_TRACE(rq);
    restart();
    model::inst& op = waiting_prefetch(rq);
    announce(t0);
    run_until(t0 + 4);
    // Without a reservation the prefetch ends in its data cycle. With one it stays four cycles
    // more and then clears the reservation.
    EXPECT_EQ(waits(op), rq != 0);
    EXPECT_EQ(calls[SetTargets].count + services[DepWrite].count, 0);
    EXPECT_EQ(bus(t0 + 4).bbusy_time, 0);
    // The share of the entry is given back in the data cycle in both cases, so the longer stay
    // does not hold the entry.
    EXPECT_EQ(entry().load_count, 0);
    EXPECT_EQ(entry().load_count_nc, 0);
    EXPECT_EQ(l1->load_q_used_miss, 0);
    run_until(t0 + 8);
    EXPECT_FALSE(waits(op));
    EXPECT_EQ(services[ClearRq].count, rq);
    if (rq != 0) EXPECT_EQ(services[ClearRq].cycle, t0 + 8);
    EXPECT_EQ(completed_at(), -1);
    for (const auto& col : st->POWER_LSU_RCY[0][0]) staged[rq] += col.count;
  }
  EXPECT_EQ(staged[1], staged[0] + 1) << "the resume after the reservation's wait is a staged cycle";
}

// A flush ends the load through its flushed release, which gives the LMQ
// share back only while the load still holds it.
TEST_F(DataReturnTest, AFlushEndsTheLoadAndReleasesWhatItStillHolds) {
  struct Case {
    const char* name;
    std::int64_t flush_at;  // cycles after t0; 0: the first cycle of the delay
    bool announced;
    int rcy_flushed;  // counted in the flushed row of POWER_LSU_RCY
  };
  const Case cases[] = {
      {"while polling", 2, false, 0},
      {"in the wake-up", 1, true, 0},
      {"in the delay", 0, true, 1},  // flush_at from the release on
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = waiting();
    entry().load_count = 2;  // another load shares the entry
    // A flush before the data arrive takes the sector's request mark back; a flush after the
    // release must leave it alone, since the load no longer holds the entry.
    entry().sector[0].asked_for = 1;
    map->reject[0] = {500, 1};
    if (k.announced) announce(t0);
    // The load gives its share back two cycles after the write-array cycle. The flush comes in the
    // cycle after that, so it meets a load that holds nothing of the entry any more: data in 14,
    // write in 16, release in 18, flush in 19.
    const std::int64_t at = k.flush_at == 0 ? write_array_cycle(t0 + 4) + 3 : t0 + k.flush_at;
    run_until(at - 1);
    flush_thread();
    run_until(at + 6);
    EXPECT_FALSE(waits(op));
    EXPECT_EQ(completed_at(), -1);
    // The count was 2, so 1 shows a single release in every case, by the flush or by the normal
    // path before it.
    EXPECT_EQ(entry().load_count, 1);  // released once
    EXPECT_EQ(map->dispatch[0].load_q_used_miss, 0);
    EXPECT_EQ(l1->load_q_used, 4);
    EXPECT_EQ(map->flush[0].lrq_used, 4);
    EXPECT_EQ(l1->LRQ[5].iid, 0);
    EXPECT_EQ(entry().sector[0].asked_for, k.flush_at == 0 ? 1 : 0);
    EXPECT_EQ(map->reject[0].on, 0);  // cleared by the polling flush or a wake-up cycle
    std::int64_t flushed_rows = 0;
    for (const auto& col : st->POWER_LSU_RCY[0][2]) flushed_rows += col.count;
    EXPECT_EQ(flushed_rows, k.rcy_flushed);
  }
}

// The critical-word-first count comes before the flush test of its cycle.
TEST_F(DataReturnTest, ALoadFlushedInItsCriticalWordCycleStillCountsIt) {
  // The data cycle is t0 + 4 and the critical word is counted in t0 + 5. A flush in t0 + 4 comes
  // before the count, and one in t0 + 5 meets it in the same cycle and is too late to stop it.
  for (const std::int64_t flush_at : {4, 5, 6}) {
    SCOPED_TRACE(flush_at);
    restart();
    waiting();
    announce(t0);
    run_until(t0 + flush_at - 1);
    flush_thread();
    run_until(t0 + flush_at + 3);
    EXPECT_EQ(st->POWER_CWF, flush_at >= 5 ? 1 : 0);
  }
}

TEST_F(DataReturnTest, TheNestsLmqFlushFlushesTheThreadFromTheLoadsGroup) {
  model::inst& op = waiting();
  // The flush is to cover the load's whole group. It is handed the id before the group's first
  // one, 479 for 480, so that the group's first instruction is flushed too.
  map->cmpl[3].iid = 480;
  entry().flush_lhx_t = t0 + 2;
  run_until(t0 + 2);
  EXPECT_EQ(calls[HandleFlush].count, 1);
  EXPECT_EQ(calls[HandleFlush].z, 479);
  EXPECT_EQ(calls[FlushRenames].cycle, t0 + 2);
  EXPECT_EQ(op.cmp_slot_match, 8);
  EXPECT_EQ(map->flush[0].br_gtag, 40);
  EXPECT_EQ(st->POWER_FLUSH[0][2].count, 1);
  EXPECT_EQ(st->LHS[6].count, 1);
  EXPECT_EQ(op.state, 4);
  EXPECT_EQ(entry().load_count, 0);
  // The flush is reset in the cycle after it was raised, and the load itself ends through it as
  // well.
  run_until(t0 + 3);
  EXPECT_EQ(calls[ResetFlush].cycle, t0 + 3);
  run_until(t0 + 10);
  EXPECT_FALSE(waits(op));
}

TEST_F(DataReturnTest, ALineCrossingLoadTakesItsDataOnlyFromTheL1OrTheL15) {
  if (kFour) GTEST_SKIP() << "four threads check no line crossing at the data cycle";
  for (const std::int64_t source : {1, 5, 2}) {
    SCOPED_TRACE(source);
    restart();
    model::inst& op = waiting();
    // The 16 bytes from 0x1018 to 0x1027 lie on both sides of 0x1020.
    op.addr = 0x1018;
    op.addr_end = 0x1027;
    announce(t0);
    // announce() does not write the source, so it is set separately before the data cycle reads
    // it.
    entry().sector[0].src = source;
    run_until(t0 + 5);
    const bool takes = source != 2;
    EXPECT_EQ(st->MISALIGNED[0][11].count, takes ? 1 : 0);
    EXPECT_EQ(st->MISALIGNED[model::all_threads_row()][11].count, takes ? 1 : 0);
    EXPECT_EQ(services[MisalignedFlush].count, takes ? 0 : 1);
    // Data from another source flush the load: its share of the entry is released, the wake-up is
    // withdrawn, and the source is passed on to the flush.
    if (!takes) {
      EXPECT_EQ(services[MisalignedFlush].x, 13);
      EXPECT_EQ(services[MisalignedFlush].z, 2);
      EXPECT_EQ(entry().load_count, 0);
      EXPECT_EQ(calls[UnsetTargets].count, 1);
    }
  }
}

TEST_F(DataReturnTest, TheFinishWaitsWhileItsOwnEntryStillFillsTheLine) {
  model::inst& op = waiting();
  // The entry has to look as if it were still filling after this load has left it: valid_source is
  // set, and the second share keeps using_ at 1.
  announce(t0);
  entry().valid_source = 7;
  entry().load_count = 2;  // the entry stays in use after the load's release
  const std::int64_t d = t0 + 4, f = write_array_cycle(d) + 1, h = hand_over_cycle(d);
  run_until(f);
  // The finish is first entered with the usual reason 205, while the load already keeps 208 for
  // the wait to come.
  EXPECT_EQ(op.cmpl_r, 208);
  EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 205);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, f);
  run_until(h + 3);
  // While it waits, the load writes its finish time anew, so xtime follows the current cycle
  // instead of staying at h.
  EXPECT_EQ(completed_at(), -1);
  EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 208);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, h + 3);
  // The wait looks at the entry's use, so clearing it by hand lets the load complete. The
  // completion again follows one cycle after the last finish time, h + 6 after h + 5.
  entry().using_ = 0;  // the entry moves on
  run_until(h + 6);
  EXPECT_EQ(completed_at(), h + 6);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, h + 5);
}

TEST_F(DataReturnTest, ValuesOutsideTheirRangeStopTheRun) {
  waiting().load_L1_miss = 2;
  EXPECT_EXIT(run_until_stop(t0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 123552");
  // EXPECT_EXIT runs its statement in a child process, so the model here has not advanced and
  // still holds the bad load. A fresh one is needed before the next case.
  restart();
  map->dwyn_extra_cache_access_cycle = 2;
  waiting();
  announce(t0);
  EXPECT_EXIT(run_until_stop(t0 + 6), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 124146");
  restart();
  waiting_prefetch(0);
  // The entry is free and carries another load's id, so the prefetch finds that it has lost it.
  entry().using_ = 0;
  entry().inst_id = 300;
  EXPECT_EXIT(run_until_stop(t0), testing::ExitedWithCode(1), " prefetch killed  id 9000 tr 0 lmq id 300 tr 0 t 10\\.0+ /n");
}

// Four threads: the load's sector counts as announced at once when the
// nest bypasses the announcement; the other builds leave it to the nest.
TEST_F(DataReturnTest, TheFourThreadBuildAnnouncesAQualifyingLoadAtOnce) {
  struct Case {
    const char* name;
    // sent is the cycle in which the nest last sent an announcement; t0 means that this cycle's
    // announcement is already used.
    std::int64_t prefetch, dtag, auto_generate, sent;
    bool announced;
  };
  const Case cases[] = {
      {"load", 0, 0, 1, 0, true},
      {"prefetch, kind 1", 1, 1, 1, 0, true},
      {"prefetch, kind 0", 1, 0, 1, 0, false},
      {"nest does not bypass", 0, 0, 0, 0, false},
      {"announcement sent this cycle", 0, 0, 1, t0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = waiting();
    op.prefetch = k.prefetch;
    op.dtag = k.dtag;
    model::deref<model::core>(fxu->gps)->core_auto_generate = k.auto_generate;
    model::gps& g = *model::deref<model::gps>(fxu->newgps);
    g.sent_coming_t = k.sent;
    // 77 is a marker: it is still there afterwards if the load left the field alone.
    g.pre_selected_bypass = 77;
    run_until(t0);
    const bool at_once = kFour && k.announced;
    EXPECT_EQ(entry().sector[0].pre_valid, at_once ? t0 : 0);
    // An announcing load writes the next cycle. A load of the four-thread build that does not
    // qualify clears the field, unless an announcement was already sent in this cycle; then, and
    // in the other builds, the marker stays.
    EXPECT_EQ(g.pre_selected_bypass, at_once ? t0 + 1 : kFour && k.sent == 0 ? 0 : 77);
  }
}

TEST_F(DataReturnTest, TheTrailerReleasesTheIssuePositionInTheFourthCycleUnlessTheLoadHoldsAReservation) {
  struct Case {
    const char* name;
    std::int64_t rq, prefetch, flush_at;  // flush_at: cycles after t0, -1 none
    std::int64_t released_at;             // -1: never
    std::int64_t ended_at;
    bool ntc_cleared;  // the thread's rejected-next-to-complete mark
  };
  // A load with a reservation leaves after one cycle and a prefetch stays to the fourth, and
  // neither gives the issue position back. A flushed load gives it back at once unless it holds a
  // reservation.
  const Case cases[] = {
      {"load", 0, 0, -1, t0 + 4, t0 + 4, true},
      {"reservation", 1, 0, -1, -1, t0 + 1, false},
      {"prefetch", 0, 1, -1, -1, t0 + 4, false},
      {"flushed at the spawn", 0, 0, 0, t0, t0, false},
      {"flushed at the spawn, reservation", 1, 0, 0, -1, t0, false},
      {"flushed in the third cycle", 0, 0, 2, t0 + 2, t0 + 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = waiting(kEntry, m::fx_unit::load_miss_trailer_inst);
    op.rq = k.rq;
    op.prefetch = k.prefetch;
    // An arbitrary value that has to come back as the z of the flush reset.
    op.flushed_last_cycle = 42;
    // The load's group is the one next to complete, which is the condition for taking the thread's
    // mark away.
    map->cmpl[3].sub_gid[0].gid = 40;
    map->complete[0].cur_gtag = 40;
    map->complete[0].load_ntc_rejected = 1;
    if (k.flush_at == 0) flush_thread();
    // Stepping one cycle at a time finds the exact end. The loop goes one cycle past the latest
    // end in the table, and the check after it catches a trailer that does not end.
    for (std::int64_t t = t0; t <= t0 + 5; ++t) {
      if (k.flush_at > 0 && t == t0 + k.flush_at) flush_thread();
      run_until(t);
      if (!waits(op)) {
        EXPECT_EQ(t, k.ended_at);
        break;
      }
    }
    EXPECT_FALSE(waits(op));
    EXPECT_EQ(calls[SetUqDealloc].count, k.released_at >= 0 ? 1 : 0);
    if (k.released_at >= 0) EXPECT_EQ(calls[SetUqDealloc].cycle, k.released_at);
    EXPECT_EQ(calls[fx_test::ClearFxIssue].count, k.released_at >= 0 ? 1 : 0);
    // The flush reset belongs to the second cycle, so it is missing just for the loads flushed at
    // the spawn. The reservation still gets that far before it ends.
    const bool past_second = k.flush_at != 0;
    EXPECT_EQ(calls[ResetFlush].count, past_second ? 1 : 0);
    if (past_second) EXPECT_EQ(calls[ResetFlush].z, 42);
    EXPECT_EQ(map->complete[0].load_ntc_rejected, k.ntc_cleared ? 0 : 1);
  }
}

}  // namespace
}  // namespace load_test
