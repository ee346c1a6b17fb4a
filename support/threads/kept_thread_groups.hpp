// A thread's three thread groups, kept per thread: the trace feed and the
// wrong-path fill stamp every record with them. The kept groups are worked
// out again whenever one of the four run parameters they depend on
// (trace_grup_alg, trace_grup_alg_ifu, trace_grup_alg_vsx,
// gps_number_of_traces) differs from the values they were worked out from.
#pragma once

#include <cstdint>

#include "kernel/parms/run_parameters.hpp"

namespace thread_groups {

struct Groups {
  std::int64_t grup, ifu, vsx;  // calc_trace_grup, calc_trace_grup_ifu, calc_trace_grup_vsx
};

inline constexpr std::uint64_t kKeptThreads = 8;

// The run parameters the groups depend on.
struct Rules {
  std::int32_t grup = -1, ifu = -1, vsx = -1, traces = -1;
};

struct Kept {
  Rules rules;  // before the first fill, rules under which every group is 0, as the groups here
  Groups groups[kKeptThreads];
  Groups beyond;  // the groups of the latest thread past the kept ones
};

inline Kept kept;

inline Rules rules_of(const kernel::RunParameters& p) {
  return {p.trace_grup_alg, p.trace_grup_alg_ifu, p.trace_grup_alg_vsx, p.gps_number_of_traces};
}

inline bool kept_under(const kernel::RunParameters& p) {
  const Rules& r = kept.rules;
  return r.grup == p.trace_grup_alg && r.ifu == p.trace_grup_alg_ifu && r.vsx == p.trace_grup_alg_vsx &&
         r.traces == p.gps_number_of_traces;
}

// The groups of a thread past the kept ones, worked out into `kept.beyond`.
const Groups& groups_beyond(std::uint64_t thread);
// The kept groups worked out again under the run's parameters.
void keep_groups();

// Valid until the next call.
inline const Groups& of(std::uint64_t thread) {
  if (thread >= kKeptThreads) return groups_beyond(thread);
  if (!kept_under(kernel::run_parameters)) keep_groups();
  return kept.groups[thread];
}

}  // namespace thread_groups
