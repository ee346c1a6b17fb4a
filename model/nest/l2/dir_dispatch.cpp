// One L2 cycle of the directory dispatch: the offer of castin/castout
// machines, the demand bypass into a read slot, the pipeline arbitration, the
// transit queues, and the directory read of every occupied read slot with the
// actions on its result.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"
#include "support/random/random_streams.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

// Results of the L2 directory read.
enum ReadResult : std::int64_t {
  kHandedOn = 0,
  kDoneInDirectory = 1,
  kClassConflict = 2,
  kLineHeld = 3,
  kConsumed = 4,
  kCancelled = 5,
};

// A kind is forced once more machines of the other kind than this are busy.
constexpr std::int64_t kBusyMachineLimit = kFourThreads ? 8 : 6;

// Offers, per interleave, the first free machine whose last offer has passed
// as a castout machine (66 draws in 100) or a fill machine, for claiming in
// cycle t + 2; then counts the busy machines in the histogram.
void offer_castin_castout_machines(gps& g, gpsctrlx& d, std::int64_t t) {
  std::int64_t busy = 0;
  for (std::int64_t x = 0; x < size_of(g.L2_ci_co_mach); ++x) {
    const L2_ci_co_mach_used_tag& used = g.L2_ci_co_mach_used[x];
    d.x = x;
    d.cc = select_random(100) <= 65 ? 1 : 0;
    if (used.co > kBusyMachineLimit) d.cc = 0;
    if (used.pf > kBusyMachineLimit) d.cc = 1;
    for (Request_tag& machine : g.L2_ci_co_mach[x]) {
      if (machine.cmd != 0 || machine.ready_time >= t) continue;
      machine.ready_time = t + 2;
      machine.cast_out = d.cc;
      break;
    }
    busy += used.co + used.pf;
  }
  ++stat_of(g).L2_CICO_MACH[busy].count;
}

// The due heads of the transit queues move on: a read into the read queue, a
// write into the write queue of its interleave.
void take_transits(Ctx c) {
  gps& g = *c.self<gps>();
  const std::int64_t t = now();
  const L2_dir_queue_tag& transit = g.L2_dir_queue[kTransitQueue];
  if (transit.request_num != 0 && t >= transit.request[0].ready_time) {
    append_to_dir_queue(g, kReadQueue, transit.request[0]);
    delete_dir_entry_now(c, kTransitQueue, 0);
    if (kernel::failed()) return;
  }
  const L2_dir_queue_tag& writes = g.L2_dir_queue[kWriteTransitQueue];
  if (writes.request_num != 0 && t >= writes.request[0].ready_time) {
    append_to_dir_queue(g, kWriteQueueEven + ((writes.request[0].addr >> 7) & 1), writes.request[0]);
    delete_dir_entry_now(c, kWriteTransitQueue, 0);
  }
}

constexpr MethodId kArbitration = kFourThreads ? ids::bren_L2_dir_arb_gpsctrlx : ids::cosk_L2_dir_arb_gpsctrlx;

Task<> dispatch_L2_dir(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  d.n = 0;
  offer_castin_castout_machines(g, d, now());

  // The demand bypass takes the head of the demand queue into the read slot
  // of its line, whatever its ready time.
  const Request_tag& demand = g.L2_dir_queue[kDemandQueue].request[0];
  if (demand.cmd != 0) {
    Request_tag& read = g.L2_dir_read[(demand.addr >> 7) & 3];
    if (read.cmd == 0) {
      read = demand;
      read.location = kDemandQueue;
      co_await delete_dir_entry(c, kDemandQueue, 0);
    }
  }

  co_await call(kArbitration, c.object);
  co_await kernel::call<&take_transits>(c.object);

  for (std::int64_t i = 0; i < size_of(g.L2_dir_read); ++i) {
    Request_tag& slot = g.L2_dir_read[i];
    if (slot.cmd == 0) continue;
    d.i = i;
    d.o = slot.request_id;
    d.c = co_await call(ids::L2_read_dir_gpsctrlx, c.object);
    if (d.c < kHandedOn || d.c > kCancelled) co_await unhandled_value();
    const std::int64_t result = d.c;
    if (result == kDoneInDirectory && slot.cmd == 4) {
      // A castin query answered from the directory: its castout machine is free.
      d.a = slot.addr;
      d.o = slot.request_id;
      d.cc = 1;
      co_await call(ids::drop_ci_co_machine_gpsctrlx, c.object);
    } else if (result == kClassConflict) {
      if (slot.location == kDemandQueue) ++st.L2_cac_busy[1][18].count;
      const std::int64_t retry = slot.location == kDemandQueue ? kReadQueue : slot.location;
      if (retry < 0 || retry >= size_of(g.L2_dir_queue)) co_await unhandled_value();
      append_to_dir_queue(g, retry, slot);
    } else if (result == kLineHeld) {
      if (slot.location == kDemandQueue) ++st.L2_cac_busy[1][19].count;
      append_to_dir_queue(g, kSuspendQueue, slot);
    }
    if ((slot.location == kReadQueue || slot.location == kDemandQueue) && is_demand_fetch(slot.cmd) &&
        result <= kLineHeld) {
      d.c = result;
      d.o = slot.request_id;
      d.x = slot.L1_5_rc_id;
      d.s = result == kClassConflict || result == kLineHeld ? 11 : slot.line_state;
      spawn(ids::L2_signal_hit_miss_gpsctrlx, c.object);
    }
    d.i = i;
    d.c = result;
    co_await call(ids::update_L2_util_stat_gpsctrlx, c.object);
    slot.cmd = 0;
  }
}

const bool defined = define_method<&dispatch_L2_dir>(methods::gps::dispatch_L2_dir_gpsctrlx);

bool empty(const Request_tag (&slots)[4]) {
  for (const Request_tag& r : slots)
    if (r.cmd != 0) return false;
  return true;
}

}  // namespace

bool L2_dir_reads_nothing(const gps& g) {
  return g.L2_dir_queue[kDemandQueue].request[0].cmd == 0 && empty(g.L2_dir_read) && empty(g.L2_dir_stage2);
}

bool L2_dir_stands_built() { return body_stands_built<ids::dispatch_L2_dir_gpsctrlx, &dispatch_L2_dir>(); }

void quiet_L2_dir(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.n = 0;
  offer_castin_castout_machines(g, d, now());
  run_now<kArbitration>(c.object);
  if (kernel::failed()) return;
  take_transits(c);
}
}  // namespace model::nest
