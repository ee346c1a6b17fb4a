// Fetch redirects on a hand-filled trace ring: the flush refetch's restart
// point and spin wait, the branch-mispredict redirect's queue release and
// holds, the bc+8 skip and which BHT redirects fetch in the same call.
#include "tests/model/front/branch/biq_busy_check.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

// Puts the fetch agent into a redirect state by hand and checks where it restarts, what it
// releases and whether it also fetches in that cycle. The fixture's helpers fill in a flush (state
// 6) or a misprediction (state 3), and the BHT cases set state 4 themselves. start_fetch then
// starts the agent once and run_until carries it through the cycles, so a test with two passes
// calls start_fetch only in the first. The agent that lowers branch counts later is replaced by a
// recorder, whose globals show what it was handed.
constexpr std::int64_t kNow = kStart;

// The agent that lowers the thread's branch counts later: what its copy of
// the fetch agent's record holds.
int queue_clears = 0;
// The values are copied out while the recorder runs, so a test can read them after the agent's
// record is done with.
std::int64_t cleared_ctr = 0, cleared_link = 0;
kernel::Task<> record_queue_clear(kernel::Ctx c) {
  ++queue_clears;
  cleared_ctr = c.data<model::ctrl>()->ctr;
  cleared_link = c.data<model::ctrl>()->link;
  co_return;
}
// Initialising this constant installs the recorder before the tests run; the value itself is not
// read.
const bool clear_replaced =
    model::replace_method_for_test<&record_queue_clear>(m::ifetch_unit::biq_ext_clear_on_bru_ctrl);

class Redirect : public FetchTest {
 protected:
  // The base set-up comes first because it provides the units that current_at writes to. The call
  // counter is a global that outlives a test, so it is zeroed here.
  void SetUp() override {
    FetchTest::SetUp();
    queue_clears = 0;
    current_at(0, 0x1000);
  }
  // A flush of thread 0 at instruction `id` of kind `kind`.
  void flush_at(std::int64_t id, std::int64_t kind) {
    ifu->fetch_state = 6;
    ifu->type_of_flush = kind;
    map->flush[0].id = id;
    map->flush[0].on = 1;
  }
  // A misprediction of the branch with queue tag `tag`, instruction id `id`.
  model::My_BIQ_tag& mispredicted(std::int64_t tag, std::int64_t id, std::int64_t target) {
    ifu->fetch_state = 3;
    ifu->resolve_btag = tag;
    ifu->resolve_addr = target;
    // Tags keep counting up while the queue is a ring, so a tag's entry is its remainder by the
    // queue size.
    model::My_BIQ_tag& b = ifu->BIQ[tag % model::kBiqEntries];
    // The used flag is set through the helper because a mask of used entries is kept beside the
    // flags, and the two must agree (biq_mask_agrees).
    model::branch::set_biq_used(*ifu, tag % model::kBiqEntries, 1);
    b.id = id;
    return b;
  }
  bool fetched_in(std::int64_t cycle) const { return ifu->last_ifetch_time == cycle; }
};

TEST_F(Redirect, AFlushInsideAnExpandedInstructionRestartsAtItsFirstPiece) {
  // The passes share one trace and one running agent, so their ids lie 10 apart and the second
  // pass runs one cycle later.
  for (const std::int64_t milli : {0, 1}) {
    SCOPED_TRACE(milli);
    flush_at(99 + 10 * milli, 4);
    model::Inst_tag& piece = tr->I[100 + 10 * milli];
    // The instruction after the flush point is the third piece of its expansion, so the restart
    // goes back two: from 100 to 98, and from 110 to 108 in the second pass.
    piece.expand_seq = 3;
    piece.expand_type = milli;
    piece.iaddr = 0x2008;
    if (milli == 0) start_fetch();
    run_until(kNow + milli);
    EXPECT_EQ(tr->resolve, 98 + 10 * milli);
    // Only an expansion of type 1 leaves the id of the interrupted piece, 110, for decode; type 0
    // leaves 0.
    EXPECT_EQ(ifu->decode_milli_restart, milli ? 110 : 0);
    EXPECT_EQ(ifu->resolve_addr, 0x2008);
    EXPECT_EQ(tr->why_fetch, 5);
    EXPECT_EQ(st->wg_if[0].x, 0);
    const Group& g = *model::fetch::group(ifu->ifetch_decode_buf);
    EXPECT_EQ(g.fetch_addr, 0x2008);
    EXPECT_EQ(g.origin, 5);
    EXPECT_EQ(g.get_eat, 5);
    EXPECT_EQ(g.flush_type, 4);
    EXPECT_EQ(ifu->fetch_state, 9);
    EXPECT_EQ(ifu->spin_wait_time, kBuild.threads == 4 ? 5 : 7);
    EXPECT_EQ(st->flush_ifetching[0].xtime, kNow + milli);
  }
}

