// The per-cycle rename pass: once a cycle it advances the rotations, runs the
// stage sweeps of every register class and of the unified mapper, and keeps
// the swap rtags and the wrap overrides. Thread 0's start-up agent continues
// as this pass for the whole run.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/rename/stage_steps.hpp"
#include "model/mapper/rename/staged_classes.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

// The GPR and FPR Holds of the two- and eight-thread builds take the Buffer
// that ren_mux_rotate names as it stands: a rail outside their three would be
// read and written past the records, so such a table is refused.
void refuse_rails_outside_the_pools(const mapper& m) {
  if constexpr (kOneThread || kFourThreads) return;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      const std::int64_t rail = m.ren_mux_rotate[r][k].rail;
      if (rail >= 0 && rail <= 2) continue;
      std::fprintf(stderr, "ERROR: ren_mux_rotate[%d][%d].rail %d names no GPR or FPR rail (0 to 2)\n", r, k,
                   static_cast<int>(rail));
      java_exit(pass_time());
    }
}

Task<> dump_rename_states(Ctx c, const char* moment) {
  bb* d = c.data<bb>();
  std::fprintf(stderr, "RENAME %s PROMOTE %f\n", moment, pass_time());
  d->trace_grup = 0;
  co_await call(mm::print_rename_states_bb, c.object);
  d->trace_grup = 1;
  co_await call(mm::print_rename_states_bb, c.object);
}

// Demand-driven rotation of the GPR and FPR Hold sources.
void rotate_on_demand(mapper& m) {
  if (kOneThread) {
    if (m.gpr_demand == now()) rotate_with_wrap(m.rot_gpr, m.wrap_gpr, m.override_wrap_gpr);
    if (m.fpr_demand == now()) rotate_with_wrap(m.rot_fpr, m.wrap_fpr, m.override_wrap_fpr);
  } else {
    for (const std::int64_t demand : {m.gpr_demand, m.fpr_demand}) {
      if (demand != now()) continue;
      advance(m.rot_gpr, 3);
      advance(m.rot_fpr, 3);
    }
  }
  if (m.xer_demand == now()) rotate_with_wrap(m.rot_xer, m.wrap_xer, m.override_wrap_xer);
}

// The rotations that advance in every pass: the VMX rails' counters, then
// the four-thread build's others (modulo 4), else CR's and LK/CT's with their
// wraps.
void rotate_each_pass(mapper& m) {
  for (Val_tag& rot : m.rot) advance(rot.val, static_cast<int>(std::size(m.rot)));
  if (kFourThreads) {
    for (std::int64_t* rot : {&m.rot_gpr, &m.rot_fpr, &m.rot_cr, &m.rot_xer, &m.rot_lkct, &m.rot_umap})
      advance(*rot, 4);
    return;
  }
  rotate_with_wrap(m.rot_cr, m.wrap_cr, m.override_wrap_cr);
  rotate_with_wrap(m.rot_lkct, m.wrap_lkct, m.override_wrap_lkct);
}

// Runs the built body Fn of the stage method Id as a function call (a
// stand-in a test put in Id's place runs by id); false when it failed, and
// the pass then stops as a failed call of it would stop it.
template <MethodId Id, auto Fn>
[[gnu::always_inline]] inline bool run_sweep(Ctx c) {
  run_built_here<Id, Fn>(c);
  return !failed();
}

// One pass's rotations and stage sweeps, in the order of their methods: the
// sweeps are plain all through, so they run as calls of their bodies rather
// than as one kernel call each.
void stage_pass(Ctx c) {
  mapper& m = *c.self<mapper>();
  rotate_each_pass(m);
  if (!run_sweep<mm::update_select_regs_alg4_bb, &update_select_regs>(c) ||
      !run_sweep<mm::update_hold_regs_bb, &update_hold_regs>(c) ||
      !run_sweep<mm::update_buffer_regs_bb, &update_buffer_regs>(c))
    return;
  if (!kFourThreads) {
    if (!run_sweep<mm::steal_hold_regs_xer_bb, &steal_hold_regs_xer>(c)) return;
    if (kOneThread && !run_sweep<mm::steal_hold_regs_gprf_bb, &steal_hold_regs_gprf>(c)) return;
    if (!run_sweep<mm::steal_swap_rtag_bb, &steal_swap_rtag>(c)) return;
    rotate_on_demand(m);
    if (kOneThread && !run_sweep<mm::check_select_regs_alg4_gprf_bb, &check_select_regs_gprf>(c)) return;
    if (!run_sweep<mm::check_select_regs_alg4_other_bb, &check_select_regs_other>(c) ||
        !run_sweep<mm::check_select_regs_alg4_xer_bb, &check_select_regs_xer>(c))
      return;
  }
  if (!run_sweep<mm::update_select_umap_alg4_bb, &update_select_umap>(c) ||
      !run_sweep<mm::update_hold_umap_bb, &update_hold_umap>(c) ||
      !run_sweep<mm::update_buffer_umap_bb, &update_buffer_umap>(c))
    return;
  if (!kFourThreads) {
    if (!run_sweep<mm::steal_hold_umap_bb, &steal_hold_umap>(c)) return;
    if (m.umap_demand == now()) rotate_with_wrap(m.rot_umap, m.wrap_umap, m.override_wrap_umap);
    run_sweep<mm::check_select_umap_alg4_bb, &check_select_umap>(c);
  }
}

Task<> update_renames(Ctx c) {
  mapper* m = operands::pinned(c.self<mapper>());  // kept in the frame across the calls
  const stat_& st = stat_of(m);
  refuse_rails_outside_the_pools(*m);
  for (;;) {
    if (kScrollPrints && st.gct_debug == 99999 && now() == st.scroll_end2) java_exit(pass_time());
    if (in_print_window(st) && (st.rename_debug != 0 || st.umapper_debug > 3))
      co_await kernel::call<&dump_rename_states>(c.object, "BEFORE");
    co_await kernel::call<&stage_pass>(c.object);
    if (in_print_window(st) && st.rename_debug != 0) co_await kernel::call<&dump_rename_states>(c.object, "AFTER ");
    co_await wait_for(1);
  }
}

const bool defined = define_method<&update_renames>(methods::mapper::update_renames_bb);

}  // namespace
}  // namespace model
