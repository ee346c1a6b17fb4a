// Agents that stand by between their turns.
//
// An agent that would be spawned again and again, each time for a short
// turn that ends it, may instead stand by outside every schedule list between
// its turns. The step that would spawn it starts it again: it takes the place,
// the period, the order and the first cycle a spawn by the running agent
// would take, and the running agent's pass goes on with it where it would go
// on with the spawn, so that it runs in this pass exactly where the spawn
// would. It runs its next turn from the step where it stood by, with the data
// and the body it kept.
#pragma once

#include <coroutine>
#include <cstdint>
#include <limits>
#include <source_location>

#include "kernel/method.hpp"

namespace kernel {

// The execute time of an agent standing by: it stands in no list, and a pass
// that met it would stop on it as a bad time.
inline constexpr double kStandingBy = -std::numeric_limits<double>::infinity();

// The agent standing by stands where a spawn by the running agent would.
void start_again(Agent* a);

// The running agent leaves its list to stand by, its body waiting at the step
// at `label`; its pass goes on with the successor it holds.
void leave_pass_standing_by(Agent* a, std::int32_t label);

// The running agent stands where a spawn by it would, due in this pass: its
// pass goes on with the successor it holds, or with the agent itself when
// that place is its own.
void stand_where_spawned(Agent* a, std::int32_t label);

// Where one agent stands by between its turns: empty at the start and after
// the kernel's reset or a new execution.
class StandbySlot {
 public:
  // Starts the agent standing by here on the object again, where a spawn by
  // the running agent would stand: false, with nothing done, when none
  // stands by on it.
  bool start_again(const Header* object) {
    Agent* a = agent_;
    if (!a || execution_ != executions || a->top->object != object) [[unlikely]]
      return false;
    agent_ = nullptr;
    kernel::start_again(a);
    return true;
  }
  // The running agent stands by here: false when another one already does.
  bool take(Agent* a) {
    if (agent_ && execution_ == executions) [[unlikely]]
      return false;
    agent_ = a;
    execution_ = executions;
    return true;
  }

 private:
  Agent* agent_ = nullptr;
  std::uint64_t execution_ = 0;
};

struct StandBy : KernelAwaiter {
  StandbySlot* slot;
  std::int32_t label;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {
    Agent* a = running.agent;
    if (slot->take(a)) [[likely]]
      leave_pass_standing_by(a, label);
    else
      finish_agent(a);
  }
  void await_resume() const noexcept {}
};

// Ends the agent's turn: it stands by in the slot until a step starts it
// again, or ends when another agent already stands by there.
inline StandBy stand_by(StandbySlot& slot, std::source_location loc = std::source_location::current()) {
  return {{}, &slot, line_of(loc)};
}

struct StandWhereSpawned : KernelAwaiter {
  std::int32_t label;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept { stand_where_spawned(running.agent, label); }
  void await_resume() const noexcept {}
};

// Ends the agent's turn and starts its next one in this pass, where a spawn
// by it would stand and run: it takes the place of an agent it would spawn
// to go on in its stead.
inline StandWhereSpawned stand_where_spawned(std::source_location loc = std::source_location::current()) {
  return {{}, line_of(loc)};
}

}  // namespace kernel
