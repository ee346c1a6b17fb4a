// The floating-point store-data pipe: the write-back cycle by side, latency
// and write port, the store data until three cycles after completion, the
// rejects and the flush exits, and the four-thread rules.
#include "model/lsu/fp_pipes/fp_pipe.hpp"
#include "tests/model/lsu/fp_pipes/fp_fixture.hpp"

namespace fp_test {
namespace {

using model::fp::kFourThreads;

// Issues stores by hand and checks in which cycle their effects show. A test first sets up what
// the store will meet, such as a taken bus slot or a failing re-check, then issues it, steps the
// clock with run_until and reads the units and the call records. The order matters: a slot is
// stamped before the issue cycle runs, and a flush is raised between two run_until calls so that
// the next cycle is the first to see it.
constexpr std::int64_t t = kIssue;
// Cycles from write-back until the entry's count drops to 0. On side 0 that is t + 5 + 4 = t + 9,
// or t + 7 with four threads.
constexpr std::int64_t kReportDelay = kFourThreads ? 2 : 4;

class FpStoreTest : public FpTest {
 protected:
  model::inst& issued(std::int64_t side = 0, std::int64_t id = 500) {
    return FpTest::issued(m::fp_unit::lower_store_inst, side, 0, id);
  }
  // The bus is a ring of 128 slots indexed by cycle modulo 128, and a taken slot holds the full
  // cycle number. Stamp it before the issue cycle runs, because the store picks its slot there.
  void take_bus(std::int64_t side, std::int64_t at) { map->result_bus_vsx[side][at % 128].bbusy_time = at; }
  std::int64_t written_back() const { return map->cmpl[3].finished[2].ftime; }
};

struct WriteBackCase {
  const char* name;
  std::int64_t side;
  bool short_slot_taken;
  std::int64_t write_back;  // cycles after issue
};
// The short latency is one cycle longer on side 1. When the slot at t + 5 is taken, a side 0 store
// falls back to the long latency and uses t + 10.
const WriteBackCase kWriteBacks[] = {
    {"side 0", 0, false, 5},
    {"side 1", 1, false, 6},
    {"short slot taken: long", 0, true, 10},
};

class FpWriteBackTest : public FpStoreTest, public testing::WithParamInterface<WriteBackCase> {};

TEST_P(FpWriteBackTest, TheStoreWritesBackInItsCycleAndReportsLater) {
  const WriteBackCase& k = GetParam();
  if (kFourThreads && k.short_slot_taken) GTEST_SKIP() << "no switch with four threads";
  if (k.short_slot_taken) take_bus(k.side, t + 5);
  model::inst& op = issued(k.side);
  run_until(t);
  EXPECT_EQ(op.finish_time, t + k.write_back);
  EXPECT_EQ(map->result_bus_vsx[k.side][(t + k.write_back) % 128].bbusy_time, t + k.write_back);
  EXPECT_EQ(st->VSX_OP[0][3].count, k.short_slot_taken ? 1 : 0);
  EXPECT_EQ(st->VSX_OP[2][3].count, k.short_slot_taken ? 1 : 0);
  EXPECT_EQ((op.issue_flag & 0x800) != 0, k.short_slot_taken);
  run_until(t + 4);
  EXPECT_EQ(calls[ClearFpIssue].cycle, t + 4);
  run_until(t + k.write_back - 1);
  EXPECT_EQ(written_back(), 0);
  run_until(t + k.write_back);
  EXPECT_EQ(written_back(), t + k.write_back);
  EXPECT_EQ(fpu[k.side]->register_write_time, t + k.write_back);
  run_until(t + k.write_back + kReportDelay - 1);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  run_until(t + k.write_back + kReportDelay);
  EXPECT_EQ(map->cmpl[3].count[0].count, 0);
}

INSTANTIATE_TEST_SUITE_P(Cycles, FpWriteBackTest, testing::ValuesIn(kWriteBacks));

TEST_F(FpStoreTest, ADueStoreWaitsACycleWhenItsUnitsPortIsTaken) {
  issued(0);
  run_until(t + 4);
  // Set after t + 4 has run, so that the store meets the taken port in its due cycle, t + 5, and
  // slips to t + 6.
  fpu[0]->register_write_time = t + 5;  // the arithmetic pipe's finish
  run_until(t + 5);
  EXPECT_EQ(written_back(), 0);
  run_until(t + 6);
  EXPECT_EQ(written_back(), t + 6);
}

TEST_F(FpStoreTest, AGroupCompletingInTheFirstWaitCycleGivesFourStoreDataCalls) {
  issued(0);
  const std::int64_t W = t + 5;
  run_until(W + 4);
  const int before = calls[UpdateSdq].count;  // four threads: one in each write-back cycle
  EXPECT_EQ(before, kFourThreads ? 5 : 0);
  // Cycle W + 5 is the first to see group 40 complete. The four further store-data calls fall
  // within W + 5 to W + 8, and the dependency completes in the last of these cycles.
  map->complete[0].cmpl_gtag = 40;
  run_until(W + 5 + 3);
  EXPECT_EQ(calls[UpdateSdq].count - before, 4);
  EXPECT_EQ(calls[UpdateSdq].z, 1);
  EXPECT_EQ(calls[UpdateSdq].cmpl_index, 3) << "the store data find the store's entry after its finish report";
  EXPECT_EQ(calls[LogIssCmpl].cycle, W + 5);
  EXPECT_EQ(calls[CompleteDependency].cycle, W + 8);
  EXPECT_EQ(calls[UpdateAmc].count, kFourThreads ? 0 : 1);
  EXPECT_EQ(st->COMPLETE_SUB[4][0][1].count, 1);
  EXPECT_EQ(operation_agents(), 0);
}

// Cycles t + 5 and t + 10 are the short and the long slot of side 0. The reject comes in the issue
// cycle itself and gives back the issue queue place.
TEST_F(FpStoreTest, BothSlotsTakenRejectsTheStoreToItsIssueWait) {
  take_bus(0, t + 5);
  take_bus(0, t + 10);
  issued(0);
  run_until(t);
  EXPECT_EQ(calls[AwaitIssue].cycle, t);
  EXPECT_EQ(retry_type, 1);
  EXPECT_EQ(retry, 3);
  EXPECT_EQ(st->REJECT_STATS[1][2].count, 1);
  EXPECT_EQ(st->POWER_FPU_ST[0][1][0].count, 1);
  EXPECT_EQ(stall(81), 3);
  EXPECT_EQ(fpu[0]->issue_q_used, 0);
}

// The failed re-check acts at t + 2, and its reason 2 selects stall row 7 + 2 = 9. A flush seen in
// that same cycle would free the bus slot; this reject leaves it stamped.
TEST_F(FpStoreTest, ASourceRejectCountsBucketOneAndKeepsTheSlot) {
  results[Recheck] = 0;
  recheck_reason = 2;
  model::inst& op = issued(0);
  run_until(t + 2);
  EXPECT_EQ(calls[AwaitIssue].cycle, t + 2);
  EXPECT_EQ(retry_type, 16);
  EXPECT_EQ(retry, 3);
  EXPECT_EQ(st->REJECT_STATS[1][0].count, 1);
  EXPECT_EQ(st->POWER_FPU_ST[0][1][1].count, 1);
  EXPECT_EQ(stall(7 + 2), 5);
  EXPECT_EQ(calls[SetUqDealloc].count, 1);
  EXPECT_EQ(calls[ClearFpIssue].count, 0);
  EXPECT_EQ(map->result_bus_vsx[0][op.finish_time % 128].bbusy_time, op.finish_time);
  EXPECT_EQ(fpu[0]->issue_q_used, 0);
}

struct StoreFlushCase {
  std::int64_t seen;  // cycles after issue
  bool frees_slot;
};
// The boundary lies between 2 and 3. Cycle 5 is the write-back itself, and 12 is past the finish
// report (t + 9, or t + 7 with four threads), so by then the operation has given up its GCT entry.
const StoreFlushCase kStoreFlushes[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, false}, {12, false}};

class FpStoreFlushTest : public FpStoreTest, public testing::WithParamInterface<StoreFlushCase> {};

TEST_P(FpStoreFlushTest, OnlyAnEarlyFlushFreesTheBusSlot) {
  const StoreFlushCase& k = GetParam();
  model::inst& op = issued(0);
  run_until(t + k.seen - 1);
  flush_thread();
  run_until(t + k.seen);
  EXPECT_EQ(calls[ClearAndDie].cycle, t + k.seen);
  EXPECT_EQ(map->result_bus_vsx[0][(t + 5) % 128].bbusy_time, k.frees_slot ? 0 : t + 5);
  EXPECT_EQ(calls[ClearFpIssue].count, 1);  // released once, by the flush or the fourth pipe cycle
  EXPECT_EQ(op.cmpl_index == model::kNoGctEntry, k.seen >= 5 + kReportDelay);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cycles, FpStoreFlushTest, testing::ValuesIn(kStoreFlushes));

TEST_F(FpStoreTest, FourThreadsATakenShortSlotIsRejectedAtOnce) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  take_bus(0, t + 5);
  model::inst& op = issued(0);
  run_until(t);
  EXPECT_EQ(calls[AwaitIssue].cycle, t);
  EXPECT_EQ(retry_type, 1);
  EXPECT_EQ(op.issue_flag & 0x800, 0);
  EXPECT_EQ(st->VSX_OP[2][3].count, 0);
}

