// The checks around store forwarding: the search for a ready older store,
// the false-forward copy and the same-group reject's hold.
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/forwarding/forward_fixture.hpp"

namespace forward_test {
namespace {

using fx_test::AwaitIssue;
using fx_test::UnsetTargets;

class ForwardChecksTest : public ForwardTest {
 protected:
  // Runs a check once, in the next cycle, as the load pipe's sub-call.
  std::int64_t ask(model::MethodId check, model::inst& op) {
    sub_call(check, op);
    return fx_test::probe_result;
  }
  // A store whose data sit in the store data queue since cycle 1.
  model::LRQ_tag& ready_store(std::int64_t slot, std::int64_t iid, std::int64_t start, std::int64_t end) {
    model::LRQ_tag& s = store(slot, iid, start, end);
    s.in_sdq = 1;
    s.tstamp = 1;
    return s;
  }
};

TEST_F(ForwardChecksTest, TheSearchSkipsUnreadyYoungerStoresAndNamesTheReadyOlderOne) {
  if constexpr (kFour) GTEST_SKIP() << "the four-thread load pipe never searches";
  ready_store(9, 200, 0x1000, 0x100f);
  store(4, 300, 0x1004, 0x1007);  // younger, data not queued
  model::inst& op = load_record();
  EXPECT_EQ(ask(m::fx_unit::check_lhs_hit_other_rdy_inst, op), 1);
  EXPECT_EQ(op.j, 9);
  EXPECT_EQ(st->tempy, 300);  // the last bound
  EXPECT_EQ(op.u, 0x1000);
  EXPECT_EQ(op.v, 0x1007);
}

TEST_F(ForwardChecksTest, AStorePassedOverTakesTheBoundToItsIdPassingOverItsTwins) {
  if constexpr (kFour) GTEST_SKIP() << "the four-thread load pipe never searches";
  struct Case {
    const char* name;
    bool older_ready;  // a ready store of id 250 in entry 3
    std::int64_t answer, j, bound;
  };
  const Case cases[] = {
      {"the twins only", false, 0, 11, 300},
      {"an older ready store behind them", true, 1, 3, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    ready_store(6, 300, 0x1000, 0x1007);  // the same id at a lower index: passed over
    store(11, 300, 0x1000, 0x1007);       // the later index of the tie, not ready
    store(model::lsu::kSrqEntries - 1, 350, 0x2000, 0x2007);  // apart from the load
    if (k.older_ready) ready_store(3, 250, 0x1004, 0x1004);
    model::inst& op = load_record();
    EXPECT_EQ(ask(m::fx_unit::check_lhs_hit_other_rdy_inst, op), k.answer);
    EXPECT_EQ(op.j, k.j);
    EXPECT_EQ(st->tempy, k.bound);
  }
}

TEST_F(ForwardChecksTest, TheSearchPassesOverStoresThatAreNotOlderOverlappingStoresOfTheThread) {
  if constexpr (kFour) GTEST_SKIP() << "the four-thread load pipe never searches";
  struct Case {
    const char* name;
    void (*spoil)(model::LRQ_tag&);
    std::int64_t answer;
  };
  const Case cases[] = {
      {"an older overlapping ready store", [](model::LRQ_tag&) {}, 1},
      {"the load's own age", [](model::LRQ_tag& s) { s.iid = 500; }, 0},
      {"another thread", [](model::LRQ_tag& s) { s.trace_cpr = 1; }, 0},
      {"a barrier", [](model::LRQ_tag& s) { s.barrier = 1; }, 0},
      {"never tested against loads", [](model::LRQ_tag& s) { s.load_test_time = 0; }, 0},
      {"ending below the load", [](model::LRQ_tag& s) { s.end0 = 0xfff; }, 0},
      {"starting past the load", [](model::LRQ_tag& s) { s.start0 = 0x1008; }, 0},
      {"data queued this cycle", [](model::LRQ_tag& s) { s.tstamp = 1000; }, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    k.spoil(ready_store(2, 200, 0x1000, 0x1007));
    model::inst& op = load_record();
    op.j = -7;
    EXPECT_EQ(ask(m::fx_unit::check_lhs_hit_other_rdy_inst, op), k.answer);
    if (k.answer == 0 && l1->SRQ[2].iid != 200) EXPECT_EQ(op.j, -7);
  }
}

TEST_F(ForwardChecksTest, TheFalseForwardStartsACopyThatClaimsTheBusOnlyBelowXTwo) {
  for (const std::int64_t x : {0, 1, 2}) {
    SCOPED_TRACE(x);
    restart();
    const std::int64_t t = static_cast<std::int64_t>(now());  // the cycle of the check
    ready_store(2, 200, 0x1000, 0x1007);
    model::inst& op = load_record();
    op.x = x;
    op.state = 7;
    const std::int64_t started = ask(m::fx_unit::check_false_forward_block_inst, op);
    run_until(t + 4);
    EXPECT_EQ(started, x < 2 ? 1 : 0);
    EXPECT_EQ(op.c, 1);
    EXPECT_EQ(op.state, 7);
    EXPECT_EQ(op.x, x < 2 ? 1 : x);
    EXPECT_EQ(map->result_bus_lsu[0][(t + 3) % 10].bbusy_src, x < 2 ? 3 : 0);
    EXPECT_EQ(calls[fx_test::SetTargets].count, 0);  // the copy makes nothing ready
  }
}

// The reject counts by the load-hit-store check's detail x: 1 a load that
// the store contains but whose data are not ready, 0 one the store does not
// contain, 2 a partial match in the same cycle.
TEST_F(ForwardChecksTest, TheSameGroupRejectHoldsByTheLoadPipesCountAndTheFalseForward) {
  constexpr std::int64_t kContained = 45, kNotContained = 46;  // the kinds of the reject list
  struct Case {
    const char* name;
    std::int64_t x, tempx;
    bool ready;  // a ready older store: the false forward starts a copy
    std::int64_t reason, hold;
  };
  const Case cases[] = {
      {"not contained, no ready store", 0, 1, false, kNotContained, 3},
      {"not contained, a ready store (x kept over the search)", 0, 1, true, kNotContained, 3},
      {"contained, data not ready, no ready store", 1, 0, false, kContained, 4},
      {"contained, data not ready, a ready store", 1, 0, true, kContained, kFour ? 4 : 6},
      {"a partial match in the cycle, a count above 4", 2, 6, true, kNotContained, 4},
      {"not contained, a count of 4", 0, 4, false, kNotContained, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    if (k.ready) ready_store(2, 200, 0x1000, 0x1007);
    model::inst& op = load_record();
    op.x = k.x;
    st->tempx = k.tempx;
    sub_call(m::fx_unit::lhs_same_reject_inst, op);
    EXPECT_EQ(st->rej_a[k.reason].count, 1);
    EXPECT_EQ(st->rej[k.reason].count, 1);
    EXPECT_EQ(stall(k.reason), 9);
    EXPECT_EQ(services[LoadReject].x, k.hold);
    EXPECT_EQ(calls[UnsetTargets].count, 1);
    EXPECT_EQ(map->load_reject_type[0].iid, 0);
    EXPECT_EQ(op.cmpl_r, 203);
    EXPECT_EQ(op.reject_reason, 4);
    EXPECT_EQ(op.rejected, 1);
    EXPECT_EQ(fx_test::retry_type, 4);
    EXPECT_EQ(fx_test::retry, 1);
    EXPECT_EQ(calls[AwaitIssue].count, 1);
  }
}

TEST_F(ForwardChecksTest, TheRejectWritesItsReasonIntoTheGctByTheCpiStackMode) {
  for (const std::int64_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    restart();
    st->cosk_pmu_cpi_stackx = mode;
    model::inst& op = load_record();
    map->cmpl[3].finished[2].pmu_r = 17;
    sub_call(m::fx_unit::lhs_same_reject_inst, op);
    EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, mode >= 2 ? 203 : 17);
  }
  restart();
  st->cosk_pmu_cpi_stackx = 4;
  model::inst& op = load_record();
  EXPECT_EXIT(sub_call(m::fx_unit::lhs_same_reject_inst, op), ::testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace forward_test
