// The fetch agent's waits for the nest (states 7 and 12) and for a
// translation (state 8): a cycle of waiting counts in its rows, the power and
// hold counts only for state 7 and the translation; once the group it waits
// for has its data or its translation, fetch restarts in that cycle.
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

constexpr std::int64_t kNow = kStart;

TEST_F(FetchTest, AWaitCountsItsCyclesUntilTheGroupItWaitsForIsReady) {
  struct Case {
    std::int64_t state;
    int if_row;    // the IF row a waiting cycle counts in
    int hold_row;  // the IFU_HOLD row, -1: none
  };
  for (const Case k : {Case{7, 0, 1}, Case{12, 0, -1}, Case{8, 1, 0}}) {
    SCOPED_TRACE(k.state);
    restart();
    Group& g = fetched(5, 2, kNow - 20);
    g.fetch_addr = 0x1000;
    g.target_addr = 0x1020;
    model::fetch::refer(k.state == 8 ? ifu->trans_decode_buf : ifu->gps_decode_buf, *ifu, &g);
    current_at(6, 0x1020);  // the buffer fetch goes on in
    ifu->fetch_state = k.state;
    start_fetch();
    run_until(kNow + 1);  // two cycles of waiting
    EXPECT_EQ(ifu->fetch_state, k.state);
    EXPECT_EQ(if_count(k.if_row), 2);
    EXPECT_EQ(hold_count(0), k.hold_row == 0 ? 2 : 0);
    EXPECT_EQ(hold_count(1), k.hold_row == 1 ? 2 : 0);
    EXPECT_EQ(hold_count(19), k.hold_row >= 0 ? 2 : 0);
    EXPECT_EQ(st->POWER_ICACHE_STATS[0][13].count, k.hold_row >= 0 ? 2 : 0);

    (k.state == 8 ? g.trans_valid_time : g.stager_valid_time) = kNow + 2;
    run_until(kNow + 2);
    EXPECT_EQ(if_count(k.if_row), 2) << "no waiting cycle once the group is ready";
    EXPECT_NE(ifu->fetch_state, k.state);
    if (k.state == 8) EXPECT_EQ(tr->why_fetch, 1);
  }
}

// The master's call of the fetch work runs at once from the model's start
// cycle on; before it, the call goes to the fetch agent's coroutine, which
// first waits model_start_t cycles.
TEST_F(FetchTest, TheMastersCallWaitsInTheFetchWorkOnlyBeforeTheModelStart) {
  if (kBuild.threads == 1) GTEST_SKIP() << "no master fetch agent in this build";
  for (const std::int64_t start : {kNow, kNow + 1}) {
    SCOPED_TRACE(start);
    restart();
    st->model_start_t = start;
    Group& g = fetched(5, 2, kNow - 20);
    model::fetch::refer(ifu->gps_decode_buf, *ifu, &g);
    current_at(6, 0x1020);
    ifu->fetch_state = 7;
    start_fetch();
    const std::int64_t first = start == kNow ? kNow : kNow + start;  // the first waiting cycle counted
    run_until(first - 1);
    EXPECT_EQ(if_count(0), 0);
    run_until(first + 1);
    EXPECT_EQ(if_count(0), 2) << "a cycle of waiting in the first call and in the next";
  }
}

}  // namespace
}  // namespace fetch_test
