// The store data path delay with the clean-up of a store a flush overtakes
// there, the delivery of fused data into the SDQ, and the small services of
// the load-store queues.
#include <cstdint>
#include <functional>
#include <string>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kNoSrq = 100000;
// SetUp runs through cycle 9, so a step started by a test first runs in cycle 10.
constexpr std::int64_t kStart = 10;  // the cycle of the call

// A step that sub-calls the method under test once: w gets its result, v the
// cycle it returns in.
model::MethodId probe_target{};
// w and v are written only if the method returns. Both start at -1, so they stay -1 when the
// method ends the agent instead.
kernel::Task<> probe(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  op->w = co_await model::call(probe_target, c.object);
  op->v = static_cast<std::int64_t>(model::cycle());
}

// Stand-ins that keep their call's cycle and the record's x and cmpl_index.
struct Seen {
  int count = 0;
  std::int64_t cycle = -1, x = -1, cmpl_index = -1;
};
// Shared by the replacement methods and the tests. SetUp resets them, or the counts of one test
// would carry over into the next.
Seen deleted, died;
std::int64_t delete_result = 1;
// Records the call and answers delete_result without touching the queue, so a test can force the
// failing answer by setting it to 0.
kernel::Task<std::int64_t> delete_x(kernel::Ctx c) {
  const auto* op = c.data<model::inst>();
  deleted = {deleted.count + 1, static_cast<std::int64_t>(model::cycle()), op->x, op->cmpl_index};
  co_return delete_result;
}
kernel::Task<> clear_and_die(kernel::Ctx c) {
  const auto* op = c.data<model::inst>();
  died = {died.count + 1, static_cast<std::int64_t>(model::cycle()), op->x, op->cmpl_index};
  // Ends the whole agent, including the probe that sub-called the delay, which is why the probe's
  // w stays -1 after a clean-up.
  co_await kernel::end_agent();
}

// The sync pipe's step, on the fetch unit, that sub-calls the delay on its own
// object instead of the mapper.
kernel::Task<> sync_on_its_own_unit(kernel::Ctx c) {
  // c.object is the fetch unit here, which gives the delay an object that is not the mapper.
  co_await model::call(m::mapper::wat_store_data_path_delay_inst, c.object);
}

constexpr model::MethodId kProbe = m::mapper::test_rtx_interface_inst;
const bool stand_ins = model::replace_method_for_test<&probe>(kProbe) &&
                       model::replace_method_for_test<&sync_on_its_own_unit>(m::ifetch_unit::sync_spins_inst) &&
                       model::replace_method_for_test<&delete_x>(m::L1Dcache::delete_x_from_q_inst) &&
                       model::replace_method_for_test<&clear_and_die>(m::mapper::clear_and_die_inst);

