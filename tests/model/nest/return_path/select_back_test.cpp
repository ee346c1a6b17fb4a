// The return path's selection on hand-filled bus rings: the bus priority, the
// clusters, the losers' recycling and split, the bus-0 detour, the replay on
// bus 3, and the contest of the nest's replies.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;

// Tests start this method by hand in the cycles they choose, mostly through run_at, so a cycle in
// which it is not started makes no selection.
constexpr auto kSelect = m::select_back_data_gpsctrlx;
constexpr auto kResultBuses = model::methods::mapper::stupid_lsu_gpsctrlx;

const bool replaced = stand_ins_for<kResultBuses>();

// Odd cycles hold the contest and the replays (even ones with four threads).
constexpr Cycle kContest = kFourThreads ? 40 : 41;
// 42, or 41 with four threads: neither a contest nor a replay cycle, so only the transfers placed
// by the test compete. Adding an even number of cycles keeps that property.
constexpr Cycle kOther = kContest + 1;

// Fixture for one selection at a time. A transfer of cycle t has its announcement in coming[t %
// 50] and its data record four cycles later in valid[(t + 4) % 50], and tests must check both
// rings, since a transfer that loses or moves has to take both along.
class SelectBack : public DriverStepTest {
 protected:
  // Hides the base version to supply the defaults. The result refers to the announcement in the
  // ring, so a test can still change its fields before the selection runs.
  Recycle_queue_tag& transfer(int i, Cycle t, std::int64_t id, std::int64_t source, std::int64_t addr = 0x2000,
                              bool with_data = true) {
    return DriverStepTest::transfer(i, t, id, source, addr, with_data);
  }
  // Cycles 50 apart share a slot, so xtime has to be compared with the cycle to know that the slot
  // holds its transfer; 0 means no transfer.
  const Recycle_queue_tag& coming(int i, Cycle t) { return g->reload_bus[i].coming[t % 50]; }
  const Recycle_queue_tag& data(int i, Cycle t) { return g->reload_bus[i].valid[t % 50]; }
};

// Buses 1 and 2 both announce in cycle t. The priority list names buses from first to last: {0, 1,
// 2} lets bus 1 win because bus 0 is empty, and {2, 1, 0} lets bus 2 win.
TEST_F(SelectBack, OneTransferACycleWinsInBusPriorityOrderTheOtherIsRecycled) {
  struct Case {
    std::int64_t priority[3];
    int winner, loser;
  } cases[] = {{{0, 1, 2}, 1, 2}, {{2, 1, 0}, 2, 1}};
  Cycle t = kOther;
  for (const Case& c : cases) {
    if (kFourThreads && c.loser == 1) continue;  // moved on its own bus instead (below)
    for (int p = 0; p < 3; ++p) g->bus_priority[p].iid = c.priority[p];
    transfer(1, t, 11, 4);
    transfer(2, t, 12, 4);
    run_at(t, {kSelect});
    EXPECT_EQ(g->selected_bus, 1);
    EXPECT_EQ(g->selected_bus_num, c.winner);
    EXPECT_EQ(g->selected_bus_bus, 4);
    EXPECT_EQ(coming(c.winner, t).xtime, static_cast<std::int64_t>(t));
    EXPECT_EQ(coming(c.loser, t).xtime, 0);
    EXPECT_EQ(coming(c.loser, t).cancelled, 1);
    // The loser's data record has to go with its announcement, or its data would arrive
    // unannounced.
    EXPECT_EQ(data(c.loser, t + 4).xtime, 0);
    // Read after the selection and used as the index of the new entry, because the loser of the
    // first case is still queued when the second one runs.
    const int before = static_cast<int>(g->retry_request_num);
    run_through(t + 2);
    EXPECT_EQ(g->retry_request_num, before) << "recycled for three cycles";
    run_through(t + 3);
    ASSERT_EQ(g->retry_request_num, before + 1);
    EXPECT_EQ(g->retry_queue[before].request_id, 10 + c.loser);
    // With t = 42 the loser enters the queue in cycle 45, stamped 46.
    EXPECT_EQ(g->retry_queue[before].xtime, static_cast<std::int64_t>(t + 4));
    // An even step, so the next case again falls in a cycle without a replay.
    t += 20;
  }
  for (const Recycle_queue_tag& slot : g->recycle_queue) EXPECT_EQ(slot.xtime, 0) << "slots freed";
}

