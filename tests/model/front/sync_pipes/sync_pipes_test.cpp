// The sync and store-conditional pipes: an operation the store drain handed
// over (its SRQ entry, GCT member slot and the thread's acknowledgement word
// prepared by hand) runs its pipe on the thread's fetch unit cycle by cycle.
#include <cstdint>

#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

// The GCT entry, the member slot in it, and the index of the op's group among the groups that
// share the entry.
constexpr std::int64_t kEntry = 3, kSlot = 2, kSub = 1;
constexpr std::int64_t kId = 500;
// Either this etype bit or image bit 21 below marks a sync that does not wait for the
// acknowledgement word.
constexpr std::int64_t kEtypeNoAck = std::int64_t{1} << 16;
constexpr std::int64_t kEtypeHwsync = std::int64_t{1} << 17;
constexpr std::int64_t kImageNoAck = std::int64_t{1} << 21;

std::int64_t targets_ready_at = -1;
int lsqa_releases = 0;
int data_path_delays = 0;

kernel::Task<> set_targets_stand_in(kernel::Ctx) {
  targets_ready_at = static_cast<std::int64_t>(model::cycle());
  co_return;
}
kernel::Task<> drop_lsqa_tag_stand_in(kernel::Ctx) {
  ++lsqa_releases;
  co_return;
}
// The store data path delay, a method of the mapper, waits the op's x cycles.
kernel::Task<> data_path_delay_stand_in(kernel::Ctx c) {
  // Counts only a call made on the mapper, so a call on another unit would show as a missing
  // count.
  if (c.object->type == kernel::type_id::mapper) ++data_path_delays;
  co_await kernel::wait_for(c.data<model::inst>()->x);
}
const bool stand_ins =
    model::replace_method_for_test<&set_targets_stand_in>(m::mapper::set_targets_inst) &&
    model::replace_method_for_test<&drop_lsqa_tag_stand_in>(m::mapper::drop_lsqa_tag_inst) &&
    model::replace_method_for_test<&data_path_delay_stand_in>(m::mapper::wat_store_data_path_delay_inst);

class SyncPipes : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    // These are globals, so a value left by an earlier test would otherwise be counted in this
    // one.
    targets_ready_at = -1;
    lsqa_releases = data_path_delays = 0;
    ifu = instance<model::ifetch_unit>("IFU");
    map = instance<model::mapper>("MAP");
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    io = instance<model::core>("CORE");
    map->complete[0].cmpl_gtag = 50;  // the op's group has completed
    // The op's group 50 is the entry's second, behind group 48 of its thread.
    map->cmpl[kEntry].valid = 1;
    map->cmpl[kEntry].gid = 48;
    // Two members are still to finish, so one finish shows as 1 and a missing one as 2.
    map->cmpl[kEntry].count[kSub].count = 2;
    l1->SRQ[7].iid = kId;
    // All three counters start at 4, so that one released entry leaves 3 in each.
    l1->store_q_used = l1->r_store_q_used = 4;
    l1->complete[0].srq_used = 4;
  }

  // A sync (or store-conditional) of thread 0 whose pipe runs from cycle
  // `first` on; the test keeps the record readable.
  model::inst& handed_over(model::MethodId pipe, std::int64_t first) {
    // Runs up to the cycle before, so that the agent injected below takes its first step in cycle
    // `first`. It does not step before the next run, which lets a test still change the record
    // that is answered.
    run_until(first - 1);
    auto* op = kept_record<model::inst>();
    // The id, group and indexes must agree with the entry, queue slot and counts that SetUp
    // prepared, or the pipe would release or finish something else.
    op->id = kId;
    op->gtag = 50;
    op->myside = 1;
    op->cmpl_index = kEntry;
    op->cmpl_sub_index = kSub;
    op->op_number = kSlot;
    op->cmpl_r = 9;
    op->uses_a_srq = 1;
    // Gives the queue time a known value: a sync from cycle 10 that finishes in 14 was allocated
    // in 4 and adds 10 to PMU_SRQ_tot.
    op->srq_alloc_time = first - 6;
    op->expand_seq = op->expand_max = 1;
    // The link through which the op holds its store queue entry, the one the tests see released.
    ptr_assign(&op->cmp_slot_held, header_of(op), &l1->SRQ[7], header_of(l1));
    T_inject(op, ifu, model::method_fn(pipe), 1.0);
    return *op;
  }
  model::inst& sync(std::int64_t first) { return handed_over(m::ifetch_unit::sync_spins_inst, first); }
  model::inst& stwcx(std::int64_t first) {
    // The pipe compares this record with the op and stops the run on a mismatch, so it has to name
    // the op first. A test that wants another record must write it after this call.
    map->stwcx_in_prog[0].iid = kId;
    return handed_over(m::ifetch_unit::stwcx_spins_inst, first);
  }

  // Stall counts are kept under the low four bits of the id: 500 & 15 is 4. Reason 95 is counted
  // for a waiting sync, 94 for a store-conditional.
  std::int64_t stalls(int reason) const { return map->cmpl[kEntry].stall_reason[kId & 15].why[reason].count; }
  // The finish time stays in the slot, so a test that runs several ops must zero it between them.
  bool finished_in_gct() const { return map->cmpl[kEntry].finished[kSlot].xtime != 0; }
  // The bus is a ring of ten slots, so cycle 18 is found in slot 8. A slot may still hold an older
  // cycle; compare bbusy_time with the wanted cycle before trusting the rest.
  const model::Result_bus_lsu_tag& bus(std::int64_t t) const { return map->result_bus_lsu[1][t % 10]; }

  model::ifetch_unit* ifu = nullptr;
  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
  model::core* io = nullptr;
};

