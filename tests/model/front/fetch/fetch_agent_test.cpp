// The fetch agent's fetch of one group in cycle kStart: the EAT limit, the
// reload-write block, the group's quartets and sequential address, the ring's
// wrap and a full ring; the underflow stop of the agent's buffer update; the
// first pass's banner; the spin counts and the quartet histogram.
#include <cstdlib>

#include "model/front/fetch/l1i_directory.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

constexpr std::int64_t kNow = kStart;

// Shared by the whole program, so a test that checks it has to zero it first.
int banners = 0;
// Takes the place of the banner printer and counts its calls instead of printing.
kernel::Task<> count_banner(kernel::Ctx) {
  ++banners;
  co_return;
}
// Initialized at namespace scope so that the replacement is in place before the tests run; the
// variable itself is not read.
const bool banner_replaced = model::replace_method_for_test<&count_banner>(m::ifetch_unit::print_cache_config_ctrl);

class FetchAgent : public FetchTest {
 protected:
  // Thread 0 fetches group n at addr in cycle kNow.
  // The trace reader's next instruction (id 40) is at addr: the correct path.
  Group& about_to_fetch(std::int64_t n, std::int64_t addr) {
    // State 0 lets the agent fetch. Placing the reader's instruction 40 at the same address is
    // what gives the group its fetch_iid of 40 in the tests below.
    ifu->fetch_state = 0;
    tr->head_count = 40;
    tr->I[40].iaddr = addr;
    return current_at(n, addr);
  }
  // An entry with an iid, an acquire time in the past and no release time is in use. n must not
  // exceed kEat, the size of the table.
  void hold_eat_entries(std::int64_t n) {
    for (std::int64_t k = 0; k < n; ++k) map->complete[0].eat[k] = {.iid = 10 + k, .iid_op = 10 + k, .acq_t = 1};
  }
};

TEST_F(FetchAgent, AGroupFetchedAtWordThreeHoldsTwoQuartetsAndTheNextStartsAtTheFollowingSector) {
  // Sectors are 32 bytes, or eight words in two quartets. Address 0x100c is word 3, still in the
  // first quartet, so both quartets are fetched and the next group starts at 0x1020, with 0x1040
  // as the address after it.
  Group& g = about_to_fetch(3, 0x100c);
  tr->I[40].raddr_a = 0x45000;
  tr->I[40].raddr_b = 7;
  // Stale sources must be cleared by the fetch, or this group would appear to have missed too.
  g.i_data_src = 4;  // left by an earlier group's miss in this buffer
  g.i_trans_src = 3;
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(g.used, 1);
  EXPECT_EQ(g.fetch_count, 3);
  EXPECT_EQ(g.i_data_src, 0);
  EXPECT_EQ(g.i_trans_src, 0);
  EXPECT_EQ(g.fetch_time, kNow);
  EXPECT_EQ(g.quartets_used, 2);
  EXPECT_EQ(ifu->quartets_in_use, 2);
  EXPECT_EQ(ifu->ifetch_count, 4);
  const Group& next = *model::fetch::group(ifu->ifetch_decode_buf);
  EXPECT_EQ(&next, &ifu->decode_buf[4]);
  EXPECT_EQ(next.fetch_addr, 0x1020);
  EXPECT_EQ(next.target_addr, 0x1040);
  EXPECT_EQ(next.fetch_count, 4);
  EXPECT_EQ(tr->do_ifetch, 1);
  EXPECT_EQ(tr->dbuf.addr, &g);
  // The charge of 2 quartets is scheduled ifu_fetch cycles ahead, whereas the fetch time is noted
  // in the current cycle's entry.
  EXPECT_EQ(ifu->ifu_clb[(kNow + bru->ifu_fetch) % 10].ifu, 2);
  EXPECT_EQ(ifu->ifu_clb[kNow % 10].fetch_time, kNow);
  EXPECT_EQ(g.fetch_iid, 40);
  EXPECT_EQ(g.wg, 0);
  EXPECT_EQ(if_count(4), 1);
  EXPECT_EQ(g.r_fetch_addr_a, 0x45000);
  // Its access agent took the fetch's translation and filled the infinite cache.
  EXPECT_EQ(g.stager_valid_time, kNow + 1);
  // The fill goes into the last way of the set. Its first tag is the real address without the
  // 128-byte line offset, 0x45000 >> 7 = 0x8a0, and its second is raddr_b.
  const model::Dir3_tag& way = ic->dir[model::fetch::l1i_set_of(0x100c)][model::fetch::kL1iWays - 1];
  EXPECT_EQ(way.tag1, 0x45000 >> 7);
  EXPECT_EQ(way.tag2, 7);
}

