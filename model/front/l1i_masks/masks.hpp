// The L1I's thread masks: the mask that stands for each thread in a line's
// `trace_field`, the two thread classes whose candidate lists and install
// masks choose the mask of a new line, and the refusal of tables the mask
// rules cannot serve.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::l1i_masks {

// Class 0 is threads 0, 1, 4 and 5; class 1 threads 2, 3, 6 and 7.
inline std::int64_t thread_class(std::int64_t t) { return (t >> 1) & 1; }

// True when every bit of `bits` is set in `mask`.
inline bool covers(std::int64_t mask, std::int64_t bits) { return (mask & bits) == bits; }

// A thread mask with more than two of bits 0 to 4 set (the reduction of a
// line has room for two candidates), or a candidate-list entry read as a
// thread outside 0 to 7, stops the run with a message naming the entry.
void check_l1i_masks(const L1Icache& ic);

}  // namespace model::l1i_masks