TEST_F(SyncPipes, ASyncWaitsForItsAcknowledgementThenFinishesInThatCycle) {
  model::inst& op = sync(10);
  // 0 means no acknowledgement yet; otherwise the word holds the cycle from which it counts.
  io->gps_sync[0].done = 0;
  run_until(11);
  io->gps_sync[0].done = 14;  // set, but later than now
  run_until(13);
  EXPECT_EQ(stalls(95), 4) << "cycles 10 to 13";
  EXPECT_EQ(l1->SRQ[7].iid, kId);
  run_until(14);
  // The cycle of the finish is not counted as a stall.
  EXPECT_EQ(stalls(95), 4);
  EXPECT_EQ(io->gps_sync[0].done, 0) << "consumed";
  // The result bus is taken four cycles after the acknowledgement: 14 + 4 = 18.
  EXPECT_EQ(bus(18).bbusy_time, 18);
  EXPECT_EQ(bus(18).bbusy_src, 5);
  EXPECT_EQ(bus(18).count, 1);
  EXPECT_EQ(l1->SRQ[7].iid, 0);
  EXPECT_EQ(l1->store_q_used, 3);
  EXPECT_EQ(l1->r_store_q_used, 3);
  EXPECT_EQ(l1->complete[0].srq_used, 3);
  EXPECT_EQ(st->PMU_SRQ_num, 1);
  EXPECT_EQ(st->PMU_SRQ_tot, 10);
  EXPECT_EQ(map->cmpl[kEntry].count[kSub].count, 1);
  EXPECT_EQ(map->cmpl[kEntry].finished[kSlot].xtime, 14);
  EXPECT_EQ(map->cmpl[kEntry].finished[kSlot].pmu_r, 9);
  // The op lets go of its entry once it has finished there.
  EXPECT_EQ(op.cmpl_index, model::kNoGctEntry);
  EXPECT_FALSE(has_agent(&op)) << "its group had completed";
}

TEST_F(SyncPipes, AFixedDelayCountsDownX) {
  st->sync_completion_delay = 1;
  // Already past in cycle 10, so an ordinary sync would go on at once. Here the word is left alone
  // until the delay is over and then consumed.
  io->gps_sync[0].done = 5;
  model::inst& op = sync(10);
  // Cycles 10, 11 and 12 are counted as stalls, the sync finishes in 13 and takes the bus for 17.
  op.x = 3;
  run_until(12);
  EXPECT_EQ(stalls(95), 3);
  EXPECT_EQ(io->gps_sync[0].done, 5);
  EXPECT_EQ(bus(17).bbusy_time, 0);
  run_until(13);
  EXPECT_EQ(io->gps_sync[0].done, 0);
  EXPECT_EQ(bus(17).bbusy_time, 17);
}

