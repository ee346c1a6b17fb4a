// The source test at issue (the method get_sources), for the issue test of
// the same unit to run as a function: every source of the operation must be
// readable by its pipe in this cycle.
#pragma once

#include "kernel/method.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

// True when every source is ready now. A value with no rule stops the running
// body (runtime error 15) and gives false; the caller tests kernel::failed().
bool source_test(mapper& map, inst& op);

// The source test of the context's operation: the body of the method
// get_sources. Inline, so that a caller running it as a function tests in place.
inline bool get_sources(kernel::Ctx c) { return source_test(*c.self<mapper>(), *c.data<inst>()); }

}  // namespace model::operands
