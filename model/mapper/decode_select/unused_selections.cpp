// Two selection methods of the same design that no agent of the model calls:
// a single decoder serving the thread groups on alternate cycles, and the
// test whether a thread group's decode path is busy.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_select;

inline constexpr int kDecodeStages = static_cast<int>(std::extent_v<decltype(mapper::decode_stage)>);

void select_one_4(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(map->stat_);
  const auto now = static_cast<std::int64_t>(cycle());
  const int milli = lowest([st](int t) { return st->decoder[t].milli != 0; });
  if (milli >= 0) {
    st->decoder[milli].selected = 1;
    d->x = st->trace_decode_time = milli;
    map->trx = calc_trace_grup(static_cast<std::uint64_t>(milli));
    if (map->trx < 0 || map->trx > 1) {
      kernel::fail_body(15, here().value);
      return;
    }
    map->partition_select[map->trx].decode[0].cnt += 1;
    return;
  }
  const std::int64_t g = now % 2;
  st->decoder[(now / 2) % 2].priorty += 1;
  const auto member = [st, g](int t) { return st->decoder[t].grup_num == g; };
  int chosen = highest_priority(*st, [&](int t) { return member(t) && decode_candidate(*st, t); });
  if (chosen < 0) chosen = highest_priority(*st, member);
  if (chosen < 0) {
    kernel::fail_body(15, 188203);
    return;
  }
  st->decoder[chosen].selected = 1;
  d->x = st->trace_decode_time = chosen;
}

// 1 when no thread of group dummy4 decoded this cycle and its decode stages
// 0 to u are free.
Task<bool> find_busy_stage(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  const std::int64_t g = d->dummy4;
  if (g < 0 || g > 1 || d->u >= kDecodeStages) co_await fail(15, here());
  for (int t = 0; t < kThreads; ++t)
    if (calc_trace_grup_ifu(static_cast<std::uint64_t>(t)) == g &&
        !co_await test(methods::ifetch_unit::check_decodes_ctrl, map->traces[t].ifu))
      co_return false;
  for (std::int64_t k = 0; k <= d->u; ++k)
    if (map->decode_stage[k][g].used != 0 || map->decode_stage[k][g].occupy_t == static_cast<std::int64_t>(cycle()))
      co_return false;
  co_return true;
}

const bool defined = define_method<&select_one_4>(methods::mapper::select_one_4_ctrl) &&
                     define_method<&find_busy_stage>(methods::mapper::find_busy_stage_ctrl);

}  // namespace
}  // namespace model
