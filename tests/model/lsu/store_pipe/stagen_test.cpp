// The store address pipe up to its translation: the timeline of the issue
// and address-generation stages with their extra cycles, the flush and
// all-reject tests of each cycle, the issue statistics, the reject table row
// by row, the special-register read's result-bus reservation and the LSQA
// passes.
#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

constexpr std::int64_t T = kIssue;

using model::lsu::ring_slot;

class StagenTest : public StoreTest {};

struct TimelineCase {
  const char* name;
  std::int64_t extra_cycles;  // extra_cache_access_cycles of side 0
  std::int64_t dwyn;          // dwyn_extra_cache_access_cycle
  std::int64_t stage4, stage5;
};
// Extra cache-access cycles come before stage 4 and so move both later stages: two of them put
// stage 4 at kAgen + 3 and stage 5 at kAgen + 4. The dwyn cycle comes after stage 4 and moves
// stage 5 alone, from kAgen + 2 to kAgen + 3.
const TimelineCase kTimelines[] = {
    {"no extra cycles", 0, 0, kAgen + 1, kAgen + 2},
    {"two extra cache-access cycles", 2, 0, kAgen + 3, kAgen + 4},
    {"the extra cycle after stage 4", 0, 1, kAgen + 1, kAgen + 3},
};

class TimelineTest : public StoreTest, public testing::WithParamInterface<TimelineCase> {
 protected:
  model::inst& store_with_extra_cycles() {
    const TimelineCase& k = GetParam();
    l1->extra_cache_access_cycles[0].cyc = k.extra_cycles;
    map->dwyn_extra_cache_access_cycle = k.dwyn;
    st->reg_usage = 1;
    return store();
  }
};

TEST_P(TimelineTest, IssueStageOneAddressGenerationAndStageFiveFallOnTheirCycles) {
  const TimelineCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = store_with_extra_cycles();
  run_until(T);
  EXPECT_EQ(calls[SetTargets].cycle, T);
  EXPECT_EQ(op.stage, 0);
  run_until(T + 1);
  EXPECT_EQ(calls[RegsRead].cycle, T + 1);
  EXPECT_EQ(op.stage, 1);
  run_until(kAgen);
  EXPECT_EQ(calls[Recheck].cycle, kAgen);
  EXPECT_EQ(op.cmp_slot_held.addr, &l1->SRQ[0]);
  EXPECT_EQ(l1->SRQ[0].issue_time, T);
  EXPECT_EQ(st->ls_rf_exe[0].count, 2);
  run_until(k.stage5 - 1);
  // One active-cycle count per check: the stages up to stage 4, each extra
  // cycle, and the flush check after stage 4.
  std::int64_t checks = 0;
  // The sum over the columns counts the checks whatever stage each was booked under. The plain
  // timeline has one in each cycle from T + 1 to kAgen + 1: four when kAgen is T + 3, three in the
  // short pipe. Two extra cache-access cycles make that six and five.
  for (const auto& column : st->POWER_LSU_ST[0][0]) checks += column.count;
  EXPECT_EQ(checks, kAgen - T + 1 + k.extra_cycles + k.dwyn);
  EXPECT_EQ(store_calls[Misaligned].count, 0);
  run_until(k.stage5);
  EXPECT_EQ(store_calls[Misaligned].cycle, k.stage5);
}

TEST_P(TimelineTest, EveryFullCheckTriesForARealTagUntilTheVirtualTagRejectAtStageFour) {
  const TimelineCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = store_with_extra_cycles();
  op.uses_a_srq = 1;
  op.srq_used = 45;
  run_until(k.stage4 - 1);
  // One attempt falls in each cycle from T + 1 to the one before stage 4, and the check at stage 4
  // adds a last one. The dwyn cycle is absent from the sum because it lies after stage 4.
  EXPECT_EQ(store_calls[RealTag].count, kAgen - T + k.extra_cycles);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
  run_until(k.stage4);
  EXPECT_EQ(store_calls[RealTag].count, kAgen - T + 1 + k.extra_cycles);
  EXPECT_EQ(calls[UnsetTargets].cycle, k.stage4);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  run_until(k.stage4 + 5);
  EXPECT_EQ(calls[AwaitIssue].cycle, k.stage4 + 5);
}

