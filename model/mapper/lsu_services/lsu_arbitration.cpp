// Services the load-store side consults: whether an operation or a memory
// reference belongs to its thread's next-to-complete group, which side of a
// load-store pair wins a data-cache bank conflict, and the block of every
// fixed-point result bus of the load-store side four cycles after a nest
// return.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model {
namespace {

using namespace kernel;
using operands::time_now;

// Prefetch kinds 0 and 3 are ordinary operations; every other kind is a
// prefetch and never next to complete.
constexpr bool ordinary(std::int64_t prefetch) { return prefetch == 0 || prefetch == 3; }

template <class Record>
bool check_my_ntc(Ctx c) {
  const auto& r = *c.data<Record>();
  return ordinary(r.prefetch) && waiting::next_to_complete(*c.self<mapper>(), r);
}

// True when the operation's side has the bank this cycle: a misaligned access
// beats an aligned one, and otherwise the odd side of the pair wins, also when
// its partner has no access this cycle.
bool check_load_priority(Ctx c) {
  if constexpr (operands::kFourThreads) return true;
  const auto& op = *c.data<inst>();
  const L1Dcache& l1 = dcache_of(*c.self<mapper>());
  const std::uint64_t now = cycle();
  const std::int64_t slot = static_cast<std::int64_t>(now % 10);
  const std::int64_t unit = unit_of_side(op.myside);
  const Dbankrx_tag& mine = l1.dbankrx[unit][slot];
  const Dbankrx_tag& theirs = l1.dbankrx[unit ^ 1][slot];
  if (static_cast<std::uint64_t>(theirs.bbusy_time) == now) {
    if (mine.misallign == 1 && theirs.misallign == 0) return true;
    if (mine.misallign == 0 && theirs.misallign == 1) return false;
  }
  return (unit & 1) != 0;
}

constexpr std::int64_t kResultBuses = 8;
constexpr std::int64_t kNestReturn = 1;  // bbusy_src of a slot a nest return blocks

// Reserves all eight fixed-point result buses of the load-store side for the
// cycle four ahead, over whatever stood in those slots.
void stupid_lsu(Ctx c) {
  auto* map = c.self<mapper>();
  auto& g = *c.data<gpsctrlx>();
  const stat_& st = stat_of(*map);
  g.b = static_cast<std::int64_t>(cycle() + 4);
  g.a = g.b % 10;
  for (g.x = 0; g.x < kResultBuses; ++g.x) {
    Result_bus_fxls_tag& slot = map->result_bus_fxls[g.x][g.a];
    slot.bbusy_time = g.b;
    slot.bbusy_src = kNestReturn;
    if (operands::shows(st, st.issue_debug != 0))
      std::fprintf(stderr, "stupid lsu m %d blocking result_bus_fxls[%d][%d] at %f\n", as_int(g.m), as_int(g.x),
                   as_int(g.b), time_now());
  }
}

const bool defined = define_method<&check_my_ntc<inst>>(methods::mapper::check_my_ntc_i_inst) &&
                     define_method<&check_my_ntc<ref>>(methods::mapper::check_my_ntc_r_ref) &&
                     define_method<&check_load_priority>(methods::mapper::check_load_priority_inst) &&
                     define_method<&stupid_lsu>(methods::mapper::stupid_lsu_gpsctrlx);

}  // namespace
}  // namespace model
