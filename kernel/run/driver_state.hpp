// The run driver's own state between calls of old_main. What the trace feed
// and the support library share with the driver is in kernel/driver.
#pragma once

#include <cstdint>

#include "kernel/driver/run_state.hpp"
#include "model/meta/vocabulary.hpp"

namespace run {

inline constexpr std::int64_t kFirstCtrlInstance = 1000000000;
inline constexpr double kCycle = 1.0;  // the time step of one call of old_main

struct DriverState {
  double time = 0.0;             // global_time
  bool first_call = true;
  bool ended = false;            // the end test has held
  double end_time = 0.0;         // the time of the call that found the end
  std::int32_t warm_up = 0;      // the warm-up count of the command line
  int threads = 0;               // number_of_traces of the Ifetch_unit block
  int ctrl_type = 0;             // type id of the block "Ctrl"
  std::int64_t next_ctrl_instance = kFirstCtrlInstance;
  model::ifetch_unit* fetch_units[driver::kReaderSlots] = {};
};

DriverState& state();

}  // namespace run
