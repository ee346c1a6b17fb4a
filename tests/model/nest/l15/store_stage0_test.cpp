// Store gathering and stage 0 on a hand-filled L1.5 store queue: when a group
// closes, which group a stage-0 slot takes, the random pick inside a group,
// the sector count, and the stores a queued sync holds back.
#include <vector>

#include "model/nest/l15/store_groups.hpp"
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kGroupEntries;

constexpr auto kGather = m::L1_5_inspect_gather_gpsctrlx;
constexpr auto kStage0 = m::L1_5_select_stage0_gpsctrlx;

class StoreStage0 : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    g->gps_scroll_id = 1000;  // request ids below 1010 pass the stage-0 bound
  }
  // A store-queue entry: its group number and eligibility stay those of
  // the set-up.
  Request_tag& store(int k, std::int64_t id, std::int64_t state, std::int64_t master, std::int64_t ready,
                     std::int64_t thread = 0) {
    Request_tag& e = g->L1_5_store_q[k];
    e.cmd = 4;
    e.request_id = id;
    e.state = state;
    e.master = master;
    e.ready_time = ready;
    e.thread_id = thread;
    e.addr = 0x10000 + 0x80 * k;
    for (model::Ok_tag& sector : e.sector) sector.ok = 0;
    e.sector[0].ok = 1;
    return e;
  }
  Request_tag& slot(int s) { return g->stage0_L1_5[s]; }
  // Empties the store queue and the stage-0 slots between the rows of a table.
  void empty() {
    for (Request_tag& e : g->L1_5_store_q) e.cmd = 0;
    for (Request_tag& e : g->stage0_L1_5) e.cmd = 0;
  }
};

TEST_F(StoreStage0, AGroupClosesTwelveCyclesAfterItsLastStoreJoined) {
  for (const Cycle age : {11u, 12u}) {
    empty();
    const Cycle t = 40 * age;
    store(0, 7, 0, 1, t - age);
    store(1, 7, 1, 0, t - age);
    run_at(t, {kGather});
    for (int k : {0, 1}) {
      EXPECT_EQ(g->L1_5_store_q[k].state, age == 12 ? 5 : k) << "age " << age;
      EXPECT_EQ(g->L1_5_store_q[k].ready_time, static_cast<std::int64_t>(age == 12 ? t : t - age));
    }
  }
}

// The gathering walk ends past the last entry whether the queue is empty or
// its one group stands first or last.
TEST_F(StoreStage0, GatheringEndsItsWalkPastTheLastEntryWithOrWithoutStores) {
  const int last = model::l15::kStoreQueue - 1;
  Cycle t = 100;
  for (const int k : {-1, 0, last}) {
    empty();
    if (k >= 0) store(k, 7, 0, 1, 1);
    words().x = -3;
    run_at(t += 10, {kGather});
    EXPECT_EQ(words().x, model::l15::kStoreQueue) << k;
    if (k >= 0) EXPECT_EQ(g->L1_5_store_q[k].state, 5) << k;
  }
}

// The busy entries are found group by group: entries on both sides of a
// group boundary, the first and the last entry, and a whole queue.
TEST_F(StoreStage0, TheBusyEntriesAreThoseWithACommandWhateverTheirGroup) {
  const int last = model::l15::kStoreQueue - 1;
  std::vector<int> all;
  for (int k = 0; k <= last; ++k) all.push_back(k);
  const std::vector<std::vector<int>> cases = {{}, {0}, {kGroupEntries - 1, kGroupEntries}, {last}, all};
  for (const std::vector<int>& busy : cases) {
    empty();
    std::uint32_t expected = 0;
    for (const int k : busy) {
      store(k, 7, 0, 1, 1);
      expected |= std::uint32_t{1} << k;
    }
    EXPECT_EQ(model::l15::busy_store_entries(*g), expected) << busy.size();
  }
}