// Fixture that starts one op per scenario in cycle kStart. store() drives the method named by its
// argument through the probe, while fused() starts the delivery agent directly. Flushes are raised
// between runs, so a test chooses the exact cycle in which the waiting op first sees one.
class StoreDataPath : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    st->the_real_number_of_traces = CORVANE_THREADS;
    // These are namespace-scope objects that outlive the fixture, so each test has to start them
    // afresh.
    deleted = died = {};
    delete_result = 1;
    run_until(kStart - 1);
  }

  // A draining store of thread 0 holding SRQ entry 7, with every SRQ count of
  // its thread at 5; it sub-calls the method in cycle kStart.
  model::inst& store(model::MethodId id, std::int64_t x, std::int64_t y = 0) {
    // The probe reads this global when it runs, so one store must have made its call before
    // store() is used again with another method.
    probe_target = id;
    auto* op = start<model::inst>(kProbe, map);
    // The extra reference keeps the record alive after its agent ends, since tests read its fields
    // then.
    ++header_of(op)->refcount;
    op->id = 700;
    op->x = x;
    op->y = y;
    op->uses_a_srq = 1;
    op->cmpl_index = 3;
    op->w = op->v = -1;
    l1->SRQ[7].iid = 700;
    // The clean-up finds the entry to clear through this held pointer; with it null, SRQ[7] keeps
    // its id.
    op->cmp_slot_held.addr = &l1->SRQ[7];
    // All seven counts start at 5, so counts_sum() is 35 while the store holds its entry and 28
    // once each count has dropped by one.
    l1->store_q_used = l1->r_store_q_used = 5;
    model::Complete_tag& t = l1->complete[0];
    t.srq_used = t.srq_used_trg = t.r_srq_used = t.r_srq_used_cmpl = t.r_srq_used_trg = 5;
    return *op;
  }

  std::int64_t counts_sum() const {
    const model::Complete_tag& t = l1->complete[0];
    return l1->store_q_used + l1->r_store_q_used + t.srq_used + t.srq_used_trg + t.r_srq_used + t.r_srq_used_cmpl +
           t.r_srq_used_trg;
  }

  // An op of id 800, member 5 of GCT entry 3, whose 8 bytes of data go to its
  // partner's SDQ entry, from cycle kStart on; no member has an SRQ index yet.
  model::inst* fused(std::int64_t partner) {
    // With every slot empty the data cannot be delivered yet, so the agent keeps trying until a
    // test fills the partner's slot.
    for (model::Stagen_tag& s : map->cmpl[3].stagen) s.srq = kNoSrq;
    auto* op = start<model::inst>(m::mapper::fusion_to_sdq_inst, map);
    ++header_of(op)->refcount;
    op->id = 800;
    // The partner's id travels as 100 plus the id. For partner 802 the agent works out a = 802 -
    // 800 = 2, the distance in members to the partner's slot.
    op->norm_store_forward = 100 + partner;
    op->cmpl_index = 3;
    op->op_number = 5;
    op->addr_end = 7;
    return op;
  }

  // Raises a flush on thread 0. It covers the ids above the given one, not that id itself.
  void flush_from(std::int64_t id) {
    map->flush[0].on = 1;
    map->flush[0].id = id;
  }

 public:
  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
};

constexpr model::MethodId kDelay = m::mapper::wat_store_data_path_delay_inst;

// With a count of 0 the method returns in its own cycle and does not look at the flush.
TEST_F(StoreDataPath, NoDelayReturnsAtOnceEvenUnderACoveringFlush) {
  flush_from(1);
  model::inst& op = store(kDelay, 0);
  run_until(kStart);
  EXPECT_EQ(op.w, 1);
  EXPECT_EQ(op.v, kStart);
  EXPECT_EQ(died.count, 0);
}

TEST_F(StoreDataPath, TheDelayIsItsCountOfCyclesWithoutAFlush) {
  model::inst& op = store(kDelay, 9);
  // Nine cycles from cycle 10 end in 19: the probe is still waiting in 18, and x has been counted
  // down to 0 by the time it resumes.
  run_until(kStart + 8);
  EXPECT_EQ(op.w, -1);
  run_until(kStart + 9);
  EXPECT_EQ(op.w, 1);
  EXPECT_EQ(op.v, kStart + 9);
  EXPECT_EQ(op.x, 0);
}

TEST_F(StoreDataPath, TheDelayOnAnotherUnitThanTheMapperIsRuntimeError17) {
  auto* op = start<model::inst>(m::ifetch_unit::sync_spins_inst, instance<model::ifetch_unit>("IFU"));
  op->x = 1;
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1), "code 17 at line");
}

struct Overtaking {
  const char* name;
  std::int64_t flush_id, trace, threads_in_use;
  bool overtaken;
};
// The flush id is an exclusive bound: 699 overtakes store 700, but 700 does not. The last two
// cases raise the same flush on thread 1, which is ignored when only one thread is in use.
const Overtaking kOvertakings[] = {
    {"flush id equal to the store's", 700, 0, CORVANE_THREADS, false},
    {"flush id just below the store's", 699, 0, CORVANE_THREADS, true},
    {"a thread past the threads in use", 1, 1, 1, false},
    {"the last thread in use", 1, 1, 2, true},
};

class OvertakingTest : public StoreDataPath, public testing::WithParamInterface<Overtaking> {};

