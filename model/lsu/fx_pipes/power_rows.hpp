// Whether a report of the run reads the power rows (fetch_stats::power_rows_read),
// as the fixed-point and floating-point pipes ask it at each issue: worked out
// at the first operation of each kernel execution rather than from a cold line
// of the statistics object at every issue. The parameter file writes what it
// depends on (the access code, the power scroll) before the model starts; a
// later writer must start a new execution (kernel::reset).
#pragma once

#include <cstdint>

#include "kernel/agents.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "stats/report_gates.hpp"

namespace model::lsu {

struct PowerAnswer {
  std::uint64_t execution = ~std::uint64_t{0};
  bool power = false;
};
inline PowerAnswer power_answer;

inline bool power_rows_of_run(const stat_& st) {
  if (power_answer.execution != kernel::executions) [[unlikely]]
    power_answer = {kernel::executions, fetch_stats::power_rows_read(st, stats::access_code_given())};
  return power_answer.power;
}

}  // namespace model::lsu