TEST_F(SyncPipes, ASyncOnTheStoreDataPathLeavesTheAcknowledgementAlone) {
  for (const auto& [etype, image] : {std::pair{kEtypeNoAck, std::int64_t{0}}, std::pair{std::int64_t{0}, kImageNoAck}}) {
    // With 0 an ordinary sync would keep waiting, so a finish in the first cycle proves that the
    // word is not looked at.
    io->gps_sync[0].done = 0;
    // A record of some other operation, which this kind of sync must leave untouched.
    l1->hwsync_in_prog[0].iid = 77;
    model::inst& op = sync(static_cast<std::int64_t>(now()) + 1);
    op.etype = etype;
    op.image = image;
    // sync() has run up to the cycle before the pipe's first, so now() is the pipe's first cycle.
    const auto first = static_cast<std::int64_t>(now());
    run_until(first);
    EXPECT_EQ(bus(first + 4).bbusy_time, first + 4) << "no wait";
    EXPECT_EQ(data_path_delays, 0) << "x 0: no delay";
    EXPECT_EQ(l1->hwsync_in_prog[0].iid, 77);
    EXPECT_EQ(stalls(95), 0);
    EXPECT_EQ(finished_in_gct(), image == 0) << "image bit 21 does not finish in the GCT";
    // Cleared so that the next turn does not read this turn's finish as its own.
    map->cmpl[kEntry].finished[kSlot].xtime = 0;
  }
  model::inst& delayed = sync(static_cast<std::int64_t>(now()) + 1);
  delayed.etype = kEtypeNoAck;
  delayed.x = 2;
  const auto first = static_cast<std::int64_t>(now());
  run_until(first + 2);
  EXPECT_EQ(data_path_delays, 1);
  EXPECT_EQ(bus(first + 6).bbusy_time, first + 6) << "after the data path's two cycles";
}

TEST_F(SyncPipes, AHeavyweightSyncClearsItsRecordAndDoesNotFinishInTheGct) {
  io->gps_sync[0].done = 1;
  l1->hwsync_in_prog[0] = {kId, 0, 33, 0, 0, 0};
  model::inst& op = sync(20);
  op.etype = kEtypeHwsync;
  // Read before the pipe runs, to show that the count does not go down.
  const std::int64_t members = map->cmpl[kEntry].count[kSub].count;
  run_until(20);
  EXPECT_EQ(op.cmpl_index, model::kNoGctEntry);
  // The store pipe finished it, and its entry may hold another group by now.
  EXPECT_FALSE(finished_in_gct());
  EXPECT_EQ(map->cmpl[kEntry].count[kSub].count, members);
  if (CORVANE_THREADS == 4) {
    EXPECT_EQ(l1->hwsync_in_prog[0].xt, 33) << "no record check";
  } else {
    EXPECT_FALSE(finished_in_gct());
    EXPECT_EQ(l1->hwsync_in_prog[0].iid, 0);
    EXPECT_EQ(l1->hwsync_in_prog[0].xt, 0);
    // The acknowledgement time is set twelve cycles after the finish in 20.
    EXPECT_EQ(l1->hwsync_in_prog[0].ack_t, 32);
  }
}

TEST_F(SyncPipes, AHeavyweightSyncOfAnotherRecordStopsTheRun) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread pipe does not check the record";
  io->gps_sync[0].done = 1;
  l1->hwsync_in_prog[0].iid = 499;
  // The record names 499 and the op is 500, which the pipe takes as an error.
  sync(20).etype = kEtypeHwsync;
  EXPECT_EXIT(run_until_stop(20), testing::ExitedWithCode(1),
              " hwsync in progress id 500 tr 0 but iid 499 t 20.000000");
}

