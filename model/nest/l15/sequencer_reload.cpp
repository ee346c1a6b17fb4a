// The end of a reload in the L1.5: the line is installed in the way reserved
// for it with the RC machine's attributes, placed by the miss-work rule, its
// L2 copy reconciled, and a line fetched for a store is written.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/sequencer.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"

namespace model::l15 {

using namespace kernel;

namespace {

inline constexpr int kReloadGrantRow = 7;
inline constexpr int kReuseBuckets = 50;  // line_reused[.][0..50]; [51] counts and [52] sums the higher ones
inline constexpr int kSources = static_cast<int>(std::extent_v<decltype(stat_::DC_GPS), 2>);

bool is_demand_load(const Request_tag& rc) { return rc.cmd == 3 && rc.PF == 0; }

// The way of z's half of the set (by `number`) with the newest time stamp,
// the later one on equal stamps.
int newest_in_half(const gps& g, int set, int z) {
  int best = -1;
  for (int w = 0; w < kWays; ++w) {
    const L1_5_dir_tag& e = g.L1_5_dir[set][w];
    if ((e.number < kWays / 2) != (z < kWays / 2)) continue;
    if (best < 0 || u(e.tstamp) >= u(g.L1_5_dir[set][best].tstamp)) best = w;
  }
  return best;
}

// The miss-work rule: a confident demand line that cost more than the
// threshold is installed just below the newest line of its half when that
// line is a cheaper demand line; true when it placed the line.
bool place_by_miss_work(gps& g, const Request_tag& rc, int set, int z) {
  auto& mw = stat_of(g).miss_work;
  const std::int64_t w = rc.miss_work, k = rc.mw_conf;
  ++mw[0].count;
  if (k == 1) {
    ++mw[1].count;
    mw[3].count += w;
    if (w < 21) ++mw[6].count;
  }
  if (k != 1 || w <= g.mwa_threshold) return false;
  ++mw[2].count;
  const int newest = newest_in_half(g, set, z);
  if (newest < 0) return false;
  const L1_5_dir_tag& other = g.L1_5_dir[set][newest];
  if (other.cmdx != 3 || other.PF != 0) return false;
  if (other.miss_work < w) {
    g.L1_5_dir[set][z].tstamp = other.tstamp - 1;
    ++mw[4].count;
    mw[7].count += other.miss_work;
    return true;
  }
  ++mw[5].count;
  mw[8].count += other.miss_work;
  return false;
}

// cmdx of the installed line by the RC machine's command; 0 for none.
std::int64_t line_class(std::int64_t cmd) {
  switch (cmd) {
    case 1:
    case 2:
    case 4:
    case 7: return cmd;
    case 3:
    case 6: return 3;
    default: return 0;
  }
}

void count_reuse(gps& g, const L1_5_dir_tag& e) {
  auto& row = stat_of(g).line_reused[e.cmdx < 3 ? 0 : 1];
  if (e.re_use > kReuseBuckets) {
    ++row[kReuseBuckets + 1].count;
    row[kReuseBuckets + 2].count += e.re_use;
  } else if (e.re_use >= 0) {
    ++row[e.re_use].count;
  }
}

}  // namespace

Task<bool> install_reload(Ctx c, int slot) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  auto& st = stat_of(*g);
  const Cycle now = cycle();
  const Request_tag& op = g->L1_5_cache_t[d->i][slot].seq3;
  d->a = op.addr;
  d->b = set_of(op.addr);
  ++st.L1_5_dir_acc[1][0].count;
  d->z = 0;
  while (d->z < kWays && g->L1_5_dir[d->b][d->z].pending != d->o) ++d->z;
  if (d->z == kWays) {
    std::fprintf(stderr, " line reload cant find L1.5 slot id %d a %8x cg %8x t %f ", static_cast<int>(d->o),
                 static_cast<unsigned>(d->a), static_cast<unsigned>(d->b), pass_time());
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    nest::stop();
  }
  L1_5_dir_tag& e = g->L1_5_dir[d->b][d->z];
  e.valid = 1;
  e.pending = 0;
  e.addrx = op.addr;
  e.Haddrx = op.Haddr;
  e.iid = d->o;
  e.xaddr = op.xaddr;
  e.selected = 0;
  e.xxx = 0;
  g->L1_5_lru[d->b].side = d->z < kWays / 2 ? 1 : 0;

  const int m = rc_machine_of(*g, d->o);
  if (m < 0) nest::stop(" 4rc disappeared id %d t %f ", static_cast<int>(d->o), pass_time());
  d->x = m;
  const Request_tag& rc = g->rc_L1_5[m];
  e.miss_work = is_demand_load(rc) ? rc.miss_work : 0;
  e.mw_conf = is_demand_load(rc) ? rc.mw_conf : 0;
  bool placed = false;
  switch (g->mwa_miss_work_alg) {
    case 0:
    case 1: break;
    case 2: placed = is_demand_load(rc) && place_by_miss_work(*g, rc, static_cast<int>(d->b), static_cast<int>(d->z)); break;
    default: co_await fail(15, here());
  }
  if (!placed) e.tstamp = s(now);
  record_grant(st, kReloadGrantRow, now - u(rc.maintenance_start));

  if (rc.cmd == 5) co_await fail(15, here());
  e.cmdx = line_class(rc.cmd);
  if (e.cmdx == 0) {
    std::fprintf(stderr, " reload id %d cmd ? %d rc %d  %d t %f ", static_cast<int>(d->o), static_cast<int>(rc.cmd),
                 static_cast<int>(d->x), 0, pass_time());
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    co_return true;
  }
  e.PF = rc.PF;
  if (rc.mark_lru != 0 || rc.PF == 4) e.tstamp = 0;
  e.line_state = rc.line_state;
  if (e.line_state == 0 && st.inf_L1_5 == 0 && st.inf_L2 == 0 && st.inf_L3 == 0 && st.use_line_states != 2) {
    std::fprintf(stderr, " line iid %d cmdx %d me %d \n", static_cast<int>(rc.request_id), static_cast<int>(rc.cmd),
                 static_cast<int>(d->o));
    nest::stop(" return finite L15/L2/L3 line_state 0 from %d t %f ", static_cast<int>(e.from), pass_time());
  }
  e.modified = rc.modified;
  if (e.line_state == 2 && e.modified == 0) e.modified = 1;
  e.dcbz = rc.dcbz;
  e.l_flags = rc.l_flags;
  e.re_use = rc.re_use + 1;
  count_reuse(*g, e);
  e.RB = 0;

  if (const std::int64_t way = co_await kernel::call<&l2_copy_of>(c.object, e.addrx, e.Haddrx); way >= 0) {
    if (rc.dcbz != 0)
      g->L2_dir[g->a_cg][way].valid = 0;
    else
      e.modified = 0;
  }
  if (rc.cmd != 4) {
    co_await call(methods::gps::decrement_rc_op_count_gpsctrlx, c.object);
    co_return false;
  }
  e.modified = 1;
  if (e.from < 0 || e.from >= kSources) co_await fail(15, here());
  ++st.DC_GPS[rc.thread_id][3][e.from].count;
  ++st.DC_GPS[all_threads_row()][3][e.from].count;
  if (st.cmpl_trace_stores_mode != 0)
    write_cmpl_trace_st_cmpl(static_cast<int>(rc.iid), static_cast<int>(rc.thread_id), static_cast<int>(e.from),
                             pass_time());
  if ((rc.l_flags & 1) == 0) e.PF = 0;
  co_await kernel::call<&finish_store_line>(c.object, true);
  co_return false;
}

}  // namespace model::l15
