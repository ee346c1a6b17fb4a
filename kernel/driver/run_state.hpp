// The run driver's state that the trace feed and the support library share
// with it. The driver sets it at start-up and every cycle; the others read it
// (and write the parts their comments name).
#pragma once

#include <cstdint>

#include "model/meta/ring.hpp"
#include "model/meta/vocabulary.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace driver {

inline constexpr int kReaderSlots = 8;               // trace reader table, one per possible thread
using ring::kFirstWrongPathId;

// The instruction limit: the command-line limit plus the warm-up count; the
// trace feed lowers it to the last architected id when a trace ends.
extern std::int32_t max_inst;

// The workload description (the driver argument after the instruction limit);
// null until start-up. Output file names are built from it.
extern const char* workload_description;

// The driver parameters: the open workloads of the trace command line, filled
// by zaraviinit at start-up; the trace feed reads the handles.
extern zaravi_driverparms_type driver_parameters;

// The trace_read instance of each thread, index = thread number.
extern model::trace_read* trace_readers[kReaderSlots];

// The statistics object, instance "OUT".
extern model::stat_* stat_object;

// 1 while the pipe-viewer window is open (the stream is being written).
extern std::int32_t scroll_window;

// 1 when any of the twelve instruction-rearrangement parameters is set.
extern std::int32_t rearrange_mode;

// The blank wrong-path record: the template of filler, wrong-path and inserted
// records (a copy of thread 0's first Iw record after start-up).
extern model::Inst_tag blank_wrong_path;

// Per-thread wrong-guess id counter of the wrong-path fill.
extern std::int32_t wrong_guess_marker[kReaderSlots];

// The statistics object's print_count, copied every cycle.
extern std::int64_t completed_copy;

// Set by the first statistics report written as final; never cleared.
extern bool final_report_written;

// The thread whose ended trace the statistics step first found completed,
// the one whose end ends a multi-thread run; -1 until then. A thread that
// completes its trace later in the same cycle does not take its place.
extern std::int32_t ending_thread;

}  // namespace driver
