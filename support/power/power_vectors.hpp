// Power toggle vectors: per interval, one bit per selected activity position
// that changed since the previous interval, 11 little-endian 32-bit words into
// a gzip-compressed file.
#pragma once

#include <string>

#include "model/meta/vocabulary.hpp"

// Where the file goes and what it is named after; set at start-up. The two
// directories are chosen by `use_local_bit_dir` (0 the power-trace directory,
// 2 the bit-vector directory, other values none); empty means the working
// directory.
struct PowerSettings {
  std::string power_trace_dir;
  std::string bit_vector_dir;
  std::string workload;  // the workload description of the command line
  model::stat_* out = nullptr;
};
PowerSettings& power_settings();

// The file name part without a `powr_name`: the workload description, cut to
// 189 characters when longer than 190.
std::string power_name_part(const std::string& workload);

// One interval: the first call opens the file and takes the first snapshot,
// later calls write one vector each. A pending restart first starts the file anew.
void write_power_scroll();

// Raised by the statistics reset; served by the next write_power_scroll.
void request_power_restart();