TEST_P(OvertakingTest, AFlushOvertakesAYoungerStoreOfAThreadInUse) {
  const Overtaking& k = GetParam();
  SCOPED_TRACE(k.name);
  st->the_real_number_of_traces = k.threads_in_use;
  model::inst& op = store(kDelay, 3);
  // The agent has been started but first runs in cycle kStart, so the thread can still be changed
  // here.
  op.trace = k.trace;
  map->flush[k.trace].on = 1;
  map->flush[k.trace].id = k.flush_id;
  run_until(kStart + 3);
  EXPECT_EQ(op.w, k.overtaken ? -1 : 1);
  EXPECT_EQ(died.count, k.overtaken ? 1 : 0);
  // The flush is first looked at after one waited cycle, so the store ends in cycle 11 rather than
  // after its full delay of 3.
  if (k.overtaken) EXPECT_EQ(died.cycle, kStart + 1);
}

INSTANTIATE_TEST_SUITE_P(Flushes, OvertakingTest, testing::ValuesIn(kOvertakings));

TEST_F(StoreDataPath, ACoveringFlushAfterTheThirdWaitedCycleCleansTheStoreUp) {
  model::inst& op = store(kDelay, 9, 1);
  l1->core_store_q[0].request[2].iid = 700;
  // Two requests carry the store's id, and the removal must be asked for once, with x as the index
  // of the lower one, 2.
  l1->core_store_q[0].request[5].iid = 700;
  run_until(kStart + 2);
  // Raised once cycle 12 is over, so the third waited cycle, 13, is the first that can see it.
  flush_from(699);
  run_until(kStart + 3);
  EXPECT_EQ(deleted.count, 1);
  EXPECT_EQ(deleted.cycle, kStart + 3);
  EXPECT_EQ(deleted.x, 2) << "the first of the store's requests";
  EXPECT_EQ(l1->SRQ[7].iid, 0);
  EXPECT_EQ(counts_sum(), 7 * 4);
  EXPECT_EQ(died.cycle, kStart + 3);
  // The op's index was 3. It is replaced by 1000 before clear_and_die_inst is called, so that
  // method sees the op without its GCT entry.
  EXPECT_EQ(died.cmpl_index, 1000);
  // Past the end of the 9-cycle delay, so a caller that was merely still waiting would have
  // resumed by now.
  run_until(kStart + 12);
  EXPECT_EQ(op.w, -1) << "the caller never resumes";
}

TEST_F(StoreDataPath, AStoreQueueRemovalThatFailsIsRuntimeError15) {
  store(kDelay, 1, 1);
  l1->core_store_q[0].request[0].iid = 700;
  // An answer of 0 from the removal stops the run, because the queue was just seen to hold the
  // store.
  delete_result = 0;
  flush_from(1);
  EXPECT_EXIT(run_until_stop(kStart + 1), ::testing::ExitedWithCode(1), "code 15 at line");
}

// One variation of the flushed store and what the clean-up leaves: the removals asked for, the sum
// of the SRQ counts, the GCT index at the end and whether SRQ[7] was cleared.
struct CleanUp {
  const char* name;
  std::function<void(StoreDataPath&, model::inst&)> prepare;
  int deletes;
  std::int64_t counts_sum, cmpl_index;
  bool entry_cleared;
};
void nothing(StoreDataPath&, model::inst&) {}
constexpr std::int64_t kBit17 = std::int64_t{1} << 17, kBit21 = std::int64_t{1} << 21;
// The resources are released independently. Without uses_a_srq the counts stay at 35 though the
// entry is cleared; without a held pointer the counts drop though the entry stays. Both
// conditional cases keep GCT index 3, unless image bit 21 is set as well. No request carries id
// 700, so no removal is expected.
const CleanUp kCleanUps[] = {
    {"not in its thread's store queue", nothing, 0, 7 * 4, 1000, true},
    {"without a real SRQ entry", [](StoreDataPath&, model::inst& op) { op.uses_a_srq = 0; }, 0, 7 * 5, 1000, true},
    {"without a held entry", [](StoreDataPath&, model::inst& op) { op.cmp_slot_held.addr = nullptr; }, 0, 7 * 4,
     1000, false},
    {"address half of a store-conditional", [](StoreDataPath&, model::inst& op) { op.store_agen_for_stwcx = 1; },
     0, 7 * 4, 3, true},
    {"conditional execution type", [](StoreDataPath&, model::inst& op) { op.etype = kBit17; }, 0, 7 * 4, 3, true},
    {"conditional type with image bit 21", [](StoreDataPath&, model::inst& op) {
       op.etype = kBit17;
       op.image = kBit21;
     },
     0, 7 * 4, 1000, true},
};

