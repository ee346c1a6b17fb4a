/*
 * Fills the statistics object from run_parameters: the generated single copies first, then the
 * ramp and the hedge-fetch table.
 */
#include "kernel/parms/stat_copies.hpp"

#include <algorithm>

#include "kernel/parms/run_parameters.hpp"

namespace kernel {

// The ramp is written below as one flat array, so its total size must match the parameter's.
static_assert(sizeof(model::stat_::prefetch_ramp) == kPrefetchRampSize * sizeof(model::Count_tag));
static_assert(sizeof(model::stat_::HEDGE_FETCH) ==
              kHedgeFetchSize * kHedgeFetchSize * kHedgeFetchSize * sizeof(model::Count_tag));

void copy_run_parameters(model::stat_& s) {
  const RunParameters& p = run_parameters;
#include "kernel/parms/stat_copies.inc"
  // The ramp's values, in row order, for its cycles only.
  const int ramp = std::clamp(static_cast<int>(p.prefetch_ramp_cycles), 0, kPrefetchRampSize);
  // Entries past the ramp keep their old contents. A cycle count of 25 is cut to 20 values, a
  // negative one copies none.
  for (int i = 0; i < ramp; ++i) (&s.prefetch_ramp[0][0])[i].count = p.prefetch_ramp[i];
  for (int v = 0; v < kHedgeFetchSize; ++v)
    for (int b = 0; b < kHedgeFetchSize; ++b)
      for (int c = 0; c < kHedgeFetchSize; ++c) s.HEDGE_FETCH[v][b][c].count = p.hedge_fetch_table[v][b][c];
}

}  // namespace kernel
