// The stage methods of the rename pass: one sweep each over the rails of the
// register classes, all in the cycle they are called.
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/stage_steps.hpp"
#include "model/mapper/rename/staged_classes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

// The bit of rename_debug that gates a class's lines.
constexpr std::int64_t kGprBit = 1, kFprBit = 2, kXerBit = 4, kCrBit = 8, kLkctBit = 16;

bool rename_gate(const stat_& st, std::int64_t bit) { return window_open(st) && (st.rename_debug & bit) != 0; }

auto steal_printer(const stat_& st, const char* name, std::int64_t bit) {
  return [&st, name, bit](std::int64_t rail, std::int64_t from, std::int64_t index) {
    if (rename_gate(st, bit))
      std::fprintf(stderr, "STEAL %s rail %d hold from %d index %d at %f\n", name, static_cast<int>(rail),
                   static_cast<int>(from), static_cast<int>(index), pass_time());
  };
}

auto wrap_printer(const stat_& st, const char* name, std::int64_t bit) {
  return [&st, name, bit](int wrap, int half0, int half1) {
    if (rename_gate(st, bit)) print_wrap_line(name, wrap, half0, half1);
  };
}

// The steal of a class whose Holds of one half steal from the other half: the
// source is the Buffer that rail r + 3's rotation entry names, in the wrap's
// half.
template <Staged Cls, class Rail, int N>
void steal_across(mapper& m, Rail (&rails)[N], std::int64_t& demand, const std::int64_t& wrap,
                  const std::int64_t& rot, const char* name, std::int64_t bit) {
  steal_sweep(
      rails, demand, marked_rails(open_rails(&m), Cls, 0),
      [&](std::int64_t r) { return wrapped_rail(wrap, mux_rail(m, (r + 3) % N, rot), N); },
      steal_printer(stat_of(&m), name, bit));
}

void steal_hold_regs_other(Ctx c) {
  mapper& m = *c.self<mapper>();
  steal_across<Staged::Cr>(m, m.cr, m.cr_demand, m.wrap_cr, m.rot_cr, "cr", kCrBit);
  steal_across<Staged::Lkct>(m, m.lkct, m.lkct_demand, m.wrap_lkct, m.rot_lkct, "lkct", kLkctBit);
}

// Fills or drops one thread group's swap rtag of a class from the Hold of a
// group's last rail (one thread: rail 2, then rail 5).
struct RtagClass {
  Staged staged;
  const char* name;
  std::int64_t steal_bit;
  std::int64_t drop_bit;
};
constexpr RtagClass kGprRtag{Staged::Gpr, "gpr", kGprBit, kGprBit};
constexpr RtagClass kFprRtag{Staged::Fpr, "fpr", kFprBit, kGprBit};

// A thread group's swap-queue use four and five cycles back, read from the
// delay ring once a call: nothing the rtag steps write is in the ring.
struct SwapUse {
  bool four_back;
  bool five_back;
};

// Out of line: the steal and the drop are rare, and the four copies a call
// of steal_swap_rtag would hold cost more instruction lines than the calls.
template <class Pool>
[[gnu::noinline]] void keep_swap_rtag(mapper& m, const RtagClass& cls, int group, SwapUse use, Gpr_swap_rtag_tag& rtag,
                                      Gpr_tag& rail, std::int64_t rail_number, Pool& pool, std::int64_t& demand) {
  const auto print = [&](const char* what, std::int64_t bit, std::int64_t index) {
    const stat_& st = stat_of(&m);
    if (window_open(st) && ((st.rename_debug & bit) != 0 || st.amc_debug != 0))
      std::fprintf(stderr, "%s %s swap_rtag trace_grup %d hold from %d index %d at %f\n", what, cls.name, group,
                   static_cast<int>(rail_number), static_cast<int>(index), pass_time());
  };
  if (rtag.fill_time <= now() && rtag.index == kEmpty && use.four_back) {
    demand = now();
    if (rail.h_index == kEmpty) return;
    rtag.index = rail.h_index;
    rail.h_index = kEmpty;
    open_rail(cls.staged, group, rail_number);
    print("STEAL", cls.steal_bit, rtag.index);
  } else if (!use.four_back && !use.five_back && rtag.index != kEmpty) {
    Rename_entry_tag& e = pool[rtag.index];
    e.staged = 0;
    e.valid = 0;
    e.ready_time = now() + 1;
    forget_full_ranges();
    print("DROP", cls.drop_bit, rtag.index);
    rtag.index = kEmpty;
    rtag.fill_time = now() + 6;
  }
}

}  // namespace

