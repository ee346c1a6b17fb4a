// Nest set-up and the per-cycle driver on the shipped nest, with recording
// stand-ins for every step the driver runs and for the agents set-up starts:
// what set-up numbers and fills, the agents in their order, the L2 seeding,
// the driver's order of steps on even and odd cycles, the stage-3 dispatch,
// the flush of the whole hierarchy and the refused references.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "model/common/common.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

namespace gm = m;
using model::gpsctrlx;
using model::Request_tag;

// The steps the driver calls as methods; the store-gathering close, the
// return-path clean and send run as plain functions on the fixture's nest.
constexpr model::MethodId kSteps[] = {
    gm::L1_5_car56_gpsctrlx,          gm::L1_5_car34_gpsctrlx,          gm::copy_clear_core_io_gpsctrlx,
    gm::auto_generate_coming_nest_gpsctrlx, gm::L1_5_pre_select_dispatch_gpsctrlx, gm::send_first_coming_gpsctrlx,
    gm::L1_5_select_dispatch_gpsctrlx, gm::L1_5_dispatch_gpsctrlx,      gm::L1_5_select_stage3_gpsctrlx,
    gm::L1_5_select_stage2_gpsctrlx,  gm::L1_5_select_stage0_gpsctrlx,  gm::L1_5_select_stage1_gpsctrlx,
    gm::L1_5_sequencer_gpsctrlx,      gm::reload_back_data_gpsctrlx,    gm::select_back_data_gpsctrlx,
    gm::dispatch_L2_cac_gpsctrlx,     gm::dispatch_L2_dir_gpsctrlx,
};
constexpr model::MethodId kAgents[] = {gm::manage_L3_dir_gpsctrlx, gm::manage_L3_banks_gpsctrlx,
                                       gm::manage_memory_requests_gpsctrlx, gm::manage_scroll_and_stats_gpsctrlx};

const bool replaced =
    stand_ins_for<kSteps[0], kSteps[1], kSteps[2], kSteps[3], kSteps[4], kSteps[5], kSteps[6], kSteps[7], kSteps[8],
              kSteps[9], kSteps[10], kSteps[11], kSteps[12], kSteps[13], kSteps[14], kSteps[15], kSteps[16],
              kAgents[0], kAgents[1], kAgents[2], kAgents[3]>();

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kRing = std::extent_v<decltype(model::Reload_bus_tag::coming)>;

// A stand-in reached: the method, the cycle and the agent's words.
struct Reached {
  std::int32_t method;
  std::int64_t cycle;
  gpsctrlx words;
};

class Driver : public NestTest {
 protected:
  // Every stand-in also records when it was reached, in one list.
  void SetUp() override {
    NestTest::SetUp();
    for (model::MethodId id : kSteps) with_effect(id, {});
    for (model::MethodId id : kAgents) with_effect(id, {});
  }
  void with_effect(model::MethodId id, std::function<void(gpsctrlx&)> effect) {
    stand_in(id).effect = [this, id, effect](gpsctrlx& d) {
      if (effect) effect(d);
      order.push_back({id.index, static_cast<std::int64_t>(model::cycle()), d});
    };
  }
  // Set-up starts in cycle `t`.
  void set_up_at(std::int64_t t) {
    start_at(t, gm::setup_gpsctrlx);
    run_until(t);
  }
  // The methods reached in cycle t, in their order.
  std::vector<std::int32_t> reached_in(std::int64_t t) const {
    std::vector<std::int32_t> ids;
    for (const Reached& r : order)
      if (r.cycle == t) ids.push_back(r.method);
    return ids;
  }
  void expect_seeding(std::int64_t sector_percent);
  std::vector<Reached> order;
  static std::vector<std::int32_t> ids(std::initializer_list<model::MethodId> list) {
    std::vector<std::int32_t> out;
    for (model::MethodId id : list) out.push_back(id.index);
    return out;
  }
};

