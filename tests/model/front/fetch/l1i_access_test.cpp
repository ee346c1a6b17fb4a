// The L1I access agent of one group fetched in cycle kStart: its start, the
// infinite cache, the finite cache's hit path on a hand-filled directory and
// the settling cycles of a miss. Paths that reach units not built yet are run
// only up to the cycle before.
#include "kernel/agents.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

using model::fetch::kL1iWays;

constexpr std::int64_t kNow = kStart;
constexpr std::int64_t kReal = 0x45000;  // real address of the group
constexpr std::int64_t kRealB = 7;

class L1iAccess : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    harness.fetch_turn = true;
    start<model::ctrl>(m::ifetch_unit::stage_ctrl, ifu);  // marks the fetch turn
    st->inf_IL1 = 1;
    ic->all_threads = kBuild.all_threads;
    ic->thread[0].bits = 1;
  }

  // Group 5 fetched at addr in cycle kNow, group 6 the next one.
  Group& fetched_at(std::int64_t addr) {
    Group& g = fetched(5, ((addr >> 2) & 7) < 4 ? 2 : 1, kNow);
    g.fetch_addr = addr;
    g.target_addr = model::fetch::next_sector_address(addr, 0);
    model::fetch::refer(ifu->istage_decode_buf, *ifu, &g);
    ifu->ifetch_count = 6;
    model::fetch::prepare_current(*ifu, g.target_addr);
    return g;
  }

  // Starts the access agent in cycle kNow.
  model::ref& access() {
    run_until(kNow - 1);
    model::ref& r = *start<model::ref>(m::ifetch_unit::L1I_access_ref, ifu);
    r.r_addr_a = kReal;
    r.r_addr_b = kRealB;
    return r;
  }

  model::Dir3_tag* set_of(std::int64_t addr) { return ic->dir[model::fetch::l1i_set_of(addr)]; }

  // A way holding the group's line, valid for the threads in `threads`.
  model::Dir3_tag& holding(std::int64_t addr, int way, std::int64_t threads) {
    model::Dir3_tag& w = set_of(addr)[way];
    w.tag1 = model::fetch::l1i_real_tag_of(kReal);
    w.tag2 = kRealB;
    w.ea_tag = model::fetch::l1i_ea_tag_of(addr);
    w.tstamp = 3;
    w.trace_field = threads;
    for (auto& s : w.sector) s.valid = 1;
    return w;
  }

  std::int64_t ic_count(int k) const { return st->IC[0][0][k].count; }
};

class L1iAccessWaiting : public L1iAccess, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(L1iAccessWaiting, AThreadThatAlreadyWaitsCountsTheAccessAndNothingElse) {
  ifu->fetch_state = GetParam();
  Group& g = fetched_at(0x1000);
  access();
  run_until(kNow);
  EXPECT_EQ(ic_count(0), 1);
  EXPECT_EQ(ic_count(19), 1);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][0].count, 0);
  EXPECT_EQ(g.stager_valid_time, 0);
  EXPECT_EQ(set_of(0x1000)[0].tstamp, 0);
}

INSTANTIATE_TEST_SUITE_P(FetchStates, L1iAccessWaiting, ::testing::Values(7, 8, 12));

TEST_F(L1iAccess, AnInfiniteCacheMissFillsTheOldestWayAndTheGroupIsStageableNextCycle) {
  Group& g = fetched_at(0x1000);
  model::Dir3_tag* set = set_of(0x1000);
  for (int w = 0; w < kL1iWays; ++w) set[w].tstamp = 20 + w;
  set[1].tstamp = set[kL1iWays - 2].tstamp = 4;  // equal oldest stamps: the higher way
  st->last_ierat_hit[0].size = 2;
  access();
  run_until(kNow);

  const model::Dir3_tag& filled = set[kL1iWays - 2];
  EXPECT_EQ(filled.tag1, model::fetch::l1i_real_tag_of(kReal));
  EXPECT_EQ(filled.tag2, kRealB);
  EXPECT_EQ(filled.ea_tag, model::fetch::l1i_ea_tag_of(0x1000));
  EXPECT_EQ(filled.tstamp, kNow);
  EXPECT_EQ(filled.trace_field, kBuild.all_threads);
  for (const auto& s : filled.sector) EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(set[1].tstamp, 4);
  EXPECT_EQ(g.stager_valid_time, kNow + 1);
  EXPECT_EQ(g.used, 1);
  EXPECT_EQ(st->last_ierat_hit[0].size, 2);  // no translation: the ERAT is not read

  EXPECT_EQ(ic_count(0), 1) << "a fetch counts once, at its start";
  EXPECT_EQ(ic_count(1), 1);
  EXPECT_EQ(st->IC_PROB[0][0][0].count, 1);
  EXPECT_EQ(st->IC_PROB[0][0][1].count, 1) << "the look-up's hit";
  EXPECT_EQ(st->icache_read, 1);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][0].count, 1);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][1].count, 1);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][4].count, 0);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][5].count, 1);
  EXPECT_EQ(st->POWER_EAD[1][1].count, 1);
  EXPECT_EQ(st->POWER_EAD[0][1].count, 1);
  EXPECT_EQ(ic->icache_port_time, kNow + 1);
  EXPECT_EQ(ifu->fetch_req_id, 1);
}

