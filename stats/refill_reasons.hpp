// The refill reasons of the cycles charged to stall reason 0 (a group waits
// to complete without a stall event): noted where the completion unit
// charges such a cycle, counted where the cycle itself is counted, so that
// the refill reasons of a thread add up to its reason-0 cycles.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// The refill column (CMPL_WAIT_NOWAIT) of the thread's next reason-0 cycles;
// until a group waits it is 0, the start of the trace.
void note_refill_reason(int thread, std::int64_t column);

// Counts one reason-0 cycle of the thread under its noted refill column.
void count_refill_cycle(model::stat_& st, int thread);
