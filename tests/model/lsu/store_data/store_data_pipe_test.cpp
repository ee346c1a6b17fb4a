// The store-data pipe on the fixed-point pipes' fixture: the timeline of one
// execution on each pipe with its writes of the store data, the rejects R1 to
// R7 and the flushes.
#include <functional>
#include <vector>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace fx_test {
namespace {

using model::fx::kShortPipe;
using model::fx::Pipe;

constexpr std::int64_t t0 = kIssue;
// Where the sources are checked again. Most later times in the tables are given relative to it, so
// they follow the pipe's length.
constexpr std::int64_t kRecheck = t0 + (kShortPipe ? 2 : 3);  // pipe cycle 3
// Subtracted from a stage number to get a counter's column: stage 2 is column 2 in the long pipe
// and column 1 in the short one.
constexpr std::int64_t kLag = kShortPipe ? 1 : 0;             // the short pipe's stages from pipe cycle 3 on

// The store data queue: the cycles of the writes, and the record's z then.
std::vector<std::int64_t> sdq_writes;
std::int64_t sdq_z = -1;
// Takes the place of the queue's own update and notes the cycle of each write, so that a missing
// or an extra cycle shows up in the comparison of the whole list.
bool update_sdq(kernel::Ctx c) {
  sdq_writes.push_back(static_cast<std::int64_t>(model::cycle()));
  sdq_z = c.data<model::inst>()->z;
  return true;
}
const bool sdq_stand_in = model::replace_method_for_test<&update_sdq>(m::mapper::update_sdq_inst);

// The next-to-complete requests: the cycles they are made in.
std::vector<std::int64_t> ntc_requests;
void check_ntc_please(kernel::Ctx) { ntc_requests.push_back(static_cast<std::int64_t>(model::cycle())); }
const bool ntc_stand_in = model::replace_method_for_test<&check_ntc_please>(m::mapper::check_ntc_please_inst);

class StoreData : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // These records are globals and outlive a test, so they are emptied before each one.
    sdq_writes.clear();
    sdq_z = -1;
    ntc_requests.clear();
  }
  model::inst& store(Pipe pipe = Pipe::Fxu) { return issued_to(m::fx_unit::upper_store_inst, pipe); }

  // Both ends are included: cycles(4, 8) is 4, 5, 6, 7, 8.
  static std::vector<std::int64_t> cycles(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> v;
    for (std::int64_t t = from; t <= to; ++t) v.push_back(t);
    return v;
  }
};

struct TimelineCase {
  const char* name;
  Pipe pipe;
  bool extra_stage;
  std::int64_t lsu_delay;
  std::int64_t finish, handed_over;  // cycles after issue
};
// The extra stage moves the finish and the hand-over by one cycle. A side delay of 2 moves the
// hand-over alone, from 7 to 9 in the short pipe and from 11 to 13 in the long one, so the store
// data are written for two cycles longer.
const TimelineCase kTimelines[] = {
    {"FXU pipe", Pipe::Fxu, false, 0, kShortPipe ? 3 : 4, kShortPipe ? 4 : 7},
    {"FX/LS pipe", Pipe::FxLs, false, 0, kShortPipe ? 5 : 6, kShortPipe ? 7 : 11},
    {"LS pipe", Pipe::Ls, false, 0, kShortPipe ? 5 : 6, kShortPipe ? 7 : 11},
    {"LS pipe, extra stage", Pipe::Ls, true, 0, kShortPipe ? 6 : 7, kShortPipe ? 8 : 12},
    {"FX/LS pipe, side delay 2", Pipe::FxLs, false, 2, kShortPipe ? 5 : 6, kShortPipe ? 9 : 13},
};

class TimelineTest : public StoreData, public testing::WithParamInterface<TimelineCase> {};

