// The set-up of a rename entry that target mapping has taken for one target
// of an operation: the words later stages read about the value's producer.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"

namespace model::dispatch {

// How the entry was taken; it decides which class words are written.
enum class Taken : std::uint8_t { GprRail, GprSearch, Fpr, Cr, Lkct, Xer, Vmx, FpscrOrNon };

// Sets up the entry named by the op's write slot j: a plain step of the op's
// agent, which fails on a producer or an mfspr kind that no rule handles.
void set_up_entry(kernel::Ctx c, Taken how);

}  // namespace model::dispatch