TEST_F(FpStoreTest, FourThreadsTheStorePortToggleLetsEverySecondMeetingThrough) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  // The first store meets the mark in its first pipe cycle, t + 1, with the toggle at 1: it is
  // rejected and the toggle drops to 0. The second meets the mark for t + 3 with the toggle at 0
  // and passes, so AwaitIssue stays at one call.
  map->block_store_toggle = 1;
  map->vmx_block_fp_store_time[(t + 1) % 10].xtime = t + 1;
  issued(0, 500);
  run_until(t + 1);
  EXPECT_EQ(calls[AwaitIssue].cycle, t + 1);
  EXPECT_EQ(retry_type, 4);
  EXPECT_EQ(retry, 1);
  EXPECT_EQ(st->REJECT_STATS[1][5].count, 1);
  EXPECT_EQ(map->block_store_toggle, 0);
  EXPECT_EQ(map->fp_block_vmx_store_time[(t + 1) % 10].xtime, 0);
  map->vmx_block_fp_store_time[(t + 3) % 10].xtime = t + 3;
  issued(0, 501);  // issued in t + 2, first pipe cycle in t + 3
  run_until(t + 4);
  EXPECT_EQ(calls[AwaitIssue].count, 1);
}

}  // namespace
}  // namespace fp_test
