// The last step of the return path: the transfers active on the four return
// buses this cycle are written into the core interface record, announcements
// at their coming cycle and data four cycles later; the busy marks of the
// instruction-side cluster are kept, and every delivered piece releases an
// operation of its RC machine two cycles later.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/return_path/back_steps.hpp"
#include "model/nest/return_path/return_path.hpp"

namespace model::return_path {
namespace {

using namespace kernel;

inline constexpr std::int64_t kReleaseDelay = 2;

// The words of a transfer that either side of the core record takes.
template <class Back>
void write_announcement(Back& back, const Recycle_queue_tag& r, std::int64_t coming) {
  back.coming = coming;
  back.lmqid = r.lmqid;
  back.addr = r.addr;
  back.Haddr = r.Haddr;
  back.iid = r.iid;
}

template <class Back>
void write_delivery(Back& back, const Recycle_queue_tag& v) {
  back.valid = 1;
  back.valid_lmqid = v.lmqid;
  back.valid_addr = v.addr;
  back.valid_Haddr = v.Haddr;
  back.valid_iid = v.iid;
  back.stat_source = v.stat_source;
}

void announce(gps& g, const Recycle_queue_tag& r, Cycle t) {
  core& io = l15::core_of(g);
  auto& pmu = stat_of(g).ALL_PMU;
  if (r.bus != 0) {
    if (r.stat_source == 0)
      nest::stop(" BUS: DATA COMING TIME %f src0? %d thread %d id %d addr %8x from lmqid %d ", pass_time(),
                static_cast<int>(r.stat_source), static_cast<int>(r.thread_id), static_cast<int>(r.iid),
                static_cast<unsigned>(r.addr), static_cast<int>(r.lmqid));
    ++pmu[1].count;
    write_announcement(io.datu_back, r, r.stat_source);  // the non-zero source marks it
    io.datu_back.stat_source = r.stat_source;
  } else {
    ++pmu[0].count;
    write_announcement(io.inst_back, r, 1);
  }
  Dat_back_tag& last = g.dat_back[t % 2];
  last.src = r.stat_source;
  last.cluster_id = r.cluster_id;
  last.size = r.stat_source == kFromL2 || r.stat_source == kFromL15 ? 2 : 1;
}

void mark_busy(gps& g, std::int64_t cluster, Cycle from, Cycle to) {
  if (cluster != kInstructionCluster) return;  // only the instruction side keeps its marks
  for (Cycle c = from; c <= to; ++c) g.di_side_busy[cluster][c % kClusterRing].xt = s(c);
}

// Odd cycles: two transfers of three or four pieces in this and the last
// cycle keep their cluster busy for the next one or two cycles.
void keep_busy_marks(gps& g, Cycle t) {
  for (auto& cluster : g.di_side_busy)
    for (I_side_busy_tag& mark : cluster) mark.xt = 0;
  const Dat_back_tag (&last)[2] = g.dat_back;
  const std::int64_t n = last[0].size + last[1].size;
  if (!kFourThreads && n > 2) {
    if (last[0].cluster_id == last[1].cluster_id) {
      mark_busy(g, last[0].cluster_id, t + 1, n == 4 ? t + 2 : t + 1);
    } else if (n == 4) {
      if (last[0].src == kFromL15)
        mark_busy(g, last[0].cluster_id, t + 1, t + 2);
      else if (last[1].src == kFromL15)
        mark_busy(g, last[1].cluster_id, t + 1, t + 2);
    }
  }
  g.dat_back[0].size = 0;
  g.dat_back[1].size = 0;
}

void deliver(Ctx c, int i, const Recycle_queue_tag& v, Cycle t) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  core& io = l15::core_of(*g);
  auto& pmu = stat_of(*g).ALL_PMU;
  if (v.bus != 0) {
    ++pmu[3].count;
    write_delivery(io.datu_back, v);
  } else {
    ++pmu[2].count;
    write_delivery(io.inst_back, v);
    const Recycle_queue_tag& next = g->reload_bus[i].valid[slot_of(t + 1)];
    io.inst_back.flags = !kFourThreads && v.stat_source == kFromL15 && active(next, t + 1) && next.stat_source == kFromL15 &&
                         next.request_id == v.request_id
                     ? 1
                     : 0;
  }
  d->h = kReleaseDelay;
  d->o = v.request_id;
  spawn(methods::gps::delay_decrement_rc_op_count_gpsctrlx, c.object);
  if (!kFourThreads && two_pieces(v)) spawn(methods::gps::delay_decrement_rc_op_count_gpsctrlx, c.object);
}

void send_back_method(Ctx c) {
  send_back_data(c);
}

const bool defined = define_method<&send_back_method>(methods::gps::send_back_data_gpsctrlx);

}  // namespace

void send_back_data(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle t = cycle();
  const std::int64_t threads = stat_of(*g).the_real_number_of_traces;
  core& io = l15::core_of(*g);
  io.inst_back.coming = 0;
  io.inst_back.valid = 0;
  io.datu_back.coming = 0;
  io.datu_back.valid = 0;
  io.dfetch_holdoff = 0;
  for (const Reload_bus_tag& bus : g->reload_bus)
    if (const Recycle_queue_tag& r = bus.coming[slot_of(t)]; active(r, t) && r.thread_id < threads)
      announce(*g, r, t);
  if (t % 2 == 1) keep_busy_marks(*g, t);
  for (int i = 0; i < kBuses; ++i)
    if (const Recycle_queue_tag& v = g->reload_bus[i].valid[slot_of(t)]; active(v, t) && v.thread_id < threads)
      deliver(c, i, v, t);
}

}  // namespace model::return_path
