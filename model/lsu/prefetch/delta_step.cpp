/*
 * Keeps the step as one shared function pointer, initially a stub that exits with status 1.
 */
#include "model/lsu/prefetch/delta_step.hpp"

#include <cstdio>
#include <cstdlib>

namespace model::prefetch {
namespace {

void delta_step_not_built(L1Dcache&, stat_&, inst&) {
  std::fprintf(stderr, "ERROR: the delta-table step of the stream allocation is not built yet\n");
  std::exit(1);
}

}  // namespace

DeltaStep& delta_table_step() {
  // Initialised on the first call only, so a function assigned through the returned reference
  // stays for later calls.
  static DeltaStep step = &delta_step_not_built;
  return step;
}

}  // namespace model::prefetch
