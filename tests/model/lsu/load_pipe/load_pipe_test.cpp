// The load pipe from its issue to its cache-access cycle: the stage timeline,
// the flush and all-reject tests of each stage, the result-bus claim and
// check, the execute-cycle rejects, the LRQ tag and the lwarx pairing, and
// the issue statistics.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::AwaitIssue;
using fx_test::FlushFxIssue;
using fx_test::Recheck;
using fx_test::RegsRead;
using fx_test::SetTargets;
using fx_test::UnsetTargets;

constexpr std::int64_t kNoTag = kFour ? 33 : 45;  // the first lrq_used without a real LRQ entry

class LoadPipeTest : public LoadTest {
 protected:
  // A load issued in the next cycle that is rejected for want of an LRQ tag
  // in its cache-access cycle, so it ends back in the issue queue 5 cycles
  // later; its issue cycle in t.
  model::inst& rejected_at_e(std::int64_t& t) {
    t = static_cast<std::int64_t>(now());
    model::inst& op = load();
    op.lrq_used = kNoTag;
    return op;
  }
  void run_out(std::int64_t t) { run_until(t + 30); }
  void fresh() {
    calls = {};
    more = {};
  }
};

TEST_F(LoadPipeTest, EachStageFollowsTheLastByOneCycleAndExtraCyclesDelayTheCacheAccess) {
  st->reg_usage = 1;
  for (const std::int64_t n : {0, 1, 3}) {
    SCOPED_TRACE(n);
    fresh();
    l1->extra_cache_access_cycles[0].cyc = n;
    const std::int64_t tag_stall = stall(58), rf_exe = st->ls_rf_exe[0].count;
    std::int64_t t = 0;
    model::inst& op = rejected_at_e(t);
    run_out(t);
    const std::int64_t c = t + (kFour ? 2 : 3);
    EXPECT_EQ(calls[SetTargets].cycle, t);
    EXPECT_EQ(calls[RegsRead].cycle, t + 1);
    EXPECT_EQ(calls[Recheck].cycle, c);
    EXPECT_EQ(l1->load_reads_cache_time[(c + n + 2) % 20].xtime, c + n + 2);
    EXPECT_EQ(calls[UnsetTargets].cycle, c + 1 + n);  // the cache-access cycle
    EXPECT_EQ(back_at(), c + 1 + n + 5);
    EXPECT_EQ(stall(58) - tag_stall, 9);
    EXPECT_EQ(op.retry_issue_type, 4);
    EXPECT_EQ(op.retry_issue, 1);
    EXPECT_EQ(op.stage, 0);  // the reject's wait restarts it
    EXPECT_EQ(st->ls_rf_exe[0].count - rf_exe, kFour ? 2 : 3);  // A, B and C only
  }
}

TEST_F(LoadPipeTest, IssueStampsTheFinishCycleIntoEveryTargetAndClaimsTheWriteBackCycle) {
  model::Rename_entry_tag& only = map->gpr_rename[0][7];
  std::int64_t t = 0;
  model::inst& op = rejected_at_e(t);
  ptr_assign(&op.write[2].rename, header_of(&op), &only, header_of(map));
  run_until(t);
  EXPECT_EQ(only.vsx_finish_time, t + (kFour ? 3 : 4));
  const std::int64_t wb = t + (kFour ? 2 : 3);
  const model::Result_bus_lsu_tag& slot = map->result_bus_lsu[0][wb % 10];
  EXPECT_EQ(slot.bbusy_time, wb);
  EXPECT_EQ(slot.bbusy_src, 0);
  EXPECT_EQ(slot.count, 1);
  EXPECT_EQ(map->oldest_agen_id, 500);
}