TEST_P(TimelineTest, TheDataAreWrittenEveryCycleFromTheFinishOnUntilTheGroupCompletes) {
  const TimelineCase& k = GetParam();
  SCOPED_TRACE(k.name);
  st->extra_lsu_load_stage = k.extra_stage;
  map->delay_lsu_ops_side[0].count = k.lsu_delay;
  // The operation's group is 40, so 39 keeps it one short of completion and holds the operation in
  // its completion wait.
  map->complete[0].cmpl_gtag = 39;
  model::inst& op = store(k.pipe);
  op.reg_write_A = 5;  // one general-register target
  // Stopping one cycle before each event and then in its cycle pins the event to that cycle; a
  // check after it alone would also pass for an early one.
  run_until(t0 + k.finish - 1);
  EXPECT_EQ(calls[SetUqDealloc].count, 0);
  run_until(t0 + k.finish);
  EXPECT_EQ(calls[SetUqDealloc].cycle, t0 + k.finish);
  EXPECT_EQ(calls[ClearFxIssue].cycle, t0 + k.finish);
  EXPECT_EQ(map->cmpl[3].finished[2].ftime, t0 + k.finish);
  EXPECT_EQ(op.agen_done, 1);
  EXPECT_EQ(st->GPR_POST_FIN, 1);
  // The finish cycle itself writes no data; the first write comes one cycle later.
  EXPECT_TRUE(sdq_writes.empty());
  run_until(t0 + k.handed_over - 1);
  // The group's count of open operations must hold until the hand-over: dropping it at the finish
  // would let the group complete too early.
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  run_until(t0 + k.handed_over);
  EXPECT_EQ(map->cmpl[3].count[0].count, 0);
  EXPECT_EQ(map->cmpl[3].finished[2].done, 0);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, t0 + k.handed_over);
  EXPECT_EQ(op.cmpl_index, 3) << "the completion wait still reads the GCT entry";
  run_until(t0 + k.handed_over + 3);
  // Set after cycle 3 of the wait has run, so the operation sees it in cycle 4.
  map->complete[0].cmpl_gtag = 40;  // the group completes
  run_until(t0 + k.handed_over + 4);
  EXPECT_EQ(calls[LogIssCmpl].cycle, t0 + k.handed_over + 4);
  // The cycle that sees the completion still writes. On the short FXU pipe the finish is at 3 and
  // the hand-over at 4, which gives writes from t0 + 4 to t0 + 8 without a gap.
  EXPECT_EQ(sdq_writes, cycles(t0 + k.finish + 1, t0 + k.handed_over + 4));
  EXPECT_EQ(sdq_z, 0);
  EXPECT_EQ(st->GPR_POST_FIN, 0);
  EXPECT_EQ(op.pseudo_rename, 0);
  // The operation lives on for three cycles after it has seen the completion; its dependency is
  // completed in the last of them and its agent is then gone.
  run_until(t0 + k.handed_over + 6);
  EXPECT_EQ(operation_agents(), 1);
  run_until(t0 + k.handed_over + 7);
  EXPECT_EQ(calls[CompleteDependency].cycle, t0 + k.handed_over + 7);
  EXPECT_EQ(calls[UpdateAmc].count, kShortPipe ? 0 : 1);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pipes, TimelineTest, testing::ValuesIn(kTimelines));

TEST_F(StoreData, AnAlreadyCompletedGroupEndsTheWaitInItsFirstCycle) {
  map->complete[0].cmpl_gtag = 40;
  store();
  run_until(t0 + 20);
  const std::int64_t handed_over = t0 + (kShortPipe ? 4 : 7);
  EXPECT_EQ(calls[LogIssCmpl].cycle, handed_over + 1);
  // The wait tests for completion after writing has begun, so even a group that is already
  // complete gets the write of the wait's first cycle.
  EXPECT_EQ(sdq_writes.back(), handed_over + 1);
  EXPECT_EQ(calls[CompleteDependency].cycle, handed_over + 4);
}

TEST_F(StoreData, TheIssueCountsOnTheStorePortOfItsSide) {
  store(Pipe::Ls);
  run_until(t0);
  EXPECT_EQ(st->POWER_STORE_ISS[0][0].count, 1);
  EXPECT_EQ(st->ISSUE[2][0].count, 1);
  EXPECT_EQ(st->ISSUE_SUB[2][0][1].count, 1);
  EXPECT_EQ(st->POWER_BR_ISSUE[2].count + st->POWER_BR_ISSUE[3].count, 0);
  // The issue also leaves its cycle in the entry of its side.
  EXPECT_EQ(map->uthrottle_lsu[0].xtime, t0);
}

