// The run parameters that choose a register side's thread groups, as the
// start-up refusals name them in their lines.
#pragma once

#include <cstdint>

#include "kernel/parms/run_parameters.hpp"
#include "support/threads/thread_groups.hpp"

struct GroupRule {
  const char* name;
  std::int32_t kernel::RunParameters::*value;
  int (*group_of)(std::uint64_t);
};

inline constexpr GroupRule kGprGroups{"trace_grup_alg", &kernel::RunParameters::trace_grup_alg, calc_trace_grup};
inline constexpr GroupRule kFprGroups{"trace_grup_alg_vsx", &kernel::RunParameters::trace_grup_alg_vsx,
                                      calc_trace_grup_vsx};
