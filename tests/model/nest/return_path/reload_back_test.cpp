// Reload installation and cleaning on buses 0 and 1: the way reserved for the
// line, the source counts, the L1.5 reload agent, the miss work of a demand
// load, the store-read source checks, and the transfers cleaning drops.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

constexpr auto kReload = m::reload_back_data_gpsctrlx;
constexpr auto kClean = m::clean_back_data_gpsctrlx;
constexpr auto kL15Reload = m::L1_5_reload_gpsctrlx;
constexpr auto kMissWork = model::methods::L1Dcache::get_miss_work_gpsctrlx;

const bool replaced = stand_ins_for<kL15Reload, kMissWork>();

constexpr std::int64_t kLine = 0x00033380;
// 0x33380 >> 7 is 0x667, of which the mask keeps the bits that number a set.
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class ReloadBack : public DriverStepTest {
 protected:
  // The L1 data cache's miss work of an entry: 33, confident.
  void SetUp() override {
    // The base class sets up first; the effect then writes n and k, the words in which the caller
    // finds the miss work and its confidence.
    DriverStepTest::SetUp();
    stand_in(kMissWork).effect = [](gpsctrlx& d) {
      d.n = 33;
      d.k = 1;
    };
  }
  // Machine 5 serves request `id`; its victim way is 6.
  Request_tag& machine(std::int64_t cmd, std::int64_t id = 90) {
    Request_tag& rc = g->rc_L1_5[5];
    rc = request(cmd, id, kLine, 1);
    rc.replace = 6;
    rc.birth_t = 3;
    rc.dispatched_t = 8;
    rc.lmqid = 4;
    return rc;
  }
  // The last beat (or `beat`) of a transfer of line kLine on bus i at t.
  void transfer(int i, Cycle t, std::int64_t source, std::int64_t beat = 3, std::int64_t id = 90) {
    // The data record lies four cycles after the announcement in a ring of 50 slots: for t = 20
    // they are slots 24 and 20. Only the data record carries the beat and the modified mark
    // changed here.
    DriverStepTest::transfer(i, t, id, source, kLine);
    Recycle_queue_tag& v = g->reload_bus[i].valid[(t + 4) % 50];
    v.beat = beat;
    v.modified = 1;
  }
};

TEST_F(ReloadBack, TheLastBeatReservesTheWayCountsTheSourceAndStartsTheReload) {
  // The command picks the row of the counts (1, 3, 7 and 4 give rows 0 to 3), and the raw source
  // is mapped to the column: 9 becomes 4, 11 becomes 7, while 1 and 7 stay.
  struct Case {
    int bus;
    std::int64_t cmd, source;
    int row;
    std::int64_t from;
  } cases[] = {{0, 1, 1, 0, 1}, {1, 3, 9, 1, 4}, {1, 7, 11, 2, 7}, {0, 4, 7, 3, 7}};
  Cycle t = 20;
  for (const Case& c : cases) {
    // Forgets the runs of the case before, so that exactly one reload is expected each time.
    stand_in(kL15Reload) = {};
    Request_tag& rc = machine(c.cmd);
    // A store read served by source 7 must carry the mark 4 here, or the run stops, as the test of
    // the stops shows.
    rc.missed_L15 = c.cmd == 4 ? 4 : 0;
    transfer(c.bus, t, c.source);
    g->L1_5_dir[kSet][6] = {};
    const std::int64_t count = out->gps_source[c.row][c.from].count, time = out->gps_source_t[c.row][c.from].xt;
    run_at(t, {kReload});
    EXPECT_EQ(g->L1_5_reload_line_ready, 1);
    EXPECT_EQ(g->reload_bus[c.bus].coming[t % 50].stat_source, c.from) << "normalised";
    EXPECT_EQ(g->L1_5_dir[kSet][6].pending, 90);
    EXPECT_EQ(g->L1_5_dir[kSet][6].from, c.from);
    EXPECT_EQ(rc.modified, 1);
    EXPECT_EQ(out->gps_source[c.row][c.from].count, count + 1) << "command " << c.cmd;
    // The latency runs to the data's cycle, t + 4. The first case adds 24 - 3 = 21; the store read
    // at t = 50 counts from its dispatch and adds 54 - 8 = 46.
    EXPECT_EQ(out->gps_source_t[c.row][c.from].xt - time,
              static_cast<std::int64_t>(t + 4) - (c.cmd == 4 ? 8 : 3));
    const auto& reloads = stand_in(kL15Reload).seen;
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].x, 5);
    EXPECT_EQ(reloads[0].r, kSet);
    EXPECT_EQ(reloads[0].z, 6);
    EXPECT_EQ(reloads[0].o, 90);
    EXPECT_EQ(reloads[0].i, c.bus);
    EXPECT_EQ(reloads[0].c, static_cast<std::int64_t>((t + 4) % 50));
    EXPECT_EQ(reloads[0].d, c.from);
    // Ten cycles on, the announcement and data slots do not meet those of an earlier case.
    t += 10;
  }
  EXPECT_EQ(out->gps_store_miss_t[2][1].count, 1) << "a store read served by memory";
  // This one is measured at the cycle of the call, 50, and not at the data's, so it is 42 where
  // the source time grew by 46.
  EXPECT_EQ(out->gps_store_miss_t[2][0].count, 50 - 8) << "now minus its dispatch";
}