TEST_F(SyncPipes, SyncKindsAreCountedAndAnUnknownKindStops) {
  io->gps_sync[0].done = 1;
  // Indexed by kind: 1 counts in entry 38, 2 in 39, 3 in 36 and 4 in 37. Kind 0 is not counted,
  // and its -1 is never used as an index.
  const std::int64_t entry_of_kind[] = {-1, 38, 39, 36, 37};
  for (std::int64_t kind = 0; kind <= 4; ++kind) {
    sync(static_cast<std::int64_t>(now()) + 1).val1 = kind;
    // Each sync consumes the word, so it is set again for every turn.
    io->gps_sync[0].done = 1;
    run_cycles(1);
    // Counts add up over the turns: after kind 2, entries 38 and 39 hold 1 while 36 and 37 are
    // still 0.
    for (std::int64_t k = 1; k <= 4; ++k)
      EXPECT_EQ(st->RUVAN_GPS_MISC[entry_of_kind[k]].count, k <= kind ? 1 : 0) << "kind " << kind;
  }
  sync(static_cast<std::int64_t>(now()) + 1).val1 = 5;
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(SyncPipes, LsqaTagsAreGivenBackByAnAgentOrStopTheRun) {
  map->use_lsqa = 1;
  io->gps_sync[0].done = 1;
  // Tag 2 is handed to the releasing agent, while tag 1 below stops the run.
  sync(10).lsqa_ls_tag = 2;
  run_until(10);
  EXPECT_EQ(lsqa_releases, 1);
  io->gps_sync[0].done = 1;
  sync(11).lsqa_ls_tag = 1;
  EXPECT_EXIT(run_until_stop(11), testing::ExitedWithCode(1), " No lsqa_ls_tag sync  !! id 500 tr 0 go 0 tag 1 t 11");
}

TEST_F(SyncPipes, AnOperationWaitsForItsGroupWithoutCounting) {
  // One short of the op's group 50, so the agent stays after its acknowledged work until the group
  // completes.
  map->complete[0].cmpl_gtag = 49;
  io->gps_sync[0].done = 1;
  model::inst& op = sync(10);
  run_until(15);
  EXPECT_TRUE(has_agent(&op));
  EXPECT_EQ(stalls(95), 0);
  map->complete[0].cmpl_gtag = 50;
  run_until(16);
  EXPECT_FALSE(has_agent(&op));
}

TEST_F(SyncPipes, AStoreConditionalAcknowledgedAtTFinishesAtTPlusFour) {
  io->gps_stwcx[0].done = 0;
  model::inst& op = stwcx(25);
  run_until(26);
  io->gps_stwcx[0].done = 27;
  run_until(27);
  // Cycles 25 and 26; the acknowledgement is taken in 27.
  EXPECT_EQ(stalls(94), 2);
  EXPECT_EQ(targets_ready_at, 27);
  EXPECT_EQ(map->stwcx_in_prog[0].iid, 0);
  EXPECT_EQ(map->result_bus_lsu[1][1].bbusy_time, 31) << "slot 1 for cycle 31";
  EXPECT_EQ(l1->SRQ[7].iid, kId);
  // The store queue entry goes one cycle after the acknowledgement, unlike a sync's, which goes in
  // the same cycle.
  run_until(28);
  EXPECT_EQ(l1->SRQ[7].iid, 0);
  run_until(30);
  EXPECT_FALSE(finished_in_gct());
  run_until(31);
  EXPECT_EQ(map->cmpl[kEntry].finished[kSlot].xtime, 31);
  EXPECT_FALSE(has_agent(&op));
}

// A flush of the group once the address part has left for the nest (a
// misaligned load of the group) frees the entry without the store-conditional,
// and the entry may hold another group when the nest answers: the pipe
// finishes only in an entry that still holds its group.
TEST_F(SyncPipes, AStoreConditionalFinishesOnlyInAnEntryThatStillHoldsItsGroup) {
  // The entry counts as the op's only if it is valid, belongs to thread 0 and begins with a group
  // no younger than 50. Each failing case breaks one of these.
  const struct {
    const char* name;
    std::int64_t valid, thread, first_gtag;
    bool finishes;
  } cases[] = {
      {"its group behind an older one", 1, 0, 48, true},
      {"its group the entry's first", 1, 0, 50, true},
      {"freed by the flush", 0, 0, 50, false},
      {"another thread's group", 1, 1, 3, false},
      {"a younger group of its thread", 1, 0, 51, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    model::Cmpl_tag& e = map->cmpl[kEntry];
    e.valid = k.valid;
    e.trace_cmp = k.thread;
    e.gid = k.first_gtag;
    e.count[kSub].count = 2;
    e.finished[kSlot] = {};
    // The slot is marked with the op's id, which a finish resets to 0, so an untouched slot can be
    // told from a finished one.
    e.finished[kSlot].done = kId;
    io->gps_stwcx[0].done = 1;
    const std::int64_t first = static_cast<std::int64_t>(now()) + 1;
    model::inst& op = stwcx(first);
    run_until(first + 4);
    EXPECT_EQ(e.count[kSub].count, k.finishes ? 1 : 2);
    EXPECT_EQ(e.finished[kSlot].done, k.finishes ? 0 : kId);
    EXPECT_EQ(e.finished[kSlot].xtime, k.finishes ? first + 4 : 0);
    // The op gives up its index in every case, even where the entry was left alone.
    EXPECT_EQ(op.cmpl_index, model::kNoGctEntry);
    EXPECT_FALSE(has_agent(&op));
  }
}

// A run that keeps stores from the nest still sends it its syncs, but not its
// store-conditionals: only those stop waiting for an answer and count down
// the delay handed in through x.
TEST_F(SyncPipes, OnlyWhatTheNestIsSentWaitsForItsAnswer) {
  const struct {
    const char* name;
    bool stwcx;
    std::int64_t to_nest, delay, x;
    bool waits;  // for the acknowledgement word, else x cycles
  } cases[] = {
      {"a store-conditional sent to the nest", true, 1, 0, 0, true},
      {"a store-conditional kept from the nest", true, 0, 0, 0, false},
      {"a store-conditional kept from the nest with a delay", true, 0, 3, 3, false},
      {"a store-conditional with a delay", true, 1, 3, 3, false},
      {"a sync of a run that keeps stores from the nest", false, 0, 0, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    st->store_goes_to_gps = k.to_nest;
    (k.stwcx ? st->stwcx_completion_delay : st->sync_completion_delay) = k.delay;
    std::int64_t& done = k.stwcx ? io->gps_stwcx[0].done : io->gps_sync[0].done;
    done = 0;
    const std::int64_t first = static_cast<std::int64_t>(now()) + 1;
    const int reason = k.stwcx ? 94 : 95;
    // The counter runs on through all cases, so each one compares only its own growth.
    const auto stalled = stalls(reason);
    model::inst& op = k.stwcx ? stwcx(first) : sync(first);
    op.x = k.x;
    run_until(first + 5);
    // A waiting op stalls in each cycle from first to first + 5, which is 6; any other stalls for
    // its x cycles.
    EXPECT_EQ(stalls(reason) - stalled, k.waits ? 6 : k.x);
    // With x 3 the op passes in first + 3 and takes the bus for first + 7.
    const std::int64_t slot = first + k.x + 4;
    EXPECT_EQ(bus(slot).bbusy_time == slot, !k.waits) << "the acknowledgement passed in cycle " << first + k.x;
    // Lets the waiting ops go on, so that no agent is left over for the next case.
    if (k.waits) done = first + 6;
    run_until(first + 20);
    EXPECT_FALSE(has_agent(&op));
    EXPECT_EQ(done, 0) << "consumed";
    // Restores what the finished op used up: the member count, the queue entry and, below, the
    // delays.
    map->cmpl[kEntry].count[kSub].count = 2;
    l1->SRQ[7].iid = kId;
    st->stwcx_completion_delay = st->sync_completion_delay = 0;
  }
}

TEST_F(SyncPipes, TheReservationDistanceGoesIntoTheHistogram) {
  const auto& row = st->LWARX_TIMES[2];
  const struct {
    // Entries 0 to 99 hold exact distances, entry 100 the long ones, whose cycles are also summed
    // in entry 101.
    std::int64_t distance, entry;  // distance < 0: no reservation in progress
  } cases[] = {{-1, -1}, {99, 99}, {100, 100}};
  for (const auto& k : cases) {
    io->gps_stwcx[0].done = 1;
    // At least 101 cycles on, so that a reservation taken 100 cycles earlier still has a positive
    // time.
    const std::int64_t at = static_cast<std::int64_t>(now()) + 101;
    // Id 0 stands for no reservation; the time written below must then go uncounted.
    map->flush[0].lwarx_in_progress_id = k.distance < 0 ? 0 : 400;
    map->flush[0].lwarx_in_progress_time = at - k.distance;
    stwcx(at);
    run_until(at);
    EXPECT_EQ(map->flush[0].lwarx_in_progress_id, 0);
    if (k.entry >= 0) EXPECT_EQ(row[k.entry].count, 1) << "distance " << k.distance;
  }
  std::int64_t counted = 0;
  for (int i = 0; i < 101; ++i) counted += row[i].count;
  EXPECT_EQ(counted, 2) << "nothing for the store-conditional without a reservation";
  EXPECT_EQ(row[101].count, 100) << "the long distance's cycles";
}

TEST_F(SyncPipes, AStoreConditionalThatIsNotTheThreadsStops) {
  io->gps_stwcx[0].done = 1;
  stwcx(10);
  // Written after stwcx(), which sets the record to the op's own id.
  map->stwcx_in_prog[0].iid = 12;
  EXPECT_EXIT(run_until_stop(10), testing::ExitedWithCode(1), " stwcx id 500 tr 0 not current id 12 t 10.000000");
}

// A store-conditional flushed with its group (50) after it left for the nest
// is dispatched again with the refetched group under the same id, and that
// copy takes the thread's record once its group is completing: the flushed
// copy's answer leaves a record of a younger group as it is, whether the
// refetched copy still holds it or has cleared it, and goes on. A record of
// the operation's own group that names another store-conditional still stops.
TEST_F(SyncPipes, AStoreConditionalLeavesARecordOfAYoungerGroup) {
  const struct {
    const char* name;
    // The op's group is 50: a record of group 50 is its own and is cleared, while one of group 51
    // or 60 is younger and stays.
    std::int64_t iid, ggtag;
    std::int64_t iid_after;
  } cases[] = {
      {"its own record", kId, 50, 0},
      {"the refetched copy's", kId, 51, kId},
      {"cleared by the refetched copy", 0, 51, 0},
      {"a later store-conditional's", 12, 60, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    io->gps_stwcx[0].done = 1;
    const std::int64_t first = static_cast<std::int64_t>(now()) + 1;
    model::inst& op = stwcx(first);
    // Overwrites the record that stwcx() has just filled, before the pipe takes its first step.
    map->stwcx_in_prog[0] = {k.iid, k.ggtag, 7};
    targets_ready_at = -1;
    run_until(first + 4);
    EXPECT_EQ(map->stwcx_in_prog[0].iid, k.iid_after);
    EXPECT_EQ(map->stwcx_in_prog[0].ggtag, k.ggtag);
    // The targets are set in the acknowledgement cycle whoever holds the record.
    EXPECT_EQ(targets_ready_at, first);
    EXPECT_FALSE(has_agent(&op));
    map->cmpl[kEntry].count[kSub].count = 2;
    l1->SRQ[7].iid = kId;
  }
}

TEST_F(SyncPipes, AnotherStoreConditionalsRecordOfItsOwnGroupStops) {
  io->gps_stwcx[0].done = 1;
  stwcx(10);
  // Id 12 as in the younger-group case, but with the op's own group 50, which makes it an error
  // instead of a record to leave alone.
  map->stwcx_in_prog[0] = {12, 50, 7};
  EXPECT_EXIT(run_until_stop(10), testing::ExitedWithCode(1), " stwcx id 500 tr 0 not current id 12 t 10.000000");
}

TEST_F(SyncPipes, TheHoldDropClearsTheRecordTwelveCyclesOn) {
  l1->hwsync_in_prog[0] = {kId, 0, 33, 0, 0, 0};
  // The agent takes its first step in cycle 10, so the record holds through 21 and is cleared in
  // 22.
  run_until(9);
  start<model::inst>(m::ifetch_unit::drop_sync_hold_inst, ifu);
  run_until(21);
  EXPECT_EQ(l1->hwsync_in_prog[0].iid, kId);
  run_until(22);
  EXPECT_EQ(l1->hwsync_in_prog[0].iid, 0);
  EXPECT_EQ(l1->hwsync_in_prog[0].xt, 0);
  EXPECT_EQ(l1->hwsync_in_prog[0].ack_t, 22);
}

}  // namespace
