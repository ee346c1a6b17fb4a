// The latch's intake of the data-prefetch slot (queues 8 and 11) and of the
// instruction slot (queues 10 and 12).
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/latch.hpp"

namespace model::nest_interface {

using namespace kernel;

std::int64_t take_queue_slot(gps& g, const gpsctrlx& d, int queue) {
  Core_queue_tag& q = g.core_queue[queue];
  const std::int64_t b = q.request_num++;
  if (b >= kQueueRoom) {
    std::fprintf(stderr, " overflow core_queue %d index %d request_num %d x %d t %f \n", queue, w(b),
                 w(q.request_num), w(d.x), pass_time());
    stop();
  }
  return b;
}

namespace {

// The queue, command and variant a slot's command enters the nest with.
struct QueueEntry {
  int queue;
  std::int64_t cmd;
  std::int64_t sub_cmd;
};

// A data-prefetch command: 4, 5 and 6 are prefetches into the nest.
QueueEntry prefetch_entry(std::int64_t cmd) {
  switch (cmd) {
    case 4:
      return {kNestPrefetchQueue, 5, 2};
    case 5:
      return {kNestPrefetchQueue, 5, 0};
    case 6:
      return {kNestPrefetchQueue, 5, 1};
    default:
      return {kPrefetchQueue, cmd, 0};
  }
}

// An instruction-slot command, 1 to 5.
constexpr QueueEntry kFetchEntries[] = {
    {kFetchQueue, 1, 0}, {kInstPrefetchQueue, 2, 0}, {kInstPrefetchQueue, 2, 1},
    {kFetchQueue, 1, 3}, {kInstPrefetchQueue, 2, 3},
};

void write_fetch(gps& g, int queue, std::int64_t index, const Ifu_req_tag& s, const QueueEntry& e) {
  Request_tag& r = enter_request(g, queue, index, s);
  r.cmd = e.cmd;
  r.sub_cmd = e.sub_cmd;
  r.ciu_ptr = s.ciu_ptr;
  r.itag = s.itag;
  r.clone = s.clone;
  r.ready_time = now() + (e.cmd == 1 ? 2 : 3);
}

// Four-thread build: the first waiting request of the same thread and fetch
// kind (bits 3 and 4 of the iid) that the directory stage does not hold, or -1.
std::int64_t replaceable_fetch(const gps& g, const Core_queue_tag& q, const Ifu_req_tag& s) {
  for (std::int64_t x = 0; x < kQueueRoom; ++x) {
    const Request_tag& r = q.request[x];
    if (r.cmd == 0 || r.thread_id != s.thread_id || ((r.iid ^ s.iid) & 0x18) != 0) continue;
    if (x >= q.request_num) return -1;
    const Request_tag& held = g.car34[0];
    return held.cmd != 0 && held.request_id == r.request_id ? -1 : x;
  }
  return -1;
}

// Four-thread build: the new request takes the place of the one it
// replaces, whose fetch tag is freed.
void replace_fetch(Nest& n, int queue, std::int64_t x, const Ifu_req_tag& s, const QueueEntry& e) {
  gps& g = *n.g;
  const std::int64_t tag = g.core_queue[queue].request[x].iid >> 5;
  if (tag >= size_of(g.ifetch_itag)) {
    std::fprintf(stderr, " cancel itag %d trace %d ? t %f \n", w(tag), w(s.thread_id), pass_time());
    stop();
  }
  write_fetch(g, queue, x, s, e);
  count(n.st->POWER_L15_IFU_STATS[s.thread_id][0]);
  Ifetch_itag_tag& itag = g.ifetch_itag[tag];
  itag.used = itag.sectors = 0;
  itag.ready_t = now() + 2;
}

}  // namespace

void take_prefetch_slot(Nest& n, const gpsctrlx& d) {
  gps& g = *n.g;
  Dpf_req_tag& s = n.ci->dpf_req;
  if (s.cmd != 0) {
    const QueueEntry e = prefetch_entry(s.cmd);
    if (s.cmd == 6) s.flags |= 4;
    Request_tag& r = enter_request(g, e.queue, take_queue_slot(g, d, e.queue), s);
    r.cmd = e.cmd;
    r.sub_cmd = e.sub_cmd;
    r.imfo = s.imfo;
    r.ready_time = now() + 3;
    if (e.cmd == 5) r.l_flags = s.flags;
    ++g.gps_scroll_id;
    count(n.st->OC_to_nest[s.thread_id][2][0]);
  }
  s.cmd = s.flags = 0;
}

Task<> take_fetch_slot(Ctx c) {
  Nest n(c);
  gps& g = *n.g;
  auto* d = c.data<gpsctrlx>();
  Ifu_req_tag& s = n.ci->ifu_req;
  if (s.cmd != 0 && !kFourThreads) {
    d->c = s.ciu_ptr;
    co_await call(methods::gps::squash_gps_req_cosk_gpsctrlx, c.object);
  }
  if (s.cmd != 0) {
    if (s.cmd < 1 || s.cmd > 5) co_await fail(15, here());
    const QueueEntry e = kFetchEntries[s.cmd - 1];
    const std::int64_t x = kFourThreads ? replaceable_fetch(g, g.core_queue[e.queue], s) : -1;
    if (x >= 0)
      replace_fetch(n, e.queue, x, s, e);
    else
      write_fetch(g, e.queue, take_queue_slot(g, *d, e.queue), s, e);
    ++g.gps_scroll_id;
    count(n.st->OC_to_nest[s.thread_id][3][0]);
  }
  s.cmd = 0;
}

}  // namespace model::nest_interface
