// The run parameters: the program's named settings, set by "set_num" lines of
// the parameter file and read by the run driver, the trace feed, the support
// library and the statistics report. The model reads most of them through the
// copies in the statistics object.
#pragma once

#include <cstdint>

namespace kernel {

inline constexpr int kSprGroupSize = 100;          // special registers 600..699
inline constexpr int kModelModeSize = 1024;        // the model-mode word and its terminator
inline constexpr int kFileNameSize = 2048;         // a file name and its terminator
inline constexpr int kHedgeFetchSize = 4;          // the hedge-fetch table is 4 x 4 x 4
inline constexpr int kPrefetchRampSize = 20;       // ramp values the statistics object keeps
inline constexpr std::uint32_t kInitialTraceFlags = 0x20;  // expand cracked and microcoded
inline constexpr std::uint32_t kFixedCrackedFlag = 0x1000;
inline constexpr std::uint32_t kCondenseMtcrfFlag = 0x2000;

// A file name given by the parameter file; without one each user takes its
// own default.
struct TextParameter {
  bool given = false;
  char text[kFileNameSize] = {};
};

// The page mask of a page size (1 or more): 0 for 1, else 2^k - 1 for the
// largest power of two 2^k not above the size.
constexpr std::uint32_t page_mask(std::int32_t size) {
  std::uint32_t power = 1;
  while (power <= static_cast<std::uint32_t>(size) / 2) power <<= 1;
  return power - 1;
}

struct RunParameters {
  // One variable per row of kernel/parms/run_parameters.def (named after the
  // parameter), with the further storage of the special rows: <name>_words,
  // <name>_mask, <name>_thresholds, text parameters and the register groups.
#include "kernel/parms/run_parameter_fields.inc"

  // hedge_fetch_ok v b c marks [v][b][c].
  std::int32_t hedge_fetch_table[kHedgeFetchSize][kHedgeFetchSize][kHedgeFetchSize] = {};
  // Values read after prefetch_ramp_cycles.
  std::int32_t prefetch_ramp[kPrefetchRampSize] = {};
  // The flags word the trace feed passes to the trace adapter.
  std::uint32_t trace_flags = kInitialTraceFlags;
  // The completed-instruction count of the run driver's next progress line.
  float report_point = 0.0f;
  // Set by the model-mode words "COSK" and "DWYN".
  std::int32_t cosk_mode = 0;
  std::int32_t dwyn_mode = 0;
};

// The values of this run.
extern RunParameters run_parameters;

}  // namespace kernel
