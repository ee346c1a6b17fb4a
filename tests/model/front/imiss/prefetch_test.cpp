// The next-line prefetch engine from a demand miss in cycle kNow: the page
// boundary, a line already present, the hand-over to the prefetch request in
// the fourth cycle after the miss is seen (third in the four-thread build),
// the ends by a redirect or a step of the request path, and the chain kill of
// a step on a request entry's own line; the older engine's own request.
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/imiss/requests.hpp"
#include "tests/model/front/imiss/imiss_fixture.hpp"

namespace imiss_test {
namespace {

const bool request_stood_in =
    model::replace_method_for_test<&recorded<&prefetch_requests>>(m::ifetch_unit::make_gps_request_prefetch_ref);

constexpr std::int64_t kNow = 10;
constexpr std::int64_t kRequestAt = kNow + 2 + kBuild.prefetch_wait;
constexpr std::int64_t kFirstStep = 100000001;  // the unit's prefetch steps count from 100000000

class Prefetch : public ImissTest {
 protected:
  // A step after a demand miss of the line at real `real`, EA `ea`.
  model::ref& step(std::int64_t real, std::int64_t ea = 0x1000) {
    model::ref& r = reference();
    r.r_addr_a = real;
    r.r_addr_b = 7;
    r.addr = ea;
    r.demand = 1;
    r.prefetch_count = 1;
    run_in(kNow, m::ifetch_unit::L1I_prefetch_ruvan_ref, ifu, r);
    return r;
  }
  std::int64_t counted(int k) const { return st->ICpre[0][0][k].count; }
};

TEST_F(Prefetch, AMissingNextLineOfThePageIsHandedToThePrefetchRequest) {
  model::ref& r = step(0x45f00, 0x1f00);
  run_until(kRequestAt - 1);
  EXPECT_TRUE(prefetch_requests.empty());
  run_until(kRequestAt + 2);
  ASSERT_EQ(prefetch_requests.size(), 1u);
  EXPECT_EQ(prefetch_requests[0].cycle, kRequestAt);
  EXPECT_EQ(prefetch_requests[0].data, &r);  // the step's own agent goes on as the request
  EXPECT_EQ(r.r_addr_a, 0x45f80);
  EXPECT_EQ(r.addr, 0x1f80);
  EXPECT_EQ(r.id, kFirstStep);
  EXPECT_EQ(r.demand, 0);
  EXPECT_EQ(counted(0), 1);
  EXPECT_EQ(counted(2), 0);
}

TEST_F(Prefetch, AMissInThePagesLastLinePrefetchesNothing) {
  step(0x45f80, 0x1f80);
  run_until(kNow + 8);
  EXPECT_TRUE(prefetch_requests.empty());
  EXPECT_EQ(counted(2), 1);
}

TEST_F(Prefetch, ANextLinePresentForAnyThreadOrEaTagCountsAsPresent) {
  model::Dir3_tag& w = ic->dir[model::fetch::l1i_set_of(0x1080)][1];
  w.tag1 = model::fetch::l1i_real_tag_of(0x45080);
  w.tag2 = 7;
  w.tstamp = 3;
  w.ea_tag = 0x5;       // another EA tag
  w.trace_field = 0x8;  // another thread's line
  step(0x45000, 0x1000);
  run_until(kNow + 8);
  EXPECT_TRUE(prefetch_requests.empty());
  EXPECT_EQ(counted(3), 1);
  EXPECT_EQ(st->POWER_L15_IFU_STATS[0][1].count, 1);
}

// A redirect or demand miss of the thread in a cycle the step waited for
// ends it; the demand miss that started it stamps the start cycle.
TEST_F(Prefetch, ARedirectInAnyWaitedCycleEndsTheStep) {
  for (std::int64_t at = kNow; at <= kRequestAt + 1; ++at) {
    restart();
    ifu->kill_prefetch_time = at;
    step(0x45000);
    run_until(kRequestAt + 1);
    const bool requested = at == kNow || at > kRequestAt;
    EXPECT_EQ(prefetch_requests.size(), requested ? 1u : 0u) << at;
  }
}

TEST_F(Prefetch, AStepInACycleInWhichTheRequestPathStartedOneEnds) {
  if (kBuild.booked_prefetch) GTEST_SKIP() << "no request-path test in this build";
  for (const std::int64_t stamped : {kNow, kNow + 1}) {
    restart();
    ic->prefetch_IF5_xt = stamped;
    ic->prefetch_IF5_tr = 1;  // any thread's start
    step(0x45000);
    run_until(kRequestAt + 1);
    EXPECT_EQ(counted(5), stamped == kNow + 1 ? 1 : 0);
    EXPECT_EQ(prefetch_requests.size(), stamped == kNow + 1 ? 0u : 1u);
  }
}

TEST_F(Prefetch, AMissStampedForTheRequestCycleLeavesTheStepsAgentToIt) {
  if (kBuild.booked_prefetch) GTEST_SKIP() << "always handed over in this build";
  ic->gps_request[kRequestAt % 5].xt = kRequestAt;
  model::ref& r = step(0x45000);
  run_until(kRequestAt + 1);
  ASSERT_EQ(prefetch_requests.size(), 1u);
  EXPECT_NE(prefetch_requests[0].data, &r);  // a new agent on a copy
  EXPECT_EQ(prefetch_requests[0].seen.r_addr_a, 0x45080);
}

TEST_F(Prefetch, TheFourThreadStepBooksItsReadOfTheNextLine) {
  if (!kBuild.booked_prefetch) GTEST_SKIP() << "no booking in this build";
  step(0x45000, 0x1000);
  const model::Wr_rd_block_tag& b = ic->wr_rd_block[2][(kNow + 1) % 20];
  EXPECT_EQ(b.xt, kNow + 1);
  EXPECT_EQ(b.addr, 0x1080);
}

// A step on request entry 2's own line, killed by a chain kill of its own
// start cycle or later.
TEST_F(Prefetch, AChainKillStopsAStepOnAnEntrysOwnLine) {
  for (const std::int64_t kill : {kNow - 1, kNow}) {
    restart();
    outstanding(0, 2, 0x1044, 0x45044, 0);
    ic->kill_chain_prefetch_time = kill;
    model::ref& r = reference();
    r.x = 2;
    run_in(kNow, m::ifetch_unit::prefetch_prefetch_ref, ifu, r);
    run_until(kRequestAt + 1);
    ASSERT_EQ(prefetch_requests.size(), kill < kNow ? 1u : 0u) << kill;
    if (kill < kNow) {
      EXPECT_EQ(r.r_addr_a, 0x45000);  // the entry's line, not the next
      EXPECT_EQ(r.addr, 0x1000);
      EXPECT_EQ(r.demand, 2);
    }
  }
}

TEST_F(Prefetch, TheOlderEnginePostsItsOwnRequestUnlessItsFilterHoldsTheLine) {
  for (const bool filtered : {false, true}) {
    restart();
    if (filtered) ifu->previous_prefetch[0] = {.laddr = model::fetch::l1i_real_tag_of(0x45100), .tag2 = 7, .tstamp = 2};
    model::ref& r = reference();
    r.r_addr_a = 0x45000;
    r.r_addr_b = 7;
    r.addr = 0x1000;
    run_in(kNow, m::ifetch_unit::nsa2_smt_prefetch_ref, ifu, r);  // moves on one line, the step one more
    run_until(kNow + 1 + kBuild.prefetch_wait);
    EXPECT_EQ(counted(5), filtered ? 1 : 0);
    if (filtered) continue;
    EXPECT_EQ(k->ifu_req.cmd, 2);
    EXPECT_EQ(k->ifu_req.addr, 0x45100);
    EXPECT_EQ(k->ifu_req.core_id, 0x1100);
    EXPECT_EQ(k->ifu_req.lmqid, 4 + (0x1100 >> 2));
    EXPECT_EQ(ic->a_gps_fetch_req, 1);
    EXPECT_EQ(st->POWER_IC_PRE_STATS[0][1].count, 1);
  }
}

}  // namespace
}  // namespace imiss_test
