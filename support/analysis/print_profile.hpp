// The model source annotated with a count per line and a total per method.
#pragma once

#include <cstdint>
#include <vector>

// Counts by source line number (1 upward); lines beyond the table count 0.
std::vector<std::int64_t>& profile_line_counts();

// Reads "zel.T" and writes "zel.T.profile": every line behind its count, then
// each method's line, total and name, then the sum. A file that cannot be
// opened is reported on stderr and nothing is written.
void print_profile();