TEST_F(Redirect, AWrongPathRestartSetsTheRestartIdAndKeepsTheAddress) {
  flush_at(800000000, 4);
  // On the wrong path the address is not taken from the trace, so the one already set here must
  // still be there afterwards.
  ifu->resolve_addr = 0x3000;
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(tr->resolve, 800000001);
  EXPECT_EQ(ifu->resolve_addr, 0x3000);
  EXPECT_EQ(st->wg_if[0].x, 1);
}

TEST_F(Redirect, AFlushReleasesTheBranchQueueBackToTheFlushPoint) {
  ifu->alloc_btag = 13;
  for (std::int64_t tag = 9; tag < 13; ++tag) {
    model::My_BIQ_tag& e = ifu->BIQ[tag];
    // Tags 9 to 12 get ids 90, 95, 100 and 105. Tag 11 is the one branch-and-link and tag 12 the
    // one of type 5, so releasing these two lowers each link counter by one.
    e = {.id = 90 + 5 * (tag - 9), .br_type = tag == 12 ? 5 : 2, .branch_and_link = tag == 11 ? 1 : 0};
    // The confidences come out as 1, 2, 3 and 0, so the two released entries, 11 and 12, fall in
    // classes 3 and 0.
    e.br_confidence = tag % 4;
    model::branch::set_biq_used(*ifu, tag, 1);
  }
  ifu->number_br_link_ctr = ifu->number_br_and_link = 1;
  bru->shared_biqs[4].count = 4;
  flush_at(96, 4);  // entries 11 (id 100) and 12 (id 105) are after the flush
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(ifu->alloc_btag, 11);
  EXPECT_EQ(ifu->BIQ[10].used, 1);
  EXPECT_EQ(ifu->BIQ[11].used + ifu->BIQ[12].used, 0);
  EXPECT_EQ(ifu->BIQ[12].id, 0);
  EXPECT_TRUE(model::branch::biq_mask_agrees(*ifu));
  EXPECT_EQ(ifu->number_br_link_ctr, 0);
  EXPECT_EQ(ifu->number_br_and_link, 0);
  EXPECT_EQ(bru->shared_biqs[4].count, 2);
  // Entry 4 is the total over the confidence classes, and went from 4 to 2. The class counts were
  // not filled in, so one release takes each from 0 to -1.
  EXPECT_EQ(bru->shared_biqs[3].count, -1);
  EXPECT_EQ(bru->shared_biqs[0].count, -1);
}

