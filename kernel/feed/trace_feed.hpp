// The trace feed: keeps every hardware thread's ring of 2000 instruction
// records filled from its trace ahead of the fetch unit. Records enter the ring
// at `tail_count` % 2000 and are numbered there (`id`, `arch_id`); the fetch
// side takes them at `head_count`.
#pragma once

#include "model/meta/vocabulary.hpp"

// Refills the reader's ring, stopping between instructions once the tail is
// `correct_path_adv` architected instructions ahead of the head, or before it
// would write over a slot that the fetch side has not taken yet. 1 when it
// stopped so, 0 at the end of the trace.
int fill_inst_buffer(model::trace_read* reader, double now);

// Stops the run with status 1, naming the trace, when the reader's trace has
// ended before its first record; a thread the run disables is left alone.
void stop_on_empty_trace(const model::trace_read& reader);

// Translates the thread's next trace record into `slot` (not numbered). 1 when
// written, 0 at the end of the trace or on a record in error. `boundary` is the
// architected id of the head record (the rearrangement goes no further back).
int read_inst(model::Inst_tag* slot, model::trace_read* reader, int boundary);

// Reads the first record into the ring and numbers it; returns 1.
int get_first_inst(model::trace_read* reader);

// Writes the pipe-viewer records that introduce a ring record; returns 0.
int create_java_scroll(model::Inst_tag* rec);
