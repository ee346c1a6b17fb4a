// The L1.5 directory touches of L1 hits: whether an instruction's line is in
// the L1.5, and the recently-used update of its way on an L1 data or
// instruction hit.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// The way holding the line is marked used now, and the set's side bit names
// its half; answers the way, -1 on a miss.
std::int64_t touch_line(gps& g, std::int64_t addr, std::int64_t haddr) {
  const int way = l15_way_of(g, addr, haddr);
  if (way < 0) return -1;
  g.L1_5_dir[set_of(addr)][way].tstamp = nest::now();
  g.L1_5_lru[set_of(addr)].side = way < kWays / 2 ? 1 : 0;
  return way;
}

bool check_L1_5_dir(Ctx c) {
  const auto* op = c.data<inst>();
  return l15_way_of(*c.self<gps>(), op->addr, op->addr_b) >= 0;
}

void L1D_hit_update_L1_5(Ctx c) {
  auto* op = c.data<inst>();
  op->u = touch_line(*c.self<gps>(), op->addr, op->addr_b);
}

void L1I_hit_update_L1_5(Ctx c) {
  auto* op = c.data<ref>();
  op->u = touch_line(*c.self<gps>(), op->r_addr_a, op->r_addr_b);
}

const bool defined = define_method<&check_L1_5_dir>(methods::gps::check_L1_5_dir_inst) &&
                     define_method<&L1D_hit_update_L1_5>(methods::gps::L1D_hit_update_L1_5_inst) &&
                     define_method<&L1I_hit_update_L1_5>(methods::gps::L1I_hit_update_L1_5_ref);

}  // namespace
}  // namespace model::l15
