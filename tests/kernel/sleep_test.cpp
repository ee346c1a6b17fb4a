// Sleep and wake: a sleeping waiter sees every write exactly when a polling
// one would, wherever the writer stands in the pass.
#include "kernel/sleep.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/list_end.hpp"
#include "kernel/registry.hpp"
#include "kernel/standby.hpp"
#include "kernel/types.hpp"
#include "tests/kernel/agent_log.hpp"

namespace kernel_test {
namespace {

using namespace kernel;
using type_id::ctrl;
using type_id::ifetch_unit;

// The agent's id: its data's first number.
std::int64_t& id_of(Header* data) { return node(data)->x[0]; }

std::int64_t signal;  // what the waiters test; the signallers write it
bool sleeping;        // false: the waiters poll, one cycle at a time
constexpr std::size_t kList = 3;

// Waits for the signal (asleep while it is 0, when sleeping) and notes it,
// then notes the cycle after.
Task<> waits_for_signal(Ctx c) {
  do {
    co_await sleep_until_changed(sleep_list(kList), sleeping && signal == 0);
  } while (signal == 0);
  note(c, "saw");
  co_await wait_for(1);
  note(c, "after");
}

// Raises the signal after x[1] cycles and wakes the waiters.
Task<> signals(Ctx c) {
  co_await wait_for(c.data<Node>()->x[1]);
  signal = 1;
  wake(sleep_list(kList));
  note(c, "signal");
}

// Ends after x[1] cycles.
Task<> ends_later(Ctx c) {
  co_await wait_for(c.data<Node>()->x[1]);
  note(c, "end");
}

// Notes, for x[1] cycles, the cycle count of every agent watched.
std::vector<Agent*> watched;
Task<> reads_counts(Ctx c) {
  for (std::int64_t n = 0; n < c.data<Node>()->x[1]; ++n) {
    for (const Agent* a : watched) {
      char text[32];
      std::snprintf(text, sizeof text, "count@%g#%llu", pass_time(),
                    static_cast<unsigned long long>(cycle_count_of(*a)));
      events.emplace_back(text);
    }
    co_await wait_for(1);
  }
}

Task<> spawned_child(Ctx c) {
  note(c, "child");
  co_return;
}

// Spawns a child (id 7) after x[1] cycles.
Task<> spawns_later(Ctx c) {
  co_await wait_for(c.data<Node>()->x[1]);
  id_of(spawn<&spawned_child>(ctrl, c.object)) = 7;
  note(c, "spawn");
}

// Stands where a spawn of it would after x[1] cycles, and notes there.
Task<> moves_later(Ctx c) {
  co_await wait_for(c.data<Node>()->x[1]);
  co_await stand_where_spawned();
  note(c, "moved");
  co_await wait_for(1);
  note(c, "after");
}

// Fails after x[1] cycles: the pass aborts.
Task<> fails_later(Ctx c) {
  co_await wait_for(c.data<Node>()->x[1]);
  co_await order(nullptr, 1, Line{77});
}

std::int64_t pick;  // the id of the waiter a picker lets through

// Waits until it is picked (asleep meanwhile, when sleeping) and notes it,
// then notes the cycle after.
Task<> waits_to_be_picked(Ctx c) {
  const std::int64_t id = c.data<Node>()->x[0];
  do {
    co_await sleep_until_changed(sleep_list(kList), sleeping && pick != id);
  } while (pick != id);
  note(c, "picked");
  co_await wait_for(1);
  note(c, "after");
}

// Picks waiter x[1] at 5, waking it alone.
Task<> picks(Ctx c) {
  co_await wait_for(5);
  pick = c.data<Node>()->x[1];
  wake_where(sleep_list(kList), [](const Agent* a) { return node(a->data)->x[0] == pick; });
  note(c, "pick");
}

const bool registered = register_method<&waits_for_signal>(ifetch_unit, "sleep_wait", ctrl, 31) &&
                        register_method<&signals>(ifetch_unit, "sleep_signal", ctrl, 32) &&
                        register_method<&ends_later>(ifetch_unit, "sleep_end", ctrl, 33) &&
                        register_method<&reads_counts>(ifetch_unit, "sleep_count", ctrl, 34) &&
                        register_method<&spawned_child>(ifetch_unit, "sleep_child", ctrl, 51) &&
                        register_method<&spawns_later>(ifetch_unit, "sleep_spawn", ctrl, 52) &&
                        register_method<&moves_later>(ifetch_unit, "sleep_move", ctrl, 53) &&
                        register_method<&fails_later>(ifetch_unit, "sleep_fail", ctrl, 54) &&
                        register_method<&waits_to_be_picked>(ifetch_unit, "sleep_picked", ctrl, 55) &&
                        register_method<&picks>(ifetch_unit, "sleep_pick", ctrl, 56);

class SleepTest : public AgentLogTest {
 protected:
  void SetUp() override {
    AgentLogTest::SetUp();
    signal = 0;
  }