using Cell = std::function<std::int64_t(const model::stat_&)>;
// What a reject must leave behind: its statistics cell, the cycles charged to the stall reason,
// the cycle the operation is handed back in, the retry values, and how often its targets were
// unset.
struct RejectCase {
  const char* name;
  Pipe pipe;
  std::function<void(FxTest&, model::inst&)> prepare;
  std::int64_t stats_row, stats_column;
  int reason;
  std::int64_t stalled, handed_back, retry_type, retry;
  int unsets;
  Cell rejected_row;  // the rejected-row counter the reject adds 1 to
};
// Cycles from the issue to the hand-back of a forced reject. The charge is one more, as the issue
// cycle counts too; R2, handed back at t0 + 3, is charged 4 in the same way.
constexpr std::int64_t kR1Wait = kShortPipe ? 3 : 4;
// A bus or prefetch slot is blocked by writing the wanted cycle itself into the ring at that cycle
// modulo the ring's size. The index alone does not block, so the stored time and the index must be
// changed together.
const RejectCase kRejects[] = {
    {"R1 forced, kind 1", Pipe::Fxu, [](FxTest&, model::inst& op) { op.reject_me = 1; }, 0, 1, 5, 1 + kR1Wait,
     t0 + kR1Wait, 1, 1, 1, [](const model::stat_& s) { return s.POWER_FXU[0][1][0].count; }},
    {"R1 forced, kind 2", Pipe::Fxu, [](FxTest&, model::inst& op) { op.reject_me = 2; }, 0, 1, 5, 1 + kR1Wait,
     t0 + kR1Wait, 4, 1, 1, [](const model::stat_& s) { return s.POWER_FXU[0][1][0].count; }},
    {"R2 FXU result bus, stage 0 counts column 0", Pipe::Fxu,
     [](FxTest& t, model::inst&) { t.map->result_bus_fxu[0][(t0 + 3) % 128].bbusy_time = t0 + 3; }, 0, 2, 82, 4,
     t0 + 3, 1, 1, 1, [](const model::stat_& s) { return s.POWER_FXU[0][1][0].count; }},
    {"R3 FX/LS result bus keeps the targets", Pipe::Ls,
     [](FxTest& t, model::inst&) { t.map->result_bus_fxls[0][(t0 + 3) % 10].bbusy_time = t0 + 3; }, 4, 2, 82, 3,
     t0 + 2, 1, 1, 0, [](const model::stat_& s) { return s.POWER_FXU[0][1][0].count; }},
    {"R4 sources, FXU", Pipe::Fxu, [](FxTest&, model::inst&) { results[Recheck] = 0; }, 0, 0, 7, 5, kRecheck, 16,
     2, 1, [](const model::stat_& s) { return s.POWER_FXU[0][1][2 - kLag].count; }},
    {"R4 sources, LS", Pipe::Ls, [](FxTest&, model::inst&) { results[Recheck] = 0; }, 4, 0, 7, 5, kRecheck, 16, 2,
     1, [](const model::stat_& s) { return s.POWER_LSU_ST[0][1][2 - kLag].count; }},
    {"R5 load-store bus of a load return", Pipe::Ls,
     [](FxTest& t, model::inst&) { t.map->result_bus_lsu[0][kRecheck % 10] = {kRecheck, 1, 1}; }, 4, 2, 82, 5,
     kRecheck + 2, 1, 1, 1, [](const model::stat_& s) { return s.POWER_LSU_FX[0][1][2 - kLag].count; }},
    {"R6 L1 prefetch", Pipe::FxLs,
     [](FxTest& t, model::inst&) {
       // The priority cycle lies two after the recheck, the same cycle in which the refused
       // operation is handed back.
       t.map->L1_prefetch_priority_cycle[0][(kRecheck + 2) % 20].bbusy_time = kRecheck + 2;
     },
     4, 3, 47, 5, kRecheck + 2, 4, 1, 1, [](const model::stat_& s) { return s.POWER_LSU_FX[0][1][2 - kLag].count; }},
    {"R7 data-ERAT update", Pipe::Ls,
     [](FxTest& t, model::inst&) { t.l1->erat_directory_update_time[0].xtime = kRecheck + 2; }, 4, 4, 22, 6,
     kRecheck + 4, 4, 1, 1, [](const model::stat_& s) { return s.POWER_LSU_FX[0][1][4 - kLag].count; }},
};