class CleanUpTest : public StoreDataPath, public testing::WithParamInterface<CleanUp> {};

TEST_P(CleanUpTest, TheCleanUpGivesBackWhatTheStoreHolds) {
  const CleanUp& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = store(kDelay, 2, 1);
  k.prepare(*this, op);
  // The flush is already up when the wait begins, so the clean-up comes in cycle 11, one short of
  // the delay of 2.
  flush_from(1);
  run_until(kStart + 1);
  EXPECT_EQ(deleted.count, k.deletes);
  EXPECT_EQ(counts_sum(), k.counts_sum);
  EXPECT_EQ(died.cycle, kStart + 1);
  EXPECT_EQ(died.cmpl_index, k.cmpl_index);
  EXPECT_EQ(l1->SRQ[7].iid, k.entry_cleared ? 0 : 700);
}

INSTANTIATE_TEST_SUITE_P(Stores, CleanUpTest, testing::ValuesIn(kCleanUps));

TEST_F(StoreDataPath, AFlushedSyncCountsItsKindAndAStoreMergeQueueInUseIsReported) {
  l1->lsqa_store_merge_q = 1;
  // Each pass starts a new store, which takes SRQ[7] again. Values 3 and 4 raise one of the two
  // counts each and 2 raises neither, so both end at 1.
  for (const std::int64_t val1 : {3, 4, 2}) {
    store(kDelay, 1).val1 = val1;
    flush_from(1);
    testing::internal::CaptureStderr();
    // The store makes its call in the first cycle and meets the flush in the second.
    run_cycles(2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" store id 700 tr 0 removes store merge entry ON FLUSH t"),
              std::string::npos);
  }
  EXPECT_EQ(st->RUVAN_GPS_MISC[34].count, 1);
  EXPECT_EQ(st->RUVAN_GPS_MISC[35].count, 1);
}

