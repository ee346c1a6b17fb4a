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

// The source test when its first source decides it: true, leaving all the
// test leaves, when the test fails on that source as one whose producer has
// not written (the four-thread core's test never does so); false, leaving
// nothing, when the test goes on past it.
bool fails_first_unwritten(mapper& map, inst& op);

// Whether the operation has a first source and its producer has not written:
// fails_first_unwritten is false for any other.
inline bool first_source_unwritten(const inst& op) {
  return source_filled(op, 0) && entry_of(op.read[0].rename)->written == 0;
}

// The source test of the context's operation: the body of the method
// get_sources. Inline, so that a caller running it as a function tests in place.
inline bool get_sources(kernel::Ctx c) { return source_test(*c.self<mapper>(), *c.data<inst>()); }

}  // namespace model::operands
