#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"
#include "support/fetch_groups/fetch_groups.hpp"

void check_fetch_group_parameters() {
  const std::int32_t g = kernel::run_parameters.insts_per_fetch_group;
  if (g >= 1 && g <= kMaxFetchGroup) return;
  std::fprintf(stderr, " insts_per_fetch_group = %d ??? a fetch group half holds 1 to %d instructions\n", g,
               kMaxFetchGroup);
  std::exit(1);
}
