/*
 * Defines the run's shared state with its values before start-up: pointers are null and counts
 * zero, while ending_thread is -1 because 0 is a valid thread number.
 */
#include "kernel/driver/run_state.hpp"

namespace driver {

std::int32_t max_inst = 0;
const char* workload_description = nullptr;
zaravi_driverparms_type driver_parameters;
model::trace_read* trace_readers[kReaderSlots] = {};
model::stat_* stat_object = nullptr;
std::int32_t scroll_window = 0;
std::int32_t rearrange_mode = 0;
model::Inst_tag blank_wrong_path = {};
std::int32_t wrong_guess_marker[kReaderSlots] = {};
std::int64_t completed_copy = 0;
bool final_report_written = false;
std::int32_t ending_thread = -1;

}  // namespace driver