class RedirectShortFlush : public Redirect, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(RedirectShortFlush, FetchResumesTwoCyclesAfterTheFlush) {
  // These kinds skip the spin wait: the agent is back in state 0 by the next cycle and fetches in
  // the one after.
  flush_at(99, GetParam());
  start_fetch();
  run_until(kNow + 1);
  EXPECT_EQ(ifu->consecutive_ifetches, 0);
  EXPECT_EQ(ifu->fetch_state, 0);
  run_until(kNow + 2);
  EXPECT_TRUE(fetched_in(kNow + 2));
  EXPECT_EQ(ifu->consecutive_ifetches, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RedirectShortFlush, ::testing::Values(50, 51, 52, 54, 56, 60, 62));

TEST_F(Redirect, AMispredictionRestartsBehindTheBranchAndFetchesInTheSameCall) {
  mispredicted(10, 200, 0x4000);
  // The next tag to hand out is directly behind the mispredicted branch, so the release has
  // nothing to walk.
  ifu->alloc_btag = 11;
  ifu->resolve_taken = 1;
  // An older branch in use shows that the release does not reach back past the mispredicted one.
  model::branch::set_biq_used(*ifu, 9, 1);
  start_fetch();
  run_until(kNow);
  EXPECT_TRUE(fetched_in(kNow));
  EXPECT_EQ(ifu->decode_buf[0].fetch_addr, 0x4000);
  EXPECT_EQ(ifu->decode_buf[0].path, 2);
  EXPECT_EQ(ifu->decode_buf[0].origin, 4);
  EXPECT_EQ(tr->resolve, 201);
  EXPECT_EQ(tr->why_fetch, 3);
  EXPECT_EQ(st->fetch_state, 1);
  // The youngest branch: nothing younger to release.
  EXPECT_EQ(ifu->alloc_btag, 11);
  EXPECT_EQ(ifu->BIQ[9].used, 1);
  EXPECT_EQ(ifu->BIQ[10].used, 1);
  EXPECT_TRUE(model::branch::biq_mask_agrees(*ifu));
  EXPECT_EQ(queue_clears, 0);
}

TEST_F(Redirect, TheStartUpRedirectFetchesTheFirstGroupAtTheStartingAddressInTheSameCall) {
  // Start-up shares the misprediction state. With tag 0 and id 0 in the queue, the same arithmetic
  // gives trace id 1 and next tag 1.
  ifu->fetch_state = 3;  // as the core start-up leaves it
  ifu->resolve_addr = tr->starting_addr = 0x10000;
  start_fetch();
  run_until(kNow);
  EXPECT_TRUE(fetched_in(kNow));
  EXPECT_EQ(ifu->decode_buf[0].fetch_addr, 0x10000);
  EXPECT_EQ(ifu->decode_buf[0].fetch_count, 0);
  EXPECT_EQ(ifu->ifetch_count, 1);
  EXPECT_EQ(tr->do_ifetch, 1);
  EXPECT_EQ(tr->resolve, 1);
  EXPECT_EQ(ifu->alloc_btag, 1);
}

TEST_F(Redirect, AMispredictionReleasesTheYoungerBranchesAndLowersTheirCountsLater) {
  mispredicted(10, 200, 0x4000);
  ifu->alloc_btag = 13;
  // Type 5 adds to the ctr count and branch_and_link to the link count. Unlike a flush, which
  // lowers the thread's counters in its own call, a misprediction hands both numbers to the later
  // agent.
  ifu->BIQ[11] = {.br_type = 5};
  ifu->BIQ[12] = {.br_type = 2, .branch_and_link = 1};
  for (const std::int64_t tag : {11, 12}) model::branch::set_biq_used(*ifu, tag, 1);
  bru->shared_biqs[4].count = 2;
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(ifu->alloc_btag, 11);
  EXPECT_EQ(ifu->BIQ[11].used + ifu->BIQ[12].used, 0);
  EXPECT_TRUE(model::branch::biq_mask_agrees(*ifu));
  EXPECT_EQ(bru->shared_biqs[4].count, 0);
  EXPECT_EQ(queue_clears, 1);
  EXPECT_EQ(cleared_ctr, 1);
  EXPECT_EQ(cleared_link, 1);
}

TEST_F(Redirect, EverySixteenthMispredictionHoldsFetchTwoCyclesOn) {
  mispredicted(10, 200, 0x4000);
  ifu->alloc_btag = 11;
  // One short of sixteen: this misprediction completes the round, resets the counter and stamps a
  // hold two cycles ahead in a ring of five. Fetch still runs at kNow and kNow + 1, and the hold
  // stops it at kNow + 2.
  ifu->nth_br_flush = 15;
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(ifu->hold_ifar_on_nth_br[(kNow + 2) % 5].xt, kNow + 2);
  EXPECT_EQ(ifu->nth_br_flush, 0);
  EXPECT_TRUE(fetched_in(kNow));
  run_until(kNow + 2);
  EXPECT_EQ(ifu->last_ifetch_time, kNow + 1);
  EXPECT_EQ(hold_count(3), 1);
}

TEST_F(Redirect, ATakenConvertedBcPlus8BranchSkipsItsShadow) {
  if (!kBuild.bcp8_skip) GTEST_SKIP() << "no bc+8 skip in this build";
  for (const std::int64_t taken : {0, 1}) {
    SCOPED_TRACE(taken);
    const std::int64_t id = 200 + 10 * taken;
    mispredicted(10 + taken, id, 0x4000);
    ifu->alloc_btag = 11 + taken;
    tr->I[id].bcp8 = 10;
    tr->I[id].actually_taken = taken;
    // The shadow is two instructions, one of two pieces and one of a single piece. For the taken
    // branch, id 210, ids 211 to 213 are skipped and the trace resumes at 214; the untaken one, id
    // 200, resumes at 201.
    tr->I[id + 1].bcp8 = 1;
    tr->I[id + 1].expand_max = 2;
    tr->I[id + 3].bcp8 = 2;
    tr->I[id + 3].expand_max = 1;
    if (taken == 0) start_fetch();
    run_until(kNow + taken);
    EXPECT_EQ(tr->resolve, id + 1 + (taken ? 3 : 0));
  }
}

struct BhtCase {
  const char* name;
  std::int64_t kind;
  // 1 is a redirect to not taken, 2 a redirect to taken.
  std::int64_t tage_redirect;     // of the predicting group
  std::int64_t pattern_redirect;  // of the predicting group
  std::int64_t penalty;           // pattern_redirect_pen
  bool fetches_now;
  // Whether a hold is stamped for the next cycle.
  bool tage_block;
};

// Without this, a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const BhtCase& c, std::ostream* os) { *os << c.name; }

class BhtRedirect : public Redirect, public ::testing::WithParamInterface<BhtCase> {};

TEST_P(BhtRedirect, FetchesTheRedirectedGroupInTheSameCallOrNot) {
  const BhtCase& k = GetParam();
  // Groups 3 to 5 lie at 0x1060, 0x1080 and 0x10a0; group 3 made the prediction and the other two
  // were fetched after it.
  for (std::int64_t n = 3; n < 6; ++n) fetched(n, 2, kNow - 6 + n).fetch_addr = 0x1000 + 32 * n;
  Group& p = ifu->decode_buf[3];
  p.tage_redirect = k.tage_redirect;
  p.pattern_redirect = k.pattern_redirect;
  p.inst[0].id = 50;
  ifu->quartets_in_use = 6;
  ifu->ifetch_count = 6;
  ifu->pending_BHT_ifetch_count = 3;
  ifu->pending_BHT_br_type = k.kind;
  ifu->bht_specs = {.resolve_taken = 1, .resolve_addr = 0x5000};
  bru->pattern_redirect_pen = k.penalty;
  ifu->fetch_state = 4;
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(fetched_in(kNow), k.fetches_now);
  EXPECT_EQ(ifu->tage_block_t, k.tage_block ? kNow + 1 : 0);
  EXPECT_EQ(tr->why_fetch, 4);
  const bool tage_not_taken = k.tage_redirect == 1;
  // A redirect to not taken fetches the predicting group again from its own address, 0x1060.
  // Otherwise the group behind it is refilled from the redirect target.
  const std::int64_t first = tage_not_taken ? 3 : 4;  // the restart group
  EXPECT_EQ(ifu->decode_buf[first].fetch_addr, tage_not_taken ? 0x1060 : 0x5000);
  // The count is set back to the restart group and moves on by one only if that group was fetched
  // in this call.
  EXPECT_EQ(ifu->ifetch_count, first + (k.fetches_now ? 1 : 0));
  EXPECT_EQ(ifu->decode_buf[5].used, 0);
}

// Without a redirect mark the kind alone decides. A pattern redirect decides by its penalty
// instead: 0 lets kind 0x40 fetch at once, 1 stops kind 2, and 2 also stamps the hold.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BhtRedirect,
    ::testing::Values(BhtCase{"Kind0Ends", 0, 0, 0, 0, false, false}, BhtCase{"Kind1Ends", 1, 0, 0, 0, false, false},
                      BhtCase{"Kind2FetchesNow", 2, 0, 0, 0, true, false},
                      BhtCase{"Kind40Ends", 0x40, 0, 0, 0, false, false},
                      BhtCase{"Kind41Ends", 0x41, 0, 0, 0, false, false},
                      BhtCase{"ARefetchedKind0FetchesNow", 100, 0, 0, 0, true, false},
                      BhtCase{"ATageTakenRedirectEndsAndHolds", 2, 2, 0, 0, false, true},
                      BhtCase{"ATageNotTakenRedirectFetchesThePredictorAgain", 2, 1, 0, 0, true, false},
                      BhtCase{"APatternRedirectWithPenalty0FetchesNow", 0x40, 0, 1, 0, true, false},
                      BhtCase{"APatternRedirectWithPenalty1Ends", 2, 0, 1, 1, false, false},
                      BhtCase{"APatternRedirectWithPenalty2EndsAndHolds", 2, 0, 1, 2, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

using RedirectDeathTest = Redirect;

TEST_F(RedirectDeathTest, AReleasedEntryWithAnImpossibleConfidenceStopsTheRun) {
  mispredicted(10, 200, 0x4000);
  ifu->alloc_btag = 12;
  // Confidence classes run from 0 to 3. The entry must be younger than the mispredicted branch and
  // in use, or the release would never look at its class.
  ifu->BIQ[11] = {.br_confidence = 4};
  model::branch::set_biq_used(*ifu, 11, 1);
  start_fetch();
  EXPECT_EXIT(run_until_stop(kNow), ::testing::ExitedWithCode(1),
              " ifu brconf 4 \\? t 10.000000 FATAL INTERNAL ERROR: zel based time 10.000000.");
}

TEST_F(RedirectDeathTest, AFetchStateOutsideTheTableIsARuntimeError) {
  ifu->fetch_state = 10;
  start_fetch();
  EXPECT_EXIT(run_until_stop(kNow), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127358");
}

TEST_F(RedirectDeathTest, AMasterStateOutsideZeroAndOneIsARuntimeError) {
  if (kBuild.threads == 1) GTEST_SKIP() << "one thread has no master fetch agent";
  map->initialied_centralized_ifetcher = 2;
  start_fetch();
  EXPECT_EXIT(run_until_stop(kNow), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127315");
}

}  // namespace
}  // namespace fetch_test