TEST_F(Driver, SetUpNumbersAndFillsTheNestsTables) {
  set_up_at(3);
  const std::int64_t machines = kFour ? 40 : 80;
  for (std::int64_t i = 0; i < machines; ++i) EXPECT_EQ(g->L2_slice[0].rc[i].number, i);
  for (std::int64_t q = 0; q < 19; ++q) EXPECT_EQ(g->core_queue[q].queue_num, q);
  EXPECT_EQ(g->L1_5_store_q[9].number, kFour ? 2 : 1);
  EXPECT_EQ(g->L1_5_store_q[9].number1, 9);
  for (const auto& e : g->L1_5_store_q) EXPECT_EQ(e.elig, 1);
  const std::int64_t orders[6][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 2, 3, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}};
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g->stage2_seq[r][k].choice, orders[r][k]);
  EXPECT_EQ(g->pf2_num, kFour ? 24 : 32);
  EXPECT_EQ(g->pf2_num_o, kFour ? 12 : 16);
  EXPECT_EQ(g->pf2_num_e, kFour ? 12 : 16);
  for (const auto& e : g->store_q_nest) {
    EXPECT_EQ(e.avail, kFour ? 10 : 26);
    EXPECT_EQ(e.ok, 1);
  }
  EXPECT_EQ(std::extent_v<decltype(g->L1_5_dir)>, kFour ? 256u : 512u);
  for (const auto& set : g->L1_5_dir)
    for (std::int64_t w = 0; w < 8; ++w) ASSERT_EQ(set[w].number, w);
  for (std::int64_t k = 0; k < 3; ++k) EXPECT_EQ(g->bus_priority[k].iid, k);
  EXPECT_EQ(k->L1_5_FB_stq_prefetch_level, 7);
  EXPECT_EQ(g->cosk_concurrent_bypass_winner, 1);
  EXPECT_EQ(g->L2_dir[5][3].valid, 0);  // no seeding
}

TEST_F(Driver, SetUpStartsTheNestsAgentsInOrderAndBecomesTheDriver) {
  set_up_at(6);
  EXPECT_EQ(reached_in(6), ids({kAgents[0], kAgents[0], kAgents[1], kAgents[2], kAgents[3]}));
  const std::int64_t slices[] = {0, 1, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i].words.slice_ctrl, slices[i]) << i;
  run_until(7);
  ASSERT_FALSE(reached_in(7).empty());
  EXPECT_EQ(reached_in(7)[0], gm::copy_clear_core_io_gpsctrlx.index);  // odd: no castout stages
}

TEST_F(Driver, RunsItsStepsInTheOrderOfEvenAndOddCycles) {
  stand_in(gm::L1_5_select_dispatch_gpsctrlx).answer = 0;
  stand_in(gm::L1_5_pre_select_dispatch_gpsctrlx).answer = 0;
  set_up_at(10);
  g->car56[0].cmd = 1;
  g->car34[0].cmd = 1;
  g->L1_5_cache_t[1][1].ready_time = 100;  // a busy array slot for the sequencer
  // Reloads standing on bus 0 in cycle 11 and on bus 1 in cycle 12 for the
  // reload step.
  g->reload_bus[0].coming[11 % kRing].xtime = 11;
  g->reload_bus[1].coming[12 % kRing].xtime = 12;
  run_until(12);
  const std::vector<std::int32_t> tail =
      ids({gm::L1_5_sequencer_gpsctrlx, gm::reload_back_data_gpsctrlx, gm::select_back_data_gpsctrlx});
  std::vector<std::int32_t> odd = ids({gm::copy_clear_core_io_gpsctrlx, gm::auto_generate_coming_nest_gpsctrlx,
                                       gm::L1_5_pre_select_dispatch_gpsctrlx});
  odd.insert(odd.end(), tail.begin(), tail.end());
  std::vector<std::int32_t> even =
      ids({gm::L1_5_car56_gpsctrlx, gm::L1_5_car34_gpsctrlx, gm::copy_clear_core_io_gpsctrlx,
           gm::L1_5_select_dispatch_gpsctrlx, gm::L1_5_select_stage3_gpsctrlx, gm::L1_5_select_stage2_gpsctrlx,
           gm::L1_5_select_stage0_gpsctrlx, gm::L1_5_select_stage1_gpsctrlx});
  even.insert(even.end(), tail.begin(), tail.end());
  for (model::MethodId id : {gm::dispatch_L2_cac_gpsctrlx, gm::dispatch_L2_dir_gpsctrlx}) even.push_back(id.index);
  EXPECT_EQ(reached_in(11), odd);
  EXPECT_EQ(reached_in(12), even);
  EXPECT_EQ(g->pre_selected_dispatch, 0);
}

