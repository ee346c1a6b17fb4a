// The send back into the core interface record: announcements and data on
// both sides, the L1.5 two-piece flag, the thread limit, the busy marks of the
// instruction cluster and the delayed releases of the RC machine.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;

constexpr auto kSend = m::send_back_data_gpsctrlx;
// Replaced below, so the tests see which releases are started, and with what data, without the RC
// machine being changed.
constexpr auto kRelease = m::delay_decrement_rc_op_count_gpsctrlx;

const bool replaced = stand_ins_for<kRelease>();

// Fixture that writes the bus rings directly, in place of the selection, so announcements and data
// can be tested apart.
class SendBack : public DriverStepTest {
 protected:
  // Fills only the announcement of cycle t. The iid is 700 + id, which lets a check tell which
  // transfer arrived, and side 0, the instruction side, goes with cluster 2.
  Recycle_queue_tag& announce(int i, Cycle t, std::int64_t id, std::int64_t source, std::int64_t side) {
    Recycle_queue_tag& r = g->reload_bus[i].coming[t % 50];
    r = {};
    r.xtime = static_cast<std::int64_t>(t);
    r.request_id = id;
    r.stat_source = source;
    r.bus = side;
    r.addr = 0x5540;
    r.Haddr = 1;
    r.lmqid = 3;
    r.iid = 700 + id;
    r.cluster_id = side == 0 ? 2 : 0;
    return r;
  }
  // Builds the data record by way of announce(), then voids that announcement. The copy is taken
  // first and keeps its xtime. An announcement already placed on the same bus and cycle is lost,
  // so a test that needs both uses two buses.
  Recycle_queue_tag& deliver(int i, Cycle t, std::int64_t id, std::int64_t source, std::int64_t side) {
    Recycle_queue_tag& v = g->reload_bus[i].valid[t % 50];
    v = announce(i, t, id, source, side);
    g->reload_bus[i].coming[t % 50].xtime = 0;
    return v;
  }
};

// Sources 4 and 1 differ in size: the first adds one piece to dat_back, the second two. Each of
// the four events has its own ALL_PMU counter: 0 and 1 for instruction and data announcements, 2
// and 3 for the deliveries.
TEST_F(SendBack, AnAnnouncementAndFourCyclesLaterItsDataReachTheirSide) {
  announce(1, 20, 1, 4, 1);
  announce(0, 22, 2, 1, 0);
  run_at(20, {kSend});
  EXPECT_EQ(k->datu_back.coming, 4);
  EXPECT_EQ(k->datu_back.addr, 0x5540);
  EXPECT_EQ(k->datu_back.lmqid, 3);
  EXPECT_EQ(k->datu_back.iid, 701);
  EXPECT_EQ(k->datu_back.stat_source, 4);
  EXPECT_EQ(g->dat_back[0].size, 1);
  EXPECT_EQ(out->ALL_PMU[1].count, 1);
  run_at(21, {kSend});
  EXPECT_EQ(k->datu_back.coming, 0) << "cleared each cycle";
  run_at(22, {kSend});
  EXPECT_EQ(k->inst_back.coming, 1);
  EXPECT_EQ(k->inst_back.iid, 702);
  EXPECT_EQ(g->dat_back[0].size, 2);
  EXPECT_EQ(out->ALL_PMU[0].count, 1);
  deliver(1, 24, 1, 4, 1);
  run_at(24, {kSend});
  EXPECT_EQ(k->datu_back.valid, 1);
  EXPECT_EQ(k->datu_back.valid_addr, 0x5540);
  EXPECT_EQ(k->datu_back.valid_Haddr, 1);
  EXPECT_EQ(k->datu_back.valid_lmqid, 3);
  EXPECT_EQ(k->datu_back.valid_iid, 701);
  EXPECT_EQ(out->ALL_PMU[3].count, 1);
  deliver(0, 26, 2, 1, 0);
  run_at(26, {kSend});
  EXPECT_EQ(k->inst_back.valid, 1);
  EXPECT_EQ(k->inst_back.valid_iid, 702);
  EXPECT_EQ(k->inst_back.stat_source, 1);
  EXPECT_EQ(out->ALL_PMU[2].count, 1);
}

// Both pieces are placed before the first run, because the flag in cycle 30 depends on the record
// already waiting in cycle 31. In cycle 31 nothing follows, so the flag drops.
TEST_F(SendBack, AnL1_5PieceFollowedByItsSecondIsFlagged) {
  deliver(2, 30, 5, 5, 0);
  deliver(2, 31, 5, 5, 0);
  run_at(30, {kSend});
  EXPECT_EQ(k->inst_back.flags, kFourThreads ? 0 : 1);
  run_at(31, {kSend});
  EXPECT_EQ(k->inst_back.flags, 0);
}

