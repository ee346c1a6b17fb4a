// The store pipe's translation stage and what follows it up to the finish:
// the translation with its miss reasons and the EMQ pin of a store next to
// complete (the translation itself stands in), the store's addresses in its
// SRQ entry, the slbia's TLB arbitration token with the real arbiter, the
// LSQA doubleword block, and the flush exits of the cycles before the finish.
// The store reaches its translation stage two cycles after its address
// generation.
#include <string>

#include "model/common/operation.hpp"
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

constexpr std::int64_t T = kIssue;
constexpr std::int64_t kStage5 = kAgen + 2;
constexpr std::int64_t kStage5Count = kStage5 - T;  // the stage count there
constexpr bool kFour = CORVANE_THREADS == 4;

enum TranslationCallee { Translate, NextToComplete, Pin, Unpin, kTranslationCallees };
std::array<Calls, kTranslationCallees> tcalls;
std::array<std::int64_t, kTranslationCallees> tresults;

// The prefetch field is recorded during the call, because a read after the run would not prove
// what the translation was given.
template <TranslationCallee K>
kernel::Task<std::int64_t> translation_stand_in(kernel::Ctx c) {
  ++tcalls[K].count;
  tcalls[K].cycle = static_cast<std::int64_t>(model::cycle());
  tcalls[K].x = c.data<model::inst>()->prefetch;  // the request kind the translation saw
  co_return tresults[K];
}
// The methods are replaced once for the program and not for each test, which is why SetUp resets
// only the records and the answers.
const bool translation_stand_ins =
    model::replace_method_for_test<&translation_stand_in<Translate>>(m::L1Dcache::translate_inst) &&
    model::replace_method_for_test<&translation_stand_in<NextToComplete>>(m::mapper::check_my_ntc_i_inst) &&
    model::replace_method_for_test<&translation_stand_in<Pin>>(m::mapper::pin_emq_i_inst) &&
    model::replace_method_for_test<&translation_stand_in<Unpin>>(m::mapper::unpin_emq_i_inst);

class TranslationTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tcalls = {};
    tresults = {1, 0, 1, 1};
    l2 = instance<model::L2cache>("L2C");
  }

  // A store of thread 0 with its translation on; the translation answers
  // `translated`.
  model::inst& translated_store(std::int64_t translated) {
    // The eight bytes 0x3010 to 0x3017 have the effective address 0x7010; the two differ so that a
    // mix-up of them in the SRQ entry shows.
    st->s_translate = 1;
    tresults[Translate] = translated;
    model::inst& op = store();
    op.addr = 0x3010;
    op.addr_end = 0x3017;
    op.xaddr_a = 0x7010;
    return op;
  }

  model::inst& slbia() {
    model::inst& op = store(0);
    op.opcode = 31;
    op.opcode_ext = 498;
    return op;
  }

  // Sums the stage columns, so a reject is found whatever stage it was counted in.
  std::int64_t rejected_rows() const {
    std::int64_t n = 0;
    for (const auto& column : st->POWER_LSU_ST[0][1]) n += column.count;
    return n;
  }

 public:
  // Public because the setup functions of kTokenStops reach it through a reference to the test,
  // from outside the class.
  model::L2cache* l2 = nullptr;
};

struct MissCase {
  const char* name;
  std::int64_t message, guarded, rejected_trans;
  int reason;
  std::int64_t first;  // rej[reason]: the first miss of the store only
};
// The reason is 25, plus 1 for message 1, plus 4 for a guarded store: the guarded second kind
// gives 25 + 1 + 4 = 30. The last row has already missed once, so its first-miss count stays 0
// while rej_a still counts it.
const MissCase kMisses[] = {
    {"ERAT miss", 0, 0, 0, 25, 1},
    {"second kind", 1, 0, 0, 26, 1},
    {"guarded ERAT miss", 0, 1, 0, 29, 1},
    {"guarded second kind", 1, 1, 0, 30, 1},
    {"a repeated miss", 0, 0, 1, 25, 0},
};

class MissTest : public TranslationTest, public testing::WithParamInterface<MissCase> {};

