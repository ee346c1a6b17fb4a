// What the end-to-end tests of the finite set-up share: its one-thread
// parameter file with the detailed report (the first access code in
// hide_stats, added to a test copy only) and lines of it changed, the run of
// the one-thread program on it, the cuts of the real programs that end with
// their traces, and the report's figures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace programs {

// A whole line of the shipped file and the line that takes its place.
using LineChange = std::pair<std::string, std::string>;

// Writes `name` into the directory: the finite one-thread file with the
// detailed report, the changes made (each line must stand in the file) and
// the lines put before its closing "end".
void write_finite_parms(const fixture::ModelDirectory& dir, const std::string& name,
                        const std::vector<LineChange>& changes = {}, const std::string& lines = "");

// The one-thread program on the trace with the parameter file of the
// directory and the limit.
fixture::ModelRun run_one_thread(const std::string& trace, const std::string& parms, const std::string& limit,
                                 const fixture::ModelDirectory& dir);

// A cut made for these tests: "strings-10k.zt", "matrix-fp-10k.zt" (the
// first 10,000 instructions) or "int_branch-2.zt" (two passes of the
// integer-and-branch mix, 9,998 instructions).
std::string finite_cut(const std::string& name);

// The first number after the label on the report's first line that holds it
// (-1 when there is none).
double figure(const std::string& report, const std::string& label);
// The numbers of the row that begins with `label` below the line holding
// `table`, added up.
double row_sum(const std::string& report, const std::string& table, const std::string& label);

// The detailed report's data sources of L1 misses, by row: the L1.5, the L2,
// the L3 and memory (the report names them L2, L3, L3.1 and memory), and by
// column: demand loads, L1 touches, L2 touches, stores.
struct Sources {
  double rows[4][4] = {};
  double column(int c) const { return rows[0][c] + rows[1][c] + rows[2][c] + rows[3][c]; }
};
Sources data_sources(const std::string& report);
constexpr int kLoads = 0, kL1Touches = 1, kL2Touches = 2, kStores = 3;
constexpr int kFromL15 = 0, kFromL2 = 1, kFromL3 = 2, kFromMemory = 3;

}  // namespace programs
