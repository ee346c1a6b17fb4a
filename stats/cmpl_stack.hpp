// The completion CPI stacks: why no group completed, cycle by cycle, per
// thread and for all threads together.
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

// The combined slot of the completion counters.
inline constexpr int kCombinedSlot = 8;

// The stack of a thread slot (0 .. 7) or of the combined slot, with its
// instruction mix before it; `cycles` is the report's E.
void print_cmpl_stack(int slot, double cycles);

// Fills the combined slot from the thread slots: each thread's stall profile
// as fractions of its own non-completing cycles, weighted by its share of the
// completed instructions, spread over the cycles in which no thread completed.
void accumulate_combined_stack(double cycles);

// Every thread's stack, and with more than one thread the combined one.
void print_cmpl_stacks(Report& report);

// The glossary of the stack (explain_stats above 0, before the stack of slot 0).
void print_cmpl_stack_glossary();

}  // namespace stats
