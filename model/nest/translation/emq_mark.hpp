// The ERAT miss queue of an L1 data cache known to hold no entry: the
// prefetch scheduler's count of pending misses sets it on finding every entry
// free; the allocation, the only write that takes an entry, drops it, as does
// the scheduler's start. While it holds, the statistics step and the count
// have no entry to read.
#pragma once

#include "model/common/empty_mark.hpp"

namespace model::translation {

struct EmqEntries;
using NoEmqEntry = EmptyMark<EmqEntries>;

}  // namespace model::translation
