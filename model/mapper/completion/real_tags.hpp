// The take of a real load or store reorder-queue entry, for a waiting
// operation's loop to run as a function.
#pragma once

#include "kernel/method.hpp"

namespace model {

// Takes the real LRQ or SRQ entry a waiting operation with a virtual one has
// been granted (the body of the method get_real_tag).
bool get_real_tag(kernel::Ctx c);

}  // namespace model
