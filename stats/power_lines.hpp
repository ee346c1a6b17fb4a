// The power statistics' named lines as data: a label, the counter it prints
// and an explanation, where the label and the explanation may be formats of
// the indexes of the run that prints the line.
#pragma once

#include <cstdint>
#include <span>

#include "model/meta/vocabulary.hpp"

namespace stats {

// The counter of a line, given the indexes of its run (0 outside a run).
using PowerCount = std::int64_t (*)(const model::stat_& s, int a, int b);

struct PowerLine {
  const char* label;        // "%d" stands for a, then b
  PowerCount count;
  const char* explanation;  // the same
};

// The statistics object the power statistics read.
const model::stat_& power_stat();

// Prints a line, and the lines of a table in order, formatted with (a, b).
void print_power_line(const PowerLine& line, int a = 0, int b = 0);
void print_power_lines(std::span<const PowerLine> lines, int a = 0, int b = 0);

// A line printed for each a from first to last.
struct PowerRun {
  PowerLine line;
  int first;
  int last;
};

void print_power_run(const PowerRun& run, int b = 0);

// Prints the table once for each thread slot, 0 to 7.
void print_per_thread(std::span<const PowerLine> lines);

inline constexpr int kPowerThreads = 8;  // per-thread lines run over slots 0 to 7

// A sub-section heading, written as a line of its own.
void power_heading(const char* heading);

}  // namespace stats
