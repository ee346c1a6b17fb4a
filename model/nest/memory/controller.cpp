// The memory controller: every cycle it recounts its queues and takes at most
// one read or write in from the in-transit rings; on every even cycle (a
// memory cycle) it starts at most one read and one write on free buses, with
// the per-chiplet timing when it is on, and hands them to the beat sender and
// the castout completion. With nothing in its rings and queues it sleeps.
#include <cstdint>
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/memory/controller_sleep.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"
#include "stats/pending_samples.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kQueuedLimit = kFourThreads ? 64 : 128;  // reads and writes queued together
constexpr std::int64_t kRecountPeriod = 128;
constexpr std::int64_t kFromMemory = 7;  // data source of the beats
constexpr std::int64_t kWholeLine = 4;
constexpr std::int64_t kHalfLine = 2;

// Removes the entry at p from a queue ring of `size` entries: at `bottom` the
// bottom moves up; inside, the later entries close the gap in their order and
// `top` moves down one slot.
template <class Queue>
void remove_queued(Queue& q, std::int64_t p, std::int64_t size) {
  q.request[p].cmd = 0;
  if (p == q.bottom) {
    q.bottom = ring_next(q.bottom, size);
    return;
  }
  for (std::int64_t from = ring_next(p, size), to = p; from != q.top; to = from, from = ring_next(from, size)) {
    q.request[to] = q.request[from];
    q.request[from].cmd = 0;
  }
  q.top = ring_index(q.top - 1, size);
}

// The first entry from `bottom` whose chiplet may start again (`x`); the
// start condition tests whether the slot is occupied.
template <class Queue, class Buses>
bool first_ready_chiplet(gpsctrlx& d, const Queue& q, const Buses& buses, std::int64_t size) {
  const std::int64_t t = now();
  d.x = q.bottom;
  do {
    if (t >= buses[q.request[d.x].other_core].ready_time) return true;
    d.x = ring_next(d.x, size);
  } while (d.x != q.top);
  return false;
}

bool search_chiplet_rd_rdy(Ctx c) {
  const gps& g = *c.self<gps>();
  return first_ready_chiplet(*c.data<gpsctrlx>(), g.mem_req[0], g.chiplet_rd_bus, kReadQueueSize);
}

bool search_chiplet_wr_rdy(Ctx c) {
  const gps& g = *c.self<gps>();
  return first_ready_chiplet(*c.data<gpsctrlx>(), g.mem_req_write[0], g.chiplet_wr_bus, kWriteQueueSize);
}

bool receive_reads_at_MC(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  Mem_req_buf_tag& ring = g.mem_req_buf[0];
  Mem_req_tag& q = g.mem_req[0];
  Request3_tag& e = ring.in_transit[ring.mem_bottom];
  if (e.cmd == 0 || e.ready_time > t) return false;
  const bool dropped = test_now<ids::test_type_A_gpsctrlx>(c.object);
  if (kernel::failed()) return false;
  if (dropped) {
    e.cmd = 0;
    ring.mem_bottom = ring_next(ring.mem_bottom, kTransitRingSize);
    return false;
  }
  d.h = ring.mem_bottom;
  d.o = e.request_id;
  d.g = q.top;
  Request3_tag& slot = q.request[d.g];
  if (slot.cmd != 0) {
    std::fprintf(stderr, " overflow on mem requests id %d on top of %d bot %d top %d t %f \n", w(d.o),
                 w(slot.request_id), w(q.bottom), w(q.top), pass_time());
    stop();
  }
  slot = e;
  slot.ready_time = t;
  d.c = e.cmd;
  d.s = e.sub_cmd;
  e.cmd = 0;
  ring.mem_bottom = ring_next(ring.mem_bottom, kTransitRingSize);
  q.top = ring_next(q.top, kReadQueueSize);
  return true;
}

// The write intake: a castout's write gives back the L2-side castout machine
// that held its line; an L3 victim's holds none.
void receive_writes_at_MC(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  Mem_req_write_buf_tag& ring = g.mem_req_write_buf[0];
  Mem_req_write_tag& q = g.mem_req_write[0];
  Request2_tag& e = ring.request[ring.bottom];
  // A write that finds the queue's top slot taken stays in transit.
  if (e.cmd == 0 || e.ready_time > now() || q.request[q.top].cmd != 0) return;
  Request2_tag& slot = q.request[q.top];
  slot = e;
  e.cmd = 0;
  ring.bottom = ring_next(ring.bottom, kTransitRingSize);
  q.top = ring_next(q.top, kWriteQueueSize);
  d.core = slot.other_core;
  d.a = slot.addr;
  if (slot.cmd == kCastoutWrite) run_now<ids::drop_L2_cico_gpsctrlx>(c.object);
}

