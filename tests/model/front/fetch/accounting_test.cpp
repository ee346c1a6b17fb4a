// The cache-line-buffer and EAT counts: charges and releases through the
// 10-entry ring, discards behind a waiting or predicting group, flushes, the
// underflow stop, delays past the ring's end and the EAT recount after a
// flush.
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

// Cycle 10, as the expected messages print it, so kNow itself maps to ring entry 0 and kNow + 3 to
// entry 3.
constexpr std::int64_t kNow = kStart;

class Accounting : public FetchTest {
 protected:
  // The ring index is the cycle modulo 10, so cycles 12 and 22 share entry 2. A test that looks
  // ten or more cycles ahead reads an entry that also stands for a nearer cycle.
  model::Ifu_clb_tag& clb(std::int64_t cycle) { return ifu->ifu_clb[cycle % 10]; }

  // Runs the buffer update every cycle and records the count after it.
  void run_clb_update() {
    // The hook runs after the update in each cycle, so counts gets one element per simulated cycle
    // and counts.back() belongs to the last cycle run.
    harness.after = [this](model::ctrl&) { counts.push_back(ifu->ifu_clb_count); };
    run(m::ifetch_unit::Bren_ifu_update_ctrl);
  }

  // Groups 3 to 6 fetched one per cycle from kNow - 6; group 3 waits or
  // predicted, group 5 is a double group.
  Group& behind_group_3() {
    // Group 2 is older than the waiting group and must survive a discard. The groups behind group
    // 3 are worth 2 + 4 + 2 = 8 quartets: the double group counts twice, and group 6 counts 2
    // although it is set up with 1.
    Group& waiting = fetched(3, 2, kNow - 6);
    fetched(2, 2, kNow - 7);
    fetched(4, 2, kNow - 5);
    fetched(5, 2, kNow - 4).duble = 1;
    fetched(6, 1, kNow - 3);
    return waiting;
  }

  // A BHT redirect predicted by group 3, with 20 quartets buffered.
  void bht_redirect_by_group_3() {
    // State 4 is the BHT redirect, and pending_BHT_ifetch_count names the predicting group. The 20
    // buffered quartets leave ample room for the release of 8, so the underflow stop stays out of
    // the way.
    behind_group_3();
    ifu->pending_BHT_ifetch_count = 3;
    ifu->fetch_state = 4;
    ifu->ifu_clb_count = 20;
    run_clb_update();
  }
  // Every recent branch predicted correctly and the history table powered off.
  void gate_buffers() {
    // Both outcome tables have to be all correct; a single wrong entry switches the gating off
    // again.
    for (auto& o : ifu->branch_outcome) o.correct = 1;
    for (auto& o : ifu->branch_outcome_recent) o.correct = 1;
    bru->cosk_ght_powered_off = 1;
  }

  // One value per cycle: the buffer count in most tests, the EAT count in the test that installs
  // its own hook.
  std::vector<std::int64_t> counts;
};

TEST_F(Accounting, AChargeCountsFromTheCycleItIsDueIn) {
  // The expected list has three values, for cycles 10, 11 and 12, so it relies on an ifu_fetch of
  // 2. Once applied, the charge is zeroed, since the same entry serves again ten cycles later,
  // while the entry keeps the resulting count.
  clb(kNow + bru->ifu_fetch).ifu = 2;
  run_clb_update();
  run_until(kNow + bru->ifu_fetch);
  EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 0, 2}));
  EXPECT_EQ(clb(kNow + 2).ifu_clb_count, 2);
  EXPECT_EQ(clb(kNow + 2).ifu, 0);
}

