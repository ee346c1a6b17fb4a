// Completion accounting: the thread's CPI stack, the group-size histograms of
// GCT entries and dispatch groups, and the per-cycle completion counters.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/group_sizes.hpp"

namespace model {
namespace {

using namespace kernel;
using completion::count_group_size;
using completion::group_size;
using completion::kMeasureOrder;
using completion::Measure;

constexpr std::int64_t kCategories = std::extent_v<decltype(stat_::PMU_CPI), 1>;
constexpr std::int64_t kCompletion = 11;  // the category of a completion
constexpr std::int64_t kHeld = 12;        // the category before a completion cycle
constexpr std::int64_t kFirstNonRegister = 900;

// The CPI-stack category of a charge code by its hundreds digit; -1 for a
// code that has no counter (700 and more, or a category past the stack).
std::int64_t category(std::int64_t code) {
  constexpr std::int64_t kOffset[] = {0, -60, 20, 50, 60, 70, 80};  // hundreds digit 2..6: code mod 100 +
  const std::int64_t hundreds = code / 100;
  if (code < 0 || hundreds >= static_cast<std::int64_t>(std::size(kOffset))) return -1;
  const std::int64_t g = hundreds <= 1 ? code + kOffset[hundreds] : code % 100 + kOffset[hundreds];
  return g < kCategories ? g : -1;
}

// Charges the thread's cycles since its last charge to the category of the
// code in u; a completion takes its own cycle, the cycles before it go to 12.
bool add_to_cpi_stack(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  auto* st = deref<stat_>(map->stat_);
  std::int64_t& last = map->complete[bb->trace].last_pmu_t;
  const auto now = static_cast<std::int64_t>(cycle());
  if (now <= last) return true;
  bb->abcd = bb->u / 100;
  const std::int64_t g = category(bb->u);
  if (g < 0) {
    std::fprintf(stderr, " update code id %d tr %d u %d t %f \n", as_int(bb->id), as_int(bb->trace), as_int(bb->u),
                 pass_time());
    return true;
  }
  bb->u = g;
  Count_tag* stack = st->PMU_CPI[bb->trace];
  if (g == kCompletion && now - last > 1) {
    ++stack[kCompletion].count;
    stack[kHeld].count += now - last - 1;
  } else {
    stack[g].count += now - last;
  }
  last = now;
  return true;
}

// The sizes of a whole GCT entry, once, when its first group becomes next to
// complete: over all its groups and over its correct-path groups.
bool composite_grp_stats(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  auto* st = deref<stat_>(map->stat_);
  const Cmpl_tag& e = map->cmpl[bb->cmpl_index];
  const std::int64_t groups = e.grup_cnt < 1 ? 1 : e.grup_cnt;
  for (const Measure m : kMeasureOrder) {
    std::int64_t all = 0;
    std::int64_t correct = 0;
    for (std::int64_t k = 0; k < groups; ++k) {
      const std::int64_t size = group_size(e.grp_number[k], m);
      all += size;
      if (static_cast<std::uint64_t>(e.sub_iid[k].iid) <= static_cast<std::uint64_t>(kLastTracedId)) correct += size;
    }
    count_group_size(*st, 2, m, all);
    count_group_size(*st, 1, m, correct);
  }
  bb->x = bb->y = bb->z = 0;
  return true;
}

// A group that passed the completion checks: its register writes by class and
// its taken branch, per thread group.
bool update_cmpl_limits(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  auto* st = deref<stat_>(map->stat_);
  const bool print = st->gct_debug != 0 && in_print_window(*st);
  for (const std::int64_t reg : {bb->reg_write_A, bb->reg_write_B, bb->reg_write_C}) {
    if (reg < 0 || reg >= kFirstNonRegister) continue;
    const std::int64_t cls = reg_class(reg);
    ++map->cmpl_reg_write_lim[cls].count;
    ++map->cmpl_reg_write_lim_tg[bb->trace_grup][cls].count;
    if (print)
      std::fprintf(stderr, "count cmpl limit id %d trace %d trace_grup %d type %d count is %d at %f\n",
                   as_int(bb->id), as_int(bb->trace), as_int(bb->trace_grup), as_int(cls),
                   as_int(map->cmpl_reg_write_lim[cls].count), pass_time());
  }
  if (bb->actually_taken != 0) {
    ++map->cmpl_eat_lim;
    ++map->cmpl_eat_lim_tg[bb->trace_grup].count;
    if (print)
      std::fprintf(stderr,
                   "count EAT limit id %d trace %d trace_grup %d acutally_taken %d iaddr %d count is %d at %f\n",
                   as_int(bb->id), as_int(bb->trace), as_int(bb->trace_grup), as_int(bb->actually_taken),
                   as_int(bb->iaddr), as_int(map->cmpl_eat_lim), pass_time());
  }
  return true;
}

bool check_cmpl_limits(Ctx) { return true; }

// Closes the sizes of the thread's previous dispatch group and opens the next.
Task<bool> begin_grup_size(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  auto* st = deref<stat_>(map->stat_);
  Current_cmpl_tag& g = map->current_cmpl[bb->trace];
  if (g.dtag != 0) {
    const std::int64_t size[] = {g.cnt0, g.cnt1, g.cnt2, g.cnt3, g.cnt4};  // by measure
    for (const Measure m : kMeasureOrder) count_group_size(*st, 0, m, size[m]);
  }
  g = {bb->dtag, 0, 0, 0, 0, 0};
  co_await call(methods::mapper::add_to_grup_size_bb, c.object);
  co_return true;
}

bool add_to_grup_size(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  Current_cmpl_tag& g = map->current_cmpl[bb->trace];
  const Grp_number_tag& n = map->cmpl[bb->cmpl_index].grp_number[bb->cmpl_sub_index];
  g.cnt3 += group_size(n, completion::kOperations);
  g.cnt2 += group_size(n, completion::kArchitectedAndCracked);
  g.cnt1 += group_size(n, completion::kArchitected);
  g.cnt0 += group_size(n, completion::kMillicoded);
  g.cnt4 += group_size(n, completion::kSlots);
  return true;
}

const bool defined = define_method<&add_to_cpi_stack>(methods::mapper::add_to_cpi_stack_bb) &&
                     define_method<&composite_grp_stats>(methods::mapper::composite_grp_stats_bb) &&
                     define_method<&update_cmpl_limits>(methods::mapper::update_cmpl_limits_bb) &&
                     define_method<&check_cmpl_limits>(methods::mapper::check_cmpl_limits_bb) &&
                     define_method<&begin_grup_size>(methods::mapper::begin_grup_size_bb) &&
                     define_method<&add_to_grup_size>(methods::mapper::add_to_grup_size_bb);

}  // namespace
}  // namespace model
