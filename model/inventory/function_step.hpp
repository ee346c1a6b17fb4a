// A coroutine body's call by id of a method whose work its caller runs as a
// function where it can, before the step: the step then goes on at once, or
// stops the body where the work failed. Where the work cannot run so (a
// stand-in a test put in the method's place, a call off the model's one
// schedule list), the step calls the method by id; where the work reaches a
// part that may wait, the step calls that part as a method of its own.
#pragma once

#include <coroutine>
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/methods.hpp"

namespace model {

class FunctionStep : public kernel::KernelAwaiter {
 public:
  // Calls the part that may wait on the unit: see call_part.
  using Part = std::coroutine_handle<> (*)(const kernel::Target& unit, std::coroutine_handle<> caller);

  static FunctionStep ran(const kernel::Target& unit) { return {Way::kRan, {}, nullptr, unit}; }
  static FunctionStep by_id(MethodId id, const kernel::Target& unit) { return {Way::kById, id, nullptr, unit}; }
  static FunctionStep part(Part part, const kernel::Target& unit) { return {Way::kPart, {}, part, unit}; }

  bool await_ready() const noexcept;
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) const noexcept;
  void await_resume() const noexcept {}

 private:
  enum class Way : std::uint8_t { kRan, kById, kPart };
  FunctionStep(Way way, MethodId id, Part part, const kernel::Target& unit)
      : way_(way), id_(id), part_(part), unit_(unit) {}

  Way way_;
  MethodId id_;
  Part part_;
  kernel::Target unit_;
};

// The Part of FunctionStep::part for a coroutine method Fn.
template <auto Fn>
std::coroutine_handle<> call_part(const kernel::Target& unit, std::coroutine_handle<> caller) {
  return kernel::call<Fn>(unit).await_suspend(caller);
}

}  // namespace model