TEST_F(Accounting, AMissReleasesTheGroupsFetchedBehindTheWaitingOne) {
  // The three states share one simulation: state 7 runs in cycle kNow, 12 in the next and 8 in the
  // one after. The update is therefore started in the first pass only, and groups and ring are
  // cleared by hand so that no release of an earlier pass is mistaken for the current one.
  for (std::int64_t state : {7, 12, 8}) {
    SCOPED_TRACE(state);
    for (Group& g : ifu->decode_buf) g = Group{};
    for (model::Ifu_clb_tag& e : ifu->ifu_clb) e = model::Ifu_clb_tag{};
    Group& waiting = behind_group_3();
    // State 8 finds its waiting group through trans_decode_buf, the other two through
    // gps_decode_buf.
    model::fetch::refer(state == 8 ? ifu->trans_decode_buf : ifu->gps_decode_buf, *ifu, &waiting);
    ifu->fetch_state = state;
    ifu->ifu_clb_count = 20;
    if (state == 7) run_clb_update();
    run_until(kNow + (state == 7 ? 0 : state == 12 ? 1 : 2));
    const std::int64_t now = kNow + (state == 7 ? 0 : state == 12 ? 1 : 2);
    EXPECT_EQ(clb(now + bru->missed_icache).miss_corr, 2 + 4 + 2);
    // A released group loses its fetch times, while the waiting group and the older group 2 keep
    // theirs.
    EXPECT_EQ(ifu->decode_buf[4].fetch_time, 0);
    EXPECT_EQ(ifu->decode_buf[6].ifx_fetch_time, 0);
    EXPECT_EQ(waiting.fetch_time, kNow - 6);
    EXPECT_EQ(ifu->decode_buf[2].fetch_time, kNow - 7);
  }
}

// A delay of ten cycles or more lands in the ring entry of the delay modulo
// 10, and a release due in the current cycle is applied at once.
TEST_F(Accounting, ADelayPastTheEndOfTheRingLandsInItsEntryModuloTen) {
  for (const std::int64_t delay : {9, 10, 11}) {
    SCOPED_TRACE(delay);
    for (Group& g : ifu->decode_buf) g = Group{};
    for (model::Ifu_clb_tag& e : ifu->ifu_clb) e = model::Ifu_clb_tag{};
    bru->missed_icache = delay;
    Group& waiting = behind_group_3();
    model::fetch::refer(ifu->gps_decode_buf, *ifu, &waiting);
    ifu->fetch_state = 7;
    ifu->ifu_clb_count = 20;
    // Delays 9, 10 and 11 run in cycles 10, 11 and 12, because the simulated time cannot go back
    // between passes.
    const std::int64_t now = kNow + delay - 9;
    if (delay == 9) run_clb_update();
    run_until(now);
    // Delay 9 in cycle 10 lands in entry 9 and delay 11 in cycle 12 in entry 3, so both stay
    // pending with the count at 20. Delay 10 in cycle 11 lands in entry 1, the current one, which
    // is consumed in the same update: 20 - 8 = 12.
    EXPECT_EQ(clb(now + delay).miss_corr, delay == 10 ? 0 : 2 + 4 + 2);
    EXPECT_EQ(ifu->ifu_clb_count, delay == 10 ? 20 - 8 : 20);
  }
}

TEST_F(Accounting, ABhtRedirectReleasesTheGroupsBehindThePredictingOne) {
  // A pending EAT reset three cycles ahead is cancelled by the redirect.
  ifu->eat_full_reset_t = kNow + 3;
  bht_redirect_by_group_3();
  run_until(kNow);
  EXPECT_EQ(clb(kNow + bru->ifu_bht_red).bht_corr, 8);
  EXPECT_EQ(clb(kNow).bht_red_t, kNow);
  EXPECT_EQ(ifu->eat_full_reset_t, 0);
}

TEST_F(Accounting, UnderPowerGatingABhtReleaseWaitsItsGateDelayMore) {
  if (!kBuild.power_gating) GTEST_SKIP() << "no power gating in this build";
  gate_buffers();
  bru->ifu_fetch = 1;
  bht_redirect_by_group_3();
  run_until(kNow);
  // The whole release moves to the later entry; the entry it would use without gating stays empty,
  // so nothing is released twice.
  EXPECT_EQ(clb(kNow + bru->ifu_bht_red + bru->ifu_bht_red_gate).bht_corr, 8);
  EXPECT_EQ(clb(kNow + bru->ifu_bht_red).bht_corr, 0);
}

