// The unified mapper's staging pipeline: its rails stage entries like the
// rename pools', and a half of the rails may stage one entry per cycle a cycle
// before it is free (the bypass). The four-thread build rotates its four rails
// every cycle and has no bypass, steal or wrap.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/stage_steps.hpp"
#include "model/mapper/rename/staged_classes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

constexpr int kRails = std::extent_v<decltype(mapper::umapper_buffer)>;

bool umapper_gate(const stat_& st) { return window_open(st) && st.umapper_debug > 3; }

// The Buffer rail that feeds the Hold of rail r.
std::int64_t umapper_hold_source(const mapper& m, std::int64_t r) {
  if (kFourThreads) return static_cast<std::int64_t>((static_cast<std::uint64_t>(m.rot_umap) + r) % 4);
  return wrapped_rail(m.wrap_umap, mux_rail(m, r, m.rot_umap), kRails);
}

bool free_next_cycle(const Umapper_tag& e) { return e.iid == 0 && e.staged == 0 && e.ready_time == now() + 1; }

// A rail whose search found nothing to stage: until an entry is freed (the
// count of frees moves), no entry of its range is free before `until`, the
// earliest reuse time of the range's entries that name no operation and are
// not staged. The others can only become so by a free, and only a free writes
// a reuse time; so while `until` lies past the next cycle the rail's searches
// in the cycles after would find nothing either.
struct IdleRail {
  const Umapper_tag* map = nullptr;
  std::uint64_t frees = 0;
  std::int64_t cycle = 0;  // of the last search or skip: a skip follows it by one cycle
  std::int64_t until = 0;
};
IdleRail idle_rails[kRails];

bool stays_idle(const IdleRail& idle, const mapper& m) {
  return idle.map == m.umapper && idle.frees == fetch_stats::umapper_frees && idle.cycle + 1 == now() &&
         now() + 1 < idle.until;
}

// The first free entry of the rail's range, from begin_index (always looked
// at) up to end_index; -1 when there is none, with `until` set to the
// earliest reuse time of the entries that name no operation and are not
// staged.
std::int64_t first_free(const Umapper_buffer_tag& q, const Umapper_tag* pool, std::int64_t& until) {
  until = std::numeric_limits<std::int64_t>::max();
  std::int64_t i = q.begin_index;
  do {
    const Umapper_tag& e = pool[i];
    if (e.iid != 0 || e.staged != 0) continue;
    if (e.ready_time <= now()) return i;
    until = std::min(until, e.ready_time);
  } while (++i <= q.end_index);
  return -1;
}

}  // namespace

namespace rename {

using namespace kernel;

void update_select_umap(Ctx c) {
  mapper& m = *c.self<mapper>();
  select_sweep(m.umapper_buffer, m.umap_demand, EveryRail<kRails>{});
}

void update_hold_umap(Ctx c) {
  mapper& m = *c.self<mapper>();
  hold_sweep(m.umapper_buffer, m.umap_demand, EveryRail<kRails>{},
             [&m](std::int64_t r) { return umapper_hold_source(m, r); });
}

void update_buffer_umap(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(&m);
#pragma clang loop unroll(full)
  for (int r = 0; r < kRails; ++r) {
    Umapper_buffer_tag& q = m.umapper_buffer[r];
    if (q.b_index != kEmpty) [[likely]]
      continue;
    m.umap_demand = now();
    IdleRail& idle = idle_rails[r];
    if (stays_idle(idle, m)) {
      idle.cycle = now();
      continue;
    }
    if (!kFourThreads) {
      Umapper_buffer_tag& half = m.umapper_buffer[r / 3];
      if (half.last_bypass != now()) {
        if (const std::int64_t i = first_in_range(q, m.umapper, free_next_cycle); i >= 0) {
          stage(q, m.umapper[i], i);
          half.last_bypass = now();
          if (in_print_window(st) && st.umapper_debug > 3)
            std::fprintf(stderr, "bypassing umapper[%d] index %d at %f\n", r, static_cast<int>(i), pass_time());
          continue;
        }
      }
    }
    std::int64_t until = 0;
    if (const std::int64_t i = first_free(q, m.umapper, until); i >= 0) {
      stage(q, m.umapper[i], i);
      continue;
    }
    idle = {m.umapper, fetch_stats::umapper_frees, now(), until};
  }
}

void steal_hold_umap(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(&m);
  steal_sweep(
      m.umapper_buffer, m.umap_demand, EveryRail<kRails>{},
      [&m](std::int64_t r) { return wrapped_rail(m.wrap_umap, mux_rail(m, (r + 3) % kRails, m.rot_umap), kRails); },
      [&st](std::int64_t rail, std::int64_t from, std::int64_t index) {
        if (umapper_gate(st))
          std::fprintf(stderr, "STEAL umap rail %d hold from %d index %d at %f\n", static_cast<int>(rail),
                       static_cast<int>(from), static_cast<int>(index), pass_time());
      });
}

void check_select_umap(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(&m);
  wrap_check(m.umapper_buffer, EveryRail<kRails>{}, m.override_wrap_umap, [&st](int bit, int half0, int half1) {
    if (umapper_gate(st)) print_wrap_line("umap", bit, half0, half1);
  });
}

}  // namespace rename

namespace {

const bool defined = define_method<&rename::update_select_umap>(methods::mapper::update_select_umap_alg4_bb) &&
                     define_method<&rename::update_hold_umap>(methods::mapper::update_hold_umap_bb) &&
                     define_method<&rename::update_buffer_umap>(methods::mapper::update_buffer_umap_bb) &&
                     define_method<&rename::steal_hold_umap>(methods::mapper::steal_hold_umap_bb) &&
                     define_method<&rename::check_select_umap>(methods::mapper::check_select_umap_alg4_bb);

}  // namespace
}  // namespace model
