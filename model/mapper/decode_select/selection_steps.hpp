// The decode selections the master decoder calls each cycle: plain steps,
// run as functions where their built bodies stand in their slots.
#pragma once

#include "kernel/method.hpp"

namespace model::decode_select {

// Every thread's decode priority of the cycle (priorities.cpp).
void select_centralized_decoder(kernel::Ctx c);

// The dual selection: one thread of each thread group (dual_selection.cpp).
void select_centralized_decoder9(kernel::Ctx c);

}  // namespace model::decode_select