// The all-reject of the thread in each stage: the penalty charged to why[24]
// and waited out before the load goes back.
TEST_F(LoadPipeTest, AnAllRejectInAStageChargesItsPenaltyAndSendsTheLoadBackAfterIt) {
  struct Case {
    const char* stage;
    std::int64_t offset;  // from the issue, with two extra cycles
    std::int64_t penalty;
  };
  const std::int64_t c = kFour ? 2 : 3;
  const Case cases[] = {{"issue", 0, 5}, {"A", 1, 5}, {"B", 2, 6}, {"C", c, 6},
                        {"D", c + 1, 6}, {"D last", c + 2, 6}, {"E", c + 3, 5}};
  l1->extra_cache_access_cycles[0].cyc = 2;
  for (const Case& k : cases) {
    if (kFour && std::string(k.stage) == "B") continue;
    SCOPED_TRACE(k.stage);
    fresh();
    const std::int64_t before = stall(24);
    const std::int64_t t = static_cast<std::int64_t>(now());
    model::inst& op = load();
    op.rejected = 0;
    map->flush[0].all_reject_time = t + k.offset;
    map->flush[0].all_reject_id = 499;
    run_out(t);
    EXPECT_EQ(calls[UnsetTargets].cycle, t + k.offset);
    EXPECT_EQ(back_at(), t + k.offset + k.penalty);
    EXPECT_EQ(stall(24) - before, k.penalty);
    EXPECT_EQ(op.rejected, 1);
    EXPECT_EQ(op.retry_issue_type, 4);
  }
  // An older load, or a thread-wide reject of another cycle, is not touched.
  fresh();
  std::int64_t t = 0;
  model::inst& older = rejected_at_e(t);
  map->flush[0].all_reject_time = t + 1;
  map->flush[0].all_reject_id = 500;
  run_out(t);
  EXPECT_EQ(older.rejected, 0);
  EXPECT_EQ(back_at(), t + c + 3 + 5);  // the LRQ-tag reject of E
}

TEST_F(LoadPipeTest, AFlushEndsTheLoadAtItsNextStageAndCoversALoadWithIdZero) {
  const std::int64_t c = kFour ? 2 : 3;
  struct Case {
    std::int64_t at;  // the cycle from the issue in which the flush is seen
    std::int64_t id;
  };
  for (const Case& k : {Case{1, 500}, Case{2, 500}, Case{c, 500}, Case{c + 1, 500}, Case{1, 0}}) {
    SCOPED_TRACE(k.at);
    fresh();
    map->flush[0] = {};
    const std::int64_t t = static_cast<std::int64_t>(now());
    model::inst& op = load();
    op.id = k.id;
    run_until(t + k.at - 1);
    map->flush[0].on = 1;
    map->flush[0].id = k.id == 0 ? 900 : 499;
    const std::int64_t flushed = st->POWER_LSU_LD[0][2][(k.at - 1) % 15].count;
    run_until(t + k.at);
    EXPECT_EQ(calls[FlushFxIssue].cycle, t + k.at);
    EXPECT_EQ(st->POWER_LSU_LD[0][2][(k.at - 1) % 15].count, flushed + 1);
    run_until(t + k.at + 4);  // the end of a flushed operation
    EXPECT_FALSE(has_agent(&op));
    EXPECT_EQ(back_at(), -1);
  }
  // An older flush point leaves the load alone.
  fresh();
  map->flush[0].id = 500;
  std::int64_t t = 0;
  rejected_at_e(t);
  run_out(t);
  EXPECT_EQ(calls[FlushFxIssue].count, 0);
  EXPECT_GT(back_at(), 0);
}