TEST_F(StoreStage0, NoGroupClosesBehindAQueuedSyncOrAnOlderGroupOfItsLine) {
  struct Case {
    const char* what;
    std::int64_t other_sub_cmd, other_state, other_line;
    bool closes;
  } cases[] = {
      {"sync queued", 6, 0, 0x90000, false},
      {"older group of the line in state 3", 0, 3, 0x10000, false},
      {"older group of the line in state 5", 0, 5, 0x10000, false},
      {"other group of the line still gathering", 0, 2, 0x10000, true},
      {"group of another line in state 4", 0, 4, 0x20000, true},
  };
  Cycle t = 30;
  for (const Case& c : cases) {
    empty();
    store(0, 7, 0, 1, 1);
    Request_tag& other = store(5, 3, c.other_state, 1, 1);
    other.sub_cmd = c.other_sub_cmd;
    other.addr = c.other_line;
    run_at(t += 10, {kGather});
    EXPECT_EQ(g->L1_5_store_q[0].state, c.closes ? 5 : 0) << c.what;
    if (c.other_sub_cmd > 5) EXPECT_EQ(words().x, 5) << c.what;
  }
}

// A group that closes in the walk is in the pipeline for the groups after it.
TEST_F(StoreStage0, AGroupClosedInTheWalkHoldsALaterGroupOfItsLine) {
  store(0, 7, 0, 1, 1);
  store(5, 3, 2, 1, 1).addr = g->L1_5_store_q[0].addr;
  run_at(40, {kGather});
  EXPECT_EQ(g->L1_5_store_q[0].state, 5);
  EXPECT_EQ(g->L1_5_store_q[5].state, 2);
}

// The gathering stops at the oldest queued sync: the entry holding a command
// with the lowest id, the later one on equal ids; an entry without a command
// keeps its old words and is none.
TEST_F(StoreStage0, TheOldestSyncIsTheQueuedOneWithTheLowestIdTheLaterOnEqualIds) {
  const int last = model::l15::kStoreQueue - 1;
  struct Sync {
    int k;
    std::int64_t id;
    bool queued;
  };
  const struct {
    const char* what;
    std::vector<Sync> syncs;
    std::int64_t oldest;
  } cases[] = {
      {"the lower id in a later entry", {{2, 30, true}, {9, 20, true}}, 9},
      {"equal ids", {{2, 30, true}, {last, 30, true}}, last},
      {"an older sync's words without a command", {{0, 1, false}, {5, 30, true}}, 5},
      {"only words without a command", {{3, 1, false}}, model::l15::kStoreQueue},
  };
  Cycle t = 100;
  for (const auto& c : cases) {
    empty();
    for (Request_tag& e : g->L1_5_store_q) e.sub_cmd = 0;
    for (const Sync& y : c.syncs) {
      Request_tag& e = store(y.k, y.id, 3, 1, 0);
      e.sub_cmd = 6;
      if (!y.queued) e.cmd = 0;
    }
    run_at(t += 10, {kGather});
    EXPECT_EQ(words().x, c.oldest) << c.what;
  }
}

TEST_F(StoreStage0, ASlotTakesAReturnedStoreThenAStoreConditionalThenARandomPickThenAPrefetchCopy) {
  store(1, 30, 4, 1, 0);
  store(2, 20, 5, 2, 0);
  store(3, 10, 5, 1, 0);
  Request_tag& pre = g->L1_5_store_q_pre[0];  // a copy in group 0 beside no entry
  pre = request(5, 40, 0x30000);
  pre.state = 5;
  pre.master = 3;
  pre.number = 0;
  const std::int64_t expected[] = {30, 20, 10, 40};
  for (int round = 0; round < 4; ++round) {
    const Cycle t = 10 + 2 * round;
    run_at(t, {kStage0});
    EXPECT_EQ(slot(0).request_id, expected[round]) << "round " << round;
    EXPECT_EQ(g->stage0_select[0].xt, static_cast<std::int64_t>(t));
    slot(0).cmd = 0;
    if (round < 3) g->L1_5_store_q[round + 1].cmd = 0;
  }
  EXPECT_EQ(pre.state, 3);
  EXPECT_EQ(g->L1_5_store_q[3].state, 3) << "the picked group left gathering";
}

