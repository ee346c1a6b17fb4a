/*
 * Gives every inventory method a slot that can be called from the start, and keeps the lists of
 * methods that other code notes at startup. The generated rows become a constant table, and a
 * static initialiser registers one placeholder per row in the matching slot. Slots, table rows and
 * placeholders all share the method index, so their order must agree. Reaching a placeholder ends
 * the run with the method's name.
 */
#include "model/inventory/inventory.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/types.hpp"
#include "model/inventory/built_steps.hpp"

namespace model {

kernel::MethodSlot method_slots[methods::kCount];

namespace {

// Being constexpr, the table is ready before any dynamic initialiser runs, so define_method in
// another source file can read it during startup.
constexpr InventoryEntry kEntries[] = {
#define CORVANE_METHOD_ENTRY(index, owner, name, method, agent) \
  {kernel::type_id::owner, #name, #method, kernel::type_id::agent},
    CORVANE_MODEL_METHODS(CORVANE_METHOD_ENTRY)
#undef CORVANE_METHOD_ENTRY
};
static_assert(std::size(kEntries) == methods::kCount);

kernel::MethodInfo placeholder_info[methods::kCount];

[[noreturn]] void stop_unbuilt(int index) {
  const InventoryEntry& e = kEntries[index];
  // Flushes the run's buffered output ahead of the error message.
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR: model method %s::%s is not built yet\n", kernel::type_name(e.owner), e.registry_name);
  std::exit(1);
}

// One function per placeholder, so that reaching one names its method.
template <int I>
int unbuilt(Agent*, Agent**, int) {
  stop_unbuilt(I);
}

template <int... I>
constexpr std::array<MethodFn, sizeof...(I)> make_placeholders(std::integer_sequence<int, I...>) {
  // The pack expands in index order: three methods would give unbuilt<0>, unbuilt<1>, unbuilt<2>.
  return {&unbuilt<I>...};
}
constexpr auto kPlaceholders = make_placeholders(std::make_integer_sequence<int, methods::kCount>{});

bool install_placeholders() {
  for (int i = 0; i < methods::kCount; ++i) {
    const InventoryEntry& e = kEntries[i];
    // The serial is the index plus one, as in define_method's default, so index 0 carries serial
    // 1.
    kernel::register_method(placeholder_info[i], kPlaceholders[i], e.owner, e.method, e.agent, i + 1, 0,
                            kernel::Registration::Placeholder, &method_slots[i]);
  }
  return true;
}

const bool installed = install_placeholders();

}  // namespace

const InventoryEntry& inventory_entry(MethodId id) { return kEntries[id.index]; }

namespace {
std::vector<MethodId>& plain_callee_list() {
  // Built on first use, so initialisers in other source files can add to it whatever order they
  // run in.
  static std::vector<MethodId> ids;
  return ids;
}

std::vector<BuiltBodyTest>& built_body_list() {
  static std::vector<BuiltBodyTest> tests;
  return tests;
}
}  // namespace

const std::vector<MethodId>& plain_callees() { return plain_callee_list(); }

const std::vector<BuiltBodyTest>& built_body_tests() { return built_body_list(); }

namespace detail {
bool note_plain_callee(MethodId id) {
  plain_callee_list().push_back(id);
  return true;
}

bool note_built_body(MethodId id, bool (*holds)()) {
  built_body_list().push_back({id, holds});
  return true;
}

void stop_waiting_callee(MethodId id) {
  const InventoryEntry& e = kEntries[id.index];
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR: model method %s::%s is run by a plain method but is not plain\n",
               kernel::type_name(e.owner), e.registry_name);
  std::exit(1);
}
}  // namespace detail

bool is_placeholder(MethodId id) { return method_slots[id.index].fn == kPlaceholders[id.index]; }

}  // namespace model