// The castout and directory stages are entered only when they hold work; the
// plain steps still run every cycle: the core's return words are cleared, a
// store group closes in the cycle its 12 gathering cycles are over.
TEST_F(Driver, EntersOnlyTheStagesThatHoldWorkAndRunsThePlainStepsEveryCycle) {
  set_up_at(10);
  g->car56[0].cmd = 0;
  g->car34[0].cmd = 2;
  Request_tag& store = g->L1_5_store_q[3];
  store.cmd = 4;
  store.master = 1;
  store.state = 2;
  store.request_id = 77;
  store.ready_time = 0;
  k->inst_back.coming = 1;
  run_until(11);
  EXPECT_EQ(k->inst_back.coming, 0);
  EXPECT_EQ(store.state, 2);
  run_until(12);
  const std::vector<std::int32_t> even = reached_in(12);
  ASSERT_FALSE(even.empty());
  EXPECT_EQ(even[0], gm::L1_5_car34_gpsctrlx.index);
  EXPECT_EQ(stand_in(gm::L1_5_car56_gpsctrlx).calls(), 0);
  EXPECT_EQ(store.state, 5);
  EXPECT_EQ(store.ready_time, 12);
}

// The sequencer is entered only in a cycle before the ready time of some
// array slot; the rest of the cycle's steps run either way.
TEST_F(Driver, StepsTheSequencerOnlyWhileAnArraySlotIsBusy) {
  struct Case {
    int interleave, slot;
    std::int64_t ahead;  // the slot's ready time less the cycle
    bool stepped;
  } cases[] = {{0, 0, -5, false}, {0, 0, 0, false}, {0, 0, 1, true},
               {0, 1, 1, true},   {1, 0, 1, true},  {1, 1, 1, true}};
  set_up_at(10);
  std::int64_t t = 10;
  for (const Case& c : cases) {
    ++t;
    for (auto& interleave : g->L1_5_cache_t)
      for (auto& slot : interleave) slot.ready_time = 0;
    g->L1_5_cache_t[c.interleave][c.slot].ready_time = t + c.ahead;
    const int before = stand_in(gm::L1_5_sequencer_gpsctrlx).calls();
    run_until(t);
    EXPECT_EQ(stand_in(gm::L1_5_sequencer_gpsctrlx).calls() - before, c.stepped ? 1 : 0)
        << c.interleave << " " << c.slot << " " << c.ahead;
    EXPECT_EQ(stand_in(gm::select_back_data_gpsctrlx).cycles.back(), t);
  }
}

