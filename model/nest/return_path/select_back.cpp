// The return path's arbitration: one transfer a cycle reaches the core, by
// bus priority and return cluster; bus-0 transfers detour through the retry
// queue, losers are recycled into it, and retries are replayed on bus 3 in
// cycles that the castout invalidations, syncs and store-conditionals have
// not won.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/return_path/return_path.hpp"

namespace model::return_path {
namespace {

using namespace kernel;

inline constexpr std::int64_t kRecycleWait = 4;  // a recycled record stands for cycle t + 4
inline constexpr std::int64_t kGuardLead = 3;    // the four-thread bus-2 guard looks 3 cycles ahead

// The contest and the retry replay run on odd cycles (even with four threads).
bool contest_cycle(Cycle t) { return t % 2 == (kFourThreads ? 0u : 1u); }

void mark_cluster(const gps& g, Recycle_queue_tag& r) {
  if (r.cmd < 3) {
    r.cluster_id = kInstructionCluster;
    return;
  }
  const std::int64_t threads = stat_of(g).the_real_number_of_traces;
  r.cluster_id = threads > 1 ? (r.thread_id >= threads / 2 ? 1 : 0) : (r.addr >> 7) & 1;
}

// Places the record in the first free recycle slot, standing for cycle
// `xtime`, with the agent that moves it to the retry queue.
void recycle(Ctx c, Recycle_queue_tag r, std::int64_t xtime, MethodId mover) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  int m = 0;
  while (m < kRecycleSlots && g->recycle_queue[m].xtime != 0) ++m;
  if (m == kRecycleSlots) {
    kernel::fail_body(15, here().value);
    return;
  }
  g->recycle_queue[m] = r;
  g->recycle_queue[m].xtime = xtime;
  d->m = m;
  spawn(mover, c.object);
}

// The other 32-byte piece of the same 64-byte half of the line.
std::int64_t partner_piece(std::int64_t addr) {
  constexpr std::int64_t kPartner[] = {1, 0, 3, 2};
  return (addr & ~std::int64_t{0x7f}) + 32 * kPartner[(addr >> 5) & 3];
}

// A losing candidate on bus i: recycled when its data record is there, else
// dropped; a two-piece return is split into its two single pieces.
void lose(Ctx c, int i) {
  auto* g = c.self<gps>();
  const Cycle t = cycle();
  Reload_bus_tag& bus = g->reload_bus[i];
  Recycle_queue_tag& coming = bus.coming[slot_of(t)];
  Recycle_queue_tag& data = bus.valid[slot_of(t + kAnnounceLead)];
  coming.cancelled = 1;
  coming.xtime = 0;
  coming.addr2 = 0;
  if (!(active(data, t + kAnnounceLead) && data.request_id == coming.request_id)) return;
  data.xtime = 0;
  const std::int64_t at = s(t) + kRecycleWait;
  const MethodId mover = methods::gps::move_recycle_to_retry_gpsctrlx;
  if constexpr (kFourThreads) {
    if (i == 1) {  // moved one cycle later on its own bus
      Recycle_queue_tag& later = bus.coming[slot_of(t + 1)];
      later = coming;
      later.xtime = s(t + 1);
      Recycle_queue_tag& later_data = bus.valid[slot_of(t + 1 + kAnnounceLead)];
      later_data = data;
      later_data.xtime = s(t + 1 + kAnnounceLead);
      later_data.beat = 0;
    } else {
      kernel::invoke<&recycle>(c.object, coming, at, mover);
    }
    return;
  }
  Recycle_queue_tag piece = coming;
  if (two_pieces(piece)) {
    piece.stat_source += kRecycledPiece;
    kernel::invoke<&recycle>(c.object, piece, at, mover);
    if (kernel::failed()) return;
    piece.addr = partner_piece(piece.addr);
  }
  kernel::invoke<&recycle>(c.object, piece, at, mover);
  if (kernel::failed()) return;
  if (g->retry_request_num > kRetryEntries - 1) nest::stop(" retry_request_num overflow t %f ", pass_time());
}

void replay(gps& g, int x, Cycle t) {
  Recycle_queue_tag& e = g.retry_queue[x];
  if (e.stat_source % 10 == kFromL15) ++stat_of(g).POWER_GPS[15].count;
  g.selected_bus = 1;
  g.selected_bus_num = kReplayBus;
  g.retry_block_t = s(t + 1);
  Reload_bus_tag& bus = g.reload_bus[kReplayBus];
  auto place = [&](Cycle at) {
    copy_in_line(bus.coming[slot_of(at)], e);
    bus.coming[slot_of(at)].xtime = s(at);
    copy_in_line(bus.valid[slot_of(at + kAnnounceLead)], e);
    bus.valid[slot_of(at + kAnnounceLead)].xtime = s(at + kAnnounceLead);
  };
  place(t);
  if (e.addr2 != 0) {
    e.addr = e.addr2 - 1;
    place(t + 1);
  }
  g.selected_bus_bus = e.stat_source % 10;
  g.selected_bus_data = e.bus;
  remove_entry(g.retry_queue, g.retry_request_num, x, "retry_queue");
}

// The first retry entry whose cluster is free this cycle; -1 when none.
int replayable(const gps& g, Cycle t) {
  for (int x = 0; x < g.retry_request_num && x < kRetryEntries; ++x)
    if (!cluster_busy(g, g.retry_queue[x].cluster_id, t)) return x;
  return -1;
}

// Four threads: a bus-2 delivery three cycles ahead that would meet two
// others (or one after a lost announcement) is pulled and recycled.
void guard_bus2(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle t = cycle();
  const Cycle ahead = t + kGuardLead;
  Recycle_queue_tag& data = g->reload_bus[kL15Bus].valid[slot_of(ahead)];
  if (!active(data, ahead)) return;
  int n = 0;
  for (const Reload_bus_tag& bus : g->reload_bus) n += active(bus.valid[slot_of(ahead)], ahead) ? 1 : 0;
  if (n > 2)
    nest::stop(" doesnt work id %d ... x %d .. t %f ", static_cast<int>(data.request_id), n, pass_time());
  if (n == 2 || (n == 1 && g->reload_bus[kL15Bus].coming[slot_of(t + kRing - 1)].cancelled == 1)) {
    data.xtime = 0;
    kernel::invoke<&recycle>(c.object, data, s(ahead), methods::gps::move_recycle_to_retry2_gpsctrlx);
  }
}

// Work for the contest or the retry replay is queued.
bool contest_work(const gps& g) {
  return (g.retry_request_num | g.co_inv_request_num | g.sync_request_num | g.stwcx_request_num) != 0;
}

}  // namespace

