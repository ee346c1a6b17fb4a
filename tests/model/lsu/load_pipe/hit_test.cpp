// The hit path and the hit finish of a load: the shipped L1 hits every load,
// in its translation cycle c.
#include <gtest/gtest.h>

#include <string>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::FlushFxIssue;

// Each test takes its cycle c from hit_load, alters the returned load or the model around it, runs
// the clock past c, and then reads counters, call records and the finish record.
class HitTest : public LoadTest {
 protected:
  // A load at 0x1000 (way 0 of its set) that hits in cycle c.
  model::inst& hit_load(std::int64_t& c) {
    // c is counted from the present cycle, so a loop can start a new load after earlier ones have
    // run: with now() at kIssue, c is kCacheAccess + 1. It has to be taken before the clock moves
    // on.
    c = static_cast<std::int64_t>(now()) + kCacheAccess + 1 - kIssue;
    model::inst& op = load();
    op.xaddr_a = 0x1000;
    return op;
  }
  // 0x1000 >> 7 is line number 0x20 (128-byte lines); the mask equals a modulo only while the
  // number of sets is a power of two.
  std::int64_t set() const { return (0x1000 >> 7) & (model::lsu::kSizes.l1d_sets - 1); }
  model::Finished_tag& record_of() { return map->cmpl[3].finished[2]; }
  // The latest completion expected in these tests is c + 11, for a hit held by its LMQ entry, so
  // thirty cycles leave room to spare.
  void run_out(std::int64_t c) { run_until(c + 30); }
  // Clears the call records only. Model counters, answers and the clock carry over between the
  // cases of a loop, so a case compares counters by difference or zeroes them itself.
  void fresh() {
    calls = {};
    more = {};
  }
};

TEST_F(HitTest, TheHitStampsTheLineAndMakesItMostRecentKeepingTheScratchWords) {
  mru_bits = 0x2a5;
  std::int64_t c = 0;
  model::inst& op = hit_load(c);
  run_until(c - 1);
  // Marks set just before the hit cycle, so no earlier stage can overwrite them; the hit must
  // leave c and z as they are.
  op.c = 13, op.z = 14;
  // State 2 before the hit and 8 after it select the counter LOAD_STATE[2][8] checked below.
  op.state = 2;
  const std::int64_t hits = l1->dir[set()][0].hit;
  run_until(c + 1);
  const auto& line = l1->dir[set()][0];
  EXPECT_EQ(line.tstamp, c);
  EXPECT_EQ(line.iid, 500);
  EXPECT_EQ(line.hit, hits + 1);
  EXPECT_EQ(op.state, 8);
  EXPECT_EQ(st->LOAD_STATE[2][8].count, 1);
  EXPECT_EQ(l1->dir_lru[set()].bits, kFour ? 0 : 0x2a5);  // four threads keep the order
  EXPECT_EQ(more[MakeMru].count, kFour ? 0 : 1);
  if (!kFour) EXPECT_EQ(more[MakeMru].z, set());
  EXPECT_EQ(op.c, 13);
  EXPECT_EQ(op.z, 14);
  EXPECT_NE(op.a, -1);
  EXPECT_NE(op.b, -1);
}

TEST_F(HitTest, ABankCollisionRejectsWithRetryTypeOne) {
  // A zero from the bank check refuses the access; the load then goes back for another issue and
  // never completes within the window.
  answers[BlockLoad] = 0;
  std::int64_t c = 0;
  model::inst& op = hit_load(c);
  run_out(c);
  EXPECT_EQ(rejects(13), 1);
  EXPECT_EQ(st->rej[63].count, 1);
  EXPECT_EQ(op.retry_issue_type, 1);
  EXPECT_EQ(op.rejected, 1);
  EXPECT_GT(back_at(), c);
  EXPECT_EQ(completed_at(), -1);
}

