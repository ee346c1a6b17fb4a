// The statistics report: written on standard output at intervals, at the end
// of the run (final), at a warm-up reset and by the crash handler.
#pragma once

// Writes the report of the counters as they stand at `time`. `mode` 0 is a
// warm-up or interval report, 1 the crash handler's. A call with final 1
// marks the final report as written (driver::final_report_written), which
// silences the "FATAL INTERNAL ERROR" lines of later fatal stops.
void write_stats(int mode, int final, double time);

// Prints the instruction-mix tables counted so far, then empties the mix
// histograms; asks the power-vector writer to start its file anew.
void print_reset_imix();

// Clears the statistics counters and restarts the counting base at `time`.
void zero_stats(double time);
