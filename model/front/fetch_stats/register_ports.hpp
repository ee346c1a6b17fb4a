// The register-port activity of a cycle, sampled while reg_usage is set.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

// Per thread group and register class: the reads and writes of the cycle
// (capped at 9) and the dispatch reads and writes (capped at 11 for group 0,
// 9 for group 1); then the counters are cleared.
void sample_register_ports(stat_& st);

// The same counters cleared, nothing sampled: for a run whose power rows have
// no reader.
void clear_register_ports(stat_& st);

}  // namespace model::fetch_stats
