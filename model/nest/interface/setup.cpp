// Nest set-up: numbers the nest's tables, starts the L3, memory and
// statistics agents, fills the values the parameter file does not give and
// then turns itself into the nest's per-cycle driver.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/nest.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;

// The scan orders of stage 2, one row per order.
constexpr std::int64_t kStage2Orders[6][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2},
                                              {1, 2, 3, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}};

// Seeds the L2 directory with valid lines, `seed_L2` percent of them
// modified; with `seed_L2_sector`, that percentage of the modified lines has
// only one half of its sectors modified.
void seed_l2(gps& g, stat_& st) {
  st.tempa = g.seed_L2 / 2;
  st.tempb = 100 - g.seed_L2 / 2;
  st.tempc = g.seed_L2_sector / 2;
  st.tempd = 100 - g.seed_L2_sector / 2;
  std::int64_t n = 0;
  for (int way = 0; way < 8; ++way)
    for (auto& set : g.L2_dir) {
      L2_dir_tag& e = set[way];
      e.addrx = (n & 1) << 7;
      e.valid = 1;
      e.line_state = 1;
      for (Valid_tag& s : e.sectors) s.valid = 1;
      const std::int64_t p = n % 100;
      if (p <= st.tempa || p >= st.tempb) {
        e.modified = 1;
        e.line_state = 2;
        const bool half = g.seed_L2_sector != 0 && (p <= st.tempc || p >= st.tempd);
        const int first = n % 3 != 0 ? 0 : 2;
        for (int k = 0; k < 4; ++k)
          if (!half || k == first || k == first + 1) e.sectors[k].valid = 2;
      }
      ++n;
    }
}

// The starting values of the store queues and store prefetching.
void fill_store_side(gps& g) {
  for (auto& e : g.store_q_nest) {
    e.avail = kNest.store_credits;
    e.ok = 1;
    e.reld = 0;
  }
  for (auto& e : g.store_q_core) e.took = e.xt = 0;
  for (std::int64_t i = 0; i < size_of(g.L1_5_store_q); ++i) {
    g.L1_5_store_q[i].number = i / kNest.store_q_group;
    g.L1_5_store_q[i].number1 = i;
    g.L1_5_store_q[i].elig = 1;
  }
  g.pf2_num = size_of(g.pf2);
  g.pf2_num_o = g.pf2_num_e = g.pf2_num / 2;
}

Task<> setup(Ctx c) {
  gps& g = *c.self<gps>();
  require_nest_links(g);
  Nest n(c);
  auto* d = c.data<gpsctrlx>();
  for (std::int64_t i = 0; i < size_of(g.L2_slice[0].rc); ++i) g.L2_slice[0].rc[i].number = i;
  for (std::int64_t i = 0; i < size_of(g.core_queue); ++i) g.core_queue[i].queue_num = i;
  for (d->slice_ctrl = 0; d->slice_ctrl < 2; ++d->slice_ctrl) spawn(methods::gps::manage_L3_dir_gpsctrlx, c.object);
  d->slice_ctrl = 0;
  spawn(methods::gps::manage_L3_banks_gpsctrlx, c.object);
  spawn(methods::gps::manage_memory_requests_gpsctrlx, c.object);
  spawn(methods::gps::manage_scroll_and_stats_gpsctrlx, c.object);

  n.ci->L1_5_FB_stq_prefetch_level = 7;
  g.ciu_byp_flip = 0;
  for (std::int64_t k = 0; k < size_of(g.bus_priority); ++k) g.bus_priority[k].iid = k;
  fill_store_side(g);
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 4; ++k) g.stage2_seq[r][k].choice = kStage2Orders[r][k];
  if (g.seed_L2 != 0) seed_l2(g, *n.st);
  for (auto& set : g.L1_5_dir)
    for (std::int64_t way = 0; way < size_of(set); ++way) set[way].number = way;
  g.cosk_concurrent_bypass_winner = 1;
  g.OC_store[0].bottom = g.OC_store[0].top = 0;
  for (auto& ring : g.OC_load) ring.bottom = ring.top = 0;
  for (auto& ring : g.OC_dpf) ring.bottom = ring.top = 0;
  for (auto& ring : g.OC_ifu) ring.bottom = ring.top = 0;
  co_await transfer(methods::gps::core_L2_interface_gpsctrlx, c.object);
}

const bool defined = define_method<&setup>(methods::gps::setup_gpsctrlx);

}  // namespace
}  // namespace model