// From the nest driver's start stage 0 knows the copies by their mark: a copy
// made after a visit that found none (its making adds it to the mark) is
// kept through a visit before its ready time and taken at the first visit
// from it, in the first entry and in the last.
TEST_F(StoreStage0, WithTheCopyMarkACopyMadeAfterAVisitThatFoundNoneIsTaken) {
  model::l15::keep_busy_store_entries(*g);
  Cycle t = 10;
  for (const int k : {0, model::l15::kStoreQueue - 1}) {
    const int group = k / kGroupEntries;
    run_at(t, {kStage0});
    EXPECT_EQ(slot(group).cmd, 0) << k;
    Request_tag& pre = g->L1_5_store_q_pre[k];
    pre = request(5, 40 + k, 0x30000);
    pre.state = 5;
    pre.master = 3;
    pre.number = group;
    pre.ready_time = static_cast<std::int64_t>(t + 4);
    model::l15::StoreCopyMark::took(*g, k);
    run_at(t += 2, {kStage0});
    EXPECT_EQ(slot(group).cmd, 0) << k;
    run_at(t += 2, {kStage0});
    EXPECT_EQ(slot(group).request_id, 40 + k) << k;
    EXPECT_EQ(pre.state, 3) << k;
    slot(group).cmd = pre.cmd = 0;
    t += 2;
  }
}

// A slot sees only the entries and prefetch copies of its own group number,
// the last group's as the first's, in the first and the last entry of the
// group.
TEST_F(StoreStage0, ASlotTakesOnlyFromItsOwnGroupNumber) {
  const int last = model::l15::kStoreGroups - 1;
  struct Case {
    bool copy;  // a prefetch copy, or a store-conditional
    int group, entry;  // the entry within the group
  };
  const Case cases[] = {{false, 0, kGroupEntries - 1}, {false, last, kGroupEntries - 1}, {false, last, 0},
                        {true, 0, kGroupEntries - 1},  {true, last, kGroupEntries - 1},  {true, 0, 0}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.copy) + " group " + std::to_string(c.group) + " entry " + std::to_string(c.entry));
    empty();
    for (Request_tag& p : g->L1_5_store_q_pre) p.cmd = 0;
    const int k = c.group * kGroupEntries + c.entry;
    if (c.copy) {
      Request_tag& pre = g->L1_5_store_q_pre[k];
      pre = request(5, 40, 0x30000);
      pre.state = 5;
      pre.master = 3;
      pre.number = c.group;
    } else {
      ASSERT_EQ(store(k, 20, 5, 2, 0).number, c.group);
    }
    run_at(t, {kStage0});
    for (int s = 0; s <= last; ++s) EXPECT_EQ(slot(s).request_id, s == c.group ? (c.copy ? 40 : 20) : 0) << s;
    for (int s = 0; s <= last; ++s) slot(s) = {};
    t += 2;
  }
}

// An entry or a prefetch copy whose command is gone keeps the words that
// made it selectable: the slot passes over it to the next one of the group.
TEST_F(StoreStage0, AnEntryOrACopyWithoutACommandIsPassedOver) {
  struct Case {
    bool copy;  // the stale one and the live one are prefetch copies, or store-conditionals
    int stale, live;  // entries of group 0
  };
  const Case cases[] = {{false, 0, 1}, {false, 0, kGroupEntries - 1}, {true, 0, 1}, {true, 0, kGroupEntries - 1}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.copy) + " stale " + std::to_string(c.stale) + " live " + std::to_string(c.live));
    empty();
    for (Request_tag& p : g->L1_5_store_q_pre) p.cmd = 0;
    const std::int64_t ids[] = {30, 40};
    const int entries[] = {c.stale, c.live};
    for (int n = 0; n < 2; ++n) {
      if (c.copy) {
        Request_tag& pre = g->L1_5_store_q_pre[entries[n]];
        pre = request(5, ids[n], 0x30000);
        pre.state = 5;
        pre.master = 3;
        pre.number = 0;
      } else {
        store(entries[n], ids[n], 5, 2, 0);
      }
    }
    (c.copy ? g->L1_5_store_q_pre : g->L1_5_store_q)[c.stale].cmd = 0;
    run_at(t, {kStage0});
    EXPECT_EQ(slot(0).request_id, 40);
    if (c.copy) EXPECT_EQ(g->L1_5_store_q_pre[c.stale].state, 5) << "the stale copy is not taken";
    slot(0) = {};
    t += 2;
  }
}