INSTANTIATE_TEST_SUITE_P(ExtraCycles, TimelineTest, testing::ValuesIn(kTimelines),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(StagenTest, AStoreCoveredByAFlushInItsIssueCycleEndsAtItsFirstWait) {
  flush_thread();
  model::inst& op = store();
  run_until(T + 1);
  EXPECT_EQ(calls[FlushFxIssue].cycle, T + 1);
  EXPECT_EQ(st->POWER_LSU_ST[0][2][0].count, 1);
  run_until(T + 6);  // the common end
  EXPECT_EQ(calls[Recheck].count, 0);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  EXPECT_FALSE(has_agent(&op));
}

TEST_F(StagenTest, AnAllRejectOfTheThreadPassesAPrefetchMarkedOperation) {
  // The same time and id as in the all-reject row of kRejects, where the store is rejected in T +
  // 1. The prefetch mark alone lets this operation through to its address generation.
  map->flush[0].all_reject_time = T + 1;
  map->flush[0].all_reject_id = 499;
  store().prefetch = 1;
  run_until(kAgen + 1);
  EXPECT_EQ(calls[Recheck].cycle, kAgen);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
}

struct DispatchCase {
  std::int64_t dispatched;
  std::int64_t column;  // of the distance; 0: a dispatch more than four cycles before
};
class IssueCycleTest : public StoreTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(IssueCycleTest, TheIssueCycleCountsTheIssueAndTheDispatchToIssueDistance) {
  const DispatchCase& k = GetParam();
  const std::int64_t all = model::all_threads_row();
  // The stall names this very store, so its issue clears it. oldest_agen_id starts above the
  // store's id and must come down to 500.
  map->stall_issue_id = 500;
  map->stall_issue_trace = 0;
  map->oldest_agen_id = 900;
  store().cycle_dispatched = k.dispatched;
  run_until(T);
  EXPECT_EQ(st->ISSUE[2][0].count, 1);
  EXPECT_EQ(st->ISSUE_SUB[2][0][0].count, 1);
  EXPECT_EQ(st->cum_issue, 1);
  EXPECT_EQ(st->issued_lsu_op[0].count, 1);
  EXPECT_EQ(st->POWER_STORE_ISS[0][0].count, 1);
  EXPECT_EQ(st->NTF[6].count, 1);
  EXPECT_EQ(map->stall_issue_id, 0);
  EXPECT_EQ(map->uthrottle_issues, 1);
  EXPECT_EQ(map->uthrottle_lsu[0].xtime, T);
  EXPECT_EQ(map->oldest_agen_id, 500);
  EXPECT_EQ(st->DSP_BYPASS[0][11].count, 1);
  EXPECT_EQ(st->DSP_BYPASS[all][11].count, 1);
  // The column is 11 plus the distance: a dispatch four cycles before the issue counts in 15, one
  // two cycles before in 13. A dispatch five cycles before has no column here; instead the block
  // slot of the next cycle is stamped.
  if (k.column != 0) {
    EXPECT_EQ(st->DSP_BYPASS[0][k.column].count, 1);
    EXPECT_EQ(st->DSP_BYPASS[all][k.column].count, 1);
    EXPECT_NE(ring_slot(map->block_dsp_3_ls[0], T + 1).xtime, T + 1);
  } else {
    EXPECT_EQ(ring_slot(map->block_dsp_3_ls[0], T + 1).xtime, T + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, IssueCycleTest,
                         testing::Values(DispatchCase{T - 4, 15}, DispatchCase{T - 2, 13}, DispatchCase{T - 5, 0}),
                         [](const auto& i) { return "Dispatched" + std::to_string(T - i.param.dispatched) + "Before"; });

// The reject rows: each case sets up the cause and the store.
struct RejectCase {
  const char* name;
  void (*setup)(StoreTest&, model::inst&);
  std::int64_t rejected_at;  // the unset of the targets; 0 for none
  std::int64_t back_at;      // the hand-back to the issue wait
  std::int64_t retry_type, retry;
  int why;  // stall reason, -1 none
  std::int64_t why_count;
  int rej_a;         // -1 none
  int reject_stats;  // REJECT_STATS[2][column], -1 none
  bool delay5;       // the next-to-finish call
};

void spr_read(model::inst& op) {
  op.opcode = 31;
  op.opcode_ext = 339;
}
// A ring slot is shared by many cycles, so the cycle is needed twice: it picks the slot and is
// also written into it, to say which cycle the entry is for.
void busy_result_bus(StoreTest& t, std::int64_t at, std::int64_t src) {
  ring_slot(t.map->result_bus_lsu[0], at) = {at, src, 1};
}

// An ordinary store tests the result bus in its address-generation cycle, an mfspr five cycles
// ahead, so the mfspr rows occupy kAgen + 5. If source 3 holds the slot, the operation goes back
// at once with retry 2 and the next-to-finish call; source 1 hands it back one cycle later with
// retry 1.
const RejectCase kRejects[] = {
    {"all-reject", [](StoreTest& t, model::inst&) {
       t.map->flush[0].all_reject_time = T + 1;
       t.map->flush[0].all_reject_id = 499;
     }, T + 1, T + 6, 4, 1, -1, 0, -1, -1, false},
    {"sources", [](StoreTest&, model::inst&) { results[Recheck] = 0; }, kAgen, kAgen, 16, 2, 7, 5, 1, 0, false},
    {"LSQA transfer", [](StoreTest& t, model::inst&) {
       t.map->use_lsqa = 1;
       store_results[ToLsqa] = 0;
     }, 0, kAgen, 16, 2, -1, 0, -1, 40, false},
    {"result bus", [](StoreTest& t, model::inst&) { busy_result_bus(t, kAgen, 1); },
     kAgen, kAgen + 1, 1, 1, 19, 7, 19, 2, false},
    {"result bus held by an mfspr", [](StoreTest& t, model::inst&) { busy_result_bus(t, kAgen, 3); },
     kAgen, kAgen, 1, 2, 19, 7, 19, 2, true},
    {"mfspr behind an mfspr", [](StoreTest& t, model::inst& op) {
       spr_read(op);
       busy_result_bus(t, kAgen + 5, 3);
     }, kAgen, kAgen, 1, 2, 19, 7, 19, 2, true},
    {"mfspr behind another source", [](StoreTest& t, model::inst& op) {
       spr_read(op);
       busy_result_bus(t, kAgen + 5, 1);
     }, kAgen, kAgen + 1, 1, 1, 19, 7, 19, 2, false},
    {"L1 prefetch", [](StoreTest& t, model::inst&) {
       ring_slot(t.map->L1_prefetch_priority_cycle[0], kAgen + 2).bbusy_time = kAgen + 2;
     }, kAgen, kAgen + 1, 4, 1, 48, 7, 48, 3, false},
    {"virtual tag", [](StoreTest&, model::inst& op) {
       op.uses_a_srq = 1;
       op.srq_used = 45;
     }, kAgen + 1, kAgen + 6, 4, 1, 59, 7, 59, -1, false},
    {"ERAT update", [](StoreTest& t, model::inst&) { t.l1->erat_directory_update_time[0].xtime = kAgen + 2; },
     kAgen + 2, kAgen + 6, 4, 1, 21, 7, 21, 4, false},
    {"ERAT read", [](StoreTest& t, model::inst&) { t.l1->erat_directory_read_time = kAgen + 2; },
     kAgen + 2, kAgen + 6, 4, 1, 21, 7, 21, -1, false},
};

class RejectTest : public StoreTest, public testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, TheRowCountsWaitsAndHandsTheStoreBackWithItsRetryValues) {
  const RejectCase& k = GetParam();
  SCOPED_TRACE(k.name);
  st->write_cmpl_trace_mode = 1;
  model::inst& op = store();
  // The setup runs after the store is made, because some rows change the operation, and before the
  // first cycle runs.
  k.setup(*this, op);
  // Stopping one cycle early shows that no hand-back comes too soon; the recorded cycle is that of
  // the last call and would not show an earlier one.
  run_until(k.back_at - 1);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  run_until(k.back_at);
  EXPECT_EQ(calls[AwaitIssue].cycle, k.back_at);
  EXPECT_EQ(retry_type, k.retry_type);
  EXPECT_EQ(retry, k.retry);
  // A rejected_at of 0 stands for the LSQA transfer, which goes back without the targets being
  // unset.
  EXPECT_EQ(calls[UnsetTargets].count, k.rejected_at == 0 ? 0 : 1);
  if (k.rejected_at != 0) EXPECT_EQ(calls[UnsetTargets].cycle, k.rejected_at);
  if (k.why >= 0) EXPECT_EQ(stall(k.why), k.why_count);
  if (k.rej_a >= 0) EXPECT_EQ(st->rej_a[k.rej_a].count, 1);
  if (k.reject_stats >= 0) EXPECT_EQ(st->REJECT_STATS[2][k.reject_stats].count, 1);
  EXPECT_EQ(store_calls[Delay5Ntf].count, k.delay5 ? 1 : 0);
  std::int64_t rejected = 0;
  for (const auto& column : st->POWER_LSU_ST[0][1]) rejected += column.count;
  EXPECT_EQ(rejected, 1);
  // The common reject step counts every reject in the completion trace; the
  // rows that skip it count there themselves.
  EXPECT_EQ(st->cmpl_trace_info[0][op.arch_id % 600].reject, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, RejectTest, testing::ValuesIn(kRejects),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(StagenTest, TheL1PrefetchRowCountsTheOperationsFirstRejectOnce) {
  ring_slot(map->L1_prefetch_priority_cycle[0], kAgen + 2).bbusy_time = kAgen + 2;
  model::inst& op = store();
  // With rejected already at 1 this is the second reject: rej counts first rejects only and stays
  // at zero, while rej_a counts this one too.
  op.rejected = 1;
  run_until(kAgen + 1);
  EXPECT_EQ(st->rej[48].count, 0);
  EXPECT_EQ(st->rej_a[48].count, 1);
  EXPECT_EQ(op.rejected, 2);
}

// Source 0 in the slot five cycles ahead is no obstacle: the mfspr overwrites it with source 3. In
// the slot of the address-generation cycle the same source stops the run.
TEST_F(StagenTest, AnMfsprReservesTheResultBusFiveCyclesAheadOverASlotOfSourceZero) {
  busy_result_bus(*this, kAgen + 5, 0);
  spr_read(store());
  run_until(kAgen + 1);
  const model::Result_bus_lsu_tag& slot = ring_slot(map->result_bus_lsu[0], kAgen + 5);
  EXPECT_EQ(slot.bbusy_time, kAgen + 5);
  EXPECT_EQ(slot.bbusy_src, 3);
  EXPECT_EQ(slot.count, 1);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
  EXPECT_EQ(st->POWER_LSU_MFSPR, 1);
}

TEST_F(StagenTest, ALoadIssuedOnTheSideInTheNextCycleClaimsTheCycleAfterTheStoresCheck) {
  // The write-back cycle a load issued in T + 1 claims (source 0): the store
  // goes on through its address generation without a reject.
  busy_result_bus(*this, T + 1 + (model::fx::kShortPipe ? 2 : 3), 0);
  // The claimed cycle is T + 4, or T + 3 in the short pipe. That is kAgen + 1 in both builds, one
  // cycle after the slot the store tests.
  store();
  run_until(kAgen + 1);
  EXPECT_EQ(st->REJECT_STATS[2][2].count, 0);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
}

TEST_F(StagenTest, AResultBusHeldBySourceZeroStopsTheRun) {
  busy_result_bus(*this, kAgen, 0);
  store();
  EXPECT_EXIT(run_until_stop(kAgen), testing::ExitedWithCode(1),
              "id 500 trace 0 store rejected in lsu_load due to result bus busy by 0 \\(0\\?!\\)");
}

// In LSQA mode the first pass ends at address generation, and the targets are left for the later
// LSQA pass. The busy slot at kAgen, which rejects a store in the ordinary mode, must therefore
// have no effect.
TEST_F(StagenTest, WithTheLsqaTheStoreWaitsThereAfterAddressGeneration) {
  map->use_lsqa = 1;
  model::inst& op = store();
  give_mailbox(op, 2);
  busy_result_bus(*this, kAgen, 1);  // never tested in LSQA mode
  run_until(kAgen);
  EXPECT_EQ(store_calls[ToLsqa].cycle, kAgen);
  EXPECT_EQ(store_calls[AwaitLsqa].cycle, kAgen);
  EXPECT_EQ(retry, 0);
  EXPECT_EQ(op.cmp_slot_held.addr, &l1->SRQ[0]);
  EXPECT_EQ(calls[SetTargets].count, 0);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
}

TEST_F(StagenTest, TheLsqaPassGoesToTranslationOrBackIntoTheLsqa) {
  map->use_lsqa = 1;
  model::inst& op = store();
  // A go value of 100 marks the issue as the LSQA pass, which counts in ISSUE[5] and not in
  // ISSUE[2]. With the SRQ step answering 0, the store returns to its LSQA wait in the same cycle,
  // with retry 2 where the wait after address generation has 0.
  give_mailbox(op, 100);
  store_results[LsqaSrq] = 0;
  run_until(T);
  EXPECT_EQ(st->ISSUE[5][0].count, 1);
  EXPECT_EQ(st->ISSUE[2][0].count, 0);
  EXPECT_EQ(st->REJECT_STATS[2][41].count, 1);
  EXPECT_EQ(store_calls[AwaitLsqa].cycle, T);
  EXPECT_EQ(retry, 2);

  store_results[LsqaSrq] = 1;
  give_mailbox(issued_to(m::fx_unit::lsu_stagen_inst), 101);
  run_until(T + 2);
  EXPECT_EQ(calls[ClearFxIssue].cycle, T + 2);  // its finish, the cycle after its translation
}

}  // namespace
}  // namespace store_test
