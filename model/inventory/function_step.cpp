/*
 * Resumes or suspends a coroutine body according to the way chosen when the step was made:
 * finished work continues unless it failed, and the other ways hand control to a called method.
 */
#include "model/inventory/function_step.hpp"

#include "model/inventory/steps.hpp"

namespace model {

bool FunctionStep::await_ready() const noexcept {
  switch (way_) {
    case Way::kRan:
      return !kernel::failed();
    case Way::kById:
      return call(id_, unit_).await_ready();
    // A part is never ready, which forces the suspension that starts it.
    default:
      return false;
  }
}

std::coroutine_handle<> FunctionStep::await_suspend(std::coroutine_handle<> caller) const noexcept {
  switch (way_) {
    case Way::kById:
      return call(id_, unit_).await_suspend(caller);
    case Way::kPart:
      return part_(unit_, caller);
    default:
      return std::noop_coroutine();  // the work failed: the body stops here
  }
}

}  // namespace model
