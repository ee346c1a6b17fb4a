// A coroutine body's call by id of a plain method on the body's own object,
// as a step that runs the method's built body as a function in the body's
// context, without the slot's indirect call and the kernel's record of the
// call.
#pragma once

#include <coroutine>
#include <cstdint>
#include <source_location>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/inventory.hpp"

namespace model {

// Whether the method standing for Id is Fn, its built plain body, and not a
// stand-in a test put in its place.
template <MethodId Id, auto Fn>
bool stands_built() {
  return method_slots[Id.index].plain == &kernel::plain_call<Fn>;
}

// What co_await call(Id, c.object) (or test) gives on the model's one
// schedule list, where the kernel runs a plain callee at once: the built body
// runs as the step's operand is made, in the context a call on the body's
// object makes, its value left where a return leaves it; a callee that fails
// stops the body at this step. Left out is the running-call target, which
// only the decoder's expansion spawn reads, for its agent data, the same
// either way. A stand-in a test put in Id's place takes the call by id.
template <MethodId Id, auto Fn, kernel::Expect E>
struct BuiltStep : kernel::KernelAwaiter {
  Header* by_id;  // the call's object when the call goes by id; null once the built body ran
  std::int32_t line;

  bool await_ready() const noexcept {
    if (!by_id) [[likely]]
      return !kernel::failed();
    const kernel::MethodSlot& slot = method_slots[Id.index];
    return slot.plain && kernel::running.list == 0 && slot.plain(target(), E);
  }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
    if (kernel::failed()) return std::noop_coroutine();  // the callee ran and failed: the body stops here
    return kernel::push_slot_call(method_slots[Id.index], target(), E);
  }
  auto await_resume() const noexcept {
    const std::int64_t value = kernel::running.agent->returned_value;
    if constexpr (E == kernel::Expect::Truth) {
      return static_cast<bool>(value);
    } else {
      return value;
    }
  }

  kernel::Target target() const { return {by_id, kernel::Line{line}}; }
};

template <MethodId Id, auto Fn, kernel::Expect E>
[[gnu::always_inline]] inline BuiltStep<Id, Fn, E> built_step(kernel::Ctx c, std::int32_t line) {
  using R = typename kernel::MethodTraits<Fn>::result;
  if (!stands_built<Id, Fn>()) [[unlikely]]
    return {{}, c.object, line};
  // The context is made in the call's argument, which a copy of a local
  // would write twice.
  if constexpr (std::is_void_v<R>) {
    Fn(kernel::Ctx{c.object, c.object, c.agent_data});
    kernel::running.agent->returned_value = 1;
  } else {
    static_assert(E != kernel::Expect::Truth || std::is_same_v<R, bool>, "a test's built callee gives a truth");
    kernel::running.agent->returned_value = static_cast<std::int64_t>(Fn(kernel::Ctx{c.object, c.object, c.agent_data}));
  }
  return {{}, nullptr, line};
}

// co_await call_built<Id, &fn>(c): the call of Id on c.object; its result as
// a call's.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline BuiltStep<Id, Fn, kernel::Expect::Value> call_built(
    kernel::Ctx c, std::source_location loc = std::source_location::current()) {
  return built_step<Id, Fn, kernel::Expect::Value>(c, kernel::line_of(loc));
}

// co_await test_built<Id, &fn>(c): the same with the result used as a
// condition.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline BuiltStep<Id, Fn, kernel::Expect::Truth> test_built(
    kernel::Ctx c, std::source_location loc = std::source_location::current()) {
  return built_step<Id, Fn, kernel::Expect::Truth>(c, kernel::line_of(loc));
}

}  // namespace model
