// The statistics of a completing branch: the store-conditional outcome, the
// outcome counts by prediction class and by BIQ confidence, the latency sums
// and the loop-branch forms, each in the thread's row and the totals row. A
// converted branch (bcp8 10) counts only the first group.
#pragma once

#include <cstdint>

#include "model/front/branch/groups.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::brexec {

// The store-conditional outcome r (0 to 3; 3 is not counted) and the
// completed and taken counts. Bad for an r outside 0 to 3.
branch::Bad count_completed(stat_& st, inst& op, std::int64_t r);

// The outcome counts by the a-priori class (a hedged branch counts as class
// 1) and the loop-branch forms. Bad for a priori it has no case for.
branch::Bad count_outcome(stat_& st, inst& op);

// The tage latency mark, the BIQ copy check (the stop when it holds another
// branch), the counts by BIQ confidence and the taken link/count completions.
// Bad for a confidence it has no case for.
branch::Bad count_confidence(stat_& st, const inst& op);

}  // namespace model::brexec
