// The data rules of the L1.5 directory stage: its RC machine choice, the hit
// update with the recently-used bits, the L1.5-to-L2 signals, the release
// of the read pipe and of a hit's planned return, and the moves of the
// request out of its core queue.
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {

// Supplies the decisions and state changes that the directory stage strings together for the
// request in car34. The machine search only reads; a hit then stamps and marks its way, while a
// failing request has its planned return withdrawn or its read slot freed. The queue moves at the
// end are tasks that hand the queue and entry index to the delete method through the shared
// gpsctrlx fields.
int directory_stage_machine(const gps& g, std::int64_t b) {
  auto first = [&](auto usable) {
    if (b == 0 && usable(g.rc_L1_5[0])) return 0;
    for (int m = 1; m < kRcMachines; ++m)
      if ((m & 1) == b && usable(g.rc_L1_5[m])) return m;
    return -1;
  };
  // A free machine that still has a castout is second choice: for interleave 0 with machine 0
  // busy, 2 free but casting out and 4 clean, the answer is 4, and it is 2 only if no clean one
  // exists.
  const int clean = first([](const Request_tag& m) { return m.cmd == 0 && m.cast_out == 0; });
  return clean >= 0 ? clean : first([](const Request_tag& m) { return m.cmd == 0; });
}

// The hit way must already carry its new time stamp, or it could count as the oldest and lose the
// mark just set. With ways 1 and 4 marked at times 50 and 80, a hit in way 6 at 90 makes three
// marks, so way 1 is cleared. On equal stamps the higher way goes.
void mark_recently_used(gps& g, int set, int way) {
  auto& ways = g.L1_5_dir[set];
  g.L1_5_lru[set].side = way < kWays / 2 ? 1 : 0;
  ways[way].RB = 1;
  int marked = 0, oldest = -1;
  for (int w = 0; w < kWays; ++w) {
    if (ways[w].RB != 1) continue;
    ++marked;
    if (oldest < 0 || u(ways[w].tstamp) <= u(ways[oldest].tstamp)) oldest = w;
  }
  if (marked > 2) ways[oldest].RB = 0;
}

bool ciu_hit_update(gps& g, const Request_tag& r, int way, Cycle now) {
  const int set = set_of(r.addr);
  L1_5_dir_tag& e = g.L1_5_dir[set][way];
  e.tstamp = s(now);
  e.PF = 0;
  switch (r.cmd) {
    case 1:
    case 2:
    case 7: e.cmdx = r.cmd; break;
    case 3:
    case 6: e.cmdx = 3; break;
    case 4: break;
    default: return false;
  }
  mark_recently_used(g, set, way);
  return true;
}

void signal_l2(gps& g, const Request_tag& r, const L2Signal& signal) {
  core& io = core_of(g);
  io.L1_5_L2_valid = signal.valid;
  io.L1_5_L2_cmd = signal.cmd;
  io.L1_5_L2_addr_low = r.addr;
  io.L1_5_L2_addr_high = r.Haddr;
  io.L1_5_L2_rc_id = signal.rc_id;
  io.L1_5_L2_cancel = signal.cancel;
  io.L1_5_L2_stq_id = signal.stq_id;
  io.L1_5_L2_PF = signal.PF;
  io.L1_5_L2_thread_id = r.thread_id;
  io.L1_5_L2_dcbz = signal.dcbz;
}

void free_read_pipe(gps& g, const Request_tag& r, Cycle now) {
  L1_5_cache_t_tag& pipe = g.L1_5_cache_t[interleave(r.addr)][0];
  pipe.ready_time = s(now);
  pipe.ready_time_disp = s(now);
}

// Bus records are voided by a zero time and keep their id, recycled pieces by a zero id; the loops
// run on after a match, so several records of one request all go.
void drop_planned_return(gps& g, std::int64_t request_id) {
  Reload_bus_tag& bus = g.reload_bus[2];
  for (int k = 0; k < nest::size_of(bus.coming); ++k) {
    if (bus.coming[k].request_id == request_id) bus.coming[k].xtime = 0;
    if (bus.valid[k].request_id == request_id) bus.valid[k].xtime = 0;
  }
  for (Recycle_queue_tag& e : g.recycle_queue)
    if (e.request_id == request_id) e.request_id = 0;
}

int own_queue_entry(const gps& g, const Request_tag& r) {
  if (r.ciu_queue < 0 || r.ciu_queue >= kCoreQueues) return -1;
  return queue_entry_of(g, static_cast<int>(r.ciu_queue), r.request_id);
}

kernel::Task<> leave_own_queue(kernel::Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  const int j = own_queue_entry(*g, r);
  if (j < 0) co_await kernel::fail(15, here());
  d->i = r.ciu_queue;
  d->j = j;
  co_await call(methods::gps::delete_req_j_from_q_i_gpsctrlx, c.object);
}

kernel::Task<> suspend_in_queue_7(kernel::Ctx c, std::int64_t state) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->o = r.request_id;
  // Leaving comes before the append, since a request already waiting in queue 7 would otherwise be
  // there twice under one id. The latch's ciu_queue still names the old queue on return;
  // castout_busy updates it so that the retry finds the new entry.
  co_await kernel::call<&leave_own_queue>(c.object);
  append_core_queue(*g, kSuspendQueue, r).state = state;
  d->j = g->core_queue[kSuspendQueue].request_num - 1;
}

}  // namespace model::l15