class RejectTest : public StoreData, public testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, EachRejectCountsWaitsAndHandsTheOperationBack) {
  const RejectCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = store(k.pipe);
  // Applied before the first cycle is run, so the condition is already there when the operation
  // issues.
  k.prepare(*this, op);
  // Late enough for the slowest case, R7, which hands back at t0 + 7 in the long pipe.
  run_until(t0 + 10);
  EXPECT_EQ(st->REJECT_STATS[k.stats_row][k.stats_column].count, 1);
  EXPECT_EQ(k.rejected_row(*st), 1);
  EXPECT_EQ(stall(k.reason), k.stalled);
  EXPECT_EQ(calls[AwaitIssue].cycle, k.handed_back);
  EXPECT_EQ(retry_type, k.retry_type);
  EXPECT_EQ(retry, k.retry);
  EXPECT_EQ(calls[UnsetTargets].count, k.unsets);
  // The request is used up by the reject; left set, it would go with the operation into its next
  // issue.
  EXPECT_EQ(op.reject_me, 0);
  // A rejected operation has neither finished nor written data, so the retry starts from a clean
  // state.
  EXPECT_EQ(calls[SetUqDealloc].count, 0);
  EXPECT_TRUE(sdq_writes.empty());
}

INSTANTIATE_TEST_SUITE_P(Rejects, RejectTest, testing::ValuesIn(kRejects));

TEST_F(StoreData, ALoadStoreResultBusSlotOfALoadAndARejectRequestOffTheFxuPipeDoNotBlock) {
  // The slot and cycle of the R5 reject; the second field alone differs, 0 for a load here against
  // 1 for a load return there.
  map->result_bus_lsu[0][kRecheck % 10] = {kRecheck, 0, 1};
  // The same request rejects on the FXU pipe; here it must be ignored and the operation finishes.
  store(Pipe::FxLs).reject_me = 1;
  run_until(t0 + 12);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  EXPECT_EQ(calls[SetUqDealloc].count, 1);
}

TEST_F(StoreData, AnFxuResultBusSlotOfAnotherCycleIsTakenOver) {
  // The same ring entry, one turn of 128 cycles earlier: the index matches but the stored time
  // does not, so the slot counts as free and the store enters its own cycle.
  map->result_bus_fxu[0][(t0 + 3) % 128].bbusy_time = t0 + 3 - 128;
  store();
  run_until(t0);
  EXPECT_EQ(map->result_bus_fxu[0][(t0 + 3) % 128].bbusy_time, t0 + 3);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
}