TEST_F(Accounting, WithFourThreadsABhtReleaseIsSplitAndDeferredWhileThereIsRoom) {
  if (!kBuild.split_bht_release) GTEST_SKIP() << "the release is not split in this build";
  bru->ifu_fetch = 1;
  bht_redirect_by_group_3();
  run_until(kNow);
  // Of the 8 quartets, 2 come off at once (20 - 2 = 18) and the other 6 wait ifu_bht_red cycles.
  EXPECT_EQ(counts.back(), 18);  // two quartets now
  EXPECT_EQ(clb(kNow + bru->ifu_bht_red).bht_corr, 6);

  // A single discarded group while the buffers are nearly empty: deferred.
  ifu->pending_BHT_ifetch_count = 5;
  ifu->ifu_clb_count = 2;
  // The old fetch times are cleared first, so that group 6 is the one group left behind the
  // predicting group 5. Its 2 quartets are all deferred and the count stays at 2.
  for (Group& g : ifu->decode_buf) g.fetch_time = 0;
  model::fetch::FetchStamps::stamp(*ifu, ifu->decode_buf[5], kNow - 2);
  model::fetch::FetchStamps::stamp(*ifu, ifu->decode_buf[6], kNow - 1);
  run_until(kNow + 1);
  EXPECT_EQ(counts.back(), 2);
  EXPECT_EQ(clb(kNow + 1 + bru->ifu_bht_red).bht_corr, 2);
}

TEST_F(Accounting, AFlushEmptiesTheRingWhateverWasPending) {
  // Each kind of charge and release is pending in each entry, so one that the flush forgot would
  // show in the sums below.
  for (model::Ifu_clb_tag& e : ifu->ifu_clb) e.ifu = e.idu = e.bht_corr = e.miss_corr = e.br_corr = e.rjt_corr = 1;
  ifu->ifu_clb_count = 9;
  ifu->eat_full_reset_t = ifu->flush_clb_reset_t = kNow + 3;
  ifu->fetch_state = 6;
  run_clb_update();
  run_until(kNow);
  EXPECT_EQ(ifu->ifu_clb_count, 0);
  for (const model::Ifu_clb_tag& e : ifu->ifu_clb)
    EXPECT_EQ(e.ifu + e.idu + e.bht_corr + e.miss_corr + e.br_corr + e.rjt_corr, 0);
  EXPECT_EQ(ifu->eat_full_reset_t, 0);
  EXPECT_EQ(ifu->flush_clb_reset_t, 0);
}

TEST_F(Accounting, TheResetPointDropsReleasesAndTheChargesInFlight) {
  ifu->ifu_clb_count = 7;
  // The reset fires because flush_clb_reset_t equals the current cycle, and the field returns to 0
  // once used. Charges due before kNow + 2 go, while a pending idu release is dropped even five
  // cycles ahead.
  ifu->flush_clb_reset_t = kNow;
  clb(kNow).ifu = clb(kNow + 1).ifu = 2;
  clb(kNow + 2).ifu = 2;  // charged ifu_fetch cycles on: kept
  clb(kNow + 5).idu = 2;
  clb(kNow + 2).rjt_corr = 2;
  clb(kNow + 3).rjt_corr = 2;  // beyond ifu_fetch + rjt_fetch: kept
  run_clb_update();
  run_until(kNow);
  EXPECT_EQ(ifu->ifu_clb_count, 0);
  EXPECT_EQ(ifu->flush_clb_reset_t, 0);
  EXPECT_EQ(clb(kNow + 1).ifu, 0);
  EXPECT_EQ(clb(kNow + 2).ifu, 2);
  EXPECT_EQ(clb(kNow + 5).idu, 0);
  EXPECT_EQ(clb(kNow + 2).rjt_corr, 0);
  EXPECT_EQ(clb(kNow + 3).rjt_corr, 2);
}

TEST_F(Accounting, TheDecodeCacheHoldLeavesRingAndPowerGatingAlone) {
  // With a hold address set, the update leaves the charge due this cycle unapplied in its entry,
  // so the count stays 0, and the gating flag set by hand is not recomputed.
  ifu->decode_cache_hold_ifar = 1;
  ifu->clb_power_gating = 1;
  clb(kNow).ifu = 2;
  run_clb_update();
  run_until(kNow);
  EXPECT_EQ(ifu->ifu_clb_count, 0);
  EXPECT_EQ(clb(kNow).ifu, 2);
  EXPECT_EQ(ifu->clb_power_gating, 1);
}

