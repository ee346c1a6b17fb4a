// Debug views of the decode-thread selection that no agent of the model
// calls: every thread's priority and its inputs, one thread's completion-table
// occupancy history and the completion-table entries, on standard error.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"

namespace model {
namespace {

using namespace kernel;
using decode_select::kThreads;

// Taken from the array's own type, so the loop in look_at_cmpl covers the whole table whatever
// size the build gives it.
inline constexpr int kCmplEntries = static_cast<int>(std::extent_v<decltype(mapper::cmpl)>);

// Narrows model values to match the %d conversions below; a value beyond 32 bits, such as a large
// cycle number, loses its upper bits in the print.
int as_int(std::int64_t v) { return static_cast<int>(v); }

// One thread's items, those of the enabled bonuses and, with eight threads,
// the divide flag among them.
void print_priority_items(const mapper& map, const Decoder_tag& r, int t) {
  // No item ends the line: look_at_priorities adds the decode buffer's view to the same row and
  // then writes the newline.
  std::fprintf(stderr, " Pr %d clb %d ", t, as_int(r.clb_count));
  std::fprintf(stderr, " mil %2d ", as_int(r.milli));
  if (map.decoder_recent_pri != 0) std::fprintf(stderr, " won %2d ", as_int(r.recent));
  std::fprintf(stderr, " gcs %2d ", as_int(r.gcts));
  std::fprintf(stderr, " ptg %2d ", as_int(r.miss_pteg));
  std::fprintf(stderr, " mi5 %2d ", as_int(r.miss1_5));
  // Either of the two switches brings in this item, which is read from lrqs.
  if (map.decoder_first_miss_pri != 0 || map.decoder_first_miss_pri_erat != 0)
    std::fprintf(stderr, " 1st %2d ", as_int(r.lrqs));
  if constexpr (decode_select::kSelection.division_bonus) std::fprintf(stderr, " div %2d ", as_int(r.div));
  std::fprintf(stderr, " tie %2d ", as_int(r.tie));
  std::fprintf(stderr, " flh %2d ", as_int(r.flush_hold));
  std::fprintf(stderr, " grp %2d ", as_int(r.grup_num));
  std::fprintf(stderr, " pri %2d  ", as_int(r.priorty));
  std::fprintf(stderr, " sel %2d ", as_int(r.selected));
}

// A coroutine, unlike the other two views, because it awaits a method of each thread's fetch unit
// between the prints.
Task<bool> look_at_priorities(Ctx c) {
  auto* map = c.self<mapper>();
  const auto* st = deref<stat_>(map->stat_);
  std::fprintf(stderr, " Priorities bypass_ucode grup %d on %d time %d t %f \n", as_int(map->bypass_ucode_grup),
               as_int(map->bypass_ucode_on), as_int(map->bypass_ucode_time), pass_time());
  for (int t = 0; t < static_cast<int>(map->the_real_number_of_traces); ++t) {
    print_priority_items(*map, st->decoder[t], t);
    co_await call(methods::ifetch_unit::look_at_decode_buf_ctrl, map->traces[t].ifu);
    std::fputs("\n", stderr);
  }
  // The last selected decode thread indexes control_ifetcher below, so it is range-checked first;
  // the thread rows are already out when the check fails.
  const std::int64_t w = st->trace_decode_time;
  if (w < 0 || w >= kThreads) co_await fail(15, here());
  const Control_ifetcher_tag& f = map->control_ifetcher[w];
  std::fprintf(stderr, " winner %2d go %d iid %d clbs %d \n", as_int(w), as_int(f.go), as_int(f.iid), as_int(f.clbs));
  std::fputs("\n", stderr);
  co_return true;
}

bool look_at_gcts(Ctx c) {
  auto* map = c.self<mapper>();
  // The caller passes the thread in dummy of the control data, so it must be set before the call.
  const std::int64_t t = c.data<ctrl>()->dummy;
  if (t < 0 || t >= kThreads) {
    // A plain method cannot await fail, so it reports the failure directly and returns before t
    // indexes an array.
    kernel::fail_body(15, here().value);
    return false;
  }
  // The cycle is signed so that now - 3 goes negative in cycles 0 to 2 instead of wrapping. In
  // cycle 40 the current index is 40 % 32 = 8 and the delayed one 37 % 32 = 5.
  const auto now = static_cast<std::int64_t>(cycle());
  std::fprintf(stderr, " gcts trace %d current gct index %d delayed index %d t %f \n", as_int(t), as_int(now % 32),
               as_int(ring_index(now - 3, 32)), pass_time());
  // Rows come in index order, not by age; the indexes in the heading show where the ring stands.
  for (int k = 0; k < 32; ++k)
    std::fprintf(stderr, " gct: index %d used %d \n", k, as_int(map->delay_gct_used[t][k].used));
  for (int k = 0; k < 10; ++k)
    std::fprintf(stderr, " pipe: index %d used %d xt %d \n", k, as_int(map->gct_pipe[t].cyc[k].num),
                 as_int(map->gct_pipe[t].cyc[k].xt));
  // The same field that the priority view prints as gcs.
  std::fprintf(stderr, " final gct %d \n", as_int(deref<stat_>(map->stat_)->decoder[t].gcts));
  std::fputs("\n", stderr);
  return true;
}

// The build's completion table: 28 entries, 20 with four threads.
bool look_at_cmpl(Ctx c) {
  const auto* map = c.self<mapper>();
  for (int k = 0; k < kCmplEntries; ++k) {
    // Entries that are not valid are printed too, so read val before the other columns.
    const Cmpl_tag& e = map->cmpl[k];
    std::fprintf(stderr, " gct %3d val %2d iid %8d tr %2d ", k, as_int(e.valid), as_int(e.iid), as_int(e.trace_cmp));
    std::fprintf(stderr, " dist %8d ready %8d gid %8d \n", as_int(e.dispatch_time), as_int(e.ready_time),
                 as_int(e.gid));
  }
  return true;
}

// Initialising this constant registers the views; the && chain stops at the first definition that
// yields false.
const bool defined = define_method<&look_at_priorities>(methods::mapper::look_at_priorties_ctrl) &&
                     define_method<&look_at_gcts>(methods::mapper::look_at_gcts_ctrl) &&
                     define_method<&look_at_cmpl>(methods::mapper::look_at_cmpl_ctrl);

}  // namespace
}  // namespace model
