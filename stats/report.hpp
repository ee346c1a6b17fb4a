// The statistics report: written on standard output at report points, before
// a warm-up reset, at the end of the run (final) and by the crash handler.
#pragma once

#include "model/meta/vocabulary.hpp"

// Writes the report of the counters as they stand at `time`. Every report
// opens with the same header. Mode 0 is an interval report: the header, then
// standard output is flushed to storage. Mode 1 (and any mode other than 0 and
// 2) adds the long report and the completion CPI stacks; mode 2 is mode 0 whose
// PMU statistics follow as in mode 1. The PMU and power statistics close the
// report behind their gates. A call with final above 0 marks the final report
// as written (driver::final_report_written) before anything is printed, which
// silences the "FATAL INTERNAL ERROR" lines of later fatal stops.
void write_stats(int mode, int final, double time);

// Prints the instruction-mix tables counted so far, then empties the mix
// histograms; asks the power-vector writer to start its file anew.
void print_reset_imix();

// Clears the statistics counters and makes the following reports count from
// `time` and from the completed instructions at this point.
void zero_stats(double time);

// Moves every active thread's CPI-stack charge point (the cycle up to which
// its cycles are charged) to the reset at `time`: the stacks that zero_stats
// clears then count from the reset, as the report's cycles do, rather than
// taking the cycles before it into their first charge.
void restart_cpi_charges(model::mapper& map, double time);

// The performance-monitor counters: prints the block of every active thread
// as it stands at `time` and flushes standard output.
void print_pmu_counters(double time);

// Clears the performance-monitor counters of the active threads.
void reset_pmu_counters();

// Prints the PMU-style CPI stack of one thread: its cycles with an empty GCT
// by cause and its completion stalls by unit and event.
void print_pmu_cmpl_stack(int thread);