void select_back_data(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle t = cycle();
  d->b = slot_of(t);
  g->selected_bus = 0;
  for (const Iid_tag& p : g->bus_priority)
    if (p.iid < 0 || p.iid >= kBuses) {
      kernel::fail_body(15, here().value);
      return;
    }
  bool coming = false;
  for (const Iid_tag& p : g->bus_priority)
    if (Recycle_queue_tag& r = g->reload_bus[p.iid].coming[d->b]; active(r, t)) {
      mark_cluster(*g, r);
      coming = true;
    }

  d->c = slot_of(t + kAnnounceLead);
  d->d = s(t + kAnnounceLead);
  Reload_bus_tag& bus0 = g->reload_bus[0];
  if (active(bus0.coming[d->b], t) && active(bus0.valid[d->c], t + kAnnounceLead)) {
    bus0.coming[d->b].xtime = 0;
    bus0.valid[d->c].xtime = 0;
    Recycle_queue_tag detour = bus0.coming[d->b];
    detour.xtime = s(t);
    append_retry(*g, detour);
  }

  // Nothing coming on the buses and nothing to contest or replay: the walk of
  // the buses would find no candidate, and leaves only its indices and an
  // empty contest.
  if (!coming && !contest_work(*g)) {
    if (contest_cycle(t)) g->num_contestants = 0;
    d->j = kPriorityBuses;
    d->i = g->bus_priority[kPriorityBuses - 1].iid;
    if constexpr (kFourThreads) kernel::invoke<&guard_bus2>(c.object);
    return;
  }
  for (d->j = 0; d->j < kPriorityBuses; ++d->j) {
    d->i = g->bus_priority[d->j].iid;
    // Without a contestant the contest would end at once: its entering alone
    // stands for it.
    if (contest_cycle(t) && g->selected_bus == 0 && enter_contestants(*g, t) != 0) {
      run_now<methods::gps::duke_it_out_gpsctrlx>(c.object);
      if (kernel::failed()) return;
    }
    d->b = slot_of(t);
    d->c = slot_of(t + kAnnounceLead);
    d->d = s(t + kAnnounceLead);
    if (g->selected_bus == 0 && d->i == 0 && contest_cycle(t) && g->retry_request_num != 0) {
      const int x = replayable(*g, t);
      if (x >= 0 && u(g->retry_block_t) < t && u(g->retry_queue[x].xtime) <= t) {
        d->x = x;
        replay(*g, x, t);
      }
    }
    Recycle_queue_tag& r = g->reload_bus[d->i].coming[d->b];
    if (!active(r, t)) continue;
    r.cancelled = 0;
    const bool blocked = cluster_busy(*g, r.cluster_id, t);
    if (!blocked && g->selected_bus == 0) {
      g->selected_bus = 1;
      g->selected_bus_num = d->i;
      g->selected_bus_bus = r.stat_source;
      g->selected_bus_data = r.bus;
    } else if (blocked || g->selected_bus_num != d->i) {
      kernel::invoke<&lose>(c.object, static_cast<int>(d->i));
      if (kernel::failed()) return;
    }
  }
  if constexpr (kFourThreads) kernel::invoke<&guard_bus2>(c.object);
}

namespace {

// Could the candidate of bus i share the cycle with the selected transfer on
// the other side? (Not used by the model.)
bool try_to_use_other_bus(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->i < 0 || d->i >= kBuses || d->b < 0 || d->b >= kRing) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Recycle_queue_tag& r = g->reload_bus[d->i].coming[d->b];
  const bool other_side = r.bus != g->selected_bus_data;
  if (g->selected_bus_bus == kFromL15) return r.stat_source != kFromL15 && other_side;
  return r.stat_source == kFromL15 && other_side;
}

const bool defined = define_method<&select_back_data>(methods::gps::select_back_data_gpsctrlx) &&
                     define_method<&try_to_use_other_bus>(methods::gps::try_to_use_other_bus_gpsctrlx);

}  // namespace
}  // namespace model::return_path
