// A coroutine body's call by id of a plain method as a step that runs the
// method's built body as a function, without the slot's indirect call and the
// kernel's record of the call.
#pragma once

#include <coroutine>
#include <cstdint>
#include <source_location>
#include <type_traits>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/registry.hpp"
#include "model/inventory/inventory.hpp"

namespace model {

namespace detail {
// Whether Id's slot holds Fn, a plain body, or Fn's coroutine body.
template <MethodId Id, auto Fn>
bool slot_holds_plain() {
  return method_slots[Id.index].plain == &kernel::plain_call<Fn>;
}
template <MethodId Id, auto Fn>
bool slot_holds_body() {
  return method_slots[Id.index].fn == &kernel::MethodOf<Fn>::entry;
}

bool note_built_body(MethodId id, bool (*holds)());

// Lists Id and its slot test, when the program starts, among the built bodies
// the model tests for.
template <MethodId Id, bool (*Holds)()>
struct BuiltBody {
  static inline const bool noted = note_built_body(Id, Holds);
};

// While every slot holds its built body the slot is not read: the body
// tested for is the one built for Id (tests/model/inventory checks each one
// noted).
template <MethodId Id, bool (*Holds)()>
bool slot_stands_built() {
  (void)BuiltBody<Id, Holds>::noted;
  if (kernel::every_slot_built()) [[likely]]
    return true;
  return Holds();
}
}  // namespace detail

// The built bodies the model tests for, each with the test of its id's slot.
struct BuiltBodyTest {
  MethodId id;
  bool (*holds)();
};
const std::vector<BuiltBodyTest>& built_body_tests();

// Whether the method standing for Id is Fn, its built plain body, and not a
// stand-in a test put in its place.
template <MethodId Id, auto Fn>
bool stands_built() {
  return detail::slot_stands_built<Id, &detail::slot_holds_plain<Id, Fn>>();
}

// The same for a coroutine method: whether the body standing for Id is Fn's.
template <MethodId Id, auto Fn>
bool body_stands_built() {
  return detail::slot_stands_built<Id, &detail::slot_holds_body<Id, Fn>>();
}

// What co_await call(Id, target) (or test) gives on the model's one schedule
// list, where the kernel runs a plain callee at once: the built body runs as
// the step's operand is made, in the context a call on the target makes, its
// value left where a return leaves it; a callee that fails stops the body at
// this step. Left out is the running-call target, which only the decoder's
// expansion spawn reads, for its agent data, the same either way. A stand-in
// a test put in Id's place takes the call by id.
template <MethodId Id, auto Fn, kernel::Expect E>
class BuiltStep : public kernel::KernelAwaiter {
 public:
  // The built body has run: the other fields are not read.
  BuiltStep() : object_(nullptr) {}
  // The call goes by id.
  explicit BuiltStep(const kernel::Target& t) : object_(t.object), locals_(t.locals), line_(t.line) {}

  // In line, with the call by id apart: a step the size of the call by id
  // keeps some bodies from taking their other helpers in line.
  [[gnu::always_inline]] bool await_ready() const noexcept {
    if (!object_) [[likely]]
      return !kernel::failed();
    return ready_by_id();
  }
  // Cold, as is the call by id: the built body ran and failed, or a stand-in
  // takes the call. The body's layout keeps both off its usual way.
  [[gnu::cold]] std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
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

 private:
  [[gnu::cold, gnu::noinline]] bool ready_by_id() const noexcept {
    const kernel::MethodSlot& slot = method_slots[Id.index];
    return slot.plain && kernel::running.list == 0 && slot.plain(target(), E);
  }
  kernel::Target target() const {
    kernel::Target t{object_, kernel::Line{line_}};
    t.locals = locals_;
    return t;
  }

  Header* object_;  // the call's object when the call goes by id
  void* locals_;
  std::int32_t line_;
};

template <MethodId Id, auto Fn, kernel::Expect E>
[[gnu::always_inline]] inline BuiltStep<Id, Fn, E> built_step(kernel::Ctx c, const kernel::Target& target) {
  using R = typename kernel::MethodTraits<Fn>::result;
  if (!stands_built<Id, Fn>()) [[unlikely]]
    return BuiltStep<Id, Fn, E>(target);
  // The context is made in the call's argument, which a copy of a local
  // would write twice.
  if constexpr (std::is_void_v<R>) {
    Fn(kernel::Ctx{target.object, target.locals, c.agent_data});
    kernel::running.agent->returned_value = 1;
  } else {
    static_assert(E != kernel::Expect::Truth || std::is_same_v<R, bool>, "a test's built callee gives a truth");
    kernel::running.agent->returned_value =
        static_cast<std::int64_t>(Fn(kernel::Ctx{target.object, target.locals, c.agent_data}));
  }
  return {};
}

// co_await call_built<Id, &fn>(c, target): the call of Id on the target from
// the body whose context is c; its result as a call's.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline BuiltStep<Id, Fn, kernel::Expect::Value> call_built(kernel::Ctx c,
                                                                                 kernel::Target target) {
  return built_step<Id, Fn, kernel::Expect::Value>(c, target);
}

// co_await test_built<Id, &fn>(c, target): the same with the result used as
// a condition.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline BuiltStep<Id, Fn, kernel::Expect::Truth> test_built(kernel::Ctx c,
                                                                                 kernel::Target target) {
  return built_step<Id, Fn, kernel::Expect::Truth>(c, target);
}

}  // namespace model
