// The text scroll pipe: a picture of the machine on standard output, one plot
// interval of num_cycles cycles at a time, printed from the scroll area. Rows
// end in a marker ("PLOTT", "PLOTQ", "PLOTI", "TRACE") so a text filter can
// pick them out of the mixed output.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "support/scroll_area/scroll_area.hpp"

namespace scroll {

// The model objects the pipe reads: each thread's trace reader (its ring `I`)
// and the statistics object (the stop flag `fuck`). Bound at start-up.
struct ScrollPipeSources {
  model::trace_read* readers[kScrollThreads] = {};
  model::stat_* out = nullptr;
};
ScrollPipeSources& scroll_pipe_sources();

// The plot interval C and the ring depth M, held to the bounds of the scroll
// area, and the number of threads scanned (at most the area's eight).
int pipe_cycles();
int pipe_insts();
int pipe_threads();

// First cycle index of the interval that the call at cycle `now` prints.
int interval_start(int now);
// scroll_begin <= key <= scroll_end.
bool in_window(long long key);

}  // namespace scroll

// Prints what cycle `now` closes: finished records, and at an interval end
// (or with the stop flag) the header block and every open record.
void write_scroll_pipe(int now);

// kind 0 before the queue rows (with the banner), 1 before the instruction rows.
void print_time_line(long long key, int now, int kind);
void print_inst_core(const model::Inst_tag& inst, InstScrollRecord& record, int now, long long position,
                     int thread);
void print_prefetch_core(PrefetchScrollRecord& record, int now, long long position);
void print_inst_gps(NestScrollRecord& record, int now, long long position);
