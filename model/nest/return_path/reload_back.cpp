// The L1.5 installation of the reloads that the L2 side returns on buses 0
// and 1: at the line's last beat the way chosen for it is reserved, the
// source is counted and the L1.5 reload is started; cleaning then drops the
// transfers that no core queue waits for.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/return_path/back_steps.hpp"
#include "model/nest/return_path/return_path.hpp"

namespace model::return_path {

namespace {

using namespace kernel;

inline constexpr int kLastBeat = 3;
inline constexpr int kReloadBuses = 2;  // buses 0 and 1 carry the L2 side's reloads
inline constexpr int kSourceColumns = static_cast<int>(std::extent_v<decltype(stat_::gps_source), 1>);

// The row of the source counts by the machine's command; -1 for none.
int source_row(std::int64_t cmd) {
  if (cmd >= 0 && cmd < 3) return 0;
  if (cmd == 3 || cmd == 6) return 1;
  if (cmd == 7) return 2;
  if (cmd == 4) return 3;
  return -1;
}

// The store-miss time column by source; -1 for none.
int store_miss_column(std::int64_t source) {
  switch (source) {
    case kFromL2: return 0;
    case kFromL3: return 1;
    case kFromMemory: return 2;
    default: return -1;
  }
}

// The ring words of a bus's look at cycle t: the slots of its announcement
// and of its data, and the data's cycle.
void point_at_ring(gpsctrlx& d, Cycle t) {
  d.b = slot_of(t);
  d.c = slot_of(t + kAnnounceLead);
  d.d = s(t + kAnnounceLead);
}

void reload_back_data(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  auto& st = stat_of(*g);
  const Cycle t = cycle();
  for (d->i = 0; d->i < kReloadBuses; ++d->i) {
    Reload_bus_tag& bus = g->reload_bus[d->i];
    point_at_ring(*d, t);
    Recycle_queue_tag& coming = bus.coming[d->b];
    if (!active(coming, t)) continue;
    coming.stat_source = normal_source(coming.stat_source);
    d->o = coming.request_id;
    Recycle_queue_tag& data = bus.valid[d->c];
    if (data.xtime != d->d || data.request_id != d->o) continue;
    const int m = l15::rc_machine_of(*g, d->o);
    if (m < 0)
      nest::stop(" cant find rc ! id %d beat 0 addr %8x selects cg %8x z %d t %f ", static_cast<int>(d->o),
                static_cast<unsigned>(coming.addr), static_cast<unsigned>(l15::set_of(coming.addr)),
                static_cast<int>(d->z), pass_time());
    d->x = m;
    Request_tag& rc = g->rc_L1_5[m];
    g->L1_5_reload_line_ready = data.beat == kLastBeat ? 1 : 0;
    const bool ready = g->L1_5_reload_line_ready == 1;
    if (ready && g->mwa_miss_work_alg != 0 && rc.cmd == 3 && rc.PF == 0) {
      d->g = rc.lmqid;
      run_now<methods::L1Dcache::get_miss_work_gpsctrlx>(g->dcache);
      if (kernel::failed()) return;
      rc.miss_work = d->n;
      rc.mw_conf = d->k;
    }
    if (ready && rc.cmd == 4) {
      d->a = l15::core_of(*g).L1_5_FB_stq_prefetch_level;
      d->e = data.stat_source;
      const bool from_memory = (d->e & d->a) == d->a;
      if (from_memory && rc.missed_L15 != 4)
        nest::stop(" st from mem missed4 %d t %f ", static_cast<int>(d->i), pass_time());
      if (!from_memory && rc.missed_L15 == 4 && g->use_L4_cache == 0)
        nest::stop(" st not from mem missed4 %d t %f ", static_cast<int>(d->i), pass_time());
    }
    data.stat_source = normal_source(data.stat_source);
    if (data.stat_source == kFromL15) nest::stop(" data from L1.5 on bus %d t %f ", static_cast<int>(d->i), pass_time());
    if (!ready) continue;

    rc.modified = data.modified != 0 ? 1 : 0;
    d->r = l15::set_of(rc.addr);
    d->z = rc.replace;
    if (d->z < 0 || d->z >= l15::kWays) return fail_unhandled();
    L1_5_dir_tag& way = g->L1_5_dir[d->r][d->z];
    way.pending = d->o;
    d->e = data.stat_source;
    if (d->e < 0 || d->e >= kSourceColumns)
      nest::stop(" stat source %d bus %d t %f ", static_cast<int>(d->e), static_cast<int>(d->i), pass_time());
    const int row = source_row(rc.cmd);
    if (row < 0) return fail_unhandled();
    ++st.gps_source[row][d->e].count;
    st.gps_source_t[row][d->e].xt += d->d - (rc.cmd == 4 ? rc.dispatched_t : rc.birth_t);
    way.from = d->e;
    if (rc.cmd == 4) {
      const int k = store_miss_column(d->e);
      if (k < 0) return fail_unhandled();
      st.gps_store_miss_t[k][0].count += s(t) - rc.dispatched_t;
      ++st.gps_store_miss_t[k][1].count;
    } else if (d->e == kFromMemory) {
      ++st.RUVAN_GPS_MISC[20].count;
    }
    d->d = data.stat_source;
    spawn(methods::gps::L1_5_reload_gpsctrlx, c.object);
  }
}

// The record stays for the core only with a core queue behind it and its RC
// machine still there.
bool for_the_core(const gps& g, const Recycle_queue_tag& r) {
  if (r.ciu_queue == 0) return false;
  if (l15::rc_machine_of(g, r.request_id) < 0)
    nest::stop(" 8rc disappeared id %d t %f ", static_cast<int>(r.request_id), kernel::pass_time());
  return true;
}

void clean_back_method(Ctx c) {
  clean_back_data(*c.self<gps>());
}

const bool defined = define_method<&reload_back_data>(methods::gps::reload_back_data_gpsctrlx) &&
                     define_method<&clean_back_method>(methods::gps::clean_back_data_gpsctrlx);

}  // namespace

bool reload_coming(const gps& g, Cycle t) {
  for (int i = 0; i < kReloadBuses; ++i)
    if (active(g.reload_bus[i].coming[slot_of(t)], t)) return true;
  return false;
}

void pass_reload_buses(gpsctrlx& d, Cycle t) {
  d.i = kReloadBuses;
  point_at_ring(d, t);
}

void clean_back_data(gps& g) {
  const Cycle t = cycle();
  for (int i = 0; i < 2; ++i) {
    Reload_bus_tag& bus = g.reload_bus[i];
    Recycle_queue_tag& coming = bus.coming[slot_of(t)];
    Recycle_queue_tag& data = bus.valid[slot_of(t + kAnnounceLead)];
    if (active(coming, t) && coming.stat_source != 100) {
      bool keep = for_the_core(g, coming);
      if (keep && i == 1) keep = active(data, t + kAnnounceLead) && data.request_id == coming.request_id;
      if (!keep) coming.xtime = 0;
    }
    if (active(data, t + kAnnounceLead) && !for_the_core(g, data)) data.xtime = 0;
  }
}

}  // namespace model::return_path
