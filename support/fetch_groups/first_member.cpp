// The search of a thread's ring for the next record that starts an
// instruction, bounded by one ring.
#include <cstdio>

#include "kernel/agents.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"
#include "support/wrong_path/wrong_path.hpp"

std::int64_t next_first_member(const model::trace_read& reader, std::int64_t count) {
  for (std::int64_t k = count; k < count + kRingSize; ++k)
    if (fetch_group::first_member(reader.I[k % kRingSize])) return k;
  std::fprintf(stderr, "ERROR: trace %lld ring holds no first member of an instruction from record %lld on at %f\n",
               static_cast<long long>(reader.trace_number), static_cast<long long>(count), kernel::pass_time());
  java_exit(kernel::pass_time());
}
