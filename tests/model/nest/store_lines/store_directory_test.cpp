// Store reads in the L1.5 directory stage, now that their store-queue
// callees are built: the store-only checks and the reply rule that fail a
// store read, a hit and a miss with their L2 signals and the drop of the
// line's entries, the store-conditional reply, and the stop of a hit whose
// line is gone. The other units' callees are stand-ins.
#include "model/nest/store_queue/store_queue.hpp"
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;

// Runs the car34 stage on one store read that the fixture places there, together with its two
// store-queue entries and a directory way that holds the line. The callees of other units are
// replaced by recorders whose answers a test sets and whose arguments it reads back. A read either
// fails, with a reject call and a signal to its entries, or passes to car56 and has its entries
// dropped some cycles later, so tests run on past the cycle of the call. State 3 stands for a hit
// and 4 for a miss.
constexpr auto kCar34 = m::L1_5_car34_gpsctrlx;
constexpr auto kHitUnderMiss = m::check_hit_under_miss_gpsctrlx;
constexpr auto kCastoutLine = m::check_co_full_addr_gpsctrlx;
constexpr auto kFailStats = m::L1_5_dispatch_fail_stats_gpsctrlx;
constexpr auto kTimes = m::record_dispatch_times_gpsctrlx;
constexpr auto kVictim = m::get_L1_5_lru_gpsctrlx;
constexpr auto kReject = m::L1_5_reject_store_read_gpsctrlx;
constexpr auto kStoreWrite = m::L1_5_storew_to_rcq_gpsctrlx;

const bool replaced =
    stand_ins_for<kHitUnderMiss, kCastoutLine, kFailStats, kTimes, kVictim, kReject, kStoreWrite>();

constexpr std::int64_t kLine = 0x00045600;  // interleave 0
// The mask takes the set number from the line number, which holds only while kSets is a power of
// two.
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class StoreDirectory : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    // By default no machine casts the line out; a case that needs it changes the answer.
    stand_in(kCastoutLine).answer = 0;
    model::L1_5_dir_tag& w = g->L1_5_dir[kSet][5];
    w.valid = 1;
    w.addrx = kLine;
    // Values other than zero, so that the hit test can tell that these fields were left alone.
    w.PF = 3;
    w.cmdx = 6;
    w.RB = 1;
  }
  // Store line 9 of thread 1: its two entries (the first leads the group) and
  // its store read in car34 with `state` (3 hit, 4 miss).
  Request_tag& store_read(std::int64_t state) {
    // The two entries are not neighbours, so code that handles the group has to find the second
    // one by its request and not by its position.
    for (int e : {2, 5}) {
      Request_tag& r = g->L1_5_store_q[e];
      r = request(4, 9, e == 2 ? kLine : kLine + 0x40, 1);
      r.state = 3;
      r.master = e == 2 ? 1 : 0;
      for (model::Byte_tag& b : g->L1_5_store_q_map[e]) b.byte = 1;
    }
    Request_tag& r = g->car34[0];
    r = request(4, 9, kLine, 1);
    r.state = state;
    r.op_count = r.sector_count = 2;
    // The dispatch record gets a copy. The reference returned is to car34, so what a test changes
    // through it afterwards does not reach dispatch_L1_5.
    g->dispatch_L1_5[0] = r;
    return r;
  }
  Request_tag& entry(int e) { return g->L1_5_store_q[e]; }
};

// A reason of 0 or more is the one handed to the failure statistics, -1 a failure without them,
// and -2 a read that passes. A busy machine of the class fails a miss, but a hit only if the
// hit-under-miss check answers 0.
TEST_F(StoreDirectory, TheStoreOnlyChecksAndTheReplyRuleFailAStoreRead) {
  struct Case {
    const char* what;
    std::int64_t state;
    bool busy_class, refused, castout_line;
    std::int64_t reply, reason;  // -1: no failure statistics
  } cases[] = {
      {"a miss beside a busy machine of its class", 4, true, true, false, 1, 1},
      {"a hit beside a busy machine that refuses it", 3, true, true, false, 1, 0},
      {"a hit beside a busy machine that lets it pass", 3, true, false, false, 1, -2},
      {"a hit on a line a machine casts out", 3, false, false, true, 1, 2},
      {"a miss on a line a machine casts out", 4, false, false, true, 1, 3},
      {"a store-conditional told to fail", 3, false, false, false, 1 | 4 | 8, -1},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_stand_ins();
    stand_in(kHitUnderMiss).answer = c.refused ? 0 : 1;
    stand_in(kCastoutLine).answer = c.castout_line ? 1 : 0;
    // One busy machine at most is left. Adding kSets lines to the address changes the line but not
    // the set: the sum has the same low bits of the line number.
    for (Request_tag& m : g->rc_L1_5) m.cmd = 0;
    // Another line of the same congruence class.
    if (c.busy_class) g->rc_L1_5[3] = request(6, 4, kLine + (std::int64_t{model::l15::kSets} << 7));
    Request_tag& r = store_read(c.state);
    r.reply = c.reply;
    Request_tag& master = entry(2);
    if (c.reply & 8) {
      master.state = 4;
      master.master = 2;
    }
    const std::int64_t failed = out->stwcx_pass[1][8].count;
    run_at(t, {kCar34});
    const bool fails = c.reason != -2;
    EXPECT_EQ(g->car56[0].request_id == 9, !fails);
    EXPECT_EQ(stand_in(kReject).calls(), fails ? 1 : 0);
    if (fails) {
      EXPECT_EQ(stand_in(kReject).seen[0].g, 6);
      // Entry 5 does not lead the group, so its signal shows that the failure reaches the whole
      // group.
      EXPECT_EQ(entry(5).signal_t, static_cast<std::int64_t>(t)) << "the group's signal";
    }
    if (c.reason >= 0) {
      ASSERT_GE(stand_in(kFailStats).calls(), 1);
      EXPECT_EQ(stand_in(kFailStats).seen[0].g, c.reason);
      EXPECT_EQ(stand_in(kFailStats).seen[0].f, 1);
    }
    if (c.reply & 8) {
      EXPECT_EQ(out->stwcx_pass[1][8].count - failed, 1);
      EXPECT_EQ(master.ready_time, static_cast<std::int64_t>(t + 2)) << "the reject stand-in leaves it";
    }
    EXPECT_EQ(g->car34[0].cmd, 0);
    // Without this the id 9 of a passing read would make the next failing case look as if it had
    // passed.
    g->car56[0].request_id = 0;
    run_through(t + 3);  // a passing read's drop
    t += 10;
  }
}