TEST_P(MissTest, AMissCountsItsReasonAndRejectsTheStoreForFourCycles) {
  const MissCase& k = GetParam();
  model::inst& op = translated_store(0);
  give_mailbox(op, 2);
  st->mail[5].message = k.message;
  op.guarded = k.guarded;
  op.rejected_trans = k.rejected_trans;
  run_until(kStage5);
  EXPECT_EQ(tcalls[Translate].cycle, kStage5);
  EXPECT_EQ(tcalls[Translate].x, 3);
  EXPECT_EQ(calls[UnsetTargets].cycle, kStage5);
  EXPECT_EQ(st->REJECT_STATS[2][7].count, 1);
  EXPECT_EQ(st->rej[k.reason].count, k.first);
  EXPECT_EQ(st->rej_a[k.reason].count, 1);
  EXPECT_EQ(stall(k.reason), 7);
  // Indexed by the state before and the state after: from 0 to message + 1, so message 1 counts in
  // [0][2].
  EXPECT_EQ(st->STORE_STATE[0][k.message + 1].count, 1);
  EXPECT_EQ(op.state, k.message + 1);
  EXPECT_EQ(op.cmpl_r, 210);
  EXPECT_EQ(op.rejected_trans, k.rejected_trans + 1);
  EXPECT_EQ(op.rejected_trans2, 1);
  EXPECT_EQ(op.y, 60);
  EXPECT_EQ(rejected_rows(), 1);
  run_until(kStage5 + 3);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  run_until(kStage5 + 4);
  EXPECT_EQ(calls[AwaitIssue].cycle, kStage5 + 4);
  EXPECT_EQ(retry_type, 4);
  EXPECT_EQ(retry, 1);
}

