// The driver's own part of the command line, after the trace part that
// zaraviinit takes.
#pragma once

#include <cstdint>

namespace run {

inline constexpr std::int32_t kDefaultProgressInterval = 1000000;

struct DriverArguments {
  std::int32_t limit = 0;     // instructions to complete, the warm-up count included
  const char* workload = nullptr;
  std::int32_t progress_interval = kDefaultProgressInterval;
  std::int32_t warm_up = 0;
};

// Reads entries 2 to 5 of the driver's argument vector (entry 0 a name, entry
// 1 the parameter file). A missing entry, a value that is not a decimal
// number in range, or a limit that the warm-up count would carry past the
// 32-bit range stops the run with a usage message and status 1.
DriverArguments read_driver_arguments(int n, char** args);

}  // namespace run