TEST_F(HitTest, ATouchSkipsTheBankTheMisalignedCheckAndTheHalfLineCountButNotTheLateLoadHitStore) {
  for (const std::int64_t late : {0, 0x2000}) {
    SCOPED_TRACE(late);
    fresh();
    answers[BlockLoad] = 0;
    answers[Misaligned] = 0;
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    op.dcbt = 1;
    // 0x2000 is bit 13 of issue_flag, the late load-hit-store mark; with it set even a touch is
    // rejected and does not complete.
    op.issue_flag = late;
    const std::int64_t halves = l1->dir[set()][0].line64[0].hit;
    run_out(c);
    EXPECT_EQ(more[BlockLoad].count, 0);
    EXPECT_EQ(more[Misaligned].count, 0);
    EXPECT_EQ(l1->dir[set()][0].line64[0].hit, halves);
    EXPECT_EQ(more[LhsSameReject].count, late != 0 ? 1 : 0);
    EXPECT_EQ(completed_at() > 0, late == 0);
  }
}

TEST_F(HitTest, ALineCrossingInsideThePageIsCountedAndLeavesForForwarding) {
  answers[Misaligned] = 0;
  std::int64_t c = 0;
  model::inst& op = hit_load(c);
  op.addr = op.xaddr_a = 0x1078;
  op.addr_end = 0x1087;
  run_out(c);
  // Row 0 is for a crossing whose second line is not in the directory, with column 0 counting
  // along with the detail column.
  EXPECT_EQ(st->lineCross[0][0].count, 1);
  EXPECT_EQ(st->lineCross[0][1].count, 1);
  EXPECT_EQ(more[Forward].count, 1);
  EXPECT_EQ(op.state, 1);
  EXPECT_EQ(st->POWER_DCACHE[0][1].count, 0);
  EXPECT_EQ(completed_at(), -1);
}

// With the next line in the directory too, the crossing is counted by
// which of the two lines came by a prefetch.
TEST_F(HitTest, ALineCrossingIntoALineTheDirectoryHoldsCountsTheirPrefetches) {
  // The column is 1 + own + next: 1 for no prefetched line, 2 for either one, 3 for both.
  struct Case {
    std::int64_t own, next;
    int column;
  };
  for (const Case k : {Case{0, 0, 1}, Case{1, 0, 2}, Case{0, 1, 2}, Case{1, 1, 3}}) {
    SCOPED_TRACE(k.own * 10 + k.next);
    fresh();
    // fresh() leaves these counters alone, so each case zeroes them to compare with plain 0 and 1.
    st->lineCross[0][0].count = st->lineCross[1][0].count = 0;
    for (auto& n : st->lineCross[1]) n.count = 0;
    answers[Misaligned] = 0;
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    op.addr = op.xaddr_a = 0x1078;
    op.addr_end = 0x1087;
    l1->dir[set()][0].prefetched = k.own;
    // The next line belongs in the next set, wrapping at the last one; way 2 shows that the search
    // is not limited to way 0.
    auto& next = l1->dir[(set() + 1) % model::lsu::kSizes.l1d_sets][2];
    next.tstamp = 1;
    next.valid = 1;
    // The entry matches only with the load's own tag2 and the full line number, 0x1087 >> 7 =
    // 0x21.
    next.tag2 = op.addr_b;
    next.tag = 0x1087 >> 7;
    next.prefetched = k.next;
    run_out(c);
    EXPECT_EQ(st->lineCross[0][0].count, 0);
    EXPECT_EQ(st->lineCross[1][0].count, 1);
    EXPECT_EQ(st->lineCross[1][k.column].count, 1);
    // The directory outlives the case, so the added line and the prefetch mark are taken back
    // before the next load.
    next = {};
    l1->dir[set()][0].prefetched = 0;
  }
}

// A flush the load itself made in the cycle before is reset once, with its
// record, before the finish.
TEST_F(HitTest, AFlushOfTheLoadsLastCycleIsResetOnce) {
  for (const std::int64_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    fresh();
    st->extra_lsu_load_stage = extra;
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    run_until(c);
    // Set after cycle c has run, so a later cycle of the hit finds it. The 9 is the flush id that
    // must reach ResetFlush, and clearing the field is what keeps a second reset from happening.
    op.flushed_last_cycle = 9;
    run_out(c);
    EXPECT_EQ(fx_test::calls[fx_test::ResetFlush].count, 1);
    EXPECT_EQ(fx_test::calls[fx_test::ResetFlush].z, 9);
    EXPECT_EQ(op.flushed_last_cycle, 0);
    EXPECT_GT(completed_at(), 0);
  }
}

