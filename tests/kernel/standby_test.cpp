// Agents that stand by between their turns, and move to where a spawn of
// them would stand, run exactly where and when agents spawned anew would.
#include "kernel/standby.hpp"

#include <vector>

#include "kernel/list_end.hpp"
#include "kernel/registry.hpp"
#include "kernel/types.hpp"
#include "tests/kernel/agent_log.hpp"

namespace kernel_test {
namespace {

using namespace kernel;
using type_id::ctrl;
using type_id::ifetch_unit;

bool standing;  // false: each turn is a new agent, which ends after it
int resource;   // the order class of an ordered driver

std::int64_t& id_of(Header* data) { return node(data)->x[0]; }

Task<> child(Ctx c) {
  note(c, "child");
  co_return;
}

void spawn_child(Header* object, std::int64_t id) { id_of(spawn<&child>(ctrl, object)) = id; }

// The agent of two turns a cycle, the first only to stand where a spawn of
// it would: standing by, one agent; else the first turn spawns a new agent
// for the second, and each ends after its turn.
StandbySlot slot;

Task<> second(Ctx c) {
  note(c, "second");
  co_return;
}

Task<> turns(Ctx c) {
  for (;;) {
    note(c, "first");
    if (!standing) {
      id_of(start_on<&second>(spawn_data(ctrl), c.object)) = id_of(c.agent_data);
      co_return;
    }
    co_await stand_where_spawned();
    note(c, "second");
    co_await stand_by(slot);
  }
}

void start_turns(Header* object, std::int64_t id) {
  if (standing && slot.start_again(object)) return;
  id_of(start_on<&turns>(spawn_data(ctrl), object)) = id;
}

// Each cycle: x[1] starts of the agent of two turns, with children before
// and after them when x[3] is set.
Task<> drives(Ctx c) {
  const Node& d = *node(c.agent_data);
  if (d.x[2] != 0) co_await order(&resource, 5);
  for (;;) {
    note(c, "drive");
    if (d.x[3] != 0) spawn_child(c.object, 10);
    for (std::int64_t n = 0; n < d.x[1]; ++n) start_turns(c.object, 20 + n);
    if (d.x[3] != 0) spawn_child(c.object, 11);
    co_await wait_for(1);
    if (d.x[2] != 0) co_await order(&resource, 5);
  }
}

// Each cycle, a child.
Task<> spawns_children(Ctx c) {
  for (;;) {
    note(c, "tick");
    spawn_child(c.object, 12);
    co_await wait_for(1);
  }
}

// Ordered each cycle: behind every unordered agent.
Task<> orders_each_cycle(Ctx c) {
  for (;;) {
    co_await order(&resource, 3);
    note(c, "ordered");
    co_await wait_for(1);
  }
}

const bool registered = register_method<&drives>(ifetch_unit, "standby_drive", ctrl, 41) &&
                        register_method<&spawns_children>(ifetch_unit, "standby_tick", ctrl, 42) &&
                        register_method<&orders_each_cycle>(ifetch_unit, "standby_order", ctrl, 43);

class StandbyTest : public AgentLogTest {
 protected:
  template <auto Fn>
  void start(std::int64_t id, double period, std::int64_t starts = 0, bool ordered = false, bool children = false) {
    Header* data = make(ctrl);
    id_of(data) = id;
    node(data)->x[1] = starts;
    node(data)->x[2] = ordered;
    node(data)->x[3] = children;
    T_inject(user_part(data), user_part(object), &MethodOf<Fn>::entry, period);
    deallocate_data_structure(data);
  }
};

TEST_F(StandbyTest, AnAgentStandingByRunsWhereAndWhenASpawnForEachTurnWould) {
  struct Row {
    const char* name;
    // In list order: 'd' the driver, 'c' the driver with children, 't' an
    // agent spawning a child each cycle, 'o' an ordered agent.
    const char* agents;
    double period;       // the driver's
    std::int64_t starts;  // of the agent of two turns, each cycle
    bool ordered;         // the driver takes an order class each cycle
  };
  const Row rows[] = {
      {"the driver alone: each turn stands right behind its starter", "d", 1.0, 1, false},
      {"children spawned between a start and the turn", "tct", 1.0, 1, false},
      {"the driver's period", "tct", 2.0, 1, false},
      {"an ordered agent last: the turns stand before it", "do", 1.0, 1, false},
      {"an ordered driver: the turns take its order", "tcto", 1.0, 1, true},
      {"two starts a cycle: one stands by, one ends", "ct", 1.0, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Events runs[2];
    for (const bool stand : {false, true}) {
      kernel::reset();
      SetUp();
      standing = stand;
      std::int64_t id = 1;
      for (const char* a = row.agents; *a; ++a, ++id) {
        if (*a == 'd' || *a == 'c') start<&drives>(id, row.period, row.starts, row.ordered, *a == 'c');
        else if (*a == 't') start<&spawns_children>(id, 1.0);
        else start<&orders_each_cycle>(id, 1.0);
      }
      T_execute_until(6.0);
      EXPECT_TRUE(reports.empty());
      // Links that agree both ways.
      std::vector<Agent*> forward, backward;
      for (Agent* p = schedule_list(0).head; p != &kernel::list_end; p = p->next) forward.push_back(p);
      for (Agent* p = schedule_list(0).tail; p; p = p->prev) backward.insert(backward.begin(), p);
      EXPECT_EQ(forward, backward);
      runs[stand] = events;
    }
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_GT(runs[1].size(), 10u);
  }
}

TEST_F(StandbyTest, ASlotStartsNoAgentOnAnotherObjectOrFromBeforeAReset) {
  standing = true;
  start<&drives>(1, 1.0, 1);
  T_execute_until(1.0);
  ASSERT_FALSE(slot.start_again(make(ifetch_unit)));
  kernel::reset();
  SetUp();
  EXPECT_FALSE(slot.start_again(object));
}

}  // namespace
}  // namespace kernel_test
