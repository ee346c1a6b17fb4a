// A wait that keeps the agent's ordered place: the one-cycle re-tests of a
// condition, where agents ordered on one variable must meet in the same order
// every cycle until one of them goes on. (wait_for and wait_until drop the
// place at their first wait.)
#pragma once

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <source_location>
#include <utility>

#include "kernel/method.hpp"

namespace kernel {

// Tests the condition now and, while it fails, waits one cycle at a time (the
// kernel re-tests it without resuming the body); an ordered agent keeps its
// ordered place through the re-tests.
template <std::predicate P>
struct HoldUntil : KernelAwaiter {
  P condition;
  std::int32_t label;
  static bool test(const void* self) { return static_cast<const HoldUntil*>(self)->condition(); }
  bool await_ready() const { return condition(); }
  void await_suspend(std::coroutine_handle<>) const noexcept {
    Agent* a = running.agent;
    a->cycle_count += 1;
    a->execute_at_time = cycles_as_double(a->cycle_count) * a->cycle_time;
    set_resume_point(*a->top, label);
    mark_condition(*a->top);
    a->waiting_body = {};
    a->saved_resume_point = label;
    a->top->body.test = &test;
    a->top->body.test_state = this;
    running.code = kWaiting;
  }
  void await_resume() const noexcept {}
};

template <std::predicate P>
HoldUntil<P> hold_until(P condition, std::source_location loc = std::source_location::current()) {
  return {{}, std::move(condition), line_of(loc)};
}

}  // namespace kernel
