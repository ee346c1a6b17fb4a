// The L2 directory read's misses and castout queries, the request to the
// L3, the hit/miss signal to the L1.5 and the partial hit.
#include <cstdint>
#include <string>

#include "tests/model/nest/l2/dir_read_fixture.hpp"

namespace nest_test {
namespace {

constexpr std::int64_t kReadQueue = kFour ? 32 : 40;

class Misses : public DirRead {
 protected:
  // A castin machine of the query's interleave carrying id `id`.
  model::Request_tag& castin_machine(std::int64_t id, int y = 3) {
    // The interleave is the low bit of the line number, or 0 with four threads. The messages below
    // print kLine as 345680: 0x345680 >> 7 is 0x68ad, which is odd, so the machine sits in
    // interleave 1. A query finds its castin machine by request id, so the id must be the query's
    // own 70 unless the search is meant to fail.
    model::Request_tag& ci = g->L2_ci_co_mach[kFour ? 0 : (kLine >> 7) & 1][y];
    ci.cmd = 4;
    ci.cast_out = 1;
    ci.request_id = id;
    return ci;
  }
  const model::L3_slice_tag& l3() { return g->L3_slice[0]; }
};

TEST_F(Misses, ALoadMissPostsTheNoticeReportsCode5AndReachesTheL3ReadQueue) {
  model::Request_tag& r = request(0, 6, kLine);
  r.ciu_queue = 1;
  EXPECT_EQ(read(20), 0);
  const model::L2_cac_queue_tag& q = g->L2_cac_queue[3];
  ASSERT_EQ(q.request_num, 1);
  EXPECT_EQ(q.request[0].cmd, 10);
  EXPECT_EQ(q.request[0].ready_time, 22);
  EXPECT_EQ(q.request[0].cac_bank, (kLine >> 7) & (kFour ? 3 : 7));
  EXPECT_EQ(out->OC_to_nest[1][1][4].count, 1);
  const model::Request_tag& mach = machine(0);
  EXPECT_EQ(mach.state, 4);
  EXPECT_EQ(mach.ready_time, 20);
  EXPECT_EQ(mach.request_id, 70);
  ASSERT_EQ(report().calls(), 1);
  EXPECT_EQ(report().seen[0].h, 5);
  EXPECT_EQ(report().seen[0].k, 6);
  EXPECT_EQ(report().seen[0].s, 9);
  // The request enters the L3 queue in cycle 22, which reach(22) has not run yet, so it shows only
  // after reach(23), with ready time 22 + 74 = 96.
  reach(22);
  EXPECT_EQ(l3().read_L3_num, 0);
  reach(23);
  ASSERT_EQ(l3().read_L3_num, 1);
  EXPECT_EQ(l3().read_L3[0].request_id, 70);
  EXPECT_EQ(l3().read_L3[0].ready_time, 22 + 74);
}

// Stores are reported only when ciu_queue is 1: the same command 3 goes from counter 0 without a
// notice to counter 1 with one. A load posts its notice either way, but from core queue 0 it is
// not reported.
TEST_F(Misses, EachCommandCountsItsTypeAndTheEarlyNotice) {
  const struct {
    std::string name;
    std::int64_t cmd, sub_cmd, ciu_queue;
    int type;  // of OC_to_nest, -1: none
    bool notice, reported;
  } cases[] = {
      {"an instruction fetch", 2, 0, 0, 3, true, false},
      {"a store", 3, 0, 0, 0, false, false},
      {"a store from the core-interface queue", 3, 0, 1, 1, true, true},
      {"a load from core queue 0", 6, 0, 0, 1, true, false},
      {"an L2 prefetch", 5, 0, 0, 2, false, false},
      {"a store prefetch", 5, 4, 0, -1, false, false},
      {"a data prefetch", 7, 0, 0, 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    model::Request_tag& r = request(0, c.cmd, kLine);
    r.sub_cmd = c.sub_cmd;
    r.ciu_queue = c.ciu_queue;
    EXPECT_EQ(read(10), 0);
    // All four counters are compared, so a miss counted under a second type fails too. A type of
    // -1 equals no index and expects four zeros.
    for (int type = 0; type < 4; ++type) EXPECT_EQ(out->OC_to_nest[1][type][4].count, type == c.type ? 1 : 0);
    EXPECT_EQ(g->L2_cac_queue[3].request_num, c.notice ? 1 : 0);
    EXPECT_EQ(context().g, c.notice ? 3 : 0);
    EXPECT_EQ(machine(0).state, 4);
    EXPECT_EQ(report().calls(), c.reported ? 1 : 0);
  }
  restart();
  // With dcbz set, the store claims no machine and posts no notice, although the read still
  // returns 0. The load above reached the L3 two cycles after its read, so reach(14) is late
  // enough to show that nothing follows.
  request(0, 3, kLine).dcbz = 1;
  EXPECT_EQ(read(10), 0);
  EXPECT_EQ(machine(0).cmd, 0);
  EXPECT_EQ(g->L2_cac_queue[3].request_num, 0);
  reach(14);
  EXPECT_EQ(l3().read_L3_num, 0);
  request(0, 8, kLine);
  // EXPECT_EXIT matches only the child's stderr, so stdout is sent there for the pattern to see
  // the error code.
  EXPECT_EXIT((stdout_to_stderr(), read(20)), testing::ExitedWithCode(1), "code 15");
  // A nonzero cmd marks a machine as taken, which leaves none for this miss.
  for (int x = 0; x < kMachines; ++x) machine(x).cmd = 9;
  request(0, 6, kLine);
  EXPECT_EXIT(read(20), testing::ExitedWithCode(1), "rc list.* out of rcs miss t 20.000000 ");
}

TEST_F(Misses, AFullL3ReadQueueHoldsTheNextRequestUntilAnEntryLeaves) {
  model::L3_slice_tag& s = g->L3_slice[0];
  // Setting the count alone makes the queue full. The request read at 10 waits, and once the count
  // drops by one it takes the last entry in cycle 20. Its ready time is 20 + 74 = 94, counted from
  // that entry and not from the read.
  s.read_L3_num = kReadQueue;
  request(0, 1, kLine);
  read(10);
  reach(20);
  EXPECT_EQ(s.read_L3_num, kReadQueue);
  s.read_L3_num = kReadQueue - 1;
  reach(21);
  EXPECT_EQ(s.read_L3_num, kReadQueue);
  EXPECT_EQ(s.read_L3[kReadQueue - 1].request_id, 70);
  EXPECT_EQ(s.read_L3[kReadQueue - 1].ready_time, 20 + 74);
}

TEST_F(Misses, ACastoutQueryHitIsAnsweredFromTheDirectoryOrTakesACastinMachine) {
  // A demoted line gets class_2 1 and stamp 0 and keeps its rank 6; a line answered without
  // demotion gets the current stamp and rank 0. Either way the castout's state replaces the
  // line's, as 5 becomes 7 in the fourth row. A query that takes a machine leaves the line's state
  // alone.
  const struct {
    std::string name;
    std::int64_t line_state, class_2, castout_state;
    std::int64_t result, class_after, state_after;
    bool demoted;
  } cases[] = {
      {"a shared line demoted", 3, 0, 7, 1, 1, 7, true},
      {"castout state 8 demotes it too", 3, 0, 8, 1, 1, 8, true},
      {"a replacement-class line is not demoted again", 3, 1, 7, 1, 0, 7, false},
      {"another line made the most recent", 5, 0, 7, 1, 0, 7, false},
      {"castout state 2 takes a castin machine", 5, 0, 2, 0, 0, 5, false},
      {"a line a dcbz invalidated takes a castin machine", 10, 0, 4, 0, 0, 10, false},
  };
  std::int64_t t = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    model::L2_dir_tag& line = hold(kLine, 6, c.line_state);
    line.class_2 = c.class_2;
    line.lru = 6;
    line.tstamp = 5;
    model::Request_tag& r = request(0, 4, kLine);
    r.line_state = c.castout_state;
    castin_machine(70);
    // The next request id to be given out. The claimed machine takes 500, the castin machine found
    // under id 70 is renamed to the same 500, which ties the two together, and the counter moves
    // on to 501.
    g->gps_scroll_id = 500;
    EXPECT_EQ(read(++t), c.result);
    EXPECT_EQ(line.class_2, c.class_after);
    EXPECT_EQ(line.line_state, c.state_after);
    const StandIn& reply = stand_in(m::reply_to_castout_query_gpsctrlx);
    ASSERT_EQ(reply.calls(), 1);
    if (c.result == 1) {
      EXPECT_EQ(reply.seen[0].h, 1);
      EXPECT_EQ(reply.seen[0].x, 6);
      EXPECT_EQ(line.tstamp, c.demoted ? 0 : t);
      EXPECT_EQ(line.lru, c.demoted ? 6 : 0);
      EXPECT_EQ(machine(0).cmd, 0);
    } else {
      EXPECT_EQ(reply.seen[0].h, 0);
      EXPECT_EQ(reply.seen[0].x, 6);
      EXPECT_EQ(reply.seen[0].bb, 0);
      EXPECT_EQ(reply.seen[0].cc, 500);
      EXPECT_EQ(machine(0).state, 1);
      EXPECT_EQ(machine(0).replace, 6);
      EXPECT_EQ(machine(0).cast_out, 0);
      EXPECT_EQ(machine(0).request_id, 500);
      EXPECT_EQ(g->L2_ci_co_mach[kFour ? 0 : (kLine >> 7) & 1][3].request_id, 500);
      EXPECT_EQ(g->gps_scroll_id, 501);
    }
  }
  // A state 0 query hitting a state 0 line stops the run, but is answered with 1 when inf_L2 is
  // set. The state 2 query after it needs a castin machine, and none was set up since this
  // restart.
  restart();
  hold(kLine, 2, 0);
  request(0, 4, kLine).line_state = 0;
  EXPECT_EXIT(read(10), testing::ExitedWithCode(1), " id 70 co query transfers state 0\\? t 10.000000 ");
  out->inf_L2 = 1;
  EXPECT_EQ(read(10), 1);
  out->inf_L2 = 0;
  request(0, 4, kLine).line_state = 2;
  EXPECT_EXIT(read(11), testing::ExitedWithCode(1),
              std::string(" couldnt find ci_co id 70 g ") + (kFour ? "0" : "1") + " a   345680 t 11.000000 ");
}

TEST_F(Misses, ACastoutQueryMissTakesAMachineAndItsVictimOrIsAnsweredAtOnce) {
  // The last two rows differ only in policy: 1 casts the victim out and puts the machine in state
  // 2, 0 keeps the victim and gives state 1. With four threads a prefetched castout ends up like a
  // demand one under policy 1.
  const struct {
    std::string name;
    std::int64_t PF, line_state, policy;
    std::int64_t result, state, cast_out;
  } cases[] = {
      {"a prefetched castout line (four threads: a machine)", 4, 3, 1, kFour ? 0 : 1, kFour ? 2 : 0, kFour ? 1 : 0},
      {"a prefetched castout line in state 2", 4, 2, 1, 0, kFour ? 2 : 1, kFour ? 1 : 0},
      {"a demand castout line, its victim cast out", 0, 3, 1, 0, 2, 1},
      {"a demand castout line, its victim kept", 0, 3, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // Other lines fill all eight ways, so the miss has to choose a victim; each rank equals its
    // way number.
    for (int w = 0; w < 8; ++w) hold(mate(w + 1), w).lru = w;
    out->L2_castout_policy = c.policy;
    model::Request_tag& r = request(0, 4, kLine);
    r.PF = c.PF;
    r.line_state = c.line_state;
    castin_machine(70);
    g->gps_scroll_id = 500;
    EXPECT_EQ(read(10), c.result);
    const StandIn& reply = stand_in(m::reply_to_castout_query_gpsctrlx);
    ASSERT_EQ(reply.calls(), 1);
    EXPECT_EQ(reply.seen[0].h, c.result == 1 ? 1 : 0);
    EXPECT_EQ(reply.seen[0].x, 6);
    if (c.result == 1) {
      EXPECT_EQ(machine(0).cmd, 0);
      continue;
    }
    EXPECT_EQ(machine(0).state, c.state);
    EXPECT_EQ(machine(0).cast_out, c.cast_out);
    EXPECT_EQ(r.cast_out, c.cast_out);
    EXPECT_EQ(machine(0).replace, 7);  // the last ranked (four threads: the higher of equal stamps)
    EXPECT_EQ(machine(0).request_id, 500);
    EXPECT_EQ(reply.seen[0].cc, 500);
    EXPECT_EQ(g->L2_cac_queue[2].request_num, c.cast_out);
  }
  restart();
  request(0, 4, kLine);
  // Id 71 differs from the query's 70, so the search for the castin machine fails.
  castin_machine(71);
  EXPECT_EXIT(read(10), testing::ExitedWithCode(1),
              std::string(" miss couldnt find ci_co id 70 g ") + (kFour ? "0" : "1") +
                  " a   345680 t 10.000000  ci query id 70 addr   345680 miss t new id 1 rc num 0  10.000000 ");
}

TEST_F(Misses, TheReloadingPrefetchFindsItsMachineForTheVictimChoice) {
  // With cast_out 2 the read looks for the machine that already serves this prefetch, here number
  // 5 with command 5 and id 70.
  busy(5, 5, kLine, 70);
  model::Request_tag& r = request(0, 5, kLine);
  r.cast_out = 2;
  EXPECT_EQ(read(10), 0);
  EXPECT_EQ(machine(5).replace, 0);
  EXPECT_EQ(machine(5).cast_out, 0);  // an empty class: nothing to cast out
  // The id still matches, so the failure shows that the command is part of the search.
  machine(5).cmd = 6;
  EXPECT_EXIT(read(11), testing::ExitedWithCode(1), " L2 prefetch couldnt refind rc t 11.000000 ");
}

TEST_F(Misses, TwoHitMissSignalsOfOneCyclePostOneCycleApart) {
  start_at(20, m::L2_signal_hit_miss_gpsctrlx, [](model::gpsctrlx& d) {
    d.x = 3;
    d.c = 1;
    d.s = 5;
  });
  start_at(20, m::L2_signal_hit_miss_gpsctrlx, [](model::gpsctrlx& d) {
    d.x = 4;
    d.c = 2;
    d.s = 11;
  });
  reach(21);
  EXPECT_EQ(k->L2_L1_5_valid, 0);
  reach(22);
  EXPECT_EQ(k->L2_L1_5_valid, 1);
  EXPECT_EQ(k->L2_L1_5_rc_id, 3);
  EXPECT_EQ(k->L2_L1_5_hit, 1);
  EXPECT_EQ(k->L2_L1_5_line_state, 5);
  // Without this clear, the check of valid after reach(23) would pass on the 1 left by the first
  // signal.
  k->L2_L1_5_valid = 0;  // the driver takes the signal
  reach(23);
  EXPECT_EQ(k->L2_L1_5_valid, 1);
  EXPECT_EQ(k->L2_L1_5_rc_id, 4);
  EXPECT_EQ(k->L2_L1_5_hit, 2);
  EXPECT_EQ(k->L2_L1_5_line_state, 11);
  k->L2_L1_5_valid = 2;
  start_at(30, m::L2_signal_hit_miss_gpsctrlx);
  EXPECT_EXIT((stdout_to_stderr(), reach(32)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(Misses, APartialHitIsRecordedInTheL15MachineFourCyclesOn) {
  g->rc_L1_5[5].request_id = 88;
  // The old 2 does not block the update: cycle 10 + 4 = 14 reports it on stderr and then
  // overwrites it with 7.
  g->rc_L1_5[5].partial_hit = 2;
  start_at(10, m::partial_hit_to_L1_5_gpsctrlx, [](model::gpsctrlx& d) {
    d.o = 88;
    d.zz = 7;
  });
  testing::internal::CaptureStderr();
  reach(14);
  EXPECT_EQ(g->rc_L1_5[5].partial_hit, 2);
  reach(15);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " partial_hit_to_L1_5 at L3 zz 7 id 88 finds rc already at 2  14.000000 ");
  EXPECT_EQ(g->rc_L1_5[5].partial_hit, 7);
  // The search fails in cycle 20 + 4 = 24, which only reach(25) runs.
  start_at(20, m::partial_hit_to_L1_5_gpsctrlx, [](model::gpsctrlx& d) { d.o = 89; });
  EXPECT_EXIT(reach(25), testing::ExitedWithCode(1), " partial_hit_to_L1_5 couldnt find rc id 89 t 24.000000  L1.5 rc");
}

}  // namespace
}  // namespace nest_test
