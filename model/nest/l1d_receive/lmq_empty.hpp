// The load-miss queue of an L1 data cache known to have no entry in use: the
// receive agent sets it when its pass finds none, and the fill of a miss,
// which alone takes an entry, drops it, as does the agent's start.
//
// The core interface record's report-code slots known to be clear: the
// receive agent's walk clears every slot it reads and sets the mark; the
// posting of a report code, which alone fills a slot, drops it, as does the
// agent's start.
#pragma once

#include "model/common/empty_mark.hpp"

namespace model::nest_return {

struct LmqEntries;
using LmqEmpty = EmptyMark<LmqEntries>;

struct LmqReportSlots;
using NoLmqReport = EmptyMark<LmqReportSlots>;

}  // namespace model::nest_return
