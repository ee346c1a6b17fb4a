// The L2 bank patterns as the array scheduling checks them at its first L2
// cycle.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::nest {

// Ends the run with a message naming the access kind and the row when a row
// of the bank patterns `intlv_req` has no end mark 9 in its columns (all
// patterns are 0 until the parameter file sets them).
void refuse_unended_bank_patterns(const gps& g);

}  // namespace model::nest