INSTANTIATE_TEST_SUITE_P(Reasons, MissTest, testing::ValuesIn(kMisses),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(TranslationTest, APerformanceStackModelOutsideZeroToThreeIsARuntimeError) {
  // The stop is expected in kStage5, so the mode is tested in the translation stage itself, before
  // the common reject step starts.
  st->cosk_pmu_cpi_stackx = 4;
  translated_store(0);
  EXPECT_EXIT(run_until_stop(kStage5), testing::ExitedWithCode(1), "\\(RUNTIME_CODE_ERROR\\) code 15");
}

struct PinCase {
  const char* name;
  std::int64_t count_before;
  bool own_emq_entry_now;  // the store's EMQ entry was taken in this cycle
  std::int64_t count_after;
  int pins, unpins;
  std::int64_t dc15, dc17;  // DC_TRANS[thread][3][15 and 17]
};
// The pin comes at a count of exactly 8, so the ninth miss only counts on. An EMQ entry taken in
// the current cycle sets the count back to 0 and unpins in both rows, but column 17 counts only
// the release after a pin: from 9 it does, from 3 it does not.
const PinCase kPins[] = {
    {"the seventh miss in a row", 6, false, 7, 0, 0, 0, 0},
    {"the eighth miss in a row pins", 7, false, 8, 1, 0, 1, 0},
    {"the ninth does not pin again", 8, false, 9, 0, 0, 0, 0},
    {"a fresh EMQ entry after pinning unpins", 9, true, 0, 0, 1, 0, 1},
    {"a fresh EMQ entry before pinning unpins", 3, true, 0, 0, 1, 0, 0},
};

class PinTest : public TranslationTest, public testing::WithParamInterface<PinCase> {};

TEST_P(PinTest, ANextToCompleteStoreCountsItsMissesInARow) {
  const PinCase& k = GetParam();
  tresults[NextToComplete] = 1;
  model::inst& op = translated_store(0);
  l1->emq_ntc_only_count[0].count = k.count_before;
  // An alloc_time equal to the translation's cycle means the entry was just taken; one cycle less
  // makes it an older entry.
  l1->emq[1].alloc_time = k.own_emq_entry_now ? kStage5 : kStage5 - 1;
  ptr_assign(&op.emq_held, header_of(&op), &l1->emq[1], header_of(l1));
  run_until(kStage5);
  const std::int64_t all = model::all_threads_row();
  // The four-thread build asks nothing here, so the count must stay as it was set and the
  // remaining checks do not apply.
  if (kFour) {  // no next-to-complete test
    EXPECT_EQ(tcalls[NextToComplete].count, 0);
    EXPECT_EQ(l1->emq_ntc_only_count[0].count, k.count_before);
    return;
  }
  EXPECT_EQ(tcalls[NextToComplete].cycle, kStage5);
  EXPECT_EQ(l1->emq_ntc_only_count[0].count, k.count_after);
  EXPECT_EQ(tcalls[Pin].count, k.pins);
  EXPECT_EQ(tcalls[Unpin].count, k.unpins);
  EXPECT_EQ(st->DC_TRANS[0][3][15].count, k.dc15);
  EXPECT_EQ(st->DC_TRANS[all][3][15].count, k.dc15);
  EXPECT_EQ(st->DC_TRANS[0][3][17].count, k.dc17);
  EXPECT_EQ(st->DC_TRANS[all][3][17].count, k.dc17);
}

INSTANTIATE_TEST_SUITE_P(Counts, PinTest, testing::ValuesIn(kPins),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(TranslationTest, AStoreNotNextToCompleteLeavesTheCountOfMissesInARow) {
  model::inst& op = translated_store(0);
  // Seven is the count from which the next miss pins in the table above. With the next-to-complete
  // answer left at 0, the miss still rejects the store but neither counts nor pins.
  l1->emq_ntc_only_count[0].count = 7;
  run_until(kStage5);
  EXPECT_EQ(l1->emq_ntc_only_count[0].count, 7);
  EXPECT_EQ(tcalls[Pin].count, 0);
  EXPECT_EQ(op.rejected_trans, 1);
}

TEST_F(TranslationTest, ATranslatedStoreFillsItsSrqEntryAndRestartsTheEmqWaiters) {
  st->write_cmpl_trace_mode = 1;
  st->wake_both_emq = 1;
  model::inst& op = translated_store(1);
  // A nonzero rejected_trans makes the wait run from start_wait_time: 300 cycles, which count in
  // column 250. The successful translation then clears rejected_trans.
  op.rejected_trans = 2;  // the wait started at an earlier pass
  op.start_wait_time = kStage5 - 300;
  // The serialize mark stands for one unit of serializer_count. The translation gives that unit
  // back, 3 to 2, and clears the mark, so it cannot be given back twice.
  op.serialize = 1;
  op.state = 1;
  map->serializer_count = 3;
  // Id and trace both name this store, which makes the ERAT update its own and sets off the
  // restart. The next test changes the id alone, and nothing restarts.
  l1->last_erat_update[0].id = 500;
  l1->last_erat_update[0].trace = 0;
  run_until(kStage5);
  EXPECT_EQ(st->POWER_LSU_REJECT[0][8].count, 1);
  EXPECT_EQ(st->last_st_erat_update_time, kStage5);
  EXPECT_EQ(st->last_ld_erat_update_time, kStage5);
  EXPECT_EQ(st->wake_both_emq, 0);
  EXPECT_EQ(op.rejected_trans, 0);
  EXPECT_EQ(st->STORE_STATE[1][3].count, 1);
  EXPECT_EQ(st->cmpl_trace_info[0][op.arch_id % 600].d_trans_src, 1);
  EXPECT_EQ(st->LOAD_TRAN_WAIT[250].count, 1);
  EXPECT_EQ(map->serializer_count, 2);
  EXPECT_EQ(op.serialize, 0);
  const model::LRQ_tag& e = l1->SRQ[0];
  // The full addresses reach the entry only now; start is zeroed when the entry is taken. The
  // effective end is 0x7010 plus the 7 between addr and addr_end, 0x7017.
  EXPECT_EQ(e.start, 0x3010);
  EXPECT_EQ(e.end, 0x3017);
  EXPECT_EQ(e.ea_start, 0x7010);
  EXPECT_EQ(e.ea_end, 0x7017);
  EXPECT_EQ(e.load_test_time, kStage5);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
  EXPECT_TRUE(has_agent(&op));
}

TEST_F(TranslationTest, AnotherOperationsEratUpdateRestartsNothing) {
  st->wake_both_emq = 1;
  translated_store(1);
  l1->last_erat_update[0].id = 501;
  run_until(kStage5);
  EXPECT_EQ(st->last_st_erat_update_time, 0);
  EXPECT_EQ(st->wake_both_emq, 1);
  EXPECT_EQ(st->LOAD_TRAN_WAIT[0].count, 1);
}

struct UntranslatedCase {
  const char* name;
  std::int64_t s_translate, etype;
};
class UntranslatedTest : public TranslationTest, public testing::WithParamInterface<UntranslatedCase> {};

TEST_P(UntranslatedTest, NothingIsTranslatedAndThePrefetchKindStays) {
  const UntranslatedCase& k = GetParam();
  st->s_translate = k.s_translate;
  // An answer of 0 would reject the store if the translation were called, so the absence of a
  // reject below backs up the call count of zero.
  tresults[Translate] = 0;
  model::inst& op = store(k.etype);
  op.prefetch = 0;
  run_until(kStage5);
  EXPECT_EQ(tcalls[Translate].count, 0);
  EXPECT_EQ(op.prefetch, 0);
  EXPECT_EQ(calls[UnsetTargets].count, 0);
  EXPECT_EQ(st->LOAD_TRAN_WAIT[0].count, 1);
  EXPECT_TRUE(has_agent(&op));
}

INSTANTIATE_TEST_SUITE_P(Cases, UntranslatedTest,
                         testing::Values(UntranslatedCase{"translation off", 0, 0x20},
                                         UntranslatedCase{"a synchronising operation", 1, 0x20000}),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(TranslationTest, AStoreThatLostItsSrqEntryStopsTheRun) {
  model::inst& op = store();
  run_until(kStage5 - 1);
  // Dropped one cycle before the translation stage needs it. Only the store's pointer goes; the
  // SRQ entry itself is left as it is.
  ptr_assign(&op.cmp_slot_held, header_of(&op), nullptr, nullptr);
  EXPECT_EXIT(run_until_stop(kStage5), testing::ExitedWithCode(1),
              "ERROR - my cmp_slot disappeared id  500 trace 0 at time " + std::to_string(kStage5));
}

TEST_F(TranslationTest, AnSlbiaAsksForTheTlbTokenInTheFirstFreeSlot) {
  l2->tlb_arb_req[0].valid = 1;
  model::inst& op = slbia();
  run_until(kStage5);
  const model::Tlb_arb_req_tag& r = l2->tlb_arb_req[1];
  EXPECT_EQ(op.tlb_arb_held.addr, &r);
  EXPECT_EQ(op.b, 1);
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.tstamp, kStage5);
  EXPECT_EQ(r.priority, 2);
  EXPECT_EQ(r.iid, 500);
  EXPECT_EQ(r.ttrace, 0);
  EXPECT_EQ(r.sside, 0);
}

TEST_F(TranslationTest, AnSlbiaWithoutTheGrantGivesItsRequestBackAndIsRejectedForThreeCycles) {
  model::inst& op = slbia();
  // No arbiter is started in this test, so the request stays ungranted. The store withdraws it one
  // cycle after asking, and three waiting cycles lead to kStage5 + 4. The single agent shows that
  // no ERAT clearing was started.
  run_until(kStage5 + 1);
  EXPECT_EQ(l2->tlb_arb_req[0].valid, 0);
  EXPECT_EQ(op.tlb_arb_held.addr, nullptr);
  EXPECT_EQ(rejected_rows(), 1);
  EXPECT_EQ(operation_agents(), 1);
  run_until(kStage5 + 3);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  run_until(kStage5 + 4);
  EXPECT_EQ(calls[AwaitIssue].cycle, kStage5 + 4);
  EXPECT_EQ(retry_type, 4);
  EXPECT_EQ(retry, 1);
}

TEST_F(TranslationTest, AGrantedSlbiaClearsTheEratsOnACopyAndFreesItsRequestInTheSameCycle) {
  // The real arbiter has to be started by hand. It must grant the request made in kStage5 in time
  // for the test in kStage5 + 1.
  start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1);
  st->extra_lsu_load_stage = 1;  // the grant is tested one cycle before the finish
  model::inst& op = slbia();
  run_until(kStage5);
  EXPECT_EQ(l2->tlb_arb_req[0].valid, 1);
  run_until(kStage5 + 1);
  EXPECT_EQ(l2->tlb_arb_req[0].valid, 0);
  EXPECT_EQ(l2->tlb_arb_req[0].go, 0);
  EXPECT_EQ(op.tlb_arb_held.addr, nullptr);
  EXPECT_EQ(operation_agents(), 2);  // the store and the ERAT clearing
  EXPECT_EQ(rejected_rows(), 0);
}

struct TokenStop {
  const char* name;
  void (*setup)(TranslationTest&, model::inst&);
  std::int64_t cycle;
  const char* line;  // before " at " and the cycle
};
// The lines are regular expressions, so their question marks are escaped. Each setup spoils one
// condition of the request: the store must hold no token yet, and one slot must be free.
const TokenStop kTokenStops[] = {
    {"a second request while holding one",
     [](TranslationTest& t, model::inst& op) {
       ptr_assign(&op.tlb_arb_held, header_of(&op), &t.l2->tlb_arb_req[9], header_of(t.l2));
     },
     kStage5, "ERROR: slbia id 500 trace 0 already had tlb_arb_held\\?\\?"},
    {"no free request",
     [](TranslationTest& t, model::inst&) {
       for (auto& r : t.l2->tlb_arb_req) r.valid = 1;
     },
     kStage5, "ERROR: slbia id 500 trace 0 found no free tlb_arb"},
};

class TokenStopTest : public TranslationTest, public testing::WithParamInterface<TokenStop> {};

TEST_P(TokenStopTest, TheRunStopsWithItsLine) {
  const TokenStop& k = GetParam();
  model::inst& op = slbia();
  k.setup(*this, op);
  EXPECT_EXIT(run_until_stop(k.cycle), testing::ExitedWithCode(1), std::string(k.line) + " at " + std::to_string(k.cycle));
}

INSTANTIATE_TEST_SUITE_P(Stops, TokenStopTest, testing::ValuesIn(kTokenStops),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(TranslationTest, AnSlbiaThatLostItsRequestBeforeTheGrantStopsTheRun) {
  model::inst& op = slbia();
  run_until(kStage5);
  // The pointer is lost between the request and the test of the grant, while the slot in the L2
  // stays as the request left it.
  ptr_assign(&op.tlb_arb_held, header_of(&op), nullptr, nullptr);
  EXPECT_EXIT(run_until_stop(kStage5 + 1), testing::ExitedWithCode(1),
              "ERROR: slbia id 500 trace 0 has no tlb_arb_held\\?\\? at " + std::to_string(kStage5 + 1));
}

// The cycles between the hazards and the finish end the store on a flush.
struct ExitCase {
  const char* name;
  std::int64_t extra_stage, opcode_ext;
  std::int64_t flush_from;  // the first cycle the flush covers the store
  std::int64_t column;      // POWER_LSU_ST[0][2]: the last stage counted
};
// The column is the stage count reached in the cycle before the extra or special waits go on. The
// extra stage advances it, so a flush at kStage5 + 2 counts one column higher. The special
// operation's additional cycles do not, so a flush at kStage5 + 4 still counts in kStage5Count.
const ExitCase kExits[] = {
    {"the cycle after the hazards", 0, 0, kStage5 + 1, kStage5Count},
    {"the extra stage", 1, 0, kStage5 + 1, kStage5Count},
    {"the cycle after the extra stage", 1, 0, kStage5 + 2, kStage5Count + 1},
    {"the last cycle of a special operation", 0, 595, kStage5 + 4, kStage5Count},
};

class ExitTest : public TranslationTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, AFlushEndsTheStoreInItsCycle) {
  const ExitCase& k = GetParam();
  st->extra_lsu_load_stage = k.extra_stage;
  model::inst& op = store();
  op.opcode = 31;
  op.opcode_ext = k.opcode_ext;
  run_until(k.flush_from - 1);
  EXPECT_TRUE(has_agent(&op));
  flush_thread();
  run_until(k.flush_from);
  EXPECT_EQ(calls[FlushFxIssue].cycle, k.flush_from);
  EXPECT_EQ(st->POWER_LSU_ST[0][2][k.column].count, 1);
  EXPECT_EQ(calls[ResetFlush].count, 0);
  run_until(k.flush_from + 5);
  EXPECT_FALSE(has_agent(&op));
}

INSTANTIATE_TEST_SUITE_P(Cycles, ExitTest, testing::ValuesIn(kExits),
                         [](const auto& i) { return case_name(i.param.name); });

// Stores of the LSQA pass whose doublewords lie in LSQAs 2 and 5.
class DoublewordTest : public TranslationTest {
 protected:
  void SetUp() override {
    TranslationTest::SetUp();
    map->use_lsqa = map->lsqa_dw_misalligned = 1;
    // A store from 0x2000 to 0x200f covers two doublewords and so both LSQAs; one that ends at
    // 0x2007 stays in the first, LSQA 2.
    map->addr_to_lsqa[0][0].index = 2;
    map->addr_to_lsqa[0][1].index = 5;
  }
  model::inst& lsqa_store(int n, std::int64_t addr_end) {
    model::inst& op = store();
    give_mailbox(op, 100);
    ptr_assign(&op.cmp_slot_held, header_of(&op), &l1->SRQ[n], header_of(l1));
    op.id = 500 + n;
    op.addr = 0x2000;
    op.addr_end = addr_end;
    return op;
  }
};

TEST_F(DoublewordTest, AStoreOverTwoLsqasBlocksTheSecondForTheNextCycleInAboutHalfTheCases) {
  l1->lsqa_debug = 2;
  l1->lsqa_print_t1 = 1000;
  constexpr int kStores = 40;
  for (int n = 0; n < kStores; ++n) lsqa_store(n, 0x200f);
  testing::internal::CaptureStderr();
  run_until(T);
  const std::string err = testing::internal::GetCapturedStderr();
  int lines = 0, blocks = 0;
  // Each search resumes one character after the last hit, so a line is counted once. The 23 is the
  // length of the compared text with its spaces.
  for (std::size_t at = err.find(" DW misall Store "); at != std::string::npos;
       at = err.find(" DW misall Store ", at + 1)) {
    ++lines;
    if (err.compare(at, 23, " DW misall Store BLOCK ") == 0) ++blocks;
  }
  EXPECT_EQ(lines, kStores);
  // The outcome varies from store to store, so a range is accepted: more than 8 and fewer than 32
  // blocks among 40 stores.
  EXPECT_GT(blocks, kStores / 5);
  EXPECT_LT(blocks, kStores - kStores / 5);
  // lsqa_block is a ring of ten cycles, and a slot is meant for T + 1 only if its xt says so. The
  // second LSQA, 5, is blocked; the first, 2, is not.
  EXPECT_EQ(map->lsqa_block[5][(T + 1) % 10].xt, T + 1);
  EXPECT_NE(map->lsqa_block[2][(T + 1) % 10].xt, T + 1);
}

TEST_F(DoublewordTest, ASplitStoreOfTagTwoWritesItsTargetsOnceMore) {
  model::inst& split = lsqa_store(0, 0x200f);
  // Tag 2 and the split together cause the second write of the targets. The next test keeps the
  // tag, drops the split and sees one write.
  split.lsqa_ls_tag = 2;
  run_until(T);
  EXPECT_EQ(calls[SetTargets].count, 2);  // the LSQA pass's, then the split's
  EXPECT_EQ(split.lsqa_ls_tag, 2);
  EXPECT_EQ(split.pause1, 0);
}

TEST_F(DoublewordTest, AStoreInOneLsqaBlocksNothing) {
  model::inst& whole = lsqa_store(0, 0x2007);
  whole.lsqa_ls_tag = 2;
  whole.pause1 = 3;
  run_until(T);
  EXPECT_EQ(calls[SetTargets].count, 1);
  EXPECT_EQ(whole.pause1, 0);
  EXPECT_NE(map->lsqa_block[5][(T + 1) % 10].xt, T + 1);
}

}  // namespace
}  // namespace store_test
