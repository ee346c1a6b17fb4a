// The steps of the per-unit issue ports as plain functions: none waits, so the
// readiness scan runs them directly, and each is also the body of its method.
#pragma once

#include "model/common/common.hpp"
#include "model/inventory/methods.hpp"

namespace model::issue {

// One step on the port of unit op.myside: a reset or a setter.
using PortStep = void (*)(mapper& m, inst& op);

// The step that is the body of method `id`; null for a method that is none.
PortStep port_step(MethodId id);

}  // namespace model::issue