// The bus 1 transfer has source 1, which brings two pieces. After losing to bus 2 it comes back as
// two queue entries of source 11, the requested piece first: 0x2040, then 0x2060, which differs in
// bit 5 only.
TEST_F(SelectBack, ALosingTwoPieceReturnIsSplitIntoItsPieces) {
  if constexpr (kFourThreads) GTEST_SKIP() << "no split with four threads";
  for (int p = 0; p < 3; ++p) g->bus_priority[p].iid = 2 - p;
  const Cycle t = kOther;
  transfer(2, t, 20, 4);
  transfer(1, t, 21, 1, 0x2040);  // the piece at bits 5-6 = 2
  run_at(t, {kSelect});
  run_through(t + 3);
  ASSERT_EQ(g->retry_request_num, 2);
  EXPECT_EQ(g->retry_queue[0].addr, 0x2040);
  EXPECT_EQ(g->retry_queue[1].addr, 0x2060) << "the other piece of the 64-byte half";
  for (int k : {0, 1}) EXPECT_EQ(g->retry_queue[k].stat_source, 11);
}

// A loser that finds every recycle slot taken stops the run: the recycling
// fails and the selection stops with it.
TEST_F(SelectBack, ALoserFindingEveryRecycleSlotTakenIsARuntimeError) {
  for (int p = 0; p < 3; ++p) g->bus_priority[p].iid = p;
  // A nonzero xtime marks a slot as taken.
  for (Recycle_queue_tag& slot : g->recycle_queue) slot.xtime = 1;
  const Cycle t = kOther;
  transfer(1, t, 11, 4);
  transfer(2, t, 12, 4);
  // The death test matches stderr only, hence the redirection. The run happens in a child process,
  // so the parent's model never sees the stop.
  EXPECT_EXIT((stdout_to_stderr(), run_at(t, {kSelect})), testing::ExitedWithCode(1), "code 15");
}

TEST_F(SelectBack, ALoserWithoutItsDataRecordIsDropped) {
  const Cycle t = kOther;
  transfer(1, t, 30, 4);
  transfer(2, t, 31, 4, 0x2000, false);
  run_at(t, {kSelect});
  EXPECT_EQ(coming(2, t).xtime, 0);
  // One cycle past t + 3, when a recycled loser would have reached the queue, so an empty queue
  // means dropped and not still on its way.
  run_through(t + 4);
  EXPECT_EQ(g->retry_request_num, 0);
}

TEST_F(SelectBack, ABusZeroTransferDetoursThroughTheRetryQueueToBusThree) {
  const Cycle t = kOther;  // a cycle without a replay
  Recycle_queue_tag& r = transfer(0, t, 40, 4);
  r.cmd = 1;
  r.bus = 0;
  // The side is kept in both records, so the data record has to be turned to the instruction side
  // as well.
  g->reload_bus[0].valid[(t + 4) % 50].bus = 0;
  run_at(t, {kSelect});
  EXPECT_EQ(coming(0, t).xtime, 0);
  EXPECT_EQ(data(0, t + 4).xtime, 0);
  ASSERT_EQ(g->retry_request_num, 1);
  EXPECT_EQ(g->retry_queue[0].cluster_id, 2) << "an instruction return";
  EXPECT_EQ(g->selected_bus, 0);
  // The next cycle is a replay cycle, so the queued transfer leaves on bus 3 at once, with its
  // announcement restamped to t + 1 and its data to t + 5.
  run_at(t + 1, {kSelect});
  EXPECT_EQ(g->selected_bus_num, 3);
  EXPECT_EQ(g->retry_request_num, 0);
  EXPECT_EQ(coming(3, t + 1).request_id, 40);
  EXPECT_EQ(coming(3, t + 1).xtime, static_cast<std::int64_t>(t + 1));
  EXPECT_EQ(data(3, t + 5).xtime, static_cast<std::int64_t>(t + 5));
  EXPECT_EQ(g->retry_block_t, static_cast<std::int64_t>(t + 2));
}

