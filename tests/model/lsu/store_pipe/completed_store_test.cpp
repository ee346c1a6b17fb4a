// The completed store: the store-merge queue and the hand-off it chooses,
// the stall above the queue's limit, the stops for a full queue and for more
// completed SRQ entries than used ones, the early SRQ release, the operations
// that store nothing, and the completion-trace data source and record.
#include <gmock/gmock.h>

#include <string>

#include "support/cmpl_trace/cmpl_trace.hpp"
#include "tests/model/lsu/store_pipe/finish_fixture.hpp"

namespace store_test {
namespace {

using testing::HasSubstr;

constexpr std::int64_t kHandOff = kFinish + 6;  // the completion of a store whose group has completed

class CompletedStoreTest : public FinishTest {
 public:
  // Entry x of the merge queue, owned by store 400 of thread 1, over the
  // store's 16-byte block and address word, open; the queue's count counts it.
  model::Lsqa_store_merge_tag& entry(int x, std::int64_t addr = 0x1008, std::int64_t addr_b = 7) {
    model::Lsqa_store_merge_tag& e = l1->lsqa_store_merge[x];
    e.iid = 400 + x;
    e.trx = 1;
    e.addrr = addr;
    e.addrr_end = addr + 3;
    e.addrr_b = addr_b;
    ++l1->lsqa_store_merge_num;
    return e;
  }
  void merging_on() { l1->lsqa_store_merge_q = 4; }
};

// The merge queue's cases: the setup, then where the store goes and what
// the queue holds after it.
struct MergeCase {
  const char* name;
  void (*setup)(CompletedStoreTest&, model::inst&);
  HandOff to;
  int in_entry;   // the entry the store joined or opened, -1 none
  bool listed;    // the store is listed among the entry's stores
  bool closed;    // the entry it opened is closed from the start
  std::int64_t in_use;  // lsqa_store_merge_num after it
};

const MergeCase kMerges[] = {
    {"merging off", [](CompletedStoreTest& t, model::inst&) { t.entry(0); }, ToDrain, -1, false, false, 1},
    {"joins the open entry of its block", [](CompletedStoreTest& t, model::inst&) {
       t.merging_on();
       t.entry(0);
     }, ToNest, 0, true, false, 1},
    {"the same bytes once more: a duplicate", [](CompletedStoreTest& t, model::inst&) {
       t.merging_on();
       t.entry(0).add_stores[0] = {450, 0x1000, 0x1003};
     }, ToNest, 0, false, false, 1},
    {"a closed entry", [](CompletedStoreTest& t, model::inst&) {
       t.merging_on();
       t.entry(0).signal = 5;
     }, ToDrain, 1, true, false, 2},
    {"another block", [](CompletedStoreTest& t, model::inst&) {
       t.merging_on();
       t.entry(0, 0x1010);
     }, ToDrain, 1, true, false, 2},
    {"another address word", [](CompletedStoreTest& t, model::inst&) {
       t.merging_on();
       t.entry(0, 0x1008, 8);
     }, ToDrain, 1, true, false, 2},
    {"a store-conditional", [](CompletedStoreTest& t, model::inst& op) {
       t.merging_on();
       t.entry(0);
       op.opcode = 31;
       op.opcode_ext = 150;
       op.store_agen_for_stwcx = 1;
       t.group_completing();
     }, ToDrain, 1, true, true, 2},
    {"a sync", [](CompletedStoreTest& t, model::inst& op) {
       t.merging_on();
       t.entry(0);
       op.etype = 0x20000;
     }, ToDrain, 1, true, true, 2},
    {"without a real SRQ entry", [](CompletedStoreTest& t, model::inst& op) {
       t.merging_on();
       t.entry(0);
       op.uses_a_srq = 0;
     }, ToDrain, 1, true, true, 2},
};

class MergeTest : public CompletedStoreTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, TheStoreJoinsOrOpensAnEntryAndIsHandedOn) {
  const MergeCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = plain_store();
  k.setup(*this, op);
  group_completed();
  run_until(kHandOff);
  const HandOff other = k.to == ToDrain ? ToNest : ToDrain;
  EXPECT_EQ(hand_offs[k.to].cycle, kHandOff);
  EXPECT_EQ(hand_offs[other].count, 0);
  EXPECT_FALSE(has_agent(&op));
  EXPECT_EQ(l1->lsqa_store_merge_num, k.in_use);
  const HandOffCall& h = hand_offs[k.to];
  if (k.to == ToDrain) {
    EXPECT_EQ(h.object, header_of(l1));
    EXPECT_EQ(h.merged, 0);
    EXPECT_EQ(h.a, 1);              // the set of 0x2080
    EXPECT_EQ(h.b, 0x1000 >> 7);    // the line's tag
  } else {
    EXPECT_EQ(h.object, header_of(fxu));
    EXPECT_EQ(h.merged, 1);
    EXPECT_EQ(h.a, 400 + k.in_entry);
    EXPECT_EQ(h.b, 1);
    EXPECT_EQ(h.x, k.in_entry);
  }
  if (k.in_entry < 0) {
    EXPECT_EQ(l1->lsqa_store_merge[1].iid, 0);
    EXPECT_EQ(l1->lsqa_store_merge[0].add_stores[0].iid, 0);
    return;
  }
  const model::Lsqa_store_merge_tag& e = l1->lsqa_store_merge[k.in_entry];
  if (k.to == ToNest) {
    // Joined: listed after the stores already there, unless the same bytes are.
    const model::Add_stores_tag& s = e.add_stores[k.listed ? 0 : 1];
    EXPECT_EQ(s.iid, k.listed ? 500 : 0);
    if (k.listed) {
      EXPECT_EQ(s.addrr, 0x1000);
      EXPECT_EQ(s.addrr_end, 0x1003);
    }
    return;
  }
  EXPECT_EQ(e.iid, 500);
  EXPECT_EQ(e.trx, 0);
  EXPECT_EQ(e.addrr, 0x1000);
  EXPECT_EQ(e.addrr_end, 0x1003);
  EXPECT_EQ(e.addrr_b, 7);
  EXPECT_EQ(e.ts, kHandOff);
  EXPECT_EQ(e.signal, k.closed ? kHandOff : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, testing::ValuesIn(kMerges),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(CompletedStoreTest, AStoreAfterAStoreConditionalOfItsBlockCannotJoinItsEntry) {
  merging_on();
  model::Lsqa_store_merge_tag& closed = entry(0);
  closed.signal = 3;  // as a store-conditional opens it
  plain_store();
  group_completed();
  run_until(kHandOff);
  EXPECT_EQ(hand_offs[ToDrain].count, 1);
  EXPECT_EQ(closed.add_stores[0].iid, 0);
  EXPECT_EQ(l1->lsqa_store_merge[1].iid, 500);
}

// The merge lines need bit 16 of lsqa_debug and a cycle strictly inside the
// LSQA print window.
TEST_F(CompletedStoreTest, TheMergeLineIsPrintedStrictlyInsideTheLsqaWindow) {
  for (const std::int64_t window_end : {kHandOff + 1, kHandOff}) {
    SCOPED_TRACE(window_end);
    merging_on();
    l1->lsqa_store_merge[0] = {};
    l1->lsqa_store_merge_num = 0;
    entry(0);
    l1->lsqa_debug = 16;
    l1->lsqa_print_t0 = 0;
    l1->lsqa_print_t1 = window_end + last_cycle() + 1 - T;
    plain_store();
    group_completed();
    testing::internal::CaptureStderr();
    run_cycles(13);
    const bool printed = testing::internal::GetCapturedStderr().find(" store id 500 tr 0 merges with entry 0 with id "
                                                                     "400 tr 1 total 1 t ") != std::string::npos;
    EXPECT_EQ(printed, window_end > kHandOff);
  }
}

TEST_F(CompletedStoreTest, AFullListCountsTheStoreMergedWithoutListingIt) {
  merging_on();
  model::Lsqa_store_merge_tag& e = entry(0);
  for (int k = 0; k < 32; ++k) e.add_stores[k] = {600 + k, 0x2000 + k, 0x2000 + k};
  plain_store();
  group_completed();
  testing::internal::CaptureStderr();
  run_until(kHandOff);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr(" NO ADD STORES .. store id 500 tr 0 merge entry 0 with id 400 tr 1 total 1 t "));
  EXPECT_EQ(hand_offs[ToNest].count, 1);
  for (const model::Add_stores_tag& s : e.add_stores) EXPECT_NE(s.iid, 500);
}

TEST_F(CompletedStoreTest, MergingOffAThousandStoresInARowReachTheDrain) {
  for (int n = 1; n <= 1000; ++n) {
    model::inst& op = plain_store();
    group_completed();
    op.addr = 0x1000 + 16 * (n % 80);
    run_cycles(13);
    ASSERT_EQ(hand_offs[ToDrain].count, n);
  }
  EXPECT_EQ(l1->lsqa_store_merge_num, 0);
  EXPECT_EQ(l1->lsqa_store_merge[0].iid, 0);
}

// The limit of 2: with three entries in use the store waits until the
// router's recount drops; with two it goes on.
TEST_F(CompletedStoreTest, AboveTheLimitACompletedStoreWaitsForAnEntry) {
  for (const std::int64_t in_use : {2, 3}) {
    SCOPED_TRACE(in_use);
    hand_offs = {};
    for (model::Lsqa_store_merge_tag& e : l1->lsqa_store_merge) e = {};
    l1->lsqa_store_merge_num = 0;
    l1->lsqa_store_merge_q = 2;
    for (int x = 0; x < in_use; ++x) entry(x, 0x3000 + 16 * x);
    plain_store();
    group_completed();
    const std::int64_t done = last_cycle() + 1 + kHandOff - T;  // the store's completion
    run_until(done);
    EXPECT_EQ(hand_offs[ToDrain].count, in_use == 2 ? 1 : 0);
    if (in_use == 2) continue;
    run_until(done + 3);
    EXPECT_EQ(hand_offs[ToDrain].count, 0);
    l1->lsqa_store_merge[2] = {};
    l1->lsqa_store_merge_num = 2;
    run_until(done + 4);
    EXPECT_EQ(hand_offs[ToDrain].cycle, done + 4);
    EXPECT_EQ(l1->lsqa_store_merge[2].iid, 500);
  }
}

struct StopCase {
  const char* name;
  void (*setup)(CompletedStoreTest&, model::inst&);
  const char* line;
};
const StopCase kStops[] = {
    {"no free entry for a mergeable store", [](CompletedStoreTest& t, model::inst&) {
       t.l1->lsqa_store_merge_q = 64;
       for (int x = 0; x < 64; ++x) t.entry(x, 0x4000);
     }, " id 500 tr 0 out of store merge entries t "},
    {"no free entry for another store", [](CompletedStoreTest& t, model::inst& op) {
       t.l1->lsqa_store_merge_q = 64;
       for (int x = 0; x < 64; ++x) t.entry(x, 0x4000);
       op.etype = 0x20000;
     }, " id 500 tr 0 OUT OF store merge entries t "},
    {"more completed SRQ entries than used ones", [](CompletedStoreTest& t, model::inst&) {
       t.l1->complete[0].r_srq_used = 0;
     }, " id 500 tr 0 completed srqs 1 totl 0 t "},
};

class StopTest : public CompletedStoreTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, TheRunStopsWithItsLine) {
  const StopCase& k = GetParam();
  model::inst& op = plain_store();
  group_completed();
  k.setup(*this, op);
  EXPECT_EXIT(run_until_stop(kHandOff), testing::ExitedWithCode(1), k.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopTest, testing::ValuesIn(kStops),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(CompletedStoreTest, TheCompletedSrqCountLeavesTheEntriesNotYetCompleted) {
  plain_store();
  l1->complete[0].r_srq_used = 3;
  l1->complete[0].r_srq_used_cmpl = 1;
  group_completed();
  run_until(kHandOff);
  EXPECT_EQ(l1->complete[0].r_srq_used_cmpl, 2);
  EXPECT_EQ(l1->complete[0].r_srq_used_bcmpl, 1);
  EXPECT_EQ(hand_offs[ToDrain].count, 1);
}

// The early release in LSQA mode: the store comes back from the LSQA (its
// SRQ entry taken in its first pass) with its LSQA store entry.
struct EarlyCase {
  const char* name;
  bool in_l1;
  bool joins;
  int to;  // a HandOff, or -1: the store ends here
  bool released;
};
const EarlyCase kEarly[] = {
    {"hit and merged: ends here", true, true, -1, true},
    {"miss and merged: waits for its entry", false, true, ToNest, false},
    {"hit, own entry: to the drain", true, false, ToDrain, true},
};

class EarlyReleaseTest : public CompletedStoreTest, public testing::WithParamInterface<EarlyCase> {};

TEST_P(EarlyReleaseTest, AStoreWhoseLineTheL1HoldsGivesBackItsEntriesAtOnce) {
  const EarlyCase& k = GetParam();
  SCOPED_TRACE(k.name);
  map->use_lsqa = 1;
  map->lsqa_early_srq_release = 1;
  merging_on();
  if (k.joins) entry(0);
  model::inst& op = plain_store();
  give_mailbox(op, 101);
  op.lsqa_ls_tag = 2;
  op.cmp_slot_num = 3;
  ptr_assign(&op.cmp_slot_held, header_of(&op), &l1->SRQ[3], header_of(l1));
  if (k.in_l1) line_in_l1(op);
  group_completed();
  run_until(T + 7);  // the LSQA pass translates in its issue cycle
  EXPECT_EQ(hand_offs[ToDrain].count + hand_offs[ToNest].count, k.to < 0 ? 0 : 1);
  if (k.to >= 0) EXPECT_EQ(hand_offs[k.to].cycle, T + 7);
  EXPECT_FALSE(has_agent(&op));
  EXPECT_EQ(store_calls[FinalSrq].count, k.released ? 1 : 0);
  EXPECT_EQ(store_calls[DropLsqaTag].count, k.released ? 1 : 0);
  EXPECT_EQ(op.uses_a_srq, k.released ? 0 : 1);
  EXPECT_EQ(op.lsqa_ls_tag, k.released ? 3 : 2);
  EXPECT_EQ(st->POWER_STORE_SEND[1].count, k.in_l1 ? 1 : 0);
  EXPECT_EQ(st->POWER_STORE_SEND[14].count, k.in_l1 ? 1 : 0);  // four bytes
  EXPECT_EQ(st->PMU_STORE_SEND[0][1].count, k.in_l1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyReleaseTest, testing::ValuesIn(kEarly),
                         [](const auto& i) { return case_name(i.param.name); });

// An operation that stores nothing ends after its bookkeeping; in LSQA mode
// it gives back its LSQA entry, or says it has none.
TEST_F(CompletedStoreTest, AnOperationWithoutAStoreEndsAfterItsBookkeeping) {
  struct Case {
    std::int64_t use_lsqa, tag;
    int drops;
  };
  for (const Case& k : {Case{0, 2, 0}, Case{1, 2, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(k.use_lsqa * 10 + k.tag);
    store_calls = {};
    hand_offs = {};
    map->use_lsqa = k.use_lsqa;
    model::inst& op = store(0);
    op.opcode = 31;
    op.opcode_ext = 339;
    op.lsqa_ls_tag = k.tag;
    if (k.use_lsqa != 0) give_mailbox(op, 101);
    group_completed();
    testing::internal::CaptureStderr();
    run_cycles(20);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(has_agent(&op));
    EXPECT_EQ(hand_offs[ToDrain].count + hand_offs[ToNest].count, 0);
    EXPECT_EQ(store_calls[DropLsqaTag].count, k.drops);
    EXPECT_EQ(err.find(" No lsqa_ls_tag mystery store !! id 500 tr 0 go 101 tag 0 t ") != std::string::npos,
              k.use_lsqa == 1 && k.tag == 0);
  }
}

// The agent that retires the dependencies runs on a copy of the op. An op
// that stores nothing gives its copy its targets, so that the write at finish
// puts its result into the register cache (four threads have none and keep
// the copy unlinked); a store's copy holds no target.
TEST_F(CompletedStoreTest, TheCopyOfAnOpThatStoresNothingHoldsItsTargets) {
  constexpr bool kFour = CORVANE_THREADS == 4;
  for (const bool stores : {false, true}) {
    SCOPED_TRACE(stores ? "a store" : "an mfspr");
    calls = {};
    model::inst& op = stores ? plain_store() : store(0);
    if (!stores) {
      op.opcode = 31;
      op.opcode_ext = 339;
    }
    model::Rename_entry_tag& entry = map->gpr_rename[0][5];
    ptr_assign(&op.write[0].rename, header_of(&op), &entry, header_of(map));
    group_completed();
    run_cycles(20);
    const void* linked = stores || kFour ? nullptr : &entry;
    EXPECT_EQ(calls[CompleteDependency].count, 1);
    EXPECT_EQ(calls[CompleteDependency].target, linked);
    EXPECT_EQ(calls[UpdateAmc].count, kFour ? 0 : 1);
    EXPECT_EQ(calls[UpdateAmc].target, linked);
  }
}

TEST_F(CompletedStoreTest, TheCompletionStatisticsAndTheThreadsInProgressRecords) {
  const std::int64_t all = model::all_threads_row();
  model::inst& op = stwcx();
  op.fx_exe_time = 4;
  op.pseudo_rename = 0;
  op.reg_write_A = 5;  // one general target
  give_mailbox(op, 2);
  st->mail[5].iid = 500;
  const std::int64_t post_fin = st->GPR_POST_FIN;
  group_completing();
  run_until(kHandOff);
  EXPECT_EQ(hand_offs[ToDrain].cycle, kHandOff);
  EXPECT_EQ(map->stwcx_in_prog[0].iid, 500);
  EXPECT_EQ(map->stwcx_in_prog[0].ggtag, 40);
  EXPECT_EQ(map->stwcx_in_prog[0].xt, kHandOff);
  EXPECT_EQ(st->mail[5].iid, 0);
  for (const std::int64_t row : {std::int64_t{0}, all}) {
    EXPECT_EQ(st->FX_EXE_WCA[row][1].count, 1);
    EXPECT_EQ(st->FX_EXE_WC[row][1].count, 1);
    EXPECT_EQ(st->FX_EXE_WT[row][1].count, 4);
  }
  EXPECT_EQ(st->COMPLETE[2][0].count, 1);
  EXPECT_EQ(st->COMPLETE_SUB[2][0][0].count, 1);
  EXPECT_EQ(st->POWER_LSU_CMPL[0].count, 1);
  EXPECT_EQ(st->DC[3][0].count, 1);
  EXPECT_EQ(st->GPR_POST_FIN, post_fin);  // gained at the finish in the table, lost here
  EXPECT_EQ(op.pseudo_rename, 0);
  EXPECT_EQ(op.w, 3);  // the SRQ entry as the completion table kept it
  EXPECT_EQ(op.dont_use_writes, 1);
  run_until(kHandOff + 3);
  EXPECT_EQ(calls[CompleteDependency].cycle, kHandOff + 3);
}

TEST_F(CompletedStoreTest, ASyncOfAnUnmarkedEntryIsTheThreadsSyncInProgress) {
  for (const std::int64_t hwsync : {0, 1}) {
    SCOPED_TRACE(hwsync);
    map->cmpl[3].hwsync = hwsync;
    l1->hwsync_in_prog[0] = {};
    l1->hwsync_in_prog[0].xt = 9;
    plain_store(0x20000);
    group_completed();
    run_cycles(20);
    EXPECT_EQ(l1->hwsync_in_prog[0].iid, hwsync == 1 ? 0 : 500);
    EXPECT_EQ(l1->hwsync_in_prog[0].ggtag, hwsync == 1 ? 0 : 40);
    EXPECT_EQ(l1->hwsync_in_prog[0].xt, hwsync == 1 ? 9 : 0);
  }
}

// The completion trace: the data source of a store's slot by the L1
// directory, and one record for the last operation of an instruction.
class CmplTraceTest : public CompletedStoreTest {
 protected:
  void SetUp() override {
    CompletedStoreTest::SetUp();
    st->write_cmpl_trace_mode = 1;
    kernel::run_parameters.write_cmpl_trace = 1;
    kernel::run_parameters.stdout_cmpl_trace = 1;
    kernel::run_parameters.cmpl_all = 1;
    cmpl_trace_stat() = st;
  }
  void TearDown() override {
    kernel::run_parameters.write_cmpl_trace = 0;
    kernel::run_parameters.stdout_cmpl_trace = 0;
    kernel::run_parameters.cmpl_all = 0;
    CompletedStoreTest::TearDown();
  }
  model::Cmpl_trace_info_tag& slot() { return st->cmpl_trace_info[0][7]; }
};

TEST_F(CmplTraceTest, TheDataSourceTellsWhetherTheL1HoldsTheLine) {
  struct Case {
    bool in_l1;
    std::int64_t before, after;
  };
  for (const Case& k : {Case{true, 0, 8}, Case{false, 0, 6}, Case{true, 3, 3}}) {
    SCOPED_TRACE(k.after);
    l1->dir[1][5] = {};
    model::inst& op = plain_store();
    op.arch_id = 7;
    op.expand_max = 2;  // not the last operation of its instruction: no record
    if (k.in_l1) line_in_l1(op);
    slot().d_data_src = k.before;
    group_completed();
    run_cycles(13);
    EXPECT_EQ(hand_offs[ToDrain].count, 1);
    hand_offs = {};
    EXPECT_EQ(slot().d_data_src, k.after);
  }
}

TEST_F(CmplTraceTest, OneRecordForAStoreNoneForAStoreConditionalsAddressPart) {
  for (const bool conditional : {false, true}) {
    SCOPED_TRACE(conditional);
    model::inst& op = conditional ? stwcx() : plain_store();
    op.arch_id = 7;
    slot().arch_id = 7;
    if (conditional) group_completing();
    group_completed();
    testing::internal::CaptureStdout();
    run_cycles(13);
    const std::string out = testing::internal::GetCapturedStdout();
    std::size_t records = 0;
    for (std::size_t at = out.find("CmPlTrAcE"); at != std::string::npos; at = out.find("CmPlTrAcE", at + 1))
      ++records;
    EXPECT_EQ(records, conditional ? 0u : 1u);
    EXPECT_EQ(slot().arch_id, conditional ? 7 : 0);  // a written slot is cleared
    slot() = {};
  }
}

}  // namespace
}  // namespace store_test