TEST_F(StoreStage0, AFilledSlotIsFreeAgainTwoCyclesLater) {
  store(0, 5, 5, 2, 0);
  run_at(10, {kStage0});
  ASSERT_EQ(slot(0).request_id, 5);
  slot(0).cmd = 0;
  store(1, 6, 5, 2, 0);
  run_at(11, {kStage0});
  EXPECT_EQ(slot(0).cmd, 0);
  run_at(12, {kStage0});
  EXPECT_EQ(slot(0).request_id, 6);
}

TEST_F(StoreStage0, TheRandomPickLooksOnlyInsideItsGroupAndHonoursA) {
  // A candidate of group 0 kept outside the group's entries is never found.
  Request_tag& outside = store(kGroupEntries, 5, 5, 1, 0);
  outside.number = 0;
  for (Cycle t = 10; t < 50; t += 2) run_at(t, {kStage0});
  EXPECT_EQ(slot(0).cmd, 0);
  // Inside, it is found from every random start.
  outside.cmd = 0;
  for (Cycle t = 50; t < 90; t += 2) {
    store(kGroupEntries - 1, 6, 5, 1, 0);
    run_at(t, {kStage0});
    EXPECT_EQ(slot(0).request_id, 6);
    EXPECT_EQ(g->stage0_start, 0);
    EXPECT_GE(words().b, 0);
    EXPECT_LT(words().b, kGroupEntries);
    slot(0).cmd = 0;
  }
  // With a store-conditional in progress the pick is held.
  store(kGroupEntries - 1, 6, 5, 1, 0);
  g->stage0_stwcx[1].in_progress = 1;
  run_at(100, {kStage0});
  EXPECT_EQ(slot(0).cmd, 0);
}

// A store-conditional that a slot takes is in progress for the slots visited
// after it in the same cycle: their random pick is held.
TEST_F(StoreStage0, AStoreConditionalTakenEarlierInTheVisitHoldsTheLaterSlotsPick) {
  Cycle t = 10;
  for (const bool conditional : {false, true}) {
    SCOPED_TRACE(conditional);
    empty();
    for (model::In_progress_tag& p : g->stage0_stwcx) p.in_progress = 0;
    if (conditional) store(0, 5, 4, 2, 0);  // group 0, visited first
    store(kGroupEntries, 7, 5, 1, 0);       // a closed group of group 1
    run_at(t, {kStage0});
    EXPECT_EQ(slot(0).cmd != 0, conditional);
    EXPECT_EQ(slot(1).cmd != 0, !conditional);
    if (!conditional) EXPECT_EQ(slot(1).request_id, 7);
    t += 2;
  }
}

TEST_F(StoreStage0, TheSectorCountOfAGroup) {
  struct Case {
    int sector_a, sector_b;
    std::int64_t op_count;
  } cases[] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 2}, {2, 3, 2}};
  Cycle t = 10;
  for (const Case& c : cases) {
    empty();
    const std::int64_t counted = out->L1_5_store_sectors[2].count;
    for (int k : {0, 1}) {
      Request_tag& e = store(k, 9, 5, k == 0 ? 2 : 0, 0);
      const int sector = k == 0 ? c.sector_a : c.sector_b;
      e.sector[0].ok = 0;
      e.sector[sector].ok = 1;
      e.addr = 0x40000 + 32 * sector;
    }
    run_at(t += 10, {kStage0});
    EXPECT_EQ(slot(0).op_count, c.op_count) << c.sector_a << " and " << c.sector_b;
    EXPECT_EQ(slot(0).sector_count, c.op_count);
    EXPECT_EQ(out->L1_5_store_sectors[2].count, counted + 1) << "two set sector flags";
  }
}

