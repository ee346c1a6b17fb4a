#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "kernel/parms/run_parameters.hpp"
#include "support/fetch_groups/fetch_groups.hpp"

namespace {

// The read-ahead may fill half of a thread's ring: the other half holds the
// records behind fetch that completion and the instruction mix still read
// (a cracked instruction takes a slot per op, so more ahead overwrites them).
constexpr std::int32_t kLongestReadAhead =
    static_cast<std::int32_t>(std::extent_v<decltype(model::trace_read::I)> / 2);

// The run's threads of which ifetcher_thread_enable enables at least one.
bool some_thread_enabled(const kernel::RunParameters& p) {
  for (int t = 0; t < p.number_of_traces && t < 32; ++t)
    if ((p.ifetcher_thread_enable >> t) & 1) return true;
  return false;
}

}  // namespace

void check_fetch_group_parameters() {
  const kernel::RunParameters& p = kernel::run_parameters;
  const std::int32_t g = p.insts_per_fetch_group;
  if (g != kFetchGroup) {
    std::fprintf(stderr, " insts_per_fetch_group = %d ??? a fetch group half holds the %d instructions of a fetch block\n",
                 g, kFetchGroup);
    std::exit(1);
  }
  if (p.correct_path_adv < g) {
    std::fprintf(stderr,
                 " correct_path_adv = %d ??? the ring must be filled at least one fetch group "
                 "(insts_per_fetch_group = %d) ahead of fetch\n",
                 p.correct_path_adv, g);
    std::exit(1);
  }
  if (p.correct_path_adv > kLongestReadAhead) {
    std::fprintf(stderr,
                 " correct_path_adv = %d ??? the read-ahead fills at most half the ring of %d records (%d), or it "
                 "overwrites records not yet completed\n",
                 p.correct_path_adv, 2 * kLongestReadAhead, kLongestReadAhead);
    std::exit(1);
  }
  if (p.end_of_trace_option > 0 && !some_thread_enabled(p)) {
    std::fprintf(stderr,
                 " end_of_trace_option = %d ??? ifetcher_thread_enable = %d enables none of the %d threads, so "
                 "nothing would be fetched\n",
                 p.end_of_trace_option, p.ifetcher_thread_enable, p.number_of_traces);
    std::exit(1);
  }
}