TEST_F(ReloadBack, AnEarlierBeatInstallsNothing) {
  machine(3);
  transfer(1, 20, 1, 2);
  run_at(20, {kReload});
  EXPECT_EQ(g->L1_5_reload_line_ready, 0);
  EXPECT_EQ(g->L1_5_dir[kSet][6].pending, 0);
  EXPECT_TRUE(stand_in(kL15Reload).seen.empty());
}

TEST_F(ReloadBack, ADemandLoadTakesItsMissWorkFromTheL1) {
  g->mwa_miss_work_alg = 2;
  Request_tag& rc = machine(3);
  transfer(0, 20, 1);
  run_at(20, {kReload});
  const auto& asked = stand_in(kMissWork).seen;
  ASSERT_EQ(asked.size(), 1u);
  // The miss work is asked for by the machine's lmqid, 4.
  EXPECT_EQ(asked[0].g, 4);
  EXPECT_EQ(rc.miss_work, 33);
  EXPECT_EQ(rc.mw_conf, 1);
}

TEST_F(ReloadBack, TheStopsOfTheInstallation) {
  struct Case {
    const char* what;
    std::int64_t cmd, missed, source;
    bool machine;
    const char* message;
  } cases[] = {
      {"L1.5 data on an L2 bus", 3, 0, 5, true, " data from L1.5 on bus 1 t 20"},
      {"no machine", 3, 0, 1, false, " cant find rc ! id 90 beat 0 addr    33380 selects cg"},
      {"a store read from memory not marked so", 4, 2, 7, true, " st from mem missed4 1 t 20"},
      {"a store read marked from memory served by the L2", 4, 4, 1, true, " st not from mem missed4 1 t 20"},
  };
  for (const Case& c : cases) {
    // The row without a machine clears the id, so that no machine answers to the transfer's id 90.
    if (c.machine) machine(c.cmd).missed_L15 = c.missed;
    else g->rc_L1_5[5].request_id = 0;
    transfer(1, 20, c.source);
    // The run to cycle 20 happens in the child process, so the parent never gets there and each
    // row can use the same cycle.
    EXPECT_EXIT(run_at(20, {kReload}), testing::ExitedWithCode(1), c.message) << c.what;
  }
}

TEST_F(ReloadBack, CleaningKeepsOnlyTransfersACoreQueueWaitsFor) {
  machine(3);
  Cycle t = 20;
  struct Case {
    const char* what;
    int bus;
    std::int64_t queue;
    bool partner, coming_kept, data_kept;
  } cases[] = {
      {"for the core", 1, 9, true, true, true},
      {"no core queue", 0, 0, true, false, false},
      {"bus 1 without its data", 1, 9, false, false, false},
      {"bus 0 without its data", 0, 9, false, true, false},
  };
  // The queue number 0 means that no core queue waits, and both records go. When the data record
  // is missing, bus 1 drops its announcement but bus 0 keeps it.
  for (const Case& c : cases) {
    transfer(c.bus, t, 1);
    g->reload_bus[c.bus].coming[t % 50].ciu_queue = c.queue;
    g->reload_bus[c.bus].valid[(t + 4) % 50].ciu_queue = c.queue;
    // A time of zero marks a record as empty, which is also how the checks below tell a dropped
    // one.
    if (!c.partner) g->reload_bus[c.bus].valid[(t + 4) % 50].xtime = 0;
    run_at(t, {kClean});
    EXPECT_EQ(g->reload_bus[c.bus].coming[t % 50].xtime != 0, c.coming_kept) << c.what;
    EXPECT_EQ(g->reload_bus[c.bus].valid[(t + 4) % 50].xtime != 0, c.data_kept) << c.what;
    t += 10;
  }
  // Machine 5 serves id 90, so a transfer with id 91 has no machine and cleaning stops the run.
  transfer(1, t, 1, 3, 91);
  EXPECT_EXIT(run_at(t, {kClean}), testing::ExitedWithCode(1), " 8rc disappeared id 91 t");
}

}  // namespace
}  // namespace nest_test