// Sources 1 and 5 release twice when delivered to side 0 or 1, but source 5 on side 2 releases
// once, as do the other sources. With four threads each delivery releases once.
TEST_F(SendBack, EveryDeliveredPieceReleasesAnOperationTwoCyclesLater) {
  struct Case {
    std::int64_t source, side;
    std::size_t releases;
  } cases[] = {{4, 1, 1}, {7, 1, 1}, {1, 1, 2}, {5, 1, 2}, {5, 0, 2}, {5, 2, 1}, {11, 1, 1}, {15, 1, 1}};
  Cycle t = 40;
  for (const Case& c : cases) {
    reset_stand_ins();
    deliver(3, t, 9, c.source, c.side);
    run_at(t, {kSend});
    const auto& releases = stand_in(kRelease).seen;
    ASSERT_EQ(releases.size(), kFourThreads ? 1u : c.releases) << "source " << c.source << " side " << c.side;
    for (const gpsctrlx& r : releases) {
      EXPECT_EQ(r.h, 2);
      EXPECT_EQ(r.o, 9);
    }
    t += 2;
  }
}

// With one active thread, thread 1 is out of range. The announcement and the data use different
// buses because deliver() would void an announcement on its own bus.
TEST_F(SendBack, ThreadsBeyondTheActiveOnesAreNotDelivered) {
  out->the_real_number_of_traces = 1;
  announce(1, 20, 1, 4, 1).thread_id = 1;
  deliver(2, 20, 2, 4, 1).thread_id = 1;
  run_at(20, {kSend});
  EXPECT_EQ(k->datu_back.coming, 0);
  EXPECT_EQ(k->datu_back.valid, 0);
  EXPECT_EQ(stand_in(kRelease).calls(), 0);
  EXPECT_EQ(g->reload_bus[1].coming[20].xtime, 20) << "the records stay";
}

// The iid 701 in the message is 700 plus the id 1 given to announce().
TEST_F(SendBack, ADataAnnouncementWithoutASourceStopsTheRun) {
  announce(1, 20, 1, 0, 1);
  EXPECT_EXIT(run_at(20, {kSend}), testing::ExitedWithCode(1), " BUS: DATA COMING TIME 20.000000 src0\\? 0 thread 0 id 701");
}

// Two announcement records, each with a cluster, a size and a source, decide the marks on cluster
// 2. Three pieces for it mark the next cycle and four mark the next two; an L1.5 pair (source 5)
// on the instruction side also gives two marks when the other pair goes to a data cluster. With
// four threads no mark is set.
TEST_F(SendBack, TheInstructionClusterKeepsBusyMarksAfterHeavyTransfers) {
  struct Case {
    const char* what;
    std::int64_t size0, cluster0, src0, size1, cluster1, src1;
    // Whether cycles t + 1 and t + 2 are expected to be marked busy.
    bool next, second;
  } cases[] = {
      {"two pieces", 1, 2, 4, 1, 2, 4, false, false},
      {"three pieces of the instruction cluster", 1, 2, 4, 2, 2, 1, true, false},
      {"four pieces of the instruction cluster", 2, 2, 5, 2, 2, 1, true, true},
      {"four pieces of a data cluster", 2, 0, 1, 2, 0, 1, false, false},
      {"four pieces, the L1.5 pair on the instruction side", 2, 2, 5, 2, 0, 1, true, true},
      {"four pieces, the L1.5 pair on the data side", 2, 2, 1, 2, 0, 5, false, false},
      {"three pieces of two clusters", 1, 2, 4, 2, 0, 5, false, false},
  };
  Cycle t = 21;
  for (const Case& c : cases) {
    // With t = 21 this plants cycle 20 in slot 0; the send back must wipe the mark of the cycle
    // just past.
    g->di_side_busy[2][(t - 1) % 10].xt = static_cast<std::int64_t>(t - 1);  // cleared first
    run_at(t, {kSend}, [&] {
      g->dat_back[0] = {c.cluster0, c.size0, c.src0};
      g->dat_back[1] = {c.cluster1, c.size1, c.src1};
    });
    EXPECT_EQ(g->di_side_busy[2][(t - 1) % 10].xt, 0) << c.what;
    EXPECT_EQ(g->di_side_busy[2][(t + 1) % 10].xt == static_cast<std::int64_t>(t + 1), !kFourThreads && c.next)
        << c.what;
    EXPECT_EQ(g->di_side_busy[2][(t + 2) % 10].xt == static_cast<std::int64_t>(t + 2), !kFourThreads && c.second)
        << c.what;
    for (int r : {0, 1})
      for (const auto& mark : g->di_side_busy[r]) EXPECT_EQ(mark.xt, 0) << c.what << ": data clusters keep no mark";
    // The sizes start again from zero, or the pieces of this cycle would count toward the next
    // one's marks.
    EXPECT_EQ(g->dat_back[0].size, 0);
    EXPECT_EQ(g->dat_back[1].size, 0);
    // Ten cycles on, the same ring slots are used again. Marks left by the previous case hold
    // older cycle numbers, so the comparisons with t + 1 and t + 2 do not mistake them for new
    // ones.
    t += 10;
  }
}

}  // namespace
}  // namespace nest_test
