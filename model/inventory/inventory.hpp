// The method inventory at run time: what each method id names, and the
// function that stands for it (its placeholder until a model source defines
// it, or a test-only stand-in).
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/methods.hpp"

namespace model {

struct InventoryEntry {
  std::int64_t owner;         // owning structure type
  const char* registry_name;  // method name '_' agent type
  const char* method;         // method name
  std::int64_t agent;         // agent-data type of its agents
};

const InventoryEntry& inventory_entry(MethodId id);

// The cells that hold each method's current function, by method index.
extern kernel::MethodSlot method_slots[methods::kCount];

inline kernel::MethodSlot* method_slot(MethodId id) { return &method_slots[id.index]; }

inline MethodFn method_fn(MethodId id) { return method_slots[id.index].fn; }

// True while the method is still its placeholder.
bool is_placeholder(MethodId id);

}  // namespace model