TEST_F(StoreStage0, AQueuedSyncHoldsBackYoungerStoresAndWithSyncOptimizeOtherThreads) {
  Cycle t = 10;
  for (const std::int64_t optimize : {0, 1}) {
    empty();
    g->sync_optimize = optimize;
    Request_tag& sync = store(kGroupEntries * 3, 50, 0, 1, 0);
    sync.sub_cmd = 6;
    store(0, 40, 5, 2, 0, 1);                  // older, other thread
    store(kGroupEntries, 45, 5, 2, 0, 0);      // older, the sync's thread
    store(kGroupEntries * 2, 60, 5, 2, 0, 0);  // younger
    run_at(t += 10, {kStage0});
    EXPECT_EQ(g->in_sync, 50);
    EXPECT_EQ(slot(0).cmd != 0, optimize == 0) << "sync_optimize " << optimize;
    EXPECT_EQ(slot(1).request_id, 45);
    EXPECT_EQ(slot(2).cmd, 0);
    EXPECT_EQ(g->condition_block_ciu & 1, 1) << "older stores still pending";
  }
}

TEST_F(StoreStage0, ASyncWithNoOlderStoreLeftFinishesAtThePassMoreThanSixCyclesAfterItsSchedule) {
  const std::int64_t credits = model::l15::kFourThreads ? 1 : 2;
  for (const std::int64_t kind : {7, 6}) {
    SCOPED_TRACE(kind);
    empty();
    const Cycle t0 = kind == 7 ? 10 : 40;
    Request_tag& sync = store(0, 50, 0, 1, static_cast<std::int64_t>(t0 + 1));
    sync.sub_cmd = kind;
    sync.birth_t = 0;
    g->L1_5_store_q[5].elig = 0;
    g->L1_5_store_q_num = 6;
    const std::int64_t queued = g->sync_request_num, released = g->L1_5_store_q_reld;
    run_at(t0, {kStage0});
    EXPECT_EQ(sync.birth_t, 0) << "nothing before its ready time";
    run_at(t0 + 2, {kStage0});
    EXPECT_EQ(sync.birth_t, static_cast<std::int64_t>(t0 + 8));
    for (Cycle t = t0 + 4; t <= t0 + 8; t += 2) {
      run_at(t, {kStage0});
      EXPECT_EQ(sync.cmd, 4) << t;
    }
    run_at(t0 + 10, {kStage0});
    EXPECT_EQ(sync.cmd + sync.request_id + sync.state + sync.master + sync.birth_t, 0);
    EXPECT_EQ(g->L1_5_store_q_num, 6 - credits);
    EXPECT_EQ(g->L1_5_store_q_reld - released, credits);
    EXPECT_EQ(g->L1_5_store_q[5].elig, 1) << "every entry is eligible again";
    EXPECT_EQ(g->sync_request_num - queued, kind == 7 ? 1 : 0) << "only a heavyweight sync is acknowledged";
    if (kind == 7) {
      EXPECT_EQ(g->sync_queue[queued].request_id, 50);
      EXPECT_EQ(g->sync_queue[queued].ready_time, static_cast<std::int64_t>(t0 + 10));
    }
  }
}

TEST_F(StoreStage0, MoreSectorFlagsThanTheHistogramHoldsStopTheRun) {
  for (int k = 0; k < 3; ++k) {
    Request_tag& e = store(k, 9, 5, k == 0 ? 2 : 0, 0);
    for (int s = 0; s < (k < 2 ? 4 : 2); ++s) e.sector[s].ok = 1;
  }
  EXPECT_EXIT(run_at(10, {kStage0}), testing::ExitedWithCode(1),
              "store group id 9 sets 10 sector flags; L1_5_store_sectors counts 0 to 9");
}

}  // namespace
}  // namespace nest_test