TEST_F(FetchAgent, AGroupFetchedAtWordFourHoldsOneQuartet) {
  // Offset 0x10 in the sector at 0x1060 is word 4, the start of the second quartet, so one quartet
  // is left.
  Group& g = about_to_fetch(3, 0x1070);  // the line's last sector: not extended into the next
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(g.quartets_used, 1);
  EXPECT_EQ(g.duble, 0);
  EXPECT_EQ(model::fetch::group(ifu->ifetch_decode_buf)->fetch_addr, 0x1080);
}

TEST_F(FetchAgent, TheBufferAfterTheLastOfTheRingIsTheFirst) {
  about_to_fetch(kDecodeBufs - 1, 0x1000);
  start_fetch();
  run_until(kNow);
  // The group number keeps counting past the ring's size; only the buffer index wraps, so buffer 0
  // now holds group number kDecodeBufs.
  EXPECT_EQ(ifu->ifetch_count, kDecodeBufs);
  EXPECT_EQ(model::fetch::group(ifu->ifetch_decode_buf), &ifu->decode_buf[0]);
  EXPECT_EQ(ifu->decode_buf[0].fetch_count, kDecodeBufs);
}

TEST_F(FetchAgent, AFullRingIsDumpedAndNothingIsFetched) {
  Group& g = about_to_fetch(3, 0x1000);
  // The agent needs the following buffer free as well as its own. With buffer 4 in use it reports
  // the overflow and leaves group 3 and the group number unchanged.
  ifu->decode_buf[4].used = 1;
  start_fetch();
  testing::internal::CaptureStderr();
  run_until(kNow);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" ifetch+1 4 is used ! time 10.000000 "), std::string::npos) << err;
  EXPECT_NE(err.find(" decode_buf overflow fetch 3 3 ifu_clb_count 0 bufs " + std::to_string(kDecodeBufs)),
            std::string::npos);
  EXPECT_EQ(g.used, 0);
  EXPECT_EQ(ifu->ifetch_count, 3);
}