// With the LSQA a refusal of the load-store result bus is a next-to-complete
// request (loads sent back to the LSQA can take that slot on every retry);
// without it, and for another reject, none is made.
TEST_F(StoreData, WithTheLsqaTheLoadStoreResultBusRefusalIsANextToCompleteRequest) {
  struct Case {
    const char* name;
    std::int64_t use_lsqa;
    bool bus_taken;  // else an L1 prefetch takes the cycle (R6)
    std::vector<std::int64_t> requests;
  };
  const Case cases[] = {
      {"LSQA, bus taken", 1, true, {kRecheck}},
      {"no LSQA, bus taken", 0, true, {}},
      {"LSQA, L1 prefetch", 1, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    map->use_lsqa = k.use_lsqa;
    if (k.bus_taken)
      map->result_bus_lsu[0][kRecheck % 10] = {kRecheck, 3, 1};
    else
      map->L1_prefetch_priority_cycle[0][(kRecheck + 2) % 20].bbusy_time = kRecheck + 2;
    store(Pipe::Ls);
    run_until(t0 + 10);
    // Column 2 is the bus refusal and column 3 the prefetch, as for R5 and R6, which shows that
    // the intended reject was the one met.
    EXPECT_EQ(st->REJECT_STATS[4][k.bus_taken ? 2 : 3].count, 1);
    // The request is made in the cycle of the refusal, not two cycles later when the operation is
    // handed back.
    EXPECT_EQ(ntc_requests, k.requests);
  }
}

TEST_F(StoreData, AForcedRejectOfAnotherKindIsRuntimeError15) {
  // Kinds 1 and 2 are the forced rejects the pipe knows; another value stops the run in the issue
  // cycle.
  store().reject_me = 3;
  EXPECT_EXIT(run_until_stop(t0), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

struct FlushCase {
  const char* name;
  Pipe pipe;
  std::function<void(FxTest&, model::inst&)> prepare;
  std::int64_t flushed_at;
  Cell cell;  // the flushed-row counter the flush adds 1 to; null: none
  int issue_releases;
};
void nothing(FxTest&, model::inst&) {}
// The flush cycles follow the timelines: the FXU pipe finishes at kRecheck + 1, and the LS pipe
// writes its first data at kRecheck + 4, one cycle after its finish. A flush up to the finish
// cycle still has to release the issue entry; later the finish has done so and no release is
// expected.
const FlushCase kFlushes[] = {
    {"pipe cycle 1, FX/LS", Pipe::FxLs, nothing, t0 + 1,
     [](const model::stat_& s) { return s.POWER_LSU_FX[0][2][0].count; }, 1},
    {"finish cycle, FXU", Pipe::Fxu, nothing, kRecheck + 1,
     [](const model::stat_& s) { return s.POWER_FXU[0][2][3 - kLag].count; }, 1},
    {"extra load-store cycle counts the FX/LS row", Pipe::Ls,
     [](FxTest& t, model::inst&) {
       t.st->extra_lsu_load_stage = 1;
       t.st->reg_usage = 1;
     },
     kRecheck + 3, [](const model::stat_& s) { return s.POWER_LSU_FX[0][2][5 - kLag].count; }, 1},
    {"first data cycle, LS", Pipe::Ls, nothing, kRecheck + 4,
     [](const model::stat_& s) { return s.POWER_LSU_ST[0][2][6 - kLag].count; }, 0},
    {"completion wait", Pipe::Fxu, nothing, kRecheck + 6 - 2 * kLag, nullptr, 0},
    {"R1 waiting cycle", Pipe::Fxu, [](FxTest&, model::inst& op) { op.reject_me = 1; }, t0 + 2,
     [](const model::stat_& s) { return s.POWER_FXU[0][2][0].count; }, 1},
    {"R6 waiting cycle", Pipe::FxLs,
     [](FxTest& t, model::inst&) {
       // The reject falls at the recheck and the hand-back two cycles later, so the flush one
       // cycle after the recheck meets the operation while it waits.
       t.map->L1_prefetch_priority_cycle[0][(kRecheck + 2) % 20].bbusy_time = kRecheck + 2;
     },
     kRecheck + 1, nullptr, 1},
};

class FlushTest : public StoreData, public testing::WithParamInterface<FlushCase> {};

TEST_P(FlushTest, AFlushEndsTheOperationWhereItFindsIt) {
  const FlushCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = store(k.pipe);
  k.prepare(*this, op);
  run_until(k.flushed_at - 1);
  // Taken before the flush because the completion-wait case has written data by then; the
  // comparison is for the flushed cycle alone.
  const std::size_t writes = sdq_writes.size();
  // Called between two cycles, so the operation first sees the flush in the cycle run next.
  flush_thread();
  run_until(k.flushed_at);
  EXPECT_EQ(calls[ClearSwapbox].cycle, k.flushed_at);
  EXPECT_EQ(calls[FlushFxIssue].count, k.issue_releases);
  EXPECT_EQ(sdq_writes.size(), writes) << "no data written in the flushed cycle";
  if (k.cell) EXPECT_EQ(k.cell(*st), 1);
  // Sums the flushed rows, so a count that landed in a second cell is caught as well as a missing
  // one.
  EXPECT_EQ(flushed_rows(), k.cell ? 1 : 0) << "counters of the flushed rows";
  // A flushed operation must not go back to wait for issue, even when it was flushed out of a
  // reject's waiting cycles.
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  if (st->extra_lsu_load_stage != 0) EXPECT_EQ(calls[RegsWritten].cycle, k.flushed_at);
  run_until(k.flushed_at + 4);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flushes, FlushTest, testing::ValuesIn(kFlushes));

}  // namespace
}  // namespace fx_test
