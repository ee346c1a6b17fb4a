// The method registry: the by-name entry to model methods, keyed by owning
// type and registry name (method name, '_', agent type name).
#pragma once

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

}  // namespace kernel