class FetchAgentEat : public FetchAgent, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(FetchAgentEat, TheEatStopsFetchWhenItHasNoFreeEntry) {
  // The two values straddle the limit: with kEat - 1 entries held, the one free entry still allows
  // the fetch, and with kEat held it is refused.
  const std::int64_t held = GetParam();
  const bool full = held == model::fetch::kEat;
  Group& g = about_to_fetch(3, 0x1000);
  hold_eat_entries(held);
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(ifu->ifu_eat_count, held);
  EXPECT_EQ(g.used, full ? 0 : 1);
  // A refused fetch arms the EAT reset five cycles ahead and records the reason in the path, the
  // hold count and ifu_cant_go.
  EXPECT_EQ(ifu->eat_full_reset_t, full ? kNow + 5 : 0);
  EXPECT_EQ(g.path, full ? 3 : 0);
  EXPECT_EQ(hold_count(6), full ? 1 : 0);
  EXPECT_EQ(ifu->ifu_cant_go, full ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(HeldEntries, FetchAgentEat, ::testing::Values(model::fetch::kEat - 1, model::fetch::kEat));

class FetchAgentReload : public FetchAgent, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(FetchAgentReload, AReloadWriteBlocksTheFetchOfItsSectorAndOfItsPartnerForTypeTwo) {
  const std::int64_t type = GetParam();
  Group& g = about_to_fetch(3, 0x1060);  // sector 3
  // The slot is the cycle modulo 20 and xt must match the current cycle. Sectors 2 and 3 form one
  // 64-byte pair: a type 2 write to sector 2 also blocks sector 3, a type 0 write does not.
  ic->wr_rd_block[1][kNow % 20] = {.xt = kNow, .type = type, .addr = 0x1040, .sectors = 1};  // writes sector 2
  start_fetch();
  run_until(kNow);
  EXPECT_EQ(g.used, type == 2 ? 0 : 1);
  EXPECT_EQ(ifu->ifu_can_go, type == 2 ? 4 : 1);
  EXPECT_EQ(hold_count(2), type == 2 ? 1 : 0);
  // The 2 quartets of the blocked fetch are given back through the ring, rjt_fetch cycles after
  // the entry a fetch is charged in.
  EXPECT_EQ(ifu->ifu_clb[(kNow + bru->ifu_fetch + bru->rjt_fetch) % 10].rjt_corr, type == 2 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(WriteTypes, FetchAgentReload, ::testing::Values(0, 2));

using FetchAgentDeathTest = FetchAgent;

// The agent's own buffer update: a release above the count holds the rest of
// the cycle (no fetch) and stops the run a cycle later.
TEST_F(FetchAgentDeathTest, ABufferUnderflowHoldsTheFetchAndStopsTheRunACycleLater) {
  const Group& g = about_to_fetch(3, 0x100c);
  ifu->ifu_clb_count = 1;
  ifu->ifu_clb[kNow % 10].idu = 3;
  start_fetch();
  // The block runs in a child process. Exit code 2 marks a fetch that went ahead in the underflow
  // cycle, which keeps it apart from the expected stop with code 1.
  EXPECT_EXIT(
      {
        run_until(kNow);
        if (g.used != 0) std::exit(2);
        run_until_stop(kNow + 1);
      },
      ::testing::ExitedWithCode(1),
      " ifu_clb_count negative count 1 subtract 3 trace 0 t 10.000000 .*FATAL INTERNAL ERROR: zel based time "
      "11.000000.");
}

TEST_F(FetchAgent, TheFirstFetchAgentPrintsTheBannerOnce) {
  banners = 0;
  // Both flags are cleared so that the next agent pass counts as the first one.
  map->init_interface = 0;
  map->initialied_centralized_ifetcher = 0;
  ifu->fetch_state = 1;
  // Time is brought to the cycle before kNow so that the agents of all threads start in the same
  // cycle and compete to print the banner; one of them does.
  run_until(kNow - 1);
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    const std::string name = t == 0 ? "IFU" : "IFU" + std::to_string(t);
    start<model::ctrl>(m::ifetch_unit::fetch_ctrl, instance<model::ifetch_unit>(name.c_str()));
  }
  run_until(kNow);  // multi-thread agents go on to the core start-up in the next cycle
  EXPECT_EQ(banners, 1);
  EXPECT_EQ(map->init_interface, 1);
  EXPECT_EQ(st->the_real_number_of_traces, CORVANE_THREADS);
  EXPECT_EQ(ic->all_threads, kBuild.all_threads);
}

// A type of flush with its expected spin count, the second value being for builds with four
// threads and the first for the others.
struct SpinCase {
  std::int64_t kind, spin, spin_four_threads;
};

class SpinWait : public FetchTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinWait, TheSpinCountFollowsTheKindOfFlush) {
  ifu->type_of_flush = GetParam().kind;
  run(m::ifetch_unit::get_spin_wait_time_ctrl);
  run_until(kNow);
  EXPECT_EQ(ifu->spin_wait_time, kBuild.threads == 4 ? GetParam().spin_four_threads : GetParam().spin);
  // The state and the stage are the same for each listed kind, including those with a spin count
  // of 0.
  EXPECT_EQ(ifu->fetch_state, 9);
  EXPECT_EQ(ifu->stage_state, 1);
}

// Each kind may appear once, because the test name is built from it and names within a suite must
// be unique.
INSTANTIATE_TEST_SUITE_P(Kinds, SpinWait,
                         ::testing::Values(SpinCase{0, 12, 5}, SpinCase{3, 12, 5}, SpinCase{4, 7, 5},
                                           SpinCase{8, 7, 5}, SpinCase{6, 11, 11}, SpinCase{41, 4, 3},
                                           SpinCase{46, 4, 3}, SpinCase{53, 4, 3}, SpinCase{57, 4, 3},
                                           SpinCase{59, 4, 3}, SpinCase{50, 0, 0}, SpinCase{52, 0, 0},
                                           SpinCase{54, 0, 0}, SpinCase{56, 0, 0}, SpinCase{60, 0, 0},
                                           SpinCase{62, 0, 0}, SpinCase{9, 6, 4}, SpinCase{47, 6, 4},
                                           SpinCase{100, 6, 4}),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

TEST_F(FetchTest, TheQuartetHistogramStopsAtItsLastBucket) {
  // With every buffer holding a group of 2 quartets the total passes 39, so it is counted in
  // bucket 39, the last, and the running total is capped at the same value.
  for (std::int64_t n = 0; n < kDecodeBufs; ++n) fetched(n, 2, kNow - 1);
  run(m::ifetch_unit::update_clb_stat_ctrl);
  run_until(kNow);
  EXPECT_EQ(st->IF_CLB[0][0][39].count, 1);
  EXPECT_EQ(map->if_total_clb_count, 39);
}

}  // namespace
}  // namespace fetch_test
