// The method registry: the by-name entry to model methods, keyed by owning
// type and registry name (method name, '_', agent type name).
#pragma once

#include <cstdint>

#include "kernel/agents.hpp"

// The method function, or null. Runtime errors 8 (null object), 13 (null agent
// type name) and 14 (null method name).
MethodFn T_get_method(void* object, const char* agent_type, const char* method);

// The id of the structure type with exactly this name, or 0.
int T_get_dfn_from_type(const char* name);

namespace kernel {

// "owner::registry_name" of the method whose function this is (the function a
// frame runs), or null for a function the registry does not list.
const char* method_name_of(MethodFn fn);

namespace detail {
// How many of the slots given to register_method hold a placeholder or a
// test's stand-in; only register_method writes it.
extern std::int32_t slots_not_built;
}  // namespace detail

inline std::int32_t slots_not_built() { return detail::slots_not_built; }

// Whether every slot holds its method's built body: true in a program that
// builds every method and puts no stand-in in place (every real run), so a
// test of one slot's body need not read the slot.
inline bool every_slot_built() { return detail::slots_not_built == 0; }

}  // namespace kernel