TEST_F(Accounting, PowerGatingFollowsTheBranchOutcomesWhereTheBuildHasIt) {
  gate_buffers();
  run_clb_update();
  run_until(kNow);
  EXPECT_EQ(ifu->clb_power_gating, kBuild.power_gating ? 1 : 0);
  // One wrong outcome is enough to end the gating at the next update.
  ifu->branch_outcome[31].correct = 0;
  run_until(kNow + 1);
  EXPECT_EQ(ifu->clb_power_gating, 0);
}

using AccountingDeathTest = Accounting;

TEST_F(AccountingDeathTest, AReleaseAboveTheCountStopsTheRunOneCycleLater) {
  ifu->fetch_state = 0;
  ifu->ifu_clb_count = 1;
  // Releasing 3 from a count of 1 would go below zero. The message comes in cycle 10 and the fatal
  // stop in cycle 11, so the run has to reach kNow + 1; it does so in the child process of
  // EXPECT_EXIT.
  clb(kNow).idu = 3;
  run_clb_update();
  EXPECT_EXIT(run_until_stop(kNow + 1), ::testing::ExitedWithCode(1),
              " ifu_clb_count negative count 1 subtract 3 trace 0 t 10.000000  state 0 tran_t 0 gps_t 0  idu 3 bht 0 "
              "miss 0 br 0 rjt 0 \nFATAL INTERNAL ERROR: zel based time 11.000000.");
}


TEST_F(Accounting, AFlushedGroupsEatEntryCountsInTheFlushCycleOnly) {
  model::Thread_complete_tag& table = map->complete[0];
  // The flush compares iid_op with the flush id: 120 is above 100 although this entry's iid, 50,
  // is below it.
  table.eat[0] = {.iid = 50, .iid_op = 120, .acq_t = kNow - 3, .rel_t = 0, .normal = 0};  // flushed
  table.eat[1] = {.iid = 40, .iid_op = 90, .acq_t = kNow - 4, .rel_t = 0, .normal = 0};   // older: kept
  table.eat[2] = {.iid = 60, .iid_op = 95, .acq_t = kNow + 5, .rel_t = 0, .normal = 0};   // not yet acquired
  map->flush[0].id = 100;
  ifu->fetch_state = 6;
  // Leaving state 6 after the first update confines the flush to one cycle. The counts are 2
  // (entries 0 and 1) in that cycle and 1 after it; entry 2 is not counted before its acquire
  // time.
  harness.after = [this](model::ctrl&) {
    counts.push_back(ifu->ifu_eat_count);
    ifu->fetch_state = 0;
  };
  run(m::ifetch_unit::Bren_eat_update_ctrl);
  run_until(kNow + 1);
  EXPECT_EQ(counts, (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(table.eat[0].iid, 0);
  // A released entry has its iid cleared and its release time set to the flush cycle.
  EXPECT_EQ(table.eat[0].rel_t, kNow);
  EXPECT_EQ(table.eat[1].iid, 40);
}

TEST_F(Accounting, ABhtRedirectReleasesEatEntriesOnlyWithALiveFlush) {
  model::Thread_complete_tag& table = map->complete[0];
  table.eat[0] = {.iid = 50, .iid_op = 120, .acq_t = kNow - 3, .rel_t = 0, .normal = 0};
  map->flush[0].id = 100;
  // State 4 stays in force for both cycles, so the flush's on flag is the one thing that changes
  // between the kept and the released entry.
  ifu->fetch_state = 4;
  run(m::ifetch_unit::Bren_eat_update_ctrl);
  run_until(kNow);
  EXPECT_EQ(table.eat[0].iid, 50);
  map->flush[0].on = 1;
  run_until(kNow + 1);
  EXPECT_EQ(table.eat[0].iid, 0);
}

}  // namespace
}  // namespace fetch_test