// The entries are still there in cycle 11 and gone in cycle 12. Their count is set to 4 by hand,
// so 2 afterwards shows that the drop takes off just the two entries of the line.
TEST_F(StoreDirectory, AHitPendsItsWayAndDropsTheLinesEntriesTwoCyclesLater) {
  store_read(3);
  run_at(10, {kCar34});
  const model::L1_5_dir_tag& w = g->L1_5_dir[kSet][5];
  EXPECT_EQ(w.pending, 9);
  EXPECT_EQ(w.tstamp, 10);
  EXPECT_EQ(w.PF + w.cmdx + w.RB, 3 + 6 + 1) << "left as they were";
  EXPECT_EQ(g->L1_5_lru[kSet].side, 0);
  EXPECT_EQ(k->L1_5_L2_valid, 2);
  EXPECT_EQ(k->L1_5_L2_cancel, 1);
  EXPECT_EQ(g->car56[0].request_id, 9);
  const std::int64_t machine = g->car56[0].get_rc;
  for (int e : {2, 5}) {
    // The entries hold the machine's number plus one, while car56 holds the number itself.
    EXPECT_EQ(entry(e).get_rc, machine + 1);
    EXPECT_EQ(entry(e).signal_t, 2);
  }
  // The entries start at offsets 0x00 and 0x40, which are sectors 0 and 2 of 32 bytes; only these
  // are marked.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(g->car34[0].sector[s].ok, s % 2 == 0 ? -1 : 0) << s;
  EXPECT_EQ(g->store_status, 2);
  EXPECT_EQ(stand_in(kStoreWrite).calls(), kFourThreads ? 1 : 0);
  g->L1_5_store_q_num = 4;
  run_through(11);
  EXPECT_EQ(entry(2).cmd, 4);
  run_through(12);
  EXPECT_EQ(entry(2).cmd + entry(5).cmd, 0);
  EXPECT_EQ(g->L1_5_store_q_num, 2);
}

// A miss leaves store_status at 1 and a hit at 2, and the miss drops its entries in cycle 11, one
// cycle sooner than a hit.
TEST_F(StoreDirectory, AMissAsksForItsLineAndDropsTheEntriesOneCycleLater) {
  Request_tag& r = store_read(4);
  r.dcbz = 2;
  // The array slot is taken for this line until cycle 15. A miss reads nothing from the array, so
  // the time must come back to the current cycle, 10.
  g->L1_5_cache_t[0][0].ready_time = 15;
  g->L1_5_cache_t[0][0].seq3 = request(4, 9, kLine);
  const std::int64_t zeros = out->L1_5_store_sectors[8].count;
  run_at(10, {kCar34});
  EXPECT_EQ(g->L1_5_cache_t[0][0].ready_time, 10) << "the array pipe is given back";
  EXPECT_EQ(stand_in(kVictim).calls(), 1);
  EXPECT_EQ(k->L1_5_L2_valid, 3);
  EXPECT_EQ(k->L1_5_L2_dcbz, 2);
  EXPECT_EQ(out->L1_5_store_sectors[8].count - zeros, 1);
  EXPECT_EQ(g->store_status, 1);
  run_through(11);
  EXPECT_EQ(entry(2).cmd + entry(5).cmd, 0);
}

TEST_F(StoreDirectory, AStoreConditionalsReplyIsQueuedForTheNextCycle) {
  Request_tag& r = store_read(3);
  r.master = 2;
  r.sub_cmd = 2;
  const std::int64_t queued = g->stwcx_request_num;
  run_at(10, {kCar34});
  ASSERT_EQ(g->stwcx_request_num, queued + 1);
  EXPECT_EQ(g->stwcx_queue[queued].request_id, 9);
  // Cycle 10 plus one; the reply is appended behind those already queued.
  EXPECT_EQ(g->stwcx_queue[queued].ready_time, 11);
}

TEST_F(StoreDirectory, AHitWhoseLineIsGoneStopsTheRun) {
  // The read still claims a hit through its state, but way 5 was the only one the fixture filled
  // with the line, so the lookup fails and the run ends with code 1.
  g->L1_5_dir[kSet][5].valid = 0;
  store_read(3);
  EXPECT_EXIT(run_at(10, {kCar34}), testing::ExitedWithCode(1), " store hit/miss car34 id 9 t 10.000000 ");
}

}  // namespace
}  // namespace nest_test
