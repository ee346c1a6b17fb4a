// The trace feed: keeps every hardware thread's ring of 2000 instruction
// records filled from its trace ahead of the fetch unit. Records enter the ring
// at `tail_count` % 2000 and are numbered there (`id`, `arch_id`); the fetch
// side takes them at `head_count`.
#pragma once

#include "model/meta/vocabulary.hpp"

// Refills the reader's ring, stopping between instructions once the tail is
// `correct_path_adv` architected instructions ahead of the head, or before it
// would write over a slot still read: one the fetch side has not taken yet, or
// one of an instruction fetched and not yet completed. 1 when it stopped so, 0
// at the end of the trace.
int fill_inst_buffer(model::trace_read* reader, double now);

// The thread's records from `id` on are still read (the mapper's start-up: the
// first one; completion: the first of the group it has just completed). A run
// without completion keeps none behind the head.
void keep_ring_from(std::int64_t thread, std::int64_t id);

// Whether the refill has no room for a further instruction before the slots
// still read.
bool ring_full(const model::trace_read& reader);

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