// The reload step is entered only in a cycle for which a reload stands on
// bus 0 or 1; otherwise the return path's selection finds the words the
// step's walk over the two buses would have left.
TEST_F(Driver, EntersTheReloadStepOnlyWhileAReloadStandsOnBusZeroOrOne) {
  struct Case {
    const char* what;
    int bus;
    std::int64_t stands_for;  // the record's cycle less the cycle
    bool entered;
  } cases[] = {{"bus 0 now", 0, 0, true},         {"bus 1 now", 1, 0, true},
               {"bus 2 now", 2, 0, false},        {"bus 0 a cycle ago", 0, -1, false},
               {"bus 1 a ring ahead", 1, kRing, false}};
  set_up_at(10);
  std::int64_t t = 10;
  for (const Case& c : cases) {
    ++t;
    for (auto& bus : g->reload_bus)
      for (auto& slot : bus.coming) slot.xtime = 0;
    g->reload_bus[c.bus].coming[t % kRing].xtime = t + c.stands_for;
    const int before = stand_in(gm::reload_back_data_gpsctrlx).calls();
    run_until(t);
    EXPECT_EQ(stand_in(gm::reload_back_data_gpsctrlx).calls() - before, c.entered ? 1 : 0) << c.what;
    if (c.entered) continue;
    const gpsctrlx& d = stand_in(gm::select_back_data_gpsctrlx).seen.back();
    EXPECT_EQ(d.i, 2) << c.what;
    EXPECT_EQ(d.b, t % kRing) << c.what;
    EXPECT_EQ(d.c, (t + 4) % kRing) << c.what;
    EXPECT_EQ(d.d, t + 4) << c.what;
  }
}

TEST_F(Driver, PreSelectsOnOddCyclesAndDispatchesOnEvenOnes) {
  with_effect(gm::L1_5_pre_select_dispatch_gpsctrlx, [](gpsctrlx& d) { d.o = 42; });
  with_effect(gm::L1_5_select_dispatch_gpsctrlx, [](gpsctrlx& d) { d.o = 55; });
  set_up_at(10);
  run_until(11);
  EXPECT_EQ(g->pre_selected_dispatch, 1);
  EXPECT_EQ(g->pre_selected_id, 42);
  EXPECT_EQ(k->core_auto_generate, 1);
  EXPECT_EQ(stand_in(gm::send_first_coming_gpsctrlx).calls(), kFour ? 1 : 0);
  // An even cycle leaves the pre-selection alone and dispatches the
  // selected request, then the stage-3 work.
  g->pre_selected_dispatch = 7;
  Request_tag& work = g->stage3_L1_5[1];
  work = {};
  work.cmd = 4;
  work.state = 4;
  work.master = 2;
  work.reply = 2;
  work.thread_id = 3;
  work.request_id = 88;
  work.addr = 0x80;
  std::vector<Request_tag> dispatched;
  with_effect(gm::L1_5_dispatch_gpsctrlx, [&](gpsctrlx&) { dispatched.push_back(g->dispatch_L1_5[0]); });
  run_until(12);
  EXPECT_EQ(g->pre_selected_dispatch, 7);
  EXPECT_EQ(k->core_auto_generate, 0);
  const StandIn& calls = stand_in(gm::L1_5_dispatch_gpsctrlx);
  ASSERT_EQ(calls.calls(), 2);
  EXPECT_EQ(calls.seen[0].o, 55);
  EXPECT_EQ(calls.seen[1].o, 88);
  EXPECT_EQ(calls.seen[1].g, 3);
  ASSERT_EQ(dispatched.size(), 2u);
  EXPECT_EQ(dispatched[1].request_id, 88);
  EXPECT_EQ(dispatched[1].ready_time, 12);
  EXPECT_EQ(g->dispatch_L1_5_interleave, 1);
  EXPECT_EQ(g->dispatch_L1_5_ciu_queue, 0);
  EXPECT_EQ(work.cmd, 0);
  EXPECT_EQ(g->L1_5_dispatch_t0, 55);
  EXPECT_EQ(out->POWER_GPS[16].count, 1);
  EXPECT_EQ(out->POWER_GPS[17].count, 1);
  EXPECT_EQ(out->POWER_GPS[18].count, 1);
  EXPECT_EQ(g->dispatch_L1_5[0].cmd + g->dispatch_L1_5[1].cmd, 0);
}