// Of the entries in use, the flushed store frees the one it owns: its id on
// its thread, not the same id on another thread nor another store's.
TEST_F(StoreDataPath, AFlushedStoreFreesItsOwnStoreMergeEntry) {
  l1->lsqa_store_merge_q = 1;
  // Entries 2 and 5 have the same id and differ only in thread, so a match on the id alone would
  // free entry 2 too.
  l1->lsqa_store_merge[2].iid = l1->lsqa_store_merge[5].iid = 700;
  l1->lsqa_store_merge[2].trx = 1;
  l1->lsqa_store_merge[6].iid = 701;
  store(kDelay, 1);
  flush_from(1);
  // The capture only keeps the removal message out of the test output; its text is dropped.
  testing::internal::CaptureStderr();
  run_cycles(2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(died.count, 1);
  EXPECT_EQ(l1->lsqa_store_merge[5].iid, 0);
  EXPECT_EQ(l1->lsqa_store_merge[2].iid, 700);
  EXPECT_EQ(l1->lsqa_store_merge[6].iid, 701);
}

// Fused data: the partner, two op numbers younger, has its SRQ index from the
// fourth cycle on.
TEST_F(StoreDataPath, FusedDataAreDeliveredInTheFirstCycleTheSdqTakesThem) {
  model::inst* op = fused(802);
  run_until(kStart + 2);
  EXPECT_TRUE(has_agent(op));
  EXPECT_EQ(op->a, 2);
  // Member 5 plus 2 is slot 7. It is filled after cycle 12, so the attempt in cycle 13 is the
  // first to find an index.
  map->cmpl[3].stagen[7].srq = 9;
  run_until(kStart + 3);
  EXPECT_EQ(l1->SRQ[9].in_sdq, 1);
  EXPECT_EQ(l1->SRQ[9].in_sdq_t, kStart + 3);
  EXPECT_FALSE(has_agent(op));
}

// Partner 798 gives a = -2, hence slot 3. The flush at 799 covers op 800 but not its partner, and
// the slot is filled before the same cycle, so the flush must be checked before the delivery.
TEST_F(StoreDataPath, AFlushEndsTheFusedDataDeliveryAndLeavesTheSdqAlone) {
  model::inst* op = fused(798);
  run_until(kStart + 1);
  flush_from(799);
  map->cmpl[3].stagen[3].srq = 9;
  run_until(kStart + 2);
  EXPECT_FALSE(has_agent(op));
  EXPECT_EQ(op->a, -2);
  EXPECT_EQ(l1->SRQ[9].in_sdq, 0);
}

TEST_F(StoreDataPath, TheWakeUpChecksAnswerTrue) {
  for (const model::MethodId id : {m::mapper::check_srq_wakeup_inst, m::mapper::check_srq_wakeup4_inst}) {
    model::inst& op = store(id, 0);
    run_cycles(1);
    EXPECT_EQ(op.w, 1);
  }
}

// The address-compare statistics: two halves of each real queue.
TEST_F(StoreDataPath, TheQueueSearchCountsTheHalvesHoldingEntriesOfTheThread) {
  // The index of the first entry in each queue's upper half, so an op can find 0, 1 or 2 halves
  // occupied.
  constexpr std::int64_t kLrqHalf = kFour ? 16 : 22, kSrqHalf = kFour ? 16 : 20;
  map->real_lrq[1] = {11, 0, 1, 0};
  map->real_lrq[kLrqHalf] = {12, 0, 1, kStart + 5};  // invalid later: counts
  map->real_lrq[kLrqHalf + 1] = {13, 0, 1, kStart};  // invalid from this cycle: does not count
  map->real_srq[kSrqHalf] = {14, 1};                 // another thread's
  auto* load = start<model::inst>(m::mapper::cam_op_lsrq_inst, map);
  load->access = 1;
  run_cycles(1);
  // Both LRQ halves hold a valid entry of thread 0, so element 2 counts. The only SRQ entry
  // belongs to thread 1, so that search counts in element 0.
  EXPECT_EQ(st->load_cam_issues, 1);
  EXPECT_EQ(st->load_cam_LRQ[2].count, 1);
  EXPECT_EQ(st->load_cam_SRQ[0].count, 1);

  // In the next cycle, 11, this time is past, which leaves only the lower LRQ half: the store
  // counts in element 1. The SRQ count stays at 1 because a store does not raise it.
  map->real_lrq[kLrqHalf].invalid_time = kStart;  // in the past by the next cycle
  auto* store_op = start<model::inst>(m::mapper::cam_op_lsrq_inst, map);
  store_op->access = 0;
  run_cycles(1);
  EXPECT_EQ(st->store_cam_issues, 1);
  EXPECT_EQ(st->store_cam_LRQ[1].count, 1);
  EXPECT_EQ(st->load_cam_SRQ[0].count, 1);

  // Access 1 is a load and 0 a store; another value such as 2 stops the run.
  start<model::inst>(m::mapper::cam_op_lsrq_inst, map)->access = 2;
  EXPECT_EXIT(run_until_stop(last_cycle() + 2), ::testing::ExitedWithCode(1), "code 15 at line");
}

TEST_F(StoreDataPath, TheStoreMergeDumpListsTheEntriesInUse) {
  // The entry is cleared first so that the fields left unset, such as addr_b, print as 0.
  l1->lsqa_store_merge[3] = {};
  l1->lsqa_store_merge[3].iid = 42;
  l1->lsqa_store_merge[3].trx = 1;
  l1->lsqa_store_merge[3].addrr = 0x1f00;
  l1->lsqa_store_merge[3].addrr_end = 0x1f07;
  l1->lsqa_store_merge[3].ts = 9;
  auto* op = start<model::inst>(m::mapper::look_at_lsqa_store_merge_inst, map);
  op->id = 5;
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string out = testing::internal::GetCapturedStderr();
  // An exact match, so an unused entry appearing in the list would fail it. Addresses print in
  // hexadecimal without a prefix, and the time is cycle 10.
  EXPECT_EQ(out, "\n lsqa_store_merge queue id 5 trace 0 at 10.000000\n"
                 "  num   3 id       42 trace 1 addr     1f00 addr_end     1f07 addr_b        0 ts        9 \n");
  EXPECT_FALSE(has_agent(op));
}

}  // namespace