void receive_requests(Ctx c) {
  gps& g = *c.self<gps>();
  stat_& st = stat_of(g);
  const std::int64_t t = now();
  Mem_request_tag& m = g.mem_request[0];
  m.read = read_queue_entries(g.mem_req[0]);
  m.write = write_queue_entries(g.mem_req_write[0]);
  m.total = m.read + m.write;
  m.room = kQueuedLimit - m.total;
  ++st.total_membus_qs;
  st.total_membus_qs_len += m.total;
  ++st.total_membus_q;
  st.total_membus_q_len += m.read;
  ++st.total_membus_qw;
  st.total_membus_qw_len += m.write;
  if (m.room <= 0) return;
  const Request3_tag& read = g.mem_req_buf[0].in_transit[g.mem_req_buf[0].mem_bottom];
  const Request2_tag& write = g.mem_req_write_buf[0].request[g.mem_req_write_buf[0].bottom];
  const bool read_ready = read.cmd != 0 && read.ready_time <= t;
  const bool write_ready = write.cmd != 0 && write.ready_time <= t;
  if (write_ready && (!read_ready || write.ready_time < read.ready_time))
    run_now<ids::receive_writes_at_MC_gpsctrlx>(c.object);
  else if (read_ready)
    run_now<ids::receive_reads_at_MC_gpsctrlx>(c.object);
}

// Starts the read at `g` on the memory read bus and spawns its beat sender.
void start_read(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const std::int64_t t = now();
  Request3_tag& e = g.mem_req[0].request[d.g];
  if (e.tot_sec != kWholeLine && e.tot_sec != kHalfLine) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  ++st.total_membus_miss;
  st.total_membus_wait_time += t - e.ready_time;
  hand_on_request(d, e);
  d.zz = e.tot_sec;
  d.s = e.imfo & 3;
  d.from = kFromMemory;
  g.mem_read_bus[0].iid_busy = e.request_id;
  g.mem_read_bus[0].direction = 0;
  const bool whole = e.tot_sec == kWholeLine;
  ++st.RUVAN_GPS_MISC[whole ? 0 : 25].count;
  if (d.core == 0) ++st.RUVAN_GPS_MISC[whole ? 23 : 26].count;
  g.chiplet_rd_bus[d.core].ready_time = t + (whole ? g.chiplet_read_time : g.chiplet_read_64_time);
  spawn(d.core == 0 ? ids::send_beats_to_L2_gpsctrlx : ids::send_beats_to_OC_L2_gpsctrlx, c.object);
  remove_queued(g.mem_req[0], d.g, kReadQueueSize);
}

// Starts the write at `g` on the memory write bus and spawns its completion.
void start_write(Ctx c, gps& g, gpsctrlx& d) {
  const Request2_tag& e = g.mem_req_write[0].request[d.g];
  g.mem_write_bus[0].iid_busy = e.request_id;
  g.mem_write_bus[0].direction = 1;
  d.o = e.request_id;
  d.a = e.addr;
  d.n = e.slice;
  d.d = e.dcbz;
  d.core = e.other_core;
  d.zz = e.tot_sec;
  d.j = e.tot_sec == kHalfLine ? kHalfLine : kWholeLine;
  g.chiplet_wr_bus[d.core].ready_time =
      now() + (e.tot_sec == kHalfLine ? g.chiplet_write_64_time : g.chiplet_write_time);
  remove_queued(g.mem_req_write[0], d.g, kWriteQueueSize);
  spawn(ids::complete_castout_to_mem_gpsctrlx, c.object);
}

// One memory cycle: at most one read and one write start.
void memory_cycle(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  if (t % kRecountPeriod == 0) {
    d.a = 0;
    d.b = 0;
    d.a = busy_reads(g.mem_req[0]);  // the spawned agents inherit it
  }

  d.i = 0;
  Mem_req_tag& reads = g.mem_req[0];
  for (Request3_tag* e = &reads.request[reads.bottom]; e->cmd == 5 && e->sub_cmd == 1 && e->ready_time == 0;
       e = &reads.request[reads.bottom]) {
    e->cmd = 0;  // dropped while queued
    reads.bottom = ring_next(reads.bottom, kReadQueueSize);
  }
  if (g.chiplet_bw_on != 0 && g.chiplet_bw_on != 1) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  g.chiplet_req_avl = 1;
  d.g = reads.bottom;
  if (g.chiplet_bw_on == 1) {
    if (test_now<ids::search_chiplet_rd_rdy_gpsctrlx>(c.object))
      d.g = d.x;
    else
      g.chiplet_req_avl = 0;
  }
  const Request3_tag& read = reads.request[d.g];
  if (g.mem_read_bus[0].iid_busy == 0 && read.cmd != 0 && g.chiplet_req_avl == 1 && read.ready_time <= t) {
    start_read(c);
    if (kernel::failed()) return;
  }

  const Mem_req_write_tag& writes = g.mem_req_write[0];
  d.g = writes.bottom;
  g.chiplet_req_avl = 1;
  if (g.chiplet_bw_on != 0) {
    if (test_now<ids::search_chiplet_wr_rdy_gpsctrlx>(c.object))
      d.g = d.x;
    else
      g.chiplet_req_avl = 0;
  }
  const Request2_tag& write = writes.request[d.g];
  if (g.chiplet_req_avl == 1 && write.cmd != 0 && g.mem_write_bus[0].iid_busy == 0 && write.ready_time <= t)
    start_write(c, g, d);
  if (g.use_L4_cache == 1 && g.use_L4_prefetch == 1 && t % (2 * g.L4_prefetch_cycles) == 0)
    spawn(ids::schedule_L4_prefetch_gpsctrlx, c.object);
}