// One queue entry meets the two obstacles in turn, then neither. The steps of two cycles stay on
// replay cycles, so a refusal can only come from the obstacle under test.
TEST_F(SelectBack, ReplaysWaitForTheRetryBlockAndAFreeCluster) {
  Recycle_queue_tag e{};
  e.request_id = 50;
  e.xtime = 1;
  e.cluster_id = 2;
  e.stat_source = 15;
  g->retry_queue[0] = e;
  g->retry_request_num = 1;
  // A block time equal to the current cycle still holds the replay back.
  g->retry_block_t = static_cast<std::int64_t>(kContest);
  run_at(kContest, {kSelect});
  EXPECT_EQ(g->retry_request_num, 1) << "the last replay is too recent";
  g->retry_block_t = 0;
  // Busy marks sit in a ring of ten cycles and count only for the cycle stored in them, so this
  // one no longer blocks at kContest + 4.
  g->di_side_busy[2][(kContest + 2) % 10].xt = static_cast<std::int64_t>(kContest + 2);
  run_at(kContest + 2, {kSelect});
  EXPECT_EQ(g->retry_request_num, 1) << "its cluster is busy";
  run_at(kContest + 4, {kSelect});
  EXPECT_EQ(g->retry_request_num, 0);
  // The entry's source 15 is reported as 5 here, while the counter below is the one at index 15.
  EXPECT_EQ(g->selected_bus_bus, 5);
  EXPECT_EQ(out->POWER_GPS[15].count, 1);
}

// Address 0x2080 has bit 7 set. With one thread that selects cluster 1, which is marked busy; with
// two threads the thread number decides, so thread 0 gets cluster 0 despite the same address.
TEST_F(SelectBack, TheClusterOfADataReturnAndABlockedCluster) {
  const Cycle t = kOther;
  Recycle_queue_tag& r = transfer(1, t, 60, 4, 0x2080);
  r.thread_id = 1;
  g->di_side_busy[1][t % 10].xt = static_cast<std::int64_t>(t);
  run_at(t, {kSelect}, [&] { out->the_real_number_of_traces = 1; });
  EXPECT_EQ(coming(1, t).cluster_id == 1, true) << "one thread: address bit 7";
  EXPECT_EQ(g->selected_bus, 0) << "a blocked cluster loses";
  EXPECT_EQ(coming(1, t).cancelled, 1);
  Recycle_queue_tag& r2 = transfer(1, t + 20, 61, 4, 0x2080);
  r2.thread_id = 0;
  run_at(t + 20, {kSelect}, [&] { out->the_real_number_of_traces = 2; });
  EXPECT_EQ(coming(1, t + 20).cluster_id, 0) << "two threads: thread 0 in the lower half";
  EXPECT_EQ(g->selected_bus_num, 1);
}

