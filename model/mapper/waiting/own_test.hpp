// A waiting operation's test of a plain method on its own object, as a step
// of its body: the function runs at once in the body's context.
#pragma once

#include <cassert>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kernel/method.hpp"

namespace model::waiting {

// What co_await kernel::test gives for a plain callee on the model's one
// schedule list (where the kernel runs it at once), without the kernel's
// record of the call: the running call's target, which only the decoder's
// expansion spawn reads and none of these callees reaches, and the value the
// call leaves, which the body's next call or return writes before anything
// reads it. The context is the body's own, the one the kernel makes for a
// call on the body's object. A callee that fails stops the body at this
// step, as the kernel's call stops it. The step holds the body's context by
// reference: the body's frame keeps it, and a copy in the step's own place in
// the frame would cost a store and a load of each word at every step.
//
// A function that gives a StepEnd tells its failure itself, so the step tests
// none after it: the paths that call nothing that can fail pay no test.
enum class StepEnd : std::uint8_t {
  kGoesOn,   // false: the body goes on
  kEnds,     // true
  kStopped,  // a callee failed: the body stops at the step
};

template <auto Fn, class... Args>
struct OwnTest : kernel::KernelAwaiter {
  const kernel::Ctx& c;
  std::tuple<Args...> args;
  bool value = false;
  [[gnu::always_inline]] bool await_ready() noexcept {
    if constexpr (std::is_same_v<decltype(run(std::index_sequence_for<Args...>{})), StepEnd>) {
      const StepEnd end = run(std::index_sequence_for<Args...>{});
      assert((end == StepEnd::kStopped) == kernel::failed());
      value = end == StepEnd::kEnds;
      return end != StepEnd::kStopped;
    } else {
      value = run(std::index_sequence_for<Args...>{});
      return !kernel::failed();
    }
  }
  template <std::size_t... I>
  [[gnu::always_inline]] auto run(std::index_sequence<I...>) {
    return Fn(c, std::get<I>(args)...);
  }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  bool await_resume() const noexcept { return value; }
};

template <auto Fn, class... Args>
OwnTest<Fn, Args...> test_own(const kernel::Ctx& c, Args... args) {
  return {{}, c, {args...}};
}

}  // namespace model::waiting