// True when the controller's next cycles change nothing but add a sample of
// empty queues to the queue counts, until a request enters a ring: the rings
// and queues are empty, the counts of this cycle found the queues empty, and
// neither the chiplet timing nor the L4 prefetch runs.
bool controller_quiet(const gps& g) {
  const Mem_req_buf_tag& reads_in = g.mem_req_buf[0];
  const Mem_req_write_buf_tag& writes_in = g.mem_req_write_buf[0];
  return reads_in.mem_bottom == reads_in.mem_top && reads_in.in_transit[reads_in.mem_bottom].cmd == 0 &&
         writes_in.bottom == writes_in.top && writes_in.request[writes_in.bottom].cmd == 0 &&
         read_queue_entries(g.mem_req[0]) == 0 && write_queue_entries(g.mem_req_write[0]) == 0 &&
         g.mem_request[0].total == 0 && g.chiplet_bw_on == 0 && g.chiplet_req_avl == 1 &&
         !(g.use_L4_cache == 1 && g.use_L4_prefetch == 1);
}

// The sleeping controller and the last cycle whose samples are booked. A
// reader of the rows has the cycles booked that the controller's polling
// would have sampled by then: up to the cycle before the agent's count.
struct Asleep {
  stat_* st = nullptr;
  const Agent* agent = nullptr;  // null while awake
  std::uint64_t sampled = 0;
  std::uint64_t since = 0;       // the first cycle slept through
};
constinit Asleep asleep;

void book_empty_queues(stat_& st, std::int64_t cycles) {
  st.total_membus_qs += cycles;
  st.total_membus_q += cycles;
  st.total_membus_qw += cycles;
}

// The agent sleeps on the controller's list still (a reset empties the lists).
bool still_asleep(const Agent* a) {
  for (const Agent* s = memory_controller_sleepers().head; s; s = s->sleep_next)
    if (s == a) return true;
  return false;
}

void add_slept_samples() {
  Asleep& s = asleep;
  if (s.agent == nullptr) return;
  if (!still_asleep(s.agent)) {
    s.agent = nullptr;
    return;
  }
  const std::uint64_t through = kernel::cycle_count_of(*s.agent) - 1;
  if (through <= s.sampled) return;
  book_empty_queues(*s.st, static_cast<std::int64_t>(through - s.sampled));
  s.sampled = through;
}

const bool kept = stats::keeps_pending_samples(&add_slept_samples);

// The cycles slept through are booked, and what their memory cycles leave in
// the controller's record is set: the bus search at the write queue's
// bottom, the queue count of a multiple of 128 (none queued).
void wake_up(const gps& g, gpsctrlx& d) {
  const std::uint64_t t = static_cast<std::uint64_t>(now());
  asleep.agent = nullptr;
  if (t > asleep.sampled + 1) book_empty_queues(*asleep.st, static_cast<std::int64_t>(t - asleep.sampled - 1));
  const std::uint64_t first_even = asleep.since + asleep.since % 2;
  if (first_even >= t) return;
  d.i = 0;
  d.g = g.mem_req_write[0].bottom;
  if ((t - 1) / kRecountPeriod * kRecountPeriod >= first_even) d.a = d.b = 0;
}

Task<> manage_memory_requests(Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (g.use_L4_cache == 1 && g.use_L4_prefetch == 1 && g.L4_prefetch_cycles < 1) {
    std::fprintf(stderr,
                 " L4_prefetch_cycles %d: the L4 prefetch period must be at least 1 cycle with use_L4_cache and "
                 "use_L4_prefetch on t %f \n",
                 w(g.L4_prefetch_cycles), pass_time());
    stop();
  }
  for (;;) {
    co_await call(ids::receive_requests_gpsctrlx, c.object);
    if (now() % 2 == 0) co_await kernel::call<&memory_cycle>(c.object);
    const bool quiet = controller_quiet(g);
    if (quiet) {
      const auto t = static_cast<std::uint64_t>(now());
      asleep = {&stat_of(g), kernel::running.agent, t, t + 1};
    }
    co_await sleep_until_changed(memory_controller_sleepers(), quiet);
    if (quiet) wake_up(g, d);
  }
}

const bool defined = define_method<&manage_memory_requests>(ids::manage_memory_requests_gpsctrlx) &&
                     define_method<&receive_requests>(ids::receive_requests_gpsctrlx) &&
                     define_method<&receive_reads_at_MC>(ids::receive_reads_at_MC_gpsctrlx) &&
                     define_method<&receive_writes_at_MC>(ids::receive_writes_at_MC_gpsctrlx) &&
                     define_method<&search_chiplet_rd_rdy>(ids::search_chiplet_rd_rdy_gpsctrlx) &&
                     define_method<&search_chiplet_wr_rdy>(ids::search_chiplet_wr_rdy_gpsctrlx);

}  // namespace
}  // namespace model::nest
