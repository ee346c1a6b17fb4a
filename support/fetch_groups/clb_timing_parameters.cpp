#include <cstdio>
#include <cstdlib>

#include "support/fetch_groups/fetch_groups.hpp"

namespace {

// The earliest cycles, after a group's fetch, at which a release of its
// quartets can be booked from. A redirect or a miss discards groups fetched
// before its own cycle, so at least one cycle after theirs. The stager takes
// a group the cycle after its fetch and the branch-target stage a cycle
// later; decode takes it two cycles after that and gives a quartet back
// idu_clb_done cycles after the cycle that follows.
constexpr std::int64_t kDiscardAfterFetch = 1;
constexpr std::int64_t kBranchStageAfterFetch = 2;
constexpr std::int64_t kDecodeReleaseAfterFetch = 5;

// The one- and two-thread builds may run the buffers power-gated, which
// delays a fetch's charge by ifu_fetch_gate; a release's own gate delay is
// not counted, as the gating may have ended by its cycle.
constexpr bool kGatedCharge = CORVANE_THREADS <= 2;

struct Release {
  const char* name;
  std::int64_t model::br_unit::*delay;
  std::int64_t after_fetch;
  const char* by;
};

constexpr Release kReleases[] = {
    {"ifu_bht_red", &model::br_unit::ifu_bht_red, kDiscardAfterFetch, "a BHT redirect"},
    {"missed_icache", &model::br_unit::missed_icache, kDiscardAfterFetch, "an instruction or translation miss"},
    {"br_in_first_clb", &model::br_unit::br_in_first_clb, kBranchStageAfterFetch, "a branch correction"},
    {"br_to_second_clb", &model::br_unit::br_to_second_clb, kBranchStageAfterFetch, "a branch correction"},
    {"idu_clb_done", &model::br_unit::idu_clb_done, kDecodeReleaseAfterFetch, "decode"},
};

}  // namespace

void check_clb_timing_parameters(const model::br_unit& bru) {
  // Each cycle's update runs before its fetch: a charge booked for the
  // fetch's own cycle (or an earlier one) waits in the ring for that entry's
  // next turn, up to ten cycles on, after the releases of its quartets.
  if (bru.ifu_fetch < 1) {
    std::fprintf(stderr,
                 " ifu_fetch = %d ??? a fetch is charged to the cache-line buffers after the buffer update of the "
                 "cycle it lands in, which counts it up to ten cycles late, after its quartets are given back; "
                 "ifu_fetch must be 1 or more\n",
                 static_cast<int>(bru.ifu_fetch));
    std::exit(1);
  }
  const std::int64_t charge = bru.ifu_fetch + (kGatedCharge ? bru.ifu_fetch_gate : 0);
  for (const Release& r : kReleases) {
    const std::int64_t release = r.after_fetch + bru.*r.delay;
    if (charge <= release) continue;
    std::fprintf(stderr,
                 " ifu_fetch = %d ??? a fetch is charged to the cache-line buffers %d cycles after it, but %s can "
                 "give its quartets back %d cycles after it (%s = %d), before they are charged\n",
                 static_cast<int>(bru.ifu_fetch), static_cast<int>(charge), r.by, static_cast<int>(release), r.name,
                 static_cast<int>(bru.*r.delay));
    std::exit(1);
  }
}
