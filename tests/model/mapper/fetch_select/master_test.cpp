// The master fetch agent with stand-ins for the stage agent (its pattern mark
// and the copied fetch states) and for each thread's fetch work: its first
// run, the rotation of the fetch work from the chosen thread every cycle,
// and the runs it refuses.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "tests/model/mapper/fetch_select/fetch_select_fixture.hpp"

namespace fetch_select_test {
namespace {

using model::fetch::kBuild;

// What a thread's fetch work saw when the master called it.
struct FetchRun {
  std::int64_t cycle, thread, stage, fetched_preset;
  int holder;  // the thread holding the cycle's fetch slot
};
std::vector<FetchRun> fetch_runs;

// The stage agent's part: the pattern thread's mark of the cycle.
kernel::Task<> mark_pattern_thread(kernel::Ctx c) {
  auto* ifu = c.self<model::ifetch_unit>();
  auto* map = model::deref<model::mapper>(ifu->mapper);
  auto* st = model::deref<model::stat_>(ifu->stat_);
  for (;;) {
    const auto now = static_cast<std::int64_t>(model::cycle());
    if constexpr (kBuild.fetch_turn_pattern > 0)
      st->trace_ifetch_time[map->smt_ifetch_cycle_pattern[now % kBuild.fetch_turn_pattern].thread].xt = now;
    co_await kernel::wait_for(1);
  }
}

kernel::Task<> record_fetch(kernel::Ctx c) {
  auto* ifu = c.self<model::ifetch_unit>();
  auto* map = model::deref<model::mapper>(ifu->mapper);
  auto* st = model::deref<model::stat_>(ifu->stat_);
  const auto now = static_cast<std::int64_t>(model::cycle());
  fetch_runs.push_back({now, ifu->trace_if, c.data<model::ctrl>()->stage, map->ifetched_tr[now % 10].xtime,
                        model::fetch_select::slot_holder(*st, now)});
  co_return;
}

const bool replaced = model::replace_method_for_test<&mark_pattern_thread>(m::ifetch_unit::stage_ctrl) &&
                      model::replace_method_for_test<&record_fetch>(m::ifetch_unit::fetch_ctrl);

class Master : public FetchSelectTest {
 protected:
  void SetUp() override {
    FetchSelectTest::SetUp();
    ASSERT_TRUE(replaced);
    fetch_runs.clear();
    for (int t = 0; t < kThreads; ++t) st->decoder[t].fetch_state = 0;
    // Eight threads: the groups of the shipped trace_grup_alg_ifu 2, even
    // threads in group 0 and odd ones in group 1.
    if (kThreads == 8)
      for (int t = 0; t < 8; ++t) map->tr_grup[t % 2][t / 2].num = t;
  }

  // The stage stand-in, then the master on the mapper, both from the next
  // cycle; the master's first cycle.
  std::int64_t start_master() {
    start<model::ctrl>(m::ifetch_unit::stage_ctrl, unit(0));
    start<model::ctrl>(m::mapper::smt_ifetcher_ctrl, map);
    return next_cycle();
  }

  // The threads whose fetch work ran in the cycle, in order.
  static std::vector<std::int64_t> order_in(std::int64_t cycle) {
    std::vector<std::int64_t> order;
    for (const FetchRun& r : fetch_runs)
      if (r.cycle == cycle) order.push_back(r.thread);
    return order;
  }
};

// The thread each build's rule chooses in cycle c when every thread can
// fetch, the master's first selection coming in cycle c1.
std::int64_t chosen_when_all_fetch(std::int64_t c, std::int64_t c1) {
  switch (kThreads) {
    case 2: return c % 2;           // the shipped pattern alternates 0, 1
    case 4: return (c - c1) % 4;    // the pattern slots in turn from slot 0
    default: {                      // the cycle's group, its members in turn
      const std::int64_t group = c % 2;
      const std::int64_t turn = (c - c1) / 2;
      return 2 * (turn % 4) + group;
    }
  }
}

TEST_F(Master, ItAnnouncesItselfThenRunsEveryThreadOnceACycleFromTheChosenOne) {
  testing::internal::CaptureStderr();
  const std::int64_t first = start_master();
  run_cycles(9);
  char announced[64];
  std::snprintf(announced, sizeof announced, " here i am the master ifetcher t %f \n", static_cast<double>(first));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), announced);
  EXPECT_EQ(map->initialied_centralized_ifetcher, 1);
  EXPECT_TRUE(order_in(first).empty()) << "the first run only starts the master";
  for (std::int64_t c = first + 1; c <= last_cycle(); ++c) {
    SCOPED_TRACE(c);
    const std::int64_t chosen = chosen_when_all_fetch(c, first + 1);
    std::vector<std::int64_t> rotation;
    for (int k = 0; k < kThreads; ++k) rotation.push_back((chosen + k) % kThreads);
    EXPECT_EQ(order_in(c), rotation);
    EXPECT_EQ(map->ifetch_thread[c % 10].select, chosen);
  }
  for (const FetchRun& r : fetch_runs) {
    EXPECT_EQ(r.stage, 0);
    EXPECT_EQ(r.fetched_preset, 999);
    EXPECT_EQ(r.holder, order_in(r.cycle).front()) << "every thread's work sees the cycle's one decision";
  }
}