TEST_F(Driver, APreSelectionAnswerOtherThanZeroOrOneIsARuntimeError) {
  stand_in(gm::L1_5_pre_select_dispatch_gpsctrlx).answer = 2;
  set_up_at(10);
  EXPECT_EXIT(run_until_stop(11), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(Driver, FlushesTheHierarchyInEveryQuietCycleFromTwentyOneCyclesAfterItsTime) {
  g->flush_all_t = 100;
  set_up_at(10);
  model::L1_5_dir_tag& line = g->L1_5_dir[1][0];
  line.valid = 1;
  line.addrx = 0x80;  // L2 class 1
  run_until(120);
  EXPECT_EQ(line.valid, 1);
  run_until(121);
  EXPECT_EQ(line.valid, 0);  // moved into the emptied L2
  EXPECT_EQ(g->L2_dir[1][0].valid, 1);
  EXPECT_EQ(g->L2_dir[1][0].addrx, 0x80);
  line.valid = 1;
  run_until(122);
  EXPECT_EQ(line.valid, 0);  // again in the next quiet cycle
  // A busy machine holds the flush.
  const std::int64_t machines = kFour ? 40 : 80;
  g->L2_slice[0].rc[machines - 1].cmd = 1;
  line.valid = 1;
  run_until(140);
  EXPECT_EQ(line.valid, 1);
}

TEST_F(Driver, ANegativeFlushTimeNeverFlushes) {
  g->flush_all_t = -1;  // a cycle past every run's end
  set_up_at(10);
  model::L1_5_dir_tag& line = g->L1_5_dir[1][0];
  line.valid = 1;
  line.addrx = 0x80;
  run_until(200);
  EXPECT_EQ(line.valid, 1);
}

TEST_F(Driver, SetUpNamesAReferenceTheParameterFileLeftUnset) {
  struct Case {
    const char* name;
    FatPtr* link;
  };
  const Case cases[] = {{"core_interface", &g->core_interface},
                        {"stat", &g->stat_},
                        {"dcache", &g->dcache},
                        {"moi", &g->moi},
                        {"traces\\[0\\].ifu", &g->traces[0].ifu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          *c.link = {};
          start<gpsctrlx>(gm::setup_gpsctrlx, g);
          run_until_stop(1);
        },
        ::testing::ExitedWithCode(1), std::string("ERROR: the nest has no ") + c.name + " reference");
  }
}

// Seeds the L2 at set-up and checks every entry n (way-major) against the
// percentages: seed_L2 20 marks n mod 100 in 0 to 10 and 90 to 99 modified.
void Driver::expect_seeding(std::int64_t sector_percent) {
  g->seed_L2 = 20;
  g->seed_L2_sector = sector_percent;
  set_up_at(2);
  const std::int64_t sets = std::extent_v<decltype(g->L2_dir)>;
  const std::int64_t half_low = sector_percent / 2, half_high = 100 - sector_percent / 2;
  std::int64_t n = 0;
  for (int way = 0; way < 8; ++way)
    for (std::int64_t set = 0; set < sets; ++set, ++n) {
      const model::L2_dir_tag& e = g->L2_dir[set][way];
      const std::int64_t p = n % 100;
      const bool modified = p <= 10 || p >= 90;
      const bool half = modified && sector_percent != 0 && (p <= half_low || p >= half_high);
      ASSERT_EQ(e.valid, 1);
      ASSERT_EQ(e.addrx, (n & 1) << 7);
      ASSERT_EQ(e.modified, modified ? 1 : 0) << n;
      ASSERT_EQ(e.line_state, modified ? 2 : 1) << n;
      for (int s = 0; s < 4; ++s) {
        const bool marked = modified && (!half || (n % 3 != 0 ? s < 2 : s >= 2));
        ASSERT_EQ(e.sectors[s].valid, marked ? 2 : 1) << n << " sector " << s;
      }
    }
  EXPECT_EQ(out->tempa, 10);
  EXPECT_EQ(out->tempb, 90);
}

TEST_F(Driver, SeedingMarksItsPercentageOfTheL2LinesModifiedWithAllSectors) { expect_seeding(0); }

TEST_F(Driver, SeedingWithASectorPercentageMarksHalfTheSectorsOfSomeLines) { expect_seeding(30); }

}  // namespace
}  // namespace nest_test