// The queues are served one after another in contest cycles two apart, and the order matters:
// later steps rely on the entries and flags left by earlier ones.
TEST_F(SelectBack, TheContestOfTheNestsReplies) {
  model::L1_5_dir_tag& inv = g->co_inv_queue[0];
  inv.addrx = 0x4400;
  inv.Haddrx = 3;
  inv.iid = 70;
  inv.cmdx = 3;
  g->co_inv_queue[1].iid = 71;
  g->co_inv_request_num = 2;
  run_at(kContest, {kSelect});
  EXPECT_EQ(g->selected_bus_num, 4);
  EXPECT_EQ(k->datu_back.dcbi_valid, 1);
  EXPECT_EQ(k->datu_back.dcbi_addr, 0x4400);
  // The data side gets Haddrx, 3, in valid_iid; the iid 70 shows up on the instruction side only.
  EXPECT_EQ(k->datu_back.valid_iid, 3);
  EXPECT_EQ(k->inst_back.icbi_valid, 1);
  EXPECT_EQ(k->inst_back.icbi_Haddr, 3);
  EXPECT_EQ(k->inst_back.iid, 70);
  EXPECT_EQ(g->co_inv_request_num, 1);
  EXPECT_EQ(g->co_inv_queue[0].iid, 71);
  EXPECT_EQ(stand_in(kResultBuses).seen.size(), 1u);
  // An instruction-side invalidation reserves no result bus.
  g->co_inv_queue[0].cmdx = 1;
  // Cleared by hand, since the first reply left it at 1 and would hide whether the second one sets
  // it.
  k->datu_back.dcbi_valid = 0;
  run_at(kContest + 2, {kSelect});
  EXPECT_EQ(k->datu_back.dcbi_valid, 0);
  EXPECT_EQ(stand_in(kResultBuses).seen.size(), 1u);
  EXPECT_EQ(g->co_inv_request_num, 0);

  Cycle t = kContest + 4;
  Request_tag& sync = g->sync_queue[0];
  sync = request(6, 72, 0, 1);
  // Ready two cycles before t, so the sync has waited two cycles in the first run and the required
  // four in the second.
  sync.ready_time = static_cast<std::int64_t>(t - 2);
  g->sync_request_num = 1;
  run_at(t, {kSelect});
  EXPECT_EQ(g->sync_request_num, 1) << "a sync waits four cycles";
  run_at(t += 2, {kSelect});
  EXPECT_EQ(k->gps_sync[1].done, 1);
  EXPECT_EQ(g->sync_request_num, 0);

  for (const std::int64_t reply : {0, 1}) {
    Request_tag& stwcx = g->stwcx_queue[0];
    stwcx = request(4, 73, 0, 2);
    stwcx.sub_cmd = 2;
    stwcx.reply = reply;
    g->stwcx_request_num = 1;
    // Cleared so that a 1 can only come from this pass; the entry leaves the queue with either
    // reply.
    k->gps_stwcx[2].done = 0;
    run_at(t += 2, {kSelect});
    EXPECT_EQ(g->stwcx_request_num, 0);
    EXPECT_EQ(k->gps_stwcx[2].done, reply) << "reply " << reply;
  }
  // Without sub_cmd 2 the queued request is not accepted as a stwcx, and the run stops.
  g->stwcx_queue[0] = request(4, 74, 0);
  g->stwcx_request_num = 1;
  EXPECT_EXIT(run_at(t + 2, {kSelect}), testing::ExitedWithCode(1), " id 74 not a stwcx \\? t");
}

// The loser keeps its bus and skips the recycling: with t = 41 its announcement moves to cycle 42
// and its data to 46.
TEST_F(SelectBack, WithFourThreadsALosingBusOneTransferMovesOneCycleLater) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "four-thread rule";
  for (int p = 0; p < 3; ++p) g->bus_priority[p].iid = 2 - p;
  const Cycle t = kOther;
  transfer(2, t, 80, 4);
  transfer(1, t, 81, 4);
  run_at(t, {kSelect});
  EXPECT_EQ(coming(1, t + 1).xtime, static_cast<std::int64_t>(t + 1));
  EXPECT_EQ(coming(1, t + 1).request_id, 81);
  EXPECT_EQ(data(1, t + 5).xtime, static_cast<std::int64_t>(t + 5));
  EXPECT_EQ(data(1, t + 5).beat, 0);
}

}  // namespace
}  // namespace nest_test
