// The miss steps of the load pipe: the set-predict check, the LMQ match with
// its merge rules, the late load-hit-store test and the LMQ allocation.
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>

#include "tests/model/lsu/load_pipe/miss_fixture.hpp"

namespace load_test {
namespace {

using fx_test::LogDspIssue;
using fx_test::UnsetTargets;

// Both halves give the way check the answer 1 and differ in who pays for it. The demand load is
// counted under reason 28 and goes back for reissue. The prefetch leaves that count at 0, passes
// the reject-limit step once and returns to the top of the pipe three cycles later.
TEST_F(MissTest, AStalePredictorEntryRejectsADemandLoadOnceAndRetriesAPrefetch) {
  answers[WayHit] = 1;
  model::inst& op = missed();
  // Cleared by hand so that the 1 expected after the run can come from this rejection alone.
  op.rejected = 0;
  run();
  EXPECT_EQ(rejects(28), 1);
  EXPECT_EQ(st->rej[41].count, 1);
  EXPECT_EQ(st->rej_a[41].count, 1);
  // The stall table is indexed by the low four bits of the load's id: 500 & 15 is 4.
  EXPECT_EQ(map->cmpl[3].stall_reason[500 & 15].why[41].count, 9);
  EXPECT_EQ(op.rejected, 1);
  EXPECT_EQ(op.reject_reason, 7);
  // The set-predict reject comes before the load is marked or counted as an L1 miss, so the mark
  // and both counters in the sum below stay at 0.
  EXPECT_EQ(op.load_L1_miss, 0);
  EXPECT_EQ(calls[UnsetTargets].count, 1);
  EXPECT_EQ(st->POWER_LSU_LD[0][1][0].count + st->POWER_LSU_LD[0][1][14].count, 0);
  EXPECT_TRUE(rejected_back());
  EXPECT_EQ(op.retry_issue, 1);
  EXPECT_EQ(op.retry_issue_type, 4);

  // The expectations that follow are absolute counts, reason 28 dropping from 1 to 0 among them,
  // so the prefetch half needs fresh state and has to set the way answer again.
  restart();
  answers[WayHit] = 1;
  prefetch(1);
  run();
  EXPECT_EQ(st->FDCP[77].count, 1);
  EXPECT_EQ(more[RejectLimit].count, 1);
  EXPECT_EQ(rejects(28), 0);
  EXPECT_EQ(taken, Exit::PrefetchTop);
  EXPECT_EQ(taken_at, kNow + 3);
}

TEST_F(MissTest, TheSetPredictCheckIsLeftOutForAnOperationThatIsNotReallyALoad) {
  answers[WayHit] = 1;
  model::inst& op = missed();
  op.not_really_a_load = 1;
  // The entry in flight gives the operation something to join. With the way answer at 1, reaching
  // the miss wait shows that the check was skipped and not merely passed.
  in_flight();
  run();
  EXPECT_EQ(more[WayHit].count, 0);
  EXPECT_EQ(taken, Exit::MissWait);
}

// The LMQ match comes before the late flag test: with an entry to join, the same flagged load
// merges and waits. The way check runs in both cases, so it precedes the two.
TEST_F(MissTest, TheLateLoadHitStoreFlagRejectsOnlyALoadWithNoEntryToJoin) {
  for (const bool entry : {false, true}) {
    SCOPED_TRACE(entry);
    restart();
    model::inst& op = missed();
    op.issue_flag = 0x2000;
    // A nonzero start value makes the reset visible: the reject path has to bring it to 0.
    st->tempx = 5;
    if (entry) in_flight();
    run();
    EXPECT_EQ(more[WayHit].count, 1);
    EXPECT_EQ(taken, entry ? Exit::MissWait : Exit::LhsSameReject);
    if (!entry) {
      EXPECT_EQ(op.x, 1);
      EXPECT_EQ(st->tempx, 0);
      // This reject leaves the load's targets alone, unlike the refusals in the merge rules, which
      // unset them at least once.
      EXPECT_EQ(calls[UnsetTargets].count, 0);
    }
  }
}

// The merge rules over one entry in flight: the reject reason counted (0: a
// merge) and what the load is left with.
TEST_F(MissTest, TheMergeRulesRefuseInTheirOrder) {
  // The limit depends on the build. With load_count_nc at 1, a load_count of 1 + kLimit is refused
  // and one of kLimit still merges: 3 against 2 with four threads, 2 against 1 otherwise.
  constexpr std::int64_t kLimit = kFour ? 2 : 1;
  struct Case {
    const char* name;
    std::function<void(model::LMQ_tag&, model::inst&)> set;
    int stats;                  // REJECT_STATS reason, 0 merged
    std::int64_t reason, state;  // the load's reject reason and state
    // Expected calls that unset the load's targets. One is normal even for a merge; a
    // value-predicted load refused for a store invalidate needs a second.
    int unsets = 1;
  };
  const Case cases[] = {
      {"sector asked for another doubleword", [](model::LMQ_tag& e, model::inst&) {
         e.sector[0].asked_for = 1;
         // The load is at 0x1000, so 0x1008 is the next doubleword of the same line: the entry
         // still matches, but the sector request was for other data. Left at the same doubleword,
         // as in the next case, the load merges unless the build has four threads.
         e.miss_addr = 0x1008;
       }, 17, 10, 9},
      {"sector asked for the same doubleword", [](model::LMQ_tag& e, model::inst&) { e.sector[0].asked_for = 1; },
       kFour ? 17 : 0, kFour ? 10 : 0, kFour ? 9 : 12},
      {"load_count at the limit", [](model::LMQ_tag& e, model::inst&) {
         e.load_count_nc = 1;
         e.load_count = 1 + kLimit;
       }, 18, 11, 9},
      {"load_count below the limit", [](model::LMQ_tag& e, model::inst&) {
         e.load_count_nc = 1;
         e.load_count = kLimit;
       }, 0, 0, 12},
      {"no merge", [](model::LMQ_tag& e, model::inst&) { e.no_merge = 1; }, 18, 11, 9},
      {"store invalidate", [](model::LMQ_tag& e, model::inst&) { e.store_invalidate = 1; }, 19, 12, 10},
      {"store invalidate, value predicted", [](model::LMQ_tag& e, model::inst& op) {
         e.store_invalidate = 1;
         // Value prediction does not waive this rule; it only adds a second unset. Compare the
         // same-cycle rule further down, which it does waive.
         op.value_predict = 1;
       }, 19, 12, 10, 2},
      {"a sector announced now", [](model::LMQ_tag& e, model::inst&) {
         // One sector arriving in this very cycle is enough to refuse, even with another due a
         // cycle later. The next case shows that an arrival at kNow + 1 alone does not stop the
         // merge.
         e.sector_came[3].when = kNow + 1;
         e.sector_came[1].when = kNow;
       }, 20, 13, 11},
      {"a sector announced for the next cycle", [](model::LMQ_tag& e, model::inst&) { e.sector_came[2].when = kNow + 1; },
       0, 0, 12},
      {"taken this cycle", [](model::LMQ_tag& e, model::inst&) { e.using_time = kNow; }, 21, 14, 11},
      {"taken this cycle, value predicted", [](model::LMQ_tag& e, model::inst& op) {
         e.using_time = kNow;
         // The only change from the case above, and it turns the refusal with reason 21 into a
         // merge.
         op.value_predict = 1;
       }, 0, 0, 12},
      {"lwarx pending", [](model::LMQ_tag& e, model::inst&) { e.lwarx_pending = 1; }, 22, 15, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    model::LMQ_tag& e = in_flight();
    k.set(e, op);
    // Read after the case has set up the entry, since two cases change load_count, and before the
    // run, so the check below sees just what the merge adds.
    const std::int64_t count = e.load_count;
    run();
    EXPECT_EQ(e.load_count, count + (k.stats == 0 ? 1 : 0));
    EXPECT_EQ(more[Misaligned].count, 1);
    EXPECT_EQ(more[Misaligned].x, 1);
    EXPECT_EQ(calls[UnsetTargets].count, k.unsets);
    EXPECT_EQ(op.state, k.state);
    // The load is tied to the matched entry, number 4, before the rules decide, so a refused load
    // keeps the slot number and the pointer too.
    EXPECT_EQ(op.lmq_slot, 4);
    EXPECT_EQ(op.lmq_slot_held.addr, &e);
    if (k.stats == 0) {
      EXPECT_EQ(taken, Exit::MissWait);
      EXPECT_EQ(st->DC[0][15].count, 1);
      continue;
    }
    EXPECT_EQ(rejects(k.stats), 1);
    EXPECT_EQ(op.reject_reason, k.reason);
    EXPECT_EQ(op.rejected, 1);
    EXPECT_TRUE(rejected_back());
    EXPECT_EQ(op.retry_issue, 1);
    EXPECT_EQ(op.retry_issue_type, 4);
  }
}

// A refused load may be held back instead of retrying freely. Without four threads that needs nest
// status 5 or 6 reached by now; with four threads the status and its time make no difference in
// these cases. A valid sector in the entry prevents the hold in both builds.
TEST_F(MissTest, TheSuspendRuleHoldsARefusedLoadWhileNoDataHasComeForARequestThrough) {
  struct Case {
    const char* name;
    std::int64_t status, reached;
    // Chooses which rule refuses the load: the no-merge flag, which can lead to a hold, or a
    // sector arriving now, which does not.
    bool valid_sector, suspending_rule, held;
  };
  const Case cases[] = {
      {"status 5 reached", 5, kNow, false, true, true},
      {"status 6 reached before", 6, kNow - 3, false, true, true},
      {"status 4", 4, kNow, false, true, kFour},
      {"status 7", 7, kNow, false, true, kFour},
      {"status reached next cycle", 5, kNow + 1, false, true, kFour},
      {"a valid sector", 5, kNow, true, true, false},
      {"a rule without the suspend", 5, kNow, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    model::LMQ_tag& e = in_flight();
    e.nest_status = k.status;
    // The time counts as well as the status: kNow and kNow - 3 qualify, while kNow + 1 is still in
    // the future and holds the load only in the four-thread build.
    e.nest_status_t = k.reached;
    e.sector[2].valid = k.valid_sector ? 1 : 0;
    if (k.suspending_rule)
      e.no_merge = 1;
    else
      e.sector_came[0].when = kNow;
    run();
    EXPECT_TRUE(rejected_back());
    // The hold leaves three marks that must agree: the load's own hold value, the entry's note
    // that it refused someone, and the busy statistic.
    EXPECT_EQ(op.lmq_hold, k.held ? 1000 : 0);
    EXPECT_EQ(e.seen_reject, k.held ? 1 : 0);
    EXPECT_EQ(st->lmq_suspend_busy, k.held ? 1 : 0);
  }
}

// The takeover of the entry is the same in all cases. What varies is the thread's miss clock,
// which starts only if neither another demand miss nor a table walk is already pending.
TEST_F(MissTest, ADemandLoadTakesOverAPrefetchEntryAndStartsItsThreadsMissClock) {
  struct Case {
    const char* name;
    bool other_miss, table_walk;
    std::int64_t load_count;
  };
  const Case cases[] = {
      {"first demand", false, false, 0},
      {"another demand miss pending", true, false, 0},
      {"a table walk pending", false, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    op.arch_id = 77;
    model::LMQ_tag& e = in_flight();
    e.prefetched = 1;
    e.dval = 1;
    e.load_count_nc = 1;
    if (k.other_miss) {
      model::LMQ_tag& other = in_flight(1);
      // A different line, so the load cannot match this second entry; it serves only as the
      // thread's other pending miss.
      other.miss_addr = 0x8000;
      other.L2_miss_pending = 1;
    }
    if (k.table_walk) st->pteg_fetch[0].xtime = 3;
    // Recognisable old values: an untouched clock still reads 2 and 9, a started one reads kNow
    // and 0.
    l1->L2_miss_counter[0] = {2, 9};
    run();
    EXPECT_EQ(taken, Exit::MissWait);
    const bool clock = !k.other_miss && !k.table_walk;
    EXPECT_EQ(l1->L2_miss_counter[0].xt, clock ? kNow : 2);
    EXPECT_EQ(l1->L2_miss_counter[0].type, clock ? 0 : 9);
    EXPECT_EQ(e.L2_miss_pending, 1);
    // From here on the entry belongs to the load: the prefetch marks are cleared, and the owner
    // id, the wait start and the sector request are those of the demand miss.
    EXPECT_EQ(e.prefetched, 0);
    EXPECT_EQ(e.dval, 0);
    EXPECT_EQ(e.inst_id, 500);
    EXPECT_EQ(e.start_wait_time, kNow);
    EXPECT_EQ(e.arch_id2, 77);
    EXPECT_EQ(e.sector[0].asked_for, 1);
    EXPECT_EQ(op.load_L1_miss, 1);
  }
}

// The two miss-queue counters follow different rules. The thread's goes up for each merging load,
// while the L1's goes up only for the first load on the entry, when load_count was 0.
TEST_F(MissTest, AMergeCountsTheLoadAndHandsItToTheWaitForItsData) {
  for (const std::int64_t count : {0, 1}) {
    SCOPED_TRACE(count);
    restart();
    model::inst& op = missed();
    op.lwarx = 1;
    // An arbitrary value that has to arrive unchanged in both the issue log and the trailer call.
    op.flushed_last_cycle = 42;
    model::LMQ_tag& e = in_flight();
    e.load_count = count;
    e.load_count_nc = 1;
    e.inst_id = 300;
    // Taken after the entry is set up and just before the run, so the checks measure the change
    // made by the merge and not what the setup left behind.
    const std::int64_t thread_misses = map->dispatch[0].load_q_used_miss, misses = l1->load_q_used_miss;
    run();
    EXPECT_EQ(taken, Exit::MissWait);
    EXPECT_EQ(taken_at, kNow);
    EXPECT_EQ(e.load_count, count + 1);
    EXPECT_EQ(e.inst_id, 300);  // a demand entry keeps its owner
    EXPECT_EQ(map->dispatch[0].load_q_used_miss - thread_misses, 1);
    EXPECT_EQ(l1->load_q_used_miss - misses, count == 0 ? 1 : 0);
    EXPECT_EQ(map->cmpl[3].stall_reason[500 & 15].why[91].count, 3);
    EXPECT_EQ(op.state, 12);
    EXPECT_EQ(st->lwarx_stwcx[0].lwarx_id, 500);
    EXPECT_EQ(st->lwarx_stwcx[0].lwarx_time, kNow);
    EXPECT_EQ(calls[LogDspIssue].count, 1);
    EXPECT_EQ(calls[LogDspIssue].z, 42);
    EXPECT_EQ(more[Trailer].count, 1);
    EXPECT_EQ(more[Trailer].z, 42);
  }
}

// A touch needs no data, so with its line already on the way it leaves through the hit exit. A
// data-stream touch goes back to the issue queue with its own counters, and its reject reason
// stays 0.
TEST_F(MissTest, ATouchWithItsLineInFlightFinishesLikeAHitButADataStreamTouchIsRejected) {
  struct Case {
    const char* name;
    std::int64_t dcbt, dst, select;
    int streams;
    bool rejected;
  };
  const Case cases[] = {
      {"touch", 1, 0, 2, 0, false},
      {"stream touch", 4, 0, 2, 1, false},
      {"stream touch, engine 1", 4, 0, 1, 0, false},
      {"data-stream touch", 1, 1, 2, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    op.dcbt = k.dcbt;
    op.dst = k.dst;
    st->d_prefetch_select = k.select;
    in_flight();
    run();
    // A stream is allocated only when both conditions hold: a dcbt of 4 and prefetch engine 2.
    EXPECT_EQ(more[AllocateStream].count, k.streams);
    EXPECT_EQ(st->PMU_DCACHE_MISS_REQ[0].count, k.rejected ? 0 : 1);
    EXPECT_EQ(taken, k.rejected ? Exit::IssueQueue : Exit::Hit);
    EXPECT_EQ(st->rej_a[49].count, k.rejected ? 1 : 0);
    EXPECT_EQ(st->VMX_dst[1].count, k.rejected ? 1 : 0);
    EXPECT_EQ(op.rejected, k.rejected ? 1 : 0);
    EXPECT_EQ(op.reject_reason, 0);
    EXPECT_EQ(calls[UnsetTargets].count, 0);
    // No touch joins the entry, whether it finished or was rejected, so the load count must not
    // move.
    EXPECT_EQ(l1->LMQ[4].load_count, 0);
  }
}

TEST_F(MissTest, APrefetchOperationWhoseLineIsInFlightEnds) {
  for (const std::int64_t select : {1, 2}) {
    SCOPED_TRACE(select);
    restart();
    model::inst& op = prefetch(2);
    st->d_prefetch_select = select;
    in_flight();
    run();
    // No exit is recorded because the operation simply ends: its agent is gone as well. Engine 2
    // also gives the prefetch machine's count back, while engine 1 leaves it at 1.
    EXPECT_FALSE(taken.has_value());
    EXPECT_FALSE(has_agent(&op));
    EXPECT_EQ(st->DCP[43].count, 1);
    EXPECT_EQ(st->FDCP[35].count, 1);
    EXPECT_EQ(l1->L1_prefetch_machine[1].count, select == 2 ? 0 : 1);
  }
}

TEST_F(MissTest, ASectoredCacheMatchesTheLoadsSectorOrOnlyNamesTheEntryInFlight) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    restart();
    l1->sectored_dcache = 1;
    model::inst& op = missed();
    model::LMQ_tag& e = in_flight(6);
    e.sector[0].asked_for = asked ? 1 : 0;
    // Another sector is requested in both rounds. It must not count as a match for the load, which
    // uses sector 0.
    e.sector[1].asked_for = 1;
    run();
    EXPECT_EQ(op.lmq_slot, 6);
    EXPECT_EQ(op.lmq_slot_held.addr, &e);
    // If its own sector was not requested, the load still records entry 6 but goes on to allocate,
    // and with nothing reserved it is rejected for want of an entry.
    EXPECT_EQ(rejects(24), asked ? 0 : 1);  // no reserved entry for an allocation
    if (!asked) {
      EXPECT_EQ(op.state, 14);
    } else if (kFour) {  // every load to an asked-for sector is refused
      EXPECT_EQ(rejects(17), 1);
    } else {
      EXPECT_EQ(taken, Exit::MissWait);
      EXPECT_EQ(e.load_count, 1);
    }
  }
}

TEST_F(MissTest, ASectoredCacheFlagOutsideItsValuesIsARuntimeError) {
  l1->sectored_dcache = 2;
  missed();
  // The statement runs in a child process that is expected to exit, so the bad flag does not reach
  // other tests. The backslashes make the closing parenthesis literal in the pattern.
  EXPECT_EXIT(run_until_stop(kNow + 1), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(MissTest, AnEntryReservedWithLoadsStillOnItIsReportedAndTakenAllTheSame) {
  model::inst& op = missed();
  // The last entry of the queue is used, so the end of the index range is covered along with the
  // leftover load.
  reserved(op, kEntries - 1).load_count = 1;
  testing::internal::CaptureStderr();
  run();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr(" get lmq error id 500 tr 0 prefetch 0 count 1 count_nc 0 t 10.000000 \n"));
  EXPECT_EQ(taken, Exit::MissWait);
  EXPECT_EQ(op.lmq_num, kEntries - 1);
  EXPECT_EQ(l1->LMQ[kEntries - 1].load_count, 1);  // the fill starts the count anew
}

TEST_F(MissTest, TheAllocationLineFollowsTheTrackSwitchInEveryBuildAndTheWindowedSwitchesInScrollBuilds) {
  struct Case {
    std::int64_t track, print, ltag;
    bool printed;
  };
  const Case cases[] = {
      {0, 0, 0, false}, {1, 0, 0, true}, {0, 5, 0, kScrollPrints}, {0, 4, 0, false}, {0, 0, 1, kScrollPrints},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.track << " " << k.print << " " << k.ltag);
    restart();
    // A wide window around the test's cycle, so the windowed switches are decided by their values
    // and the build, not by the time.
    st->scroll_begin2 = 0;
    st->scroll_end2 = 1000000;
    st->tessel_track_prq = k.track;
    st->tessel_print_prq = k.print;
    st->ltag_debug = k.ltag;
    reserved(missed());
    testing::internal::CaptureStderr();
    run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, Exit::MissWait);
    EXPECT_EQ(err.find("LMQ ALLOC - Load id 500 trace 0 allocates LMQ with address EA 0x00000000:    1000 side 0 "
                       "prefetch 0 at ") != std::string::npos,
              k.printed)
        << err;
  }
}

TEST_F(MissTest, ASecondMissOfTheSideInTheCycleFindsThePortBusy) {
  for (const std::int64_t dcbt : {0, 1}) {  // a touch skips the misaligned check
    SCOPED_TRACE(dcbt);
    restart();
    model::inst& op = missed();
    op.dcbt = dcbt;
    // With a valid reservation the load cannot fail for want of an entry, which leaves the busy
    // port as the cause of the reject.
    reserved(op);
    // Stamping the side's request slot with the current cycle is what marks the port as used; an
    // older time would leave it free.
    map->L2_req_this_cycle[0].xtime = kNow;
    run();
    EXPECT_EQ(op.reject_reason, 18);
    EXPECT_EQ(st->rej_a[57].count, 1);
    EXPECT_EQ(more[Misaligned].count, dcbt == 0 ? 1 : 0);
    EXPECT_EQ(calls[UnsetTargets].count, dcbt == 0 ? 1 : 0);
    EXPECT_EQ(op.state, 14);
    EXPECT_EQ(op.load_L1_miss, 3);
    EXPECT_TRUE(rejected_back());
  }
}

// The concurrent-miss rule: an entry reserved in the previous cycle by a
// miss of a higher side priority takes the load's entry. A load that keeps
// its entry meets the lwarx reject instead.
TEST_F(MissTest, TheConcurrentMissRuleGoesBySidePriority) {
  struct Case {
    const char* name;
    std::int64_t side, miss_pri, other_addr, reserved_at;
    bool loses;
  };
  const Case cases[] = {
      {"side 0 against priority 1", 0, 1, 0x9000, kNow - 1, !kFour},
      {"side 0 against priority 2", 0, 2, 0x9000, kNow - 1, !kFour},
      {"side 0 against priority 0", 0, 0, 0x9000, kNow - 1, false},
      {"side 0 against its own priority", 0, 3, 0x9000, kNow - 1, false},
      {"side 1 against priority 1", 1, 1, 0x9000, kNow - 1, false},
      {"side 2 against priority 3", 2, 3, 0x9000, kNow - 1, !kFour},
      {"other bits 7 to 11", 0, 1, 0x9080, kNow - 1, false},
      {"reserved two cycles ago", 0, 1, 0x9000, kNow - 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    op.myside = k.side;
    // Makes the load that keeps its entry fail too, under reason 12. Both outcomes are then
    // rejections, told apart by reason 35 against 12.
    lwarx_ahead(op);
    reserved(op);
    model::LMQ_tag& other = l1->LMQ[7];
    other.alloc_time = k.reserved_at;
    other.miss_pri = k.miss_pri;
    other.miss_addr = k.other_addr;
    other.inst_id = 600;
    run();
    EXPECT_TRUE(rejected_back());
    EXPECT_EQ(rejects(35), k.loses ? 1 : 0);
    EXPECT_EQ(rejects(12), k.loses ? 0 : 1);
    EXPECT_EQ(op.reject_reason, k.loses ? 19 : 0);
    EXPECT_EQ(op.retry_issue, k.loses ? 2 : 1);
    EXPECT_EQ(op.move_in, 0);
    EXPECT_EQ(op.lmq_hold, k.loses ? 0 : 1000);
    // The loser records the id of the miss that took its entry.
    if (k.loses) EXPECT_EQ(op.a, 600);
  }
}

// No entry is reserved here, so a load that gets past the guarded check is rejected further on
// under reason 24. That shows which check stopped it.
TEST_F(MissTest, AGuardedLoadThatIsNotNextToCompleteIsRejectedOnce) {
  struct Case {
    const char* name;
    std::int64_t dd1, completed;
    bool guarded_reject;
  };
  const Case cases[] = {
      {"not next to complete", 0, 30, true},
      {"rejected before", 1, 30, false},
      {"next to complete", 0, 40, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    op.guarded = 1;
    op.guarded_dd1_response = k.dd1;
    // Decides whether the load is next to complete: at 40 it is, at 30 it is not.
    map->complete[0].cur_gtag = k.completed;
    run();
    EXPECT_TRUE(rejected_back());
    EXPECT_EQ(rejects(8), k.guarded_reject ? 1 : 0);
    EXPECT_EQ(rejects(24), k.guarded_reject ? 0 : 1);  // the others find no reserved entry
    // The flag is what limits this reject to once. The first reject sets it, a load that comes
    // with it set keeps it, and a load next to complete leaves it at 0.
    EXPECT_EQ(op.guarded_dd1_response, k.guarded_reject || k.dd1 == 1 ? 1 : 0);
    EXPECT_EQ(op.state, k.guarded_reject ? 16 : 14);
    EXPECT_EQ(st->rej_a[31].count, k.guarded_reject ? 1 : 0);
    EXPECT_EQ(st->rej[31].count, 0);
    EXPECT_EQ(op.rejected_ntc_time, k.completed == 40 ? kNow : 0);
  }
}

// Each case starts from a good reservation and breaks one condition for using it: the hold time,
// the thread, the demand ownership or the entry being free.
TEST_F(MissTest, ALoadWithoutItsReservedEntryIsRejectedForWantOfAnLmqEntry) {
  struct Case {
    const char* name;
    std::function<void(model::LMQ_tag&)> spoil;
  };
  const Case cases[] = {
      {"hold run out", [](model::LMQ_tag& e) { e.dealloc_time = kNow - 1; }},
      {"another thread's", [](model::LMQ_tag& e) { e.trace_lmq = 1; }},
      {"a prefetch's", [](model::LMQ_tag& e) { e.prefetched = 1; }},
      {"in use", [](model::LMQ_tag& e) {
         e.using_ = 1;
         // Moved to another line so that the busy entry is not taken for a match, which would lead
         // to a merge instead of the allocation.
         e.miss_addr = 0x8000;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = missed();
    k.spoil(reserved(op));
    run();
    EXPECT_TRUE(rejected_back());
    EXPECT_EQ(rejects(24), 1);
    EXPECT_EQ(st->LMQ_STATS[0][2].count, 1);
    EXPECT_EQ(op.reject_reason, 19);
    EXPECT_EQ(st->rej_a[56].count, 1);
    EXPECT_EQ(op.cmpl_r, 202);
    EXPECT_EQ(op.lmq_hold, 0);
  }
}

TEST_F(MissTest, AFullLmqHoldsTheLoadOnlyWhenNoEntryWasTakenForMoreThanFourCycles) {
  for (const std::int64_t age : {4, 5}) {
    SCOPED_TRACE(age);
    restart();
    model::inst& op = missed();
    for (std::int64_t k = 0; k < kEntries; ++k) {
      model::LMQ_tag& e = l1->LMQ[k];
      e.using_ = 1;
      // Entry 3 is the youngest, at exactly the tested age, and the others are two cycles older.
      // At age 4 the others are already 6 cycles old and the load is still not held, so the most
      // recent allocation decides.
      e.using_time = kNow - age - (k == 3 ? 0 : 2);
      e.miss_addr = 0x20000 + 0x1000 * k;
    }
    run();
    EXPECT_EQ(op.reject_reason, 19);
    EXPECT_EQ(op.lmq_hold, age == 5 ? 1000 : 0);
    EXPECT_EQ(st->lmq_suspend_full_rjt, age == 5 ? 1 : 0);
    EXPECT_EQ(st->lmq_suspend_busy, age == 5 ? 1 : 0);
  }
  // One entry free: no hold however old the allocations.
  restart();
  model::inst& op = missed();
  // Starts at 1 to leave entry 0 free, and a queue that is not full does not hold the load.
  for (std::int64_t k = 1; k < kEntries; ++k) l1->LMQ[k].using_ = 1;
  run();
  EXPECT_EQ(op.lmq_hold, 0);
}

TEST_F(MissTest, PrefetchOperationsWithoutAnEntryOrAPortEndRetryOrGoToTheL2) {
  struct Case {
    const char* name;
    std::int64_t kind, select, l3_ok;
    bool port_taken;
    // An empty value means the operation ends inside the step without reaching an exit.
    std::optional<Exit> exit;
    std::int64_t at;
  };
  const Case cases[] = {
      {"kind 1, no entry, engine 1", 1, 1, 1, false, std::nullopt, 0},
      {"kind 1, no entry, engine 2", 1, 2, 1, false, Exit::PrefetchTop, kNow + 3},
      {"kind 1, port taken, engine 1", 1, 1, 1, true, Exit::MissRetry, kNow + 1},
      {"kind 5, L3 not ready, engine 1", 5, 1, 0, false, Exit::MissRetry, kNow + 1},
      {"kind 5, L3 not ready, engine 2", 5, 2, 0, false, Exit::PrefetchTop, kNow + 3},
      {"kind 5, port free", 5, 2, 1, false, Exit::L2Request, kNow},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    prefetch(k.kind);
    st->d_prefetch_select = k.select;
    model::deref<model::core>(fxu->gps)->L3_prefetch_ok = k.l3_ok;
    map->stable_L2_active = 0;
    if (k.port_taken) map->L2_req_this_cycle[0].xtime = kNow;
    run();
    EXPECT_EQ(taken, k.exit);
    if (k.exit) EXPECT_EQ(taken_at, k.at);
    const bool retry = k.exit == Exit::MissRetry, top = k.exit == Exit::PrefetchTop;
    // A retry claims the next cycle for the prefetch in a ring of 20 slots, so the slot is kNow +
    // 1 modulo 20 and must hold that exact cycle to count.
    EXPECT_EQ(map->L1_prefetch_priority_cycle[0][(kNow + 1) % 20].bbusy_time, retry ? kNow + 1 : 0);
    EXPECT_EQ(more[RejectLimit].count, top ? 1 : 0);
    EXPECT_EQ(st->DCP[47].count, k.exit ? 0 : 1);
    EXPECT_EQ(st->FDCP[49].count, k.kind == 5 && top ? 1 : 0);
    // Kind 5 claims the port even when the L3 is not ready and it has to come back; kind 1 without
    // an entry leaves a free port free.
    EXPECT_EQ(map->L2_req_this_cycle[0].xtime == kNow, k.port_taken || k.kind == 5);
    // Prefetches that find no entry stay out of the reject statistic that demand loads use for the
    // same shortage.
    EXPECT_EQ(rejects(24), 0);
  }
}

}  // namespace
}  // namespace load_test