namespace rename {

using namespace kernel;

void update_select_regs(Ctx c) {
  mapper& m = *c.self<mapper>();
  const std::uint64_t open = open_rails(&m);
  if (open == 0) return;
  for_each_staged_class(m, [open](Staged cls, int g, auto& rails, auto&, std::int64_t& demand) {
    select_sweep(rails, demand, marked_rails(open, cls, g));
  });
}

void update_hold_regs(Ctx c) {
  mapper& m = *c.self<mapper>();
  const std::uint64_t open = open_rails(&m);
  if (open == 0) return;
  for_each_staged_class(m, [&m, open](Staged cls, int g, auto& rails, auto&, std::int64_t& demand) {
    hold_sweep(rails, demand, marked_rails(open, cls, g), [&m, cls](std::int64_t r) { return hold_source(m, cls, r); });
  });
}

// The full-range marks hold a row for each staged class.
static_assert(std::size(full_ranges) == static_cast<std::size_t>(Staged::Lkct) + 1);

void update_buffer_regs(Ctx c) {
  mapper& m = *c.self<mapper>();
  const std::uint64_t open = open_rails(&m);
  if (open == 0) return;
  for_each_staged_class(m, [open](Staged cls, int g, auto& rails, auto& pool, std::int64_t& demand) {
    buffer_sweep(rails, pool, demand, marked_rails(open, cls, g), full_ranges[static_cast<int>(cls)][g]);
  });
}

void steal_hold_regs_xer(Ctx c) {
  mapper& m = *c.self<mapper>();
  steal_across<Staged::Xer>(m, m.xer, m.xer_demand, m.wrap_xer, m.rot_xer, "xer", kXerBit);
}

// GPR and FPR of thread group 0: the one-thread build's six rails follow the
// CR rules, the others take the source their Hold sweep uses.
void steal_hold_regs_gprf(Ctx c) {
  mapper& m = *c.self<mapper>();
  if constexpr (kOneThread) {
    steal_across<Staged::Gpr>(m, m.gpr[0], m.gpr_demand, m.wrap_gpr, m.rot_gpr, "gpr", kGprBit);
    steal_across<Staged::Fpr>(m, m.fpr[0], m.fpr_demand, m.wrap_fpr, m.rot_fpr, "fpr", kFprBit);
  } else {
    const stat_& st = stat_of(&m);
    const std::uint64_t open = open_rails(&m);
    steal_sweep(m.gpr[0], m.gpr_demand, marked_rails(open, Staged::Gpr, 0),
                [&m](std::int64_t r) { return mux_rail(m, r, m.rot_gpr); }, steal_printer(st, "gpr", kGprBit));
    steal_sweep(m.fpr[0], m.fpr_demand, marked_rails(open, Staged::Fpr, 0),
                [&m](std::int64_t r) { return mux_rail(m, r, m.rot_fpr); }, steal_printer(st, "fpr", kFprBit));
  }
}

void steal_swap_rtag(Ctx c) {
  mapper& m = *c.self<mapper>();
  constexpr int kHalves = static_cast<int>(std::extent_v<decltype(mapper::gpr)>);
  const std::uint64_t cyc = cycle();
  SwapUse use[kHalves];
  for (int g = 0; g < kHalves; ++g)
    use[g] = {m.swap_queue_used_delay[g][(cyc - 4) & 15].used != 0, m.swap_queue_used_delay[g][(cyc - 5) & 15].used != 0};
  const auto keep = [&m, &use](const RtagClass& cls, auto& rails, auto& rtags, auto& pools, std::int64_t& demand) {
    for (int g = 0; g < kHalves; ++g)
      for (std::int64_t rail = 2; rail < static_cast<std::int64_t>(std::size(rails[g])); rail += 3)
        keep_swap_rtag(m, cls, g, use[g], rtags[g], rails[g][rail], rail, pools[g], demand);
  };
  keep(kGprRtag, m.gpr, m.gpr_swap_rtag, m.gpr_rename, m.gpr_demand);
  keep(kFprRtag, m.fpr, m.fpr_swap_rtag, m.fpr_rename, m.fpr_demand);
}

void check_select_regs_gprf(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(&m);
  const std::uint64_t open = open_rails(&m);
  wrap_check(m.gpr[0], marked_rails(open, Staged::Gpr, 0), m.override_wrap_gpr, wrap_printer(st, "gpr", kGprBit));
  wrap_check(m.fpr[0], marked_rails(open, Staged::Fpr, 0), m.override_wrap_fpr, wrap_printer(st, "fpr", kFprBit));
}

void check_select_regs_other(Ctx c) {
  mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(&m);
  const std::uint64_t open = open_rails(&m);
  wrap_check(m.cr, marked_rails(open, Staged::Cr, 0), m.override_wrap_cr, wrap_printer(st, "cr", kCrBit));
  wrap_check(m.lkct, marked_rails(open, Staged::Lkct, 0), m.override_wrap_lkct, wrap_printer(st, "lkct", kLkctBit));
}

void check_select_regs_xer(Ctx c) {
  mapper& m = *c.self<mapper>();
  wrap_check(m.xer, marked_rails(open_rails(&m), Staged::Xer, 0), m.override_wrap_xer,
             wrap_printer(stat_of(&m), "xer", kXerBit));
}

}  // namespace rename

namespace {

const bool defined = define_method<&rename::update_select_regs>(methods::mapper::update_select_regs_alg4_bb) &&
                     define_method<&rename::update_hold_regs>(methods::mapper::update_hold_regs_bb) &&
                     define_method<&rename::update_buffer_regs>(methods::mapper::update_buffer_regs_bb) &&
                     define_method<&rename::steal_hold_regs_xer>(methods::mapper::steal_hold_regs_xer_bb) &&
                     define_method<&steal_hold_regs_other>(methods::mapper::steal_hold_regs_other_bb) &&
                     define_method<&rename::steal_hold_regs_gprf>(methods::mapper::steal_hold_regs_gprf_bb) &&
                     define_method<&rename::steal_swap_rtag>(methods::mapper::steal_swap_rtag_bb) &&
                     define_method<&rename::check_select_regs_gprf>(methods::mapper::check_select_regs_alg4_gprf_bb) &&
                     define_method<&rename::check_select_regs_other>(methods::mapper::check_select_regs_alg4_other_bb) &&
                     define_method<&rename::check_select_regs_xer>(methods::mapper::check_select_regs_alg4_xer_bb);

}  // namespace
}  // namespace model
