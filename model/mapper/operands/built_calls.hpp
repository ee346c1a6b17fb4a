// Calls by id from a plain body that run the built method standing for the id
// as a direct call, without the slot's indirect call.
#pragma once

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace model {

// Whether Id's slot holds Fn, its built body, and no method a test put there.
template <MethodId Id, auto Fn>
bool built_in_slot() {
  return method_slots[Id.index].plain == &kernel::plain_call<Fn>;
}

// Runs Fn, the built body of the plain method Id, through kernel::invoke; a
// method a test put in Id's place runs by id, as run_now runs it.
template <MethodId Id, auto Fn>
void run_built(kernel::Target target) {
  if (built_in_slot<Id, Fn>()) [[likely]]
    kernel::invoke<Fn>(target);
  else
    run_now<Id>(target);
}

// The same from a plain body called on its object's header, for a call on
// that object: the built body runs as a plain function call in the caller's
// context, which is the one kernel::invoke would make for it, without the
// kernel's record of the call. For a callee that is plain all through (it
// spawns nothing that reads the running call's target); the value the call
// leaves is the caller's to write.
template <MethodId Id, auto Fn>
void run_built_here(kernel::Ctx c) {
  if (built_in_slot<Id, Fn>()) [[likely]]
    Fn(c);
  else
    run_now<Id>(kernel::Target{c.object});
}

// The same for a method whose result is a condition; a method a test put in
// Id's place runs by id on `target`, as test_now runs it.
template <MethodId Id, auto Fn>
bool test_built_here(kernel::Ctx c, kernel::Target target) {
  if (built_in_slot<Id, Fn>()) [[likely]]
    return Fn(c);
  return test_now<Id>(target);
}

}  // namespace model