TEST_F(Master, AThreadThatCannotFetchGivesTheSlotAwayAndTheCycleNoRecordedThread) {
  if (kThreads != 2) GTEST_SKIP() << "2-thread rule";
  st->decoder[0].fetch_state = 7;  // thread 0 waits for the nest
  const std::int64_t first = start_master();
  run_cycles(3);
  for (std::int64_t c = first + 1; c <= last_cycle(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(order_in(c), (std::vector<std::int64_t>{1, 0})) << "11 against 5 on thread 0's pattern cycles too";
    EXPECT_EQ(map->ifetch_thread[c % 10].select, 999);
  }
}

struct Refusal {
  const char* name;
  void (*set)(model::mapper&);
  std::string message;
};

TEST_F(Master, ItsFirstRunRefusesThreadsItCannotRun) {
  const Refusal cases[] = {
      {"fewer threads started", [](model::mapper&) { kernel::run_parameters.number_of_traces = kThreads - 1; },
       "ERROR: number_of_traces " + std::to_string(kThreads - 1) + " starts fewer threads than the " +
           std::to_string(kThreads) + " whose fetch the master fetch agent runs"},
      {"a thread without its fetch unit", [](model::mapper& map) { map.traces[kThreads - 1].ifu = FatPtr{}; },
       "ERROR: the mapper's traces\\[" + std::to_string(kThreads - 1) +
           "\\]\\.ifu names no fetch unit; the master fetch agent runs the fetch of threads 0 to " +
           std::to_string(kThreads - 1)},
  };
  std::vector<Refusal> refusals(std::begin(cases), std::end(cases));
  if (kThreads == 8)
    refusals.push_back({"a group position outside its member list",
                        [](model::mapper& map) { map.tr_grup_select[1].next = 16; },
                        "ERROR: the mapper's tr_grup_select\\[1\\]\\.next is 16; it must lie in 0 to 15"});
  for (const Refusal& k : refusals) {
    SCOPED_TRACE(k.name);
    EXPECT_EXIT(
        {
          k.set(*map);
          start_master();
          run_cycles(1);
        },
        testing::ExitedWithCode(1), k.message);
  }
}

TEST_F(Master, ASlotLeftToAThreadTheBuildLacksStopsTheRun) {
  if (kThreads == 8) GTEST_SKIP() << "eight threads mark only group members";
  if (kThreads == 2) {
    // The lock holder does not run: every priority is 0 and entry 7 wins.
    st->decoder[1].fetch_state = kNotRunning;
    map->cur_ntc_plz_gtag = 3;
    map->cur_ntc_plz_tr = 1;
  } else {
    // Nobody can fetch, and the stage agent's mark on thread 5 stands.
    for (int t = 0; t < 4; ++t) st->decoder[t].fetch_state = 7;
    for (auto& e : map->smt_ifetch_cycle_pattern) e.thread = 5;
  }
  const int lacked = kThreads == 2 ? 7 : 5;
  EXPECT_EXIT(
      {
        start_master();
        run_cycles(2);
      },
      testing::ExitedWithCode(1),
      "gives the fetch slot to thread " + std::to_string(lacked) + "; this build fetches for threads 0 to " +
          std::to_string(kThreads - 1));
}

}  // namespace
}  // namespace fetch_select_test
