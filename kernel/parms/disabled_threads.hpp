// The threads a run that ends by its traces leaves out: those whose bit in
// ifetcher_thread_enable is clear. Their trace readers are never filled, so
// they take no fetch turn and fetch nothing.
#pragma once

#include "kernel/parms/run_parameters.hpp"

namespace kernel {

inline bool thread_disabled(int t) {
  const RunParameters& p = run_parameters;
  return p.end_of_trace_option > 0 && ((p.ifetcher_thread_enable >> t) & 1) == 0;
}

}  // namespace kernel
