// The busy record of each side's floating-point pipe, booked when an op issues
// to it from the FP/VSX queue or by the dispatch bypass.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"

namespace model::issue {

// An op of latency class `complex` issues to the floating-point pipe of
// `side` at cycle t: a pipe free within two cycles is held for the class's
// latency (a pipe held longer keeps its record). False for a class with no
// latency.
bool book_fp_pipe(mapper& m, std::int64_t side, std::int64_t complex, std::int64_t t);

}  // namespace model::issue
