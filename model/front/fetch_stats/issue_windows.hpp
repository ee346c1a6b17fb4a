// The issue windows of the execution units and the flush window.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

// Entry k of each family counts the cycles in which its unit issued (or a
// flush happened) at most k + 1 cycles back, read from the units' rings of
// issue-cycle stamps.
void sample_issue_windows(stat_& st, std::int64_t now);

}  // namespace model::fetch_stats
