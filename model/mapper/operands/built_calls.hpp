// Calls by id from a plain body that run the built method standing for the id
// as a direct call, without the slot's indirect call.
#pragma once

#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"

namespace model {

namespace detail {
// The call by id of the forms below, apart: the target it builds is a
// temporary whose address the kernel keeps while the callee runs, which in
// a coroutine's body would take a place in the frame.
template <MethodId Id>
[[gnu::noinline]] void run_by_id(Header* object) {
  run_now<Id>(kernel::Target{object});
}
}  // namespace detail

// Runs Fn, the built body of the plain method Id, through kernel::invoke; a
// method a test put in Id's place runs by id, as run_now runs it.
template <MethodId Id, auto Fn>
void run_built(kernel::Target target) {
  if (stands_built<Id, Fn>()) [[likely]]
    kernel::invoke<Fn>(target);
  else
    run_now<Id>(target);
}

// The same from a plain body called on its object's header, for a call on
// that object: the built body runs as a plain function call in the caller's
// context, which is the one kernel::invoke would make for it, without the
// kernel's record of the call. For a callee that is plain all through (it
// spawns nothing that reads the running call's target); the value the call
// leaves is the caller's to write. Always in-line: the slot test and a
// callee with an in-line no-work test are what a call of this would cost.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline void run_built_here(kernel::Ctx c) {
  if (stands_built<Id, Fn>()) [[likely]]
    Fn(c);
  else
    detail::run_by_id<Id>(c.object);
}

// The same with the built body's work run as Body, the form of Fn that takes
// what it reads of the context from the caller's own pointers, `args`. True
// when the call may have failed: the call by id, a Body without a result, or
// one whose result says it ran a step that can fail; the caller tests
// kernel::failed() only then, so a Body whose in-line test found no work
// costs no failure test.
template <MethodId Id, auto Fn, auto Body, class... Args>
[[gnu::always_inline]] inline bool run_built_with(const kernel::Ctx& c, const Args&... args) {
  if (stands_built<Id, Fn>()) [[likely]] {
    if constexpr (std::is_void_v<decltype(Body(c, args...))>) {
      Body(c, args...);
      return true;
    } else {
      return Body(c, args...);
    }
  }
  detail::run_by_id<Id>(c.object);
  return true;
}

// The same for a method whose result is a condition; a method a test put in
// Id's place runs by id on `target`, as test_now runs it.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline bool test_built_here(kernel::Ctx c, kernel::Target target) {
  if (stands_built<Id, Fn>()) [[likely]]
    return Fn(c);
  return test_now<Id>(target);
}

namespace detail {
// The call by id of the one below, apart, so that a body takes in line only
// the built body's call.
template <MethodId Id>
[[gnu::noinline]] bool test_by_id(kernel::Target target) {
  return test_now<Id>(target);
}
}  // namespace detail

// The same from a plain body for a call on any target: the built body runs in
// the context a call on the target makes. Its result is false when it fails,
// as test_now's is.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline bool test_built_on(kernel::Ctx c, kernel::Target target) {
  if (stands_built<Id, Fn>()) [[likely]] {
    const bool value = Fn(kernel::Ctx{target.object, target.locals, c.agent_data});
    return value && !kernel::failed();
  }
  return detail::test_by_id<Id>(target);
}

}  // namespace model
