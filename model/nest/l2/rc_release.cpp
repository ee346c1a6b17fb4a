// The release of an L2 read/claim machine: eight cycles after the arrays
// have finished its hit or castin, or at once when a miss's data have been
// delivered (or a prefetch or fetch is dropped). Either frees the machine and
// moves the requests of its congruence class that waited in the suspend
// queue, in queue order, to the tail of the read queue, where the directory
// dispatch takes them up again.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;

constexpr int kAfterArrays = 8;

// The L2 read/claim machine named by `x`.
Request_tag* named_machine(gps& g, const gpsctrlx& d) {
  if (d.x < 0 || d.x >= size_of(l2_machines(g))) return nullptr;
  return &l2_machines(g)[d.x];
}

// Frees the machine; its address, ids and class stay until it is taken again.
void clear_machine(Request_tag& m) {
  m.cmd = 0;
  m.sub_cmd = 0;
  m.state = 0;
  m.ready_time = 0;
  m.count = 0;
  m.modified = 0;
  m.PF = 0;
  m.l_flags = 0;
  m.re_use = 0;
  m.line_state = 0;
  m.cast_out = 0;
  m.dcbz = 0;
  m.missed_L15 = 0;
}

// Moves every request of machine `x`'s class from the suspend queue to the
// read queue. A request released after the arrays is marked as a clone, which
// sends its coming hit through cache-array queue 5.
void wake_class(Ctx c, bool after_arrays) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& m = l2_machines(g)[d.x];
  d.f = kSuspendQueue;
  d.a = m.addr;
  const std::int64_t cg = g.a_cg = m.hashed_cg;
  for (;;) {
    const L2_dir_queue_tag& suspended = g.L2_dir_queue[kSuspendQueue];
    std::int64_t position = -1;
    for (std::int64_t p = 0; p < size_of(suspended.request) && position < 0; ++p)
      if (suspended.request[p].cmd != 0 && suspended.request[p].hashed_cg == cg) position = p;
    if (position < 0) return;
    d.g = position;
    d.h = g.L2_dir_queue[kReadQueue].request_num;
    Request_tag& moved = append_to_dir_queue(g, kReadQueue, suspended.request[position]);
    if (after_arrays) moved.clone = 1;
    (after_arrays ? d.c : d.a) = moved.request_id;
    d.b = moved.cmd;
    delete_dir_entry_now(c, kSuspendQueue, position);
    if (after_arrays) count_dir_read(g, kSuspendedReleased);
  }
}

// Frees machine `x` (after the arrays also its maintenance start) and wakes
// its class.
void release(Ctx c, bool after_arrays) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  Request_tag* m = named_machine(g, d);
  if (m == nullptr) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  d.cc = m->cmd;
  clear_machine(*m);
  if (after_arrays) m->maintenance_start = 0;
  if (g.L2_dir_queue[kSuspendQueue].request_num == 0) return;
  wake_class(c, after_arrays);
}

Task<> rd_release(Ctx c) {
  co_await wait_for(kAfterArrays);
  co_await kernel::call<&release>(c.object, true);
}

void rc_release(Ctx c) { release(c, false); }

const bool defined = define_method<&rd_release>(methods::gps::rd_release_gpsctrlx) &&
                     define_method<&rc_release>(methods::gps::rc_release_gpsctrlx);

}  // namespace
}  // namespace model::nest
