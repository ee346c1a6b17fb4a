// The steps of a model method body that name another model method by its id
// (model::methods::<owner>::<registry name>): calls, tests, transfers and
// spawns run whatever stands for the method, its built body or, until it is
// built, its placeholder. Bodies are defined with define_method beside their
// code:
//
//   Task<> stage(Ctx c) { ... co_await call(methods::ifetch_unit::check_ifu_go_ctrl, c.object); ... }
//   const bool defined = define_method<&stage>(methods::ifetch_unit::stage_ctrl);
#pragma once

#include <cstdint>
#include <source_location>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/inventory.hpp"

namespace model {

// Calls the method; the result is its co_return value (1 for a void body).
inline kernel::SlotCall<std::int64_t> call(MethodId id, kernel::Target target) {
  return {{}, &method_slots[id.index], target, kernel::Expect::Value};
}

// Calls the method and uses its result as a condition: it must be 0 or 1.
inline kernel::SlotCall<bool> test(MethodId id, kernel::Target target) {
  return {{}, &method_slots[id.index], target, kernel::Expect::Truth};
}

// Replaces the running method by this one in the same frame.
inline kernel::SlotTransfer transfer(MethodId id, kernel::Target target) {
  return {{}, &method_slots[id.index], target};
}

// Starts the method as a new agent on the target, with the spawner's period,
// order class and priority, first run in this pass. Its data is a new record
// of the method's agent type holding the same-named fields of the spawner's
// record; it is returned for the spawner to set further fields.
inline Header* spawn(MethodId id, kernel::Target target) {
  Header* data = kernel::spawn_data(inventory_entry(id).agent);
  kernel::start_slot_agent(data, method_slots[id.index], target);
  return data;
}

// Starts the method as spawn does, on a copy of an operation's record: every
// field of `operation` but its arrays.
inline Header* spawn_on_copy(MethodId id, Header* operation, kernel::Target target) {
  Header* data = kernel::copy_data(operation);
  kernel::start_slot_agent(data, method_slots[id.index], target);
  return data;
}

namespace detail {
bool note_plain_callee(MethodId id);
[[noreturn]] void stop_waiting_callee(MethodId id);

// Lists Id, when the program starts, among the methods plain bodies run.
template <MethodId Id>
struct PlainCallee {
  static inline const bool noted = note_plain_callee(Id);
};

template <MethodId Id>
bool run_plain_callee(kernel::Target target, kernel::Expect expect) {
  (void)PlainCallee<Id>::noted;
  const kernel::MethodSlot& slot = method_slots[Id.index];
  if (!slot.plain) [[unlikely]]
    stop_waiting_callee(Id);
  return slot.plain(target, expect);
}
}  // namespace detail

// The methods that plain bodies run by id (run_now, test_now): each must be
// plain wherever it is run (tests/model/inventory checks the built ones), and
// one that is not stops the run when it is reached.
const std::vector<MethodId>& plain_callees();

// From a plain body: runs the method standing for Id at once, as a call of it
// would; its result. After a callee that can fail the body tests
// kernel::failed() and returns at once.
template <MethodId Id>
std::int64_t run_now(kernel::Target target) {
  detail::run_plain_callee<Id>(target, kernel::Expect::Value);
  return kernel::running.agent->returned_value;
}

// The same for a result used as a condition: one neither 0 nor 1 is runtime
// error 15 at the target's line, and the body tests kernel::failed().
template <MethodId Id>
bool test_now(kernel::Target target) {
  return detail::run_plain_callee<Id>(target, kernel::Expect::Truth) && kernel::running.agent->returned_value == 1;
}

namespace detail {
template <auto Fn>
bool register_body(MethodId id, kernel::Registration kind, std::int32_t line, std::int32_t serial) {
  static_assert(kernel::MethodTraits<Fn>::enterable_by_name, "a model method takes only its Ctx");
  const InventoryEntry& e = inventory_entry(id);
  kernel::register_method(kernel::MethodOf<Fn>::info, &kernel::MethodOf<Fn>::entry, e.owner, e.method, e.agent,
                          serial, line, kind, method_slot(id));
  return true;
}
}  // namespace detail

// Defines the body of an inventory method; it replaces the placeholder. Call
// once, from a static initialiser beside the body.
template <auto Fn>
bool define_method(MethodId id, std::source_location loc = std::source_location::current()) {
  return detail::register_body<Fn>(id, kernel::Registration::Built, kernel::line_of(loc), id.index + 1);
}

// The same with the serial number the method's generated name carries (as in
// "Bad generate method (Tm_<name>_<serial>_<owner type>)").
template <auto Fn>
bool define_method(MethodId id, std::int32_t serial, std::source_location loc = std::source_location::current()) {
  return detail::register_body<Fn>(id, kernel::Registration::Built, kernel::line_of(loc), serial);
}

// The same with the serial and the model source line of the method (the line
// of its start checks, runtime errors 16 and 17).
template <auto Fn>
bool define_method(MethodId id, std::int32_t serial, kernel::Line line) {
  return detail::register_body<Fn>(id, kernel::Registration::Built, line.value, serial);
}

// The same with the serial of the inventory position.
template <auto Fn>
bool define_method(MethodId id, kernel::Line line) {
  return detail::register_body<Fn>(id, kernel::Registration::Built, line.value, id.index + 1);
}

// Test programs only: puts a stand-in in the place of a method, built or not.
template <auto Fn>
bool replace_method_for_test(MethodId id, std::source_location loc = std::source_location::current()) {
  return detail::register_body<Fn>(id, kernel::Registration::TestOnly, kernel::line_of(loc), id.index + 1);
}

}  // namespace model