TEST_F(L1iAccess, AnInfiniteCacheHitRefreshesItsWayAndRevalidatesTheSector) {
  fetched_at(0x1048);  // sector 2, word 2 of it
  model::Dir3_tag& w = holding(0x1048, 3, 1);
  w.sector[2].valid = 0;
  ic->last_line[0] = {model::fetch::l1i_real_tag_of(kReal), kRealB};
  access();
  run_until(kNow);
  EXPECT_EQ(w.tstamp, kNow);
  EXPECT_EQ(w.sector[2].valid, 1);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][4].count, 1);  // the thread's last line again
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][6].count, 1);  // word pair 1 of its sector
}

class L1iAccessThreadBits : public L1iAccess, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(L1iAccessThreadBits, TheFiniteCacheHitsOnlyWhereTheLineIsValidForTheThread) {
  const std::int64_t threads = GetParam();
  const bool valid = (threads & 1) != 0;
  st->inf_IL1 = 0;
  Group& g = fetched_at(0x1000);
  holding(0x1000, 2, threads);
  access();
  run_until(kNow);
  EXPECT_EQ(g.stager_valid_time, valid ? kNow + 1 : 0);
  EXPECT_EQ(ic_count(1), valid ? 1 : 0);
  EXPECT_EQ(st->IC_PROB[0][0][1].count, ic_count(1));
  EXPECT_EQ(st->POWER_EAD[1][1].count, valid ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(TraceFields, L1iAccessThreadBits, ::testing::Values(2, 3));

TEST_F(L1iAccess, AHitOnAGroupAlreadyStageableKeepsItsStampAndExtension) {
  st->inf_IL1 = 0;
  Group& g = fetched_at(0x1014);
  g.stager_valid_time = 8;
  g.duble = 2;
  model::Dir3_tag& w = holding(0x1014, 0, 1);
  w.trace_ic = 1;  // brought in by another thread
  access();
  run_until(kNow);
  EXPECT_EQ(g.stager_valid_time, 8);
  EXPECT_EQ(g.duble, 2);
  EXPECT_EQ(w.tstamp, 3);
  EXPECT_EQ(w.line64[0].hit + w.line64[1].hit, 0);
  EXPECT_EQ(ic_count(2), 1);
  EXPECT_EQ(st->POWER_ICACHE_SHARE, 1);
  EXPECT_EQ(ic_count(1), 1);
}

TEST_F(L1iAccess, AFetchInTheUpperHalfOfASectorTakesTheNextSectorAlong) {
  if (!kBuild.misaligned_test) GTEST_SKIP() << "no misaligned fetch in this build";
  st->inf_IL1 = 0;
  Group& g = fetched_at(0x1014);
  ifu->quartets_in_use = 1;
  model::Dir3_tag& w = holding(0x1014, 0, 1);
  access();
  run_until(kNow);
  EXPECT_EQ(g.duble, 3);
  EXPECT_EQ(g.quartets_used, 2);
  EXPECT_EQ(ifu->quartets_in_use, 2);
  EXPECT_EQ(g.target_addr, 0x1030);
  const Group& next = *model::fetch::group(ifu->ifetch_decode_buf);
  EXPECT_EQ(next.fetch_addr, 0x1030);
  EXPECT_EQ(next.target_addr, 0x1040);
  EXPECT_EQ(w.tstamp, kNow);
  EXPECT_EQ(w.line64[(kReal >> 6) & 1].hit, 1);
}

// A miss of the finite cache: the lookup in kNow, settling checks in kNow + 1
// and kNow + 2, the redirect check in kNow + 3 and the nest-wait step, which
// asks the request coverage check (not built yet), from kNow + 3 on.
class L1iMiss : public L1iAccess {
 protected:
  void SetUp() override {
    L1iAccess::SetUp();
    st->inf_IL1 = 0;
    ifu->fetch_state = 0;
    fetched_at(0x1000);
  }
  void flush_at(std::int64_t cycle, std::int64_t reason) {
    st->flush_ifetching[0].xtime = cycle;
    st->fetch_state = reason;
  }
};

class L1iMissFlush : public L1iMiss, public ::testing::WithParamInterface<std::tuple<std::int64_t, std::int64_t>> {};

TEST_P(L1iMissFlush, AFlushWhileSettlingEndsTheAccessUnlessItIsABranchRedirect) {
  const auto [cycle, reason] = GetParam();
  flush_at(cycle, reason);
  model::ref& r = access();
  if (reason == 2) {
    run_until(kNow + 2);
    EXPECT_EQ(r.under_bht, 1);
    EXPECT_EQ(ic_count(19), 0);
  } else {
    run_until(kNow + 6);  // ended: the nest wait is never reached
    EXPECT_EQ(ic_count(19), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(CycleAndReason, L1iMissFlush,
                         ::testing::Combine(::testing::Values(kNow + 1, kNow + 2),
                                            ::testing::Values<std::int64_t>(2, 4, 5)));

class L1iMissRedirect : public L1iMiss, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(L1iMissRedirect, ARedirectOrFlushSeenInTheThirdCycleEndsTheAccess) {
  const std::int64_t state = GetParam();  // 0: a flush of the thread's fetch
  access();
  run_until(kNow + 2);
  if (state == 0)
    flush_at(kNow + 3, 4);
  else
    ifu->fetch_state = state;
  run_until(kNow + 6);  // ended: the nest wait is never reached
  EXPECT_EQ(ifu->ifetch_gps_requests, state == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(States, L1iMissRedirect, ::testing::Values(0, 3, 4, 6));

TEST_F(L1iMiss, AnAccessOvertakenByANewerRequestEndsWithoutOne) {
  ifu->L2ifar_id = 5;
  access();
  run_until(kNow + 6);
  EXPECT_EQ(ic_count(19), 1);
  EXPECT_EQ(ifu->fetch_state, 0);
}

TEST_F(L1iMiss, WhileSettlingAMissStampsTheRequestRingAndLeavesFetchAlone) {
  Group& younger = fetched(6, 2, kNow);
  access();
  run_until(kNow + 2);
  EXPECT_EQ(ic->gps_request[(kNow + 3) % 5].xt, kNow + 3);
  EXPECT_EQ(ifu->fetch_state, 0);
  EXPECT_EQ(younger.used, 1);
  EXPECT_EQ(ic_count(1), 0);
}

// A translated miss whose EA matches a way of another real line: the thread
// gives that way up and the group restarts as after a translation miss, its
// younger groups dropped; after three cycles and its port turn it looks up
// again.
TEST_F(L1iMiss, AnEaAliasGivesTheWayUpAndRestartsTheGroup) {
  Group& g = ifu->decode_buf[5];
  Group& younger = fetched(6, 2, kNow + 1);
  model::Dir3_tag& w = holding(0x1000, 2, 1);
  w.tag1 += 1;  // another real line under the same EA
  access();
  run_until(kNow + 3);
  EXPECT_EQ(w.trace_field, 0);
  EXPECT_EQ(ifu->fetch_state, 8);
  EXPECT_EQ(st->fetch_state, 5);
  EXPECT_EQ(st->flush_ifetching[0].xtime, kNow + 3);
  EXPECT_EQ(ic_count(8), 1);
  EXPECT_EQ(younger.used, 0);
  EXPECT_EQ(younger.fetch_time, 0);
  EXPECT_EQ(g.used, 1);
  EXPECT_EQ(ifu->trans_decode_buf.addr, &g);
  EXPECT_EQ(g.trans_valid_time, 0);
  EXPECT_EQ(g.schedule, 0);
  EXPECT_EQ(ifu->ifu_clb[(kNow + 4 + bru->missed_icache) % 10].miss_corr, 2) << "one younger group";
  EXPECT_EQ(ifu->ifetch_gps_requests, 0);
  run_until(kNow + 5);
  EXPECT_EQ(g.trans_valid_time, 0) << "three cycles' wait";
  run_until(kNow + 6);
  EXPECT_EQ(g.trans_valid_time, kNow + 7);
}

using L1iAccessDeathTest = L1iAccess;

TEST_F(L1iAccessDeathTest, AnUnknownResumePointNamesTheMethodAndItsSerial) {
  Header* data = allocate_data_structure(model::ref::kTypeId, 0);
  initialize_data_structure(data);
  Agent* a = create_agent_g(data, header_of(ifu), header_of(ifu), 1.0, now());
  a->top->method = model::method_fn(m::ifetch_unit::L1I_access_ref);
  a->top->resume_point = 12;
  agent_list_add_g(a, 0);
  EXPECT_EXIT(run_until_stop(kNow), ::testing::ExitedWithCode(1),
              "FATAL ERROR: Bad generate method \\(Tm_L1I_access_ref_11901_24\\)");
}

}  // namespace
}  // namespace fetch_test
