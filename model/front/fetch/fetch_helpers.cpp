// Small sub-calls of the fetch agent: the spin wait after a flush refetch, the
// histogram of the quartets the ring holds, and the dump of a full ring.
#include <algorithm>
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/common/operation.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

// The spin count by the kind of flush just applied (type_of_flush).
void get_spin_wait_time(Ctx c) {
  // The assignments to spin_wait_time run from general to specific, so a later match replaces an
  // earlier one and their order decides the result.
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const auto kind = static_cast<std::uint64_t>(ifu.type_of_flush);
  ifu.spin_wait_time = kBuild.spin_start;
  // Kinds are compared unsigned, so a negative kind counts as large and keeps spin_start.
  if (kind <= 8) ifu.spin_wait_time = kind == 6 ? 11 : kBuild.spin_low_kinds;
  // State 9 hands the thread to spin_wait, which takes one off the count per call and returns to
  // state 0 once it finds 0.
  ifu.fetch_state = 9;
  ifu.stage_state = 1;
  if (flush_code::short_restart(ifu.type_of_flush)) ifu.spin_wait_time = kBuild.spin_short_kinds;
  if (flush_code::balance(ifu.type_of_flush)) ifu.spin_wait_time = 0;
  // This adds to whatever was chosen above, even a balance flush's 0; a kind 2 that matches
  // neither predicate gets spin_low_kinds + spin_extra_low.
  if (kind <= 3) ifu.spin_wait_time += kBuild.spin_extra_low;
}

constexpr std::int64_t kLastQuartetBucket = 39;

}  // namespace

void update_clb_stat(Ctx c) {
  Unit u(c.object);
  // The clamp keeps the sum inside the histogram: 45 held quartets count in bucket 39, and the
  // running total below also grows by 39, not 45.
  const std::int64_t sum = std::min(quartets_held(*u.ifu), kLastQuartetBucket);
  ++u.st->IF_CLB[u.t][u.wg()][sum].count;
  u.map->if_total_clb_count += sum;
}

namespace {

void look_at_decode_bufs(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  std::fprintf(stderr, " decode_buf overflow fetch %d %d ifu_clb_count %d bufs %d t %f \n", as_int(ifu.ifetch_count),
               as_int(ring_index(ifu.ifetch_count, kDecodeBufs)), as_int(ifu.ifu_clb_count), as_int(kDecodeBufs),
               pass_time());
  // Buffers print in slot order, not fetch order, and unused ones are included.
  for (const Group& g : ifu.decode_buf)
    std::fprintf(stderr,
                 " used %d fetch_time %9d fetch_count %9d quartets_used %d stager_valid_time %9d addr %8x spec %d iid %d \n",
                 as_int(g.used), as_int(g.fetch_time), as_int(g.fetch_count), as_int(g.quartets_used),
                 as_int(g.stager_valid_time), static_cast<unsigned>(g.fetch_addr), as_int(g.spec), as_int(g.fetch_iid));
}

const bool defined = define_method<&get_spin_wait_time>(methods::ifetch_unit::get_spin_wait_time_ctrl) &&
                     define_method<&update_clb_stat>(methods::ifetch_unit::update_clb_stat_ctrl) &&
                     define_method<&look_at_decode_bufs>(methods::ifetch_unit::look_at_decode_bufs_ctrl);

}  // namespace
}  // namespace model