TEST_F(LoadPipeTest, TheResultBusSlotDecidesTheTargetsTheClaimAndTheReject) {
  struct Case {
    const char* name;
    std::int64_t claim_at;  // from the issue: -1 before it, 1 after it
    std::int64_t age;       // cycles the slot's claim lies before the write-back cycle
    std::int64_t src;
    bool targets, claims, rejects;
    std::int64_t retry, stall, delay5;
  };
  const Case cases[] = {
      {"data return before issue", -1, 0, 1, false, false, true, 3, 4, 0},
      {"another load-pipe claim", -1, 0, 0, true, false, false, 0, 0, 0},
      {"store forwarding after issue", 1, 0, 3, true, true, true, 2, 3, 1},
      {"sync spin after issue", 1, 0, 5, true, true, true, 3, 4, 0},
      {"a data return ten cycles earlier", -1, 10, 1, true, true, false, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fresh();
    const std::int64_t before = stall(20);
    const std::int64_t t = static_cast<std::int64_t>(now());
    const std::int64_t wb = t + (kFour ? 2 : 3);
    model::Result_bus_lsu_tag& slot = map->result_bus_lsu[0][wb % 10];
    const model::Result_bus_lsu_tag owner{wb - k.age, k.src, 7};
    model::inst& op = load();
    op.lrq_used = kNoTag;  // a load that passes the bus ends at the LRQ tag
    if (k.claim_at < 0) slot = owner;
    run_until(t);
    EXPECT_EQ(calls[SetTargets].count, k.targets ? 1 : 0);
    EXPECT_EQ(slot.bbusy_time == wb && slot.bbusy_src == 0 && slot.count == 1, k.claims);
    if (k.claim_at > 0) slot = owner;
    run_out(t);
    EXPECT_EQ(calls[UnsetTargets].cycle, k.rejects ? wb : wb + 1);
    EXPECT_EQ(more[CheckDelay5].count, k.delay5);
    if (k.rejects) {
      EXPECT_EQ(back_at(), wb + (k.src == 3 ? 0 : 1));
      EXPECT_EQ(op.retry_issue, k.retry);
      EXPECT_EQ(op.retry_issue_type, 1);
      EXPECT_EQ(stall(20) - before, k.stall);
      EXPECT_EQ(op.rejected, 0);
      const std::int64_t mark = back_at() + 3;  // no extra cycles, idrel_lsu_pipe 0
      EXPECT_EQ(map->load_dep_write[0][mark % 32].reject_type, 1);
      map->load_dep_write[0][mark % 32].reject_type = 0;
    } else {
      EXPECT_EQ(back_at(), wb + 1 + 5);
    }
  }
}

TEST_F(LoadPipeTest, TheResultBusLinesPrintTheCycleNotTheSlot) {
  st->issue_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  const std::int64_t t = static_cast<std::int64_t>(now());
  const std::int64_t wb = t + (kFour ? 2 : 3);
  load();
  testing::internal::CaptureStderr();
  run_until(t);
  map->result_bus_lsu[0][wb % 10] = {wb, 1, 1};
  run_until(t + 20);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string cycle = std::to_string(wb);
  EXPECT_NE(err.find("id 500 trace 0 SET result_bus_lsu[0][" + cycle + "] src 0 load pipe at"), std::string::npos)
      << err;
  EXPECT_NE(err.find("id 500 trace 0 REJECT result_bus_lsu[0][" + cycle + "] src 1 load pipe at"), std::string::npos)
      << err;
}

TEST_F(LoadPipeTest, ASourceRejectGoesBackAtOnceAndMarksTheLostWriteBack) {
  st->reg_usage = 1;
  for (const std::int64_t dep : {0, 1}) {
    SCOPED_TRACE(dep);
    fresh();
    answers[CheckLoadDep] = dep;
    results[Recheck] = 0;
    fx_test::recheck_reason = 2;
    const std::int64_t before = stall(9);
    const std::int64_t t = static_cast<std::int64_t>(now());
    model::inst& op = load();
    run_out(t);
    const std::int64_t c = t + (kFour ? 2 : 3);
    EXPECT_EQ(back_at(), c);
    EXPECT_EQ(op.retry_issue_type, 16);
    EXPECT_EQ(op.retry_issue, 2);
    EXPECT_EQ(stall(9) - before, 5);
    EXPECT_EQ(op.rejected, 0);
    EXPECT_EQ(calls[fx_test::DelayWB].count, dep);
    if (dep == 1) EXPECT_EQ(calls[fx_test::DelayWB].x, 4);
    EXPECT_EQ(map->load_dep_write[0][(c + 3) % 32].reject_type, 1);
    map->load_dep_write[0][(c + 3) % 32].reject_type = 0;
    EXPECT_EQ(map->load_reject_type[0].iid, 0);
  }
  // The write-back distance grows with the extra cycles and the pipe options.
  fresh();
  results[Recheck] = 0;
  l1->extra_cache_access_cycles[0].cyc = 2;
  st->idrel_lsu_pipe = 1;
  st->extra_lsu_load_stage = 1;
  const std::int64_t t = static_cast<std::int64_t>(now());
  model::inst& op = load();
  run_out(t);
  EXPECT_EQ(op.w, 2 + 2 + 0 + 1);
}

TEST_F(LoadPipeTest, AGuardedLoadWaitsForItsGroupToBeNextToComplete) {
  model::Cmpl_tag& e = map->cmpl[3];
  for (const bool ntc : {false, true}) {
    SCOPED_TRACE(ntc);
    fresh();
    e.sub_gid[4].gid = ntc ? 9 : 0;
    map->complete[0].cur_gtag = 9;
    const std::int64_t before = stall(31), counted = rejects(8);
    std::int64_t t = 0;
    model::inst& op = rejected_at_e(t);
    op.guarded = op.guarded_dd1_response = 1;
    op.state = 3;
    op.rejected = 0;
    run_out(t);
    const std::int64_t c = t + (kFour ? 2 : 3);
    EXPECT_EQ(rejects(8) - counted, ntc ? 0 : 1);
    EXPECT_EQ(back_at(), ntc ? c + 1 + 5 : c + 6);
    EXPECT_EQ(stall(31) - before, ntc ? 0 : 9);
    EXPECT_EQ(op.state, ntc ? 3 : 17);
    EXPECT_EQ(op.rejected, ntc ? 0 : 1);
  }
}

TEST_F(LoadPipeTest, ALoadDefersToAPrefetchOwningItsCacheReadCycle) {
  for (const std::int64_t earlier : {0, 1}) {
    SCOPED_TRACE(earlier);
    fresh();
    const std::int64_t before = st->rej[47].count;
    const std::int64_t t = static_cast<std::int64_t>(now());
    const std::int64_t b = t + (kFour ? 2 : 3) + 2;
    model::inst& op = load();
    op.rejected = earlier;
    map->L1_prefetch_priority_cycle[0][b % 20].bbusy_time = b;
    run_out(t);
    EXPECT_EQ(back_at(), b - 2 + 1);
    EXPECT_EQ(op.reject_reason, 6);
    EXPECT_EQ(op.rejected, earlier + 1);
    EXPECT_EQ(st->rej[47].count - before, earlier == 0 ? 1 : 0);
  }
  EXPECT_EQ(st->rej_a[47].count, 2);
  EXPECT_EQ(rejects(3), 2);
}

TEST_F(LoadPipeTest, OnlyALoadWithoutARealLrqEntryIsRejectedForItsTag) {
  struct Case {
    std::int64_t access, lrq_used;
    bool rejected;
  };
  const std::int64_t limit = kFour ? 32 : 44;
  const Case cases[] = {{1, limit, false}, {1, limit + 1, true}, {1, 10000, true}, {2, 10000, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lrq_used);
    fresh();
    const std::int64_t t = static_cast<std::int64_t>(now());
    const std::int64_t counted = rejects(37);
    auto issue = [&] {
      model::inst& op = load();
      op.access = k.access;
      op.lrq_used = k.lrq_used;
    };
    if (k.rejected) {
      issue();
      run_out(t);
      EXPECT_EQ(back_at(), t + (kFour ? 3 : 4) + 5);
      EXPECT_EQ(rejects(37) - counted, 1);
    } else {  // the load passes on through the translation and the hit path to the load finish
      more = {};
      issue();
      run_until(t + 20);
      EXPECT_GT(completed_at(), t);
      EXPECT_EQ(rejects(37) - counted, 0);
    }
  }
}


std::array<std::int64_t, 4> lwarx_counts(const model::stat_& st) {
  return {st.LWARX[0].count, st.LWARX[2].count, st.LWARX[5].count, st.LWARX[1].count};
}

// Four threads: a load-and-reserve misses and stops where the miss path is
// not built; the counts are printed at the end of the child.
model::stat_* counted = nullptr;
void print_lwarx() {
  const auto n = lwarx_counts(*counted);
  std::fprintf(stderr, "LWARX %lld %lld %lld %lld\n", static_cast<long long>(n[0]), static_cast<long long>(n[1]),
               static_cast<long long>(n[2]), static_cast<long long>(n[3]));
}

TEST_F(LoadPipeTest, ASecondLwarxHalfPairsWithAFirstHalfOfAnotherSide) {
  const std::int64_t t = static_cast<std::int64_t>(now());
  const std::int64_t e = t + (kFour ? 3 : 4);
  l1->lwarx_touch[6] = {500, e - 9};
  l1->lwarx_touch[2] = {500, e - 3};  // the search stops at the first match, side 2
  model::inst& op = load();
  op.lwarx = 2;
  counted = st;
  EXPECT_EXIT(
      {
        std::atexit(print_lwarx);
        run_until(t + 10);
        std::exit(1);
      },
      testing::ExitedWithCode(1), "LWARX 1 1 3 0");
}

TEST_F(LoadPipeTest, AFirstLwarxHalfLeavesItsSideTheIdOfItsSecondHalf) {
  const std::int64_t t = static_cast<std::int64_t>(now());
  model::inst& op = load();
  op.lwarx = 1;
  run_until(t + 10);
  EXPECT_EQ(l1->lwarx_touch[0].iid, 501);
  EXPECT_EQ(lwarx_counts(*st), (std::array<std::int64_t, 4>{0, 0, 0, 1}));
}

TEST_F(LoadPipeTest, AnLsqaLoadJoinsAtTheTranslationAndALoadLeavesForTheLsqaInItsExecuteCycle) {
  map->use_lsqa = 1;
  // Issued from the issue queue: the normal issue, no targets announced,
  // then into the LSQA in the execute cycle.
  std::int64_t t = 0;
  model::inst& op = rejected_at_e(t);
  give_mailbox(op, 1);
  run_out(t);
  EXPECT_EQ(calls[SetTargets].count, 0);
  EXPECT_EQ(more[AwaitLsqa].cycle, t + (kFour ? 2 : 3));
  EXPECT_EQ(op.retry_issue, 0);
  // No room in the LSQA: back to the issue queue, no reject wait.
  fresh();
  answers[ToLsqa] = 0;
  model::inst& full = rejected_at_e(t);
  give_mailbox(full, 1);
  run_out(t);
  EXPECT_EQ(back_at(), t + (kFour ? 2 : 3));
  EXPECT_EQ(full.retry_issue_type, 16);
  EXPECT_EQ(rejects(40), 1);
  // Issued from the LSQA: straight to the translation and on to the hit
  // path (the shipped L1 hits every load) in the issue cycle, whose hit
  // finish hands it on seven cycles later (four with four threads).
  const std::int64_t lsqa_issue = static_cast<std::int64_t>(now());
  model::inst& lsqa_load = load();
  give_mailbox(lsqa_load, 101);
  run_until(lsqa_issue + 20);
  EXPECT_EQ(lsqa_load.state, 8);
  EXPECT_EQ(completed_at(), lsqa_issue + (kFour ? 4 : 7));
}

TEST_F(LoadPipeTest, TheIssueCountsTheBypassWindowAndTheWordsTouched) {
  const std::int64_t window = kFour ? 3 : 4;
  struct Case {
    std::int64_t since_dispatch, addr, addr_end, words;
  };
  const Case cases[] = {{window, 0x1001, 0x1002, 1}, {window + 1, 0x1000, 0x1007, 2}, {1, 0x1000, 0x100f, 4}};
  const std::int64_t threads = kernel::run_parameters.number_of_traces;
  kernel::run_parameters.number_of_traces = 1;  // a run of one trace: its all-threads row is 1
  const std::int64_t all = model::all_threads_row();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.since_dispatch);
    fresh();
    const std::int64_t t = static_cast<std::int64_t>(now());
    model::inst& op = load();
    op.lrq_used = kNoTag;
    op.cycle_dispatched = t - k.since_dispatch;
    op.addr = k.addr;
    op.addr_end = k.addr_end;
    const std::int64_t in_window = st->DSP_BYPASS[0][11 + k.since_dispatch].count;
    const std::int64_t all_issues = st->DSP_BYPASS[all][11].count;
    const std::int64_t words = st->POWER_DC_4B_ACCESS[0].count;
    run_until(t);
    const bool bypass = k.since_dispatch <= window;
    EXPECT_EQ(st->DSP_BYPASS[0][11 + k.since_dispatch].count - in_window, bypass ? 1 : 0);
    EXPECT_EQ(st->DSP_BYPASS[all][11].count - all_issues, 1);
    EXPECT_EQ(map->block_dsp_3_ls[0][(t + 1) % 10].xtime == t + 1, !bypass);
    EXPECT_EQ(st->POWER_DC_4B_ACCESS[0].count - words, k.words);
    run_out(t);
  }
  kernel::run_parameters.number_of_traces = threads;
}

// The power counts of SPR moves take opcode 31 with the move's extension
// only.
TEST_F(LoadPipeTest, OnlyAnSprMoveCountsAsOne) {
  struct Case {
    std::int64_t opcode, ext, mfspr, mtspr;
  };
  for (const Case k : {Case{31, 339, 1, 0}, Case{31, 467, 0, 1}, Case{31, 23, 0, 0}, Case{32, 339, 0, 0}}) {
    SCOPED_TRACE(k.ext);
    fresh();
    const std::int64_t t = static_cast<std::int64_t>(now());
    model::inst& op = load();
    op.opcode = k.opcode;
    op.opcode_ext = k.ext;
    const std::int64_t mf = st->POWER_LSU_MFSPR, mt = st->POWER_LSU_MTSPR;
    run_until(t);
    EXPECT_EQ(st->POWER_LSU_MFSPR - mf, k.mfspr);
    EXPECT_EQ(st->POWER_LSU_MTSPR - mt, k.mtspr);
    run_out(t);
  }
}

}  // namespace
}  // namespace load_test
