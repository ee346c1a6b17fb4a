// The restart after a nest wait: the miss statistics of a correct-path group
// and sequential fetch re-armed right behind the group that missed.
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

// Runs the restart agent on a hand-filled ring and checks the miss counters, the fetch state and
// the buffer it leaves for the next group. The tests share the three groups of missed(), change
// the fields their case turns on, then run the agent at cycle kNow. A counted wait is kNow less
// the miss start time.
constexpr std::int64_t kNow = kStart;

class NestRestart : public FetchTest {
 protected:
  // Group 5 at 0x1000 missed and has its instructions; groups 4 and 6 are in
  // the ring too.
  Group& missed() {
    ifu->fetch_state = 12;
    fetched(4, 2, kNow - 60);
    Group& g = fetched(5, 2, kNow - 50);
    g.fetch_addr = 0x1000;
    g.target_addr = 0x1020;
    g.stager_valid_time = kNow;
    // The marks left on this younger group let a test see its buffer being reset for reuse.
    fetched(6, 1, kNow - 49).re_ifetched = 1;
    model::fetch::refer(ifu->gps_decode_buf, *ifu, &g);
    ifu->ifetch_count = 7;
    return g;
  }
};

TEST_F(NestRestart, ALongMissLandsInTheLastBucketAndFetchRestartsBehindTheGroup) {
  Group& g = missed();
  g.i_data_src = 3;
  g.inst[7].id = 77;
  // A wait of 450 is past the last bucket, 400: the count is capped there, while the summed time
  // keeps all 450.
  ifu->imiss_start_time = kNow - 450;
  run(m::ifetch_unit::restart_gps_wait_ctrl);
  run_until(kNow);

  EXPECT_EQ(st->IFETCH_MISS_WAIT[400].count, 1);
  EXPECT_EQ(st->total_if_miss[3].count, 1);
  EXPECT_EQ(st->total_if_miss_w_time[3].count, 450);
  EXPECT_EQ(st->total_if_miss[9].count, 1);
  EXPECT_EQ(st->total_if_miss_w_time[9].count, 450);

  EXPECT_EQ(ifu->fetch_state, 0);
  // The count steps back from 7 to 6, so group 6 is dropped and its buffer takes the next fetch.
  EXPECT_EQ(ifu->ifetch_count, 6);
  const Group& next = ifu->decode_buf[6];
  EXPECT_EQ(model::fetch::group(ifu->ifetch_decode_buf), &next);
  EXPECT_EQ(next.used, 0);
  EXPECT_EQ(next.re_ifetched, 0);
  EXPECT_EQ(next.path, 3);
  EXPECT_EQ(next.fetch_addr, 0x1020);
  EXPECT_EQ(next.target_addr, 0x1040);
  EXPECT_EQ(ifu->decode_buf[4].used, 1);
  EXPECT_EQ(g.used, 1);
  EXPECT_EQ(ifu->previous_fetch_addr, 0x1000);
  // The last slot, 7, holds id 77, so the trace resumes at 78.
  EXPECT_EQ(tr->resolve, 78);
  EXPECT_EQ(tr->why_fetch, 2);
}

TEST_F(NestRestart, AWrongGuessGroupRestartsFetchButCountsNothing) {
  Group& g = missed();
  g.wg = 1;
  g.i_data_src = 2;
  ifu->imiss_start_time = kNow - 20;
  run(m::ifetch_unit::restart_gps_wait_ctrl);
  run_until(kNow);
  for (const auto& bucket : st->IFETCH_MISS_WAIT) EXPECT_EQ(bucket.count, 0);
  EXPECT_EQ(st->total_if_miss[9].count, 0);
  EXPECT_EQ(ifu->fetch_state, 0);
  EXPECT_EQ(ifu->ifetch_count, 6);
}

TEST_F(NestRestart, AGroupWithAnEmptyLastSlotKeepsTheReadersRestartPoint) {
  missed();
  // With no id in the last slot there is nothing to derive a restart from, so this value must
  // survive.
  tr->resolve = 1234;
  ifu->imiss_start_time = kNow - 3;
  run(m::ifetch_unit::restart_gps_wait_ctrl);
  run_until(kNow);
  EXPECT_EQ(st->IFETCH_MISS_WAIT[3].count, 1);
  EXPECT_EQ(st->total_if_miss[9].count, 1);
  EXPECT_EQ(tr->resolve, 1234);
  EXPECT_EQ(tr->why_fetch, 2);
}

using NestRestartDeathTest = NestRestart;

TEST_F(NestRestartDeathTest, ASourceAboveFiveIsARuntimeError) {
  missed().i_data_src = 6;
  run(m::ifetch_unit::restart_gps_wait_ctrl);
  EXPECT_EXIT(run_until_stop(kNow), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace fetch_test
