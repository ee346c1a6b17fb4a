// The cycle's sampling: the four steps, each a function taken in line, run in
// their order in one build for the host's stores, as the per-cycle clears are
// most of their stores.
#include "model/front/fetch_stats/sample_dispatch.hpp"
#include "model/front/fetch_stats/sample_occupancy.hpp"
#include "model/front/fetch_stats/sample_power.hpp"
#include "model/front/fetch_stats/sample_rename_issue.hpp"
#include "model/front/fetch_stats/sampling.hpp"

namespace model::fetch_stats {

namespace {

[[gnu::always_inline]] inline void sample_steps(Sampled& s) {
  sample_rename_and_issue(s);  // VSX count, rename queues, throttle, holds, empty pipeline, queues
  sample_dispatch(s);          // dispatch states and outcomes, buffers, ports, dispatch activity
  sample_power(s);             // readiness, rename conflicts and completion, decode, finishes
  sample_occupancy(s);         // rename map, miss work, branches, PMU, occupancy, pools, issue
}

}  // namespace

void sample_cycle(Sampled& s) { sample_for_host_stores<&sample_steps>(s); }

}  // namespace model::fetch_stats