TEST_F(HitTest, TheDataSourceIsSetOnce) {
  st->write_cmpl_trace_mode = 1;
  for (const std::int64_t before : {0, 3}) {
    SCOPED_TRACE(before);
    fresh();
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    op.arch_id = 7;
    // Zero stands for a source not yet set, which the hit turns into 1; a source of 3 recorded
    // earlier must survive.
    st->cmpl_trace_info[0][7].d_data_src = before;
    run_out(c);
    EXPECT_EQ(st->cmpl_trace_info[0][7].d_data_src, before == 0 ? 1 : before);
  }
}

TEST_F(HitTest, TheHitFinishKeepsItsTimeline) {
  struct Case {
    std::int64_t extra_stage, side_delay, shift;
  };
  // An extra load stage moves the result, the queue release and the finish by one cycle. A side
  // delay moves the finish alone: with 3 the result stays at c + 1, while the two-thread finish
  // record goes from c + 6 to c + 9.
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 3, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shift);
    fresh();
    st->extra_lsu_load_stage = k.extra_stage;
    map->delay_lsu_ops_side[0].count = k.side_delay;
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    op.reg_write_A = 5;  // one general target
    const std::int64_t post_fin = st->GPR_POST_FIN;
    run_out(c);
    const std::int64_t result = c + 1 + k.extra_stage;
    // The slot is looked up by cycle and must also carry that cycle, so an older value in the same
    // ring slot does not pass.
    EXPECT_EQ(model::lsu::ring_slot(map->load_dep_write[0], result).xtime, result);
    EXPECT_EQ(calls[fx_test::SetUqDealloc].cycle, c + 1 + k.extra_stage);
    EXPECT_EQ(record_of().xtime, c + (kFour ? 3 : 6) + k.shift);
    EXPECT_EQ(completed_at(), c + (kFour ? 4 : 7) + k.shift);
    EXPECT_EQ(op.cmpl_index, 1000);
    EXPECT_EQ(st->GPR_POST_FIN - post_fin, 1);
  }
}

TEST_F(HitTest, TheResultTimeIsReportedUnderTheLoadChainSwitchInScrollBuildsOnly) {
  for (const std::int64_t on : {0, 1}) {
    SCOPED_TRACE(on);
    fresh();
    st->load_chain_debug = on;
    st->scroll_begin2 = 0;
    st->scroll_end2 = 1000000;
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    testing::internal::CaptureStderr();
    run_out(c);
    const std::string err = testing::internal::GetCapturedStderr();
    // The time is printed as a double, so cycle 10 appears as 10.000000.
    const std::string line = "- id 500 trace 0 side 0 in lsu_load_hit setting write_array for " +
                             std::to_string(static_cast<double>(c + 1)) + "\n";
    EXPECT_EQ(err.find(line) != std::string::npos, on == 1 && kScrollPrints) << err;
    EXPECT_EQ(op.cmpl_index, 1000);
  }
}

TEST_F(HitTest, TwoGeneralTargetsAddNothingToThePostFinishCount) {
  std::int64_t c = 0;
  model::inst& op = hit_load(c);
  // One target raises the count by one in the timeline test; with both targets set it must stay at
  // zero.
  op.reg_write_A = 5, op.reg_write_B = 6;
  run_out(c);
  EXPECT_EQ(st->GPR_POST_FIN, 0);
}

