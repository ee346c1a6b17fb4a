// The start values of the core's tables that thread 0's start-up sets: the
// first group in the cycle of its install, the second one cycle later.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::rename {

void set_first_start_tables(mapper& m);
void set_second_start_tables(mapper& m, bb& agent);

}  // namespace model::rename
