// The master fetch agent's call of a thread's fetch work
// (ifetch_unit::fetch_ctrl), run as a function where the fetch agent's
// coroutine would neither wait nor set anything up: once the master runs, from
// the model's start on, on the model's one schedule list, with the banner
// printed. The same steps in the same order; a buffer underflow's stop, which
// waits a cycle, is then called from the master; a stand-in a test put in the
// method's place, and every other case, take the call by id.
#pragma once

#include <coroutine>
#include <cstdint>

#include "kernel/method.hpp"

namespace model::fetch {

class FetchStep : public kernel::KernelAwaiter {
 public:
  enum class Way : std::uint8_t { kRan, kById, kUnderflow };
  FetchStep(Way way, const kernel::Target& unit) : way_(way), unit_(unit) {}

  bool await_ready() const noexcept;
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) const noexcept;
  void await_resume() const noexcept {}

 private:
  Way way_;
  kernel::Target unit_;
};

// co_await run_fetch_step(unit): the master's call of the thread's fetch work
// on its unit.
FetchStep run_fetch_step(const kernel::Target& unit);

}  // namespace model::fetch