TEST_F(HitTest, AFlushBeforeTheSlotReleaseGoesThroughTheIssueSideAfterItThroughTheLrq) {
  for (const std::int64_t at : {1, 2}) {
    SCOPED_TRACE(at);
    fresh();
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    run_until(c);
    model::LRQ_tag& e = hold_lrq_entry(op);
    const std::int64_t used = l1->load_q_used;
    // Stopping one cycle short puts the flush in place for cycle c + at. Id 100 is older than the
    // load's 500, so the load falls under it.
    run_until(c + at - 1);
    map->flush[0].on = 1;
    map->flush[0].id = 100;
    run_out(c);
    EXPECT_EQ(e.iid, 0);
    EXPECT_EQ(calls[FlushFxIssue].count, at == 1 ? 1 : 0);
    // On the issue side the queue count stays as it was; on the LRQ path the release lowers it by
    // one.
    EXPECT_EQ(l1->load_q_used - used, at == 1 ? 0 : -1);
    EXPECT_EQ(completed_at(), -1);
    // Left on, the flush would also take the load of the next case.
    map->flush[0].on = 0;
  }
}

TEST_F(HitTest, AnAllRejectStopsMattersOnlyUpToTheWriteBackStage) {
  for (const std::int64_t at : {2, 3}) {
    SCOPED_TRACE(at);
    fresh();
    std::int64_t c = 0;
    hit_load(c);
    run_until(c + at - 1);
    // The reject names one cycle, c + at, and covers ids after 100. At c + 2 the load still goes
    // back; at c + 3 it is past that point and completes.
    map->flush[0].all_reject_time = c + at;
    map->flush[0].all_reject_id = 100;
    run_out(c);
    EXPECT_EQ(back_at() > 0, at == 2);
    EXPECT_EQ(completed_at() > 0, at == 3);
  }
}

// A hit whose line its own LMQ entry still brings (data source 7) finishes
// with reason 208 and holds its finish record, one stall a cycle, until the
// entry goes; an entry of another line or still forwarding a store is not
// its own. Four threads search no own entry.
TEST_F(HitTest, AHitWaitsForItsOwnLmqEntryOfTheLineBeforeItsFinishRecord) {
  if (kFour) GTEST_SKIP() << "no own-entry search with four threads";
  struct Case {
    const char* name;
    std::int64_t miss_addr, store_forward, source;
    bool holds;
  };
  // 0x1040 lies in the load's line, 0x1000 to 0x107f, and 0x1080 begins the next. Each later row
  // breaks one condition of the first, and any one broken condition ends the hold.
  const Case cases[] = {{"own entry, source 7", 0x1040, 0, 7, true},
                        {"own entry, another source", 0x1040, 0, 6, false},
                        {"another line", 0x1080, 0, 7, false},
                        {"a store forward", 0x1040, 1, 7, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fresh();
    std::int64_t c = 0;
    model::inst& op = hit_load(c);
    // 12 is the load's own finish reason: without a hold it reaches the record, and with one it is
    // kept in op.a while the record gets 208.
    op.cmpl_r = 12;
    op.addr_b = 3;
    model::LMQ_tag& e = l1->LMQ[4];
    e = {};
    e.using_ = 1;
    e.miss_addr = k.miss_addr;
    e.tag2 = 3;
    e.store_forward = k.store_forward;
    e.valid_source = k.source;
    // The stall row is the load's id modulo 16, here 500 % 16 = 4; the reference keeps showing the
    // live count.
    const std::int64_t& stall_count = map->cmpl[3].stall_reason[500 % 16].why[90].count;
    const std::int64_t before = stall_count;
    const std::int64_t release = c + 8;  // the hold sees the entry in cycles c + 6 to c + 8
    run_until(release);
    // Freed after cycle c + 8 has run, so cycles c + 6, c + 7 and c + 8 each count a stall. The
    // record then comes at c + 10 and completion at c + 11.
    e.using_ = 0;
    run_out(c);
    const std::int64_t stalls = stall_count - before;
    if (k.holds) {
      EXPECT_EQ(op.a, 12);
      EXPECT_EQ(record_of().pmu_r, 208);
      EXPECT_EQ(record_of().xtime, release + 2);
      EXPECT_EQ(completed_at(), release + 3);
      EXPECT_EQ(stalls, 3);
    } else {
      EXPECT_EQ(record_of().pmu_r, 12);
      EXPECT_EQ(record_of().xtime, c + 6);
      EXPECT_EQ(completed_at(), c + 7);
      EXPECT_EQ(stalls, 0);
    }
  }
}

}  // namespace
}  // namespace load_test
