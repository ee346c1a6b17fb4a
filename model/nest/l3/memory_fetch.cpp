// The memory fetch of an L3 miss: an agent that, for this core's demands,
// first lets the L1.5 re-request the line over the FB interface, then writes
// the request into the memory controller's in-transit ring. Requests of the
// other-core path leave 48 ring entries to this core's.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/memory/controller_sleep.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kKeptForOwnCore = 48;
constexpr std::int64_t kTransitDelay = kFourThreads ? 104 : 16;

void print_read_record(std::int64_t index, const Request3_tag& r) {
  std::fprintf(stderr, " index %4d cmd %d core %d id %8d ready %d \n", w(index), w(r.cmd), w(r.other_core),
               w(r.request_id), w(r.ready_time));
}

// The dump of a full in-transit ring: the ring from its top, the read queue
// from its bottom, and the controller's counts.
[[noreturn]] void stop_on_full_ring(const gps& g, const gpsctrlx& d) {
  const Mem_req_buf_tag& ring = g.mem_req_buf[0];
  const Mem_req_tag& reads = g.mem_req[0];
  const Mem_req_write_tag& writes = g.mem_req_write[0];
  const Mem_request_tag& counts = g.mem_request[0];
  std::fprintf(stderr, " MC %d overflow on transit requests id %d on top of %d bot %d top %d t %f \n", 0, w(d.o),
               w(ring.in_transit[ring.mem_top].request_id), w(ring.mem_bottom), w(ring.mem_top), pass_time());
  for (std::int64_t n = 0, x = ring.mem_top; n < kTransitRingSize; ++n, x = ring_next(x, kTransitRingSize))
    print_read_record(x, ring.in_transit[x]);
  std::fprintf(stderr, " MC read bot %d top %d total %d \n", w(reads.bottom), w(reads.top), w(counts.read));
  std::int64_t x = reads.bottom;
  do {
    print_read_record(x, reads.request[x]);
    x = ring_next(x, kReadQueueSize);
  } while (x != reads.top);
  std::fprintf(stderr, " MC write top %d bot %d total %d \n", w(writes.top), w(writes.bottom), w(counts.write));
  std::fprintf(stderr, " MC write total %d room %d \n", w(counts.total), w(counts.room));
  stop();
}

// A store, or a store prefetch, that missed the L1.5 and the L3 now counts
// as a store L2 prefetch of its thread towards memory.
void count_store_prefetch(gps& g, gpsctrlx& d, std::int64_t thread) {
  d.g = thread;
  core_of(g).L2_L1_5_stq_id_to_mem = 1;
  ++g.store_L2_prefetching_tr[d.g].count;
}

Task<> fetch_from_memory(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.core == 0) {
    auto& machines = l2_machines(g);
    d.cc = machine_with_id(machines, d.o);
    if (d.cc < 0) co_await kernel::call<&stop_without_machine>(c.object, " 5couldnt find rc id %d t %f \n");
    Request_tag& rc = machines[d.cc];
    if (d.c == 3) {
      d.f = rc.L1_5_rc_id;
      const Request_tag& l15 = g.rc_L1_5[d.f];
      if (l15.missed_L15 == 2) count_store_prefetch(g, d, l15.thread_id);
    }
    if (d.c == 5 && rc.sub_cmd == 4) {
      rc.missed_L15 = 4;
      count_store_prefetch(g, d, rc.thread_id);
    }
    if (d.c != 4 && d.c != 5) {
      // The FB calls use y and z as scratch; the request's Haddr and lmqid
      // are kept across them.
      const std::int64_t haddr = d.y;
      const std::int64_t lmqid = d.z;
      co_await call(ids::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx, c.object);
      co_await call(ids::seltra_L3_miss_fetch_to_mem_receive_gpsctrlx, c.object);
      d.y = haddr;
      d.z = lmqid;
    }
  }
  Mem_req_buf_tag& ring = g.mem_req_buf[0];
  const std::int64_t top = ring.mem_top;
  Request3_tag& slot = ring.in_transit[top];
  if (d.core == 0 && slot.cmd != 0) stop_on_full_ring(g, d);
  if (d.core != 0) {
    const std::int64_t used = ring_index(top - ring.mem_bottom, kTransitRingSize);
    if (kTransitRingSize - used < kKeptForOwnCore || slot.cmd != 0) {
      ++stat_of(g).RUVAN_GPS_REJ[1][23].count;
      co_return;
    }
  }
  slot.cmd = d.c;
  slot.ready_time = now() + kTransitDelay;
  slot.addr = d.x;
  slot.Haddr = d.y;
  slot.lmqid = d.z;
  slot.iid = d.m;
  slot.request_id = d.o;
  slot.replace = d.r;
  slot.other_core = d.core;
  slot.sub_cmd = d.s;
  slot.itag = d.bb;
  slot.tot_sec = 4;  // the whole line
  slot.imfo = d.ff;
  ring.mem_top = ring_next(top, kTransitRingSize);
  wake_memory_controller();
}

const bool defined = define_method<&fetch_from_memory>(ids::fetch_from_memory_gpsctrlx);

}  // namespace
}  // namespace model::nest