  template <auto Fn>
  Agent* start(std::int64_t id, std::int64_t x1 = 0, double period = 1.0) {
    Header* data = make(ctrl);
    id_of(data) = id;
    node(data)->x[1] = x1;
    T_inject(user_part(data), user_part(object), &MethodOf<Fn>::entry, period);
    deallocate_data_structure(data);  // the agent holds the only reference
    return schedule_list(0).tail;
  }

  // The events of a run, the waiters sleeping or polling, with the times of
  // its passes.
  template <class Scenario>
  std::pair<Events, std::vector<double>> run(bool sleep, Scenario scenario) {
    kernel::reset();
    SetUp();
    sleeping = sleep;
    static std::vector<double> passes;
    passes.clear();
    T_add_runtime_callback(kCbElapse, +[](void*, double t) { passes.push_back(t); }, nullptr);
    scenario();
    return {events, passes};
  }
};

TEST_F(SleepTest, AWakeBeforeTheSleepersPlaceIsSeenInThisPassOneAfterItInTheNext) {
  struct Row {
    const char* name;
    const char* order;  // the agents in list order: 's' the signaller (id 1), a digit a waiter of that id
    double period;
    Events events;
  };
  const Row rows[] = {
      {"writer before", "s2", 1.0, {"signal1@5#5", "saw2@5#5", "after2@6#6"}},
      {"writer after", "2s", 1.0, {"signal1@5#5", "saw2@6#6", "after2@7#7"}},
      {"period 2 (waits only), writer after", "2s", 2.0, {"signal1@10#5", "saw2@12#6", "after2@14#7"}},
      // Sleepers side by side, at the list's end or before the writer.
      {"writer before a run", "s234", 1.0,
       {"signal1@5#5", "saw2@5#5", "saw3@5#5", "saw4@5#5", "after2@6#6", "after3@6#6", "after4@6#6"}},
      {"writer after a run", "234s", 1.0,
       {"signal1@5#5", "saw2@6#6", "saw3@6#6", "saw4@6#6", "after2@7#7", "after3@7#7", "after4@7#7"}},
      {"writer inside a run", "23s45", 1.0,
       {"signal1@5#5", "saw4@5#5", "saw5@5#5", "saw2@6#6", "saw3@6#6", "after4@6#6", "after5@6#6", "after2@7#7",
        "after3@7#7"}},
  };
  for (const Row& row : rows) {
    auto scenario = [&] {
      for (const char* c = row.order; *c; ++c) {
        if (*c == 's')
          start<&signals>(1, 5, row.period);
        else
          start<&waits_for_signal>(*c - '0', 0, row.period);
      }
      T_execute_until(20.0);
    };
    const auto polled = run(false, scenario);
    const auto slept = run(true, scenario);
    EXPECT_EQ(slept.first, row.events) << row.name;
    EXPECT_EQ(slept, polled) << row.name;  // the events and every pass's time
  }
}

// Orders of agents around sleepers, each run polling and sleeping: 's' the
// signaller (id 1, at 5), 'e' an agent ending at 5 (id 8), 'r' a reader of
// every waiter's cycle count (id 9, through 7), 'k' a spawner at 5 (id 5,
// its child at the list's end), 'm' an agent standing where its spawn would
// at 5 (id 6), a digit a waiter of that id.
TEST_F(SleepTest, AgentsEndingSpawningMovingOrReadingBesideSleepersSeeWhatAPollingRunShows) {
  const char* const orders[] = {"e2s", "2es", "s2e",  "r23s", "2r3s", "23sr", "s2r3", "e23r", "2e3sr", "k23", "2k3",
                                "23k", "2s3k", "k2s3", "m23", "2m3", "23m",  "2m3s", "s2m3", "km23", "2mk3r"};
  for (const char* order : orders) {
    auto scenario = [&] {
      watched.clear();
      for (const char* c = order; *c; ++c) {
        if (*c == 's')
          start<&signals>(1, 5);
        else if (*c == 'e')
          start<&ends_later>(8, 5);
        else if (*c == 'r')
          start<&reads_counts>(9, 7);
        else if (*c == 'k')
          start<&spawns_later>(5, 5);
        else if (*c == 'm')
          start<&moves_later>(6, 5);
        else
          watched.push_back(start<&waits_for_signal>(*c - '0'));
      }
      T_execute_until(12.0);
    };
    const auto polled = run(false, scenario);
    const auto slept = run(true, scenario);
    EXPECT_EQ(slept, polled) << order;
  }
}

// One sleeper of those side by side woken alone, from before them in the
// pass (the pass goes on with them next), behind them or between them: it
// runs when a polling waiter would, and the sleepers left stand where
// polling waiters would.
TEST_F(SleepTest, ASleeperWokenAloneFromBesideItsNeighboursRunsAndLeavesThemWherePollingWaitersStand) {
  struct Row {
    const char* order;  // 'p' the picker (id 1), a digit a waiter of that id
    std::int64_t picked;
  };
  const Row rows[] = {{"p234", 2}, {"p234", 3}, {"p234", 4}, {"234p", 2}, {"234p", 3},
                      {"234p", 4}, {"2p", 2},   {"23p45", 3}, {"23p45", 4}, {"p2", 2}};
  for (const Row& row : rows) {
    std::vector<std::int64_t> standing;
    auto scenario = [&] {
      pick = 0;
      for (const char* c = row.order; *c; ++c) {
        if (*c == 'p')
          start<&picks>(1, row.picked);
        else
          start<&waits_to_be_picked>(*c - '0');
      }
      T_execute_until(12.0);
      standing.clear();
      for_each_agent_of(0, [&](const Agent& a) { standing.push_back(node(a.data)->x[0]); });
    };
    const auto polled = run(false, scenario);
    const std::vector<std::int64_t> polled_standing = standing;
    const auto slept = run(true, scenario);
    const std::string name = std::string(row.order) + " picks " + std::to_string(row.picked);
    EXPECT_EQ(slept, polled) << name;  // the events and every pass's time
    EXPECT_EQ(standing, polled_standing) << name;
  }
}

// A pass that aborts ('x', id 4, at 5) goes past some sleepers and not
// others: their cycle counts are those of waiters polling.
TEST_F(SleepTest, AnAbortedPassLeavesTheSleepersCountsAsPollingWaitersWouldStand) {
  for (const char* order : {"x23", "2x3", "23x"}) {
    auto scenario = [&] {
      watched.clear();
      for (const char* c = order; *c; ++c) {
        if (*c == 'x')
          start<&fails_later>(4, 5);
        else
          watched.push_back(start<&waits_for_signal>(*c - '0'));
      }
      EXPECT_EQ(T_execute_until(12.0), 0);
      for (const Agent* a : watched) events.push_back("count#" + std::to_string(cycle_count_of(*a)));
    };
    const auto polled = run(false, scenario);
    const auto slept = run(true, scenario);
    EXPECT_EQ(slept, polled) << order;
  }
}

TEST_F(SleepTest, ASleeperStaysAtItsPlaceAndSleepsOnlyInsideAPass) {
  sleeping = true;
  Agent* waiter = start<&waits_for_signal>(2);
  T_execute_until(3.0);
  EXPECT_EQ(waiter->execute_at_time, kAsleep);
  EXPECT_EQ(cycle_count_of(*waiter), 3u);  // the wait it sleeps through ends at 3
  std::vector<const Agent*> order;
  for_each_agent_of(0, [&](const Agent& a) { order.push_back(&a); });
  EXPECT_EQ(order, std::vector<const Agent*>{waiter});
  EXPECT_EQ(sleep_list(kList).head, waiter);

  // A body resumed outside a pass waits and does not sleep.
  Agent* outside = create_agent_g(make(ctrl), object, object, 1.0, 3.0);
  Agent* successor = nullptr;
  EXPECT_EQ(MethodOf<&waits_for_signal>::entry(outside, &successor, 0), kWaiting);
  EXPECT_EQ(outside->execute_at_time, 4.0);
  EXPECT_EQ(sleep_list(kList).head, waiter);
  destroy_agent_g(outside);
}

TEST_F(SleepTest, AWakeOutsideAPassMakesTheSleeperDueWhereItsPollWouldBe) {
  auto scenario = [this] {
    start<&waits_for_signal>(2);
    T_execute_until(4.0);
    signal = 1;
    wake(sleep_list(kList));
    T_execute_until(8.0);
  };
  const auto polled = run(false, scenario);
  const auto slept = run(true, scenario);
  EXPECT_EQ(slept.first, (Events{"saw2@4#4", "after2@5#5"}));
  EXPECT_EQ(slept, polled);
}

TEST_F(SleepTest, ASleeperDestroyedAsleepLeavesItsList) {
  sleeping = true;
  for (int gone = 0; gone < 3; ++gone) {  // the list's head, middle and tail
    kernel::reset();
    SetUp();
    Agent* waiters[3] = {start<&waits_for_signal>(1), start<&waits_for_signal>(2), start<&waits_for_signal>(3)};
    T_execute_until(2.0);
    agent_list_remove_g(waiters[gone], 0);
    destroy_agent_g(waiters[gone]);
    Agent* recycled = create_agent_g(make(ctrl), object, object, 1.0, 10.0);
    ASSERT_EQ(recycled, waiters[gone]);
    signal = 1;
    wake(sleep_list(kList));
    EXPECT_EQ(recycled->execute_at_time, 10.0) << gone;
    EXPECT_EQ(sleep_list(kList).head, nullptr) << gone;
    T_execute_until(3.0);
    EXPECT_EQ(events.size(), 2u) << gone;
    for (const std::string& e : events) EXPECT_EQ(e.find("saw" + std::to_string(gone + 1)), std::string::npos);
    destroy_agent_g(recycled);
  }
}

TEST_F(SleepTest, AWakeWhereWakesOnlyTheSleepersItPicks) {
  sleeping = true;
  Agent* one = start<&waits_for_signal>(1);
  start<&waits_for_signal>(2);
  Agent* three = start<&waits_for_signal>(3);
  T_execute_until(2.0);
  signal = 1;
  wake_where(sleep_list(kList), [](const Agent* a) { return node(a->data)->x[0] == 2; });
  EXPECT_EQ(one->execute_at_time, kAsleep);
  EXPECT_EQ(three->execute_at_time, kAsleep);
  T_execute_until(3.0);
  EXPECT_EQ(events, (Events{"saw2@2#2"}));
  wake(sleep_list(kList));
  T_execute_until(4.0);
  EXPECT_EQ(events, (Events{"saw2@2#2", "saw1@3#3", "after2@3#3", "saw3@3#3"}));
}

TEST_F(SleepTest, TheKernelsResetEmptiesTheSleepLists) {
  sleeping = true;
  start<&waits_for_signal>(1);
  T_execute_until(2.0);
  ASSERT_NE(sleep_list(kList).head, nullptr);
  kernel::reset();
  EXPECT_EQ(sleep_list(kList).head, nullptr);
}

}  // namespace
}  // namespace kernel_test
