// What the statistics report keeps from one report to the next: the bases of
// the last statistics reset and the figures of the previous report.
#pragma once

#include <cstdint>

namespace stats {

inline constexpr int kThreadSlots = 8;

struct ReportState {
  // 0 until the first reset; the reset sets 1 and every report after it adds 1
  // after its first line, so 1 marks the first report after a reset.
  int reports_since_reset = 0;
  float reset_time = 0;                              // simulated time of the last reset
  // Completed instructions at the last reset, all slots and per slot. Kept in
  // 64 bits, so the counts since the reset stay right past 2^31 instructions.
  std::int64_t reset_inst_base = 0;
  std::int64_t reset_thread_base[kThreadSlots] = {};
  float split_last_time = 0;                         // cycle count of the previous report
  float split_last_inst = 0;                         // instruction count of the previous report
  bool first_full_report = true;                     // no mode-1 report written yet
};

ReportState& report_state();

}  // namespace stats
