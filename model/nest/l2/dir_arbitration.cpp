// The L2 directory pipeline arbitration, once per L2 cycle: stage 2 into the
// read slots, stage 1 into stage 2, the queues into stage 1, in that order, so
// that a request advances at most one stage a cycle. The single-slot form
// without the write path serves the four-thread configuration.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_write_waiters.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;

// The read slot of a request's line.
Request_tag& read_slot(gps& g, const Request_tag& r) { return g.L2_dir_read[(r.addr >> 7) & 3]; }

void move(Request_tag& to, Request_tag& from) {
  copy_shared(to, from);
  from.cmd = 0;
}

// Takes, into every free stage-1 slot, the entry (t >> 1) mod count of its
// queue: the read slots from queues 0, 1 and 2, with `with_writes` also the
// write slots from queues 6 and 7.
void fill_stage1(Ctx c, bool with_writes) {
  gps& g = *c.self<gps>();
  const std::int64_t t = now();
  for (std::int64_t i = 0; i < size_of(g.L2_dir_stage1); ++i) {
    const L2_dir_queue_tag& queue = g.L2_dir_queue[i];
    if (g.L2_dir_stage1[i].cmd != 0 || queue.request_num == 0) continue;
    const std::int64_t j = (t >> 1) % queue.request_num;
    copy_shared(g.L2_dir_stage1[i], queue.request[j]);
    delete_dir_entry_now(c, i, j);
  }
  if (!with_writes) return;
  for (std::int64_t slot = 0; slot < size_of(g.L2_dir_stage1_wr); ++slot) {
    const std::int64_t q = kWriteQueueEven + slot;
    const L2_dir_queue_tag& queue = g.L2_dir_queue[q];
    if (g.L2_dir_stage1_wr[slot].cmd != 0 || queue.request_num == 0) continue;
    const std::int64_t k = (t >> 1) % queue.request_num;
    copy_shared(g.L2_dir_stage1_wr[slot], queue.request[k]);
    delete_dir_entry_now(c, q, k);
  }
}

void cosk_L2_dir_arb(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  auto& machines = l2_machines(g);

  // The machines waiting for their directory write, among those that may.
  d.cc = DirWriteWaiters::count(g);
  const std::int64_t start = d.cc > 50 || (d.cc > 0 && (t & 2) == 0) ? 2 : 0;

  // Stage 2 into the read slots, the write slots first when writes wait; the
  // machine of a request is marked 2 in stage 2 and 3 once in a read slot.
  for (std::int64_t step = 0; step < 4; ++step) {
    Request_tag& e = g.L2_dir_stage2[(start + step) % 4];
    if (e.cmd == 0) continue;
    d.a = e.addr;
    d.o = e.request_id;
    const std::int64_t h = machine_with_id(machines, d.o);
    if (h >= 0) machines[h].location = 2;
    Request_tag& read = read_slot(g, e);
    if (read.cmd != 0) continue;
    if (h >= 0) machines[h].location = 3;
    move(read, e);
  }

  // Stage-1 reads into read even or read odd by address bit 7, one request
  // at a time from each stage-1 slot.
  for (std::int64_t step = 0, j = (t >> 1) % 3; step < 3; ++step, j = (j + 1) % 3) {
    Request_tag& e = g.L2_dir_stage1[j];
    if (e.cmd == 0) continue;
    Request_tag& target = g.L2_dir_stage2[((e.addr >> 7) & 3) % 2];
    bool same_source = false;
    for (const Request_tag& s : g.L2_dir_stage2) same_source = same_source || (s.cmd != 0 && s.location == j);
    if (target.cmd != 0 || same_source) continue;
    move(target, e);
    target.location = j;
  }

  // Stage-1 writes into write even or write odd by address bit 7.
  for (std::int64_t j = 0; j < size_of(g.L2_dir_stage1_wr); ++j) {
    Request_tag& e = g.L2_dir_stage1_wr[j];
    if (e.cmd == 0) continue;
    Request_tag& target = g.L2_dir_stage2[2 + ((e.addr >> 7) & 1)];
    if (target.cmd != 0) continue;
    move(target, e);
    target.location = kWriteQueueEven + j;
  }

  fill_stage1(c, true);
}

void bren_L2_dir_arb(Ctx c) {
  gps& g = *c.self<gps>();
  const std::int64_t t = now();
  Request_tag& stage2 = g.L2_dir_stage2[0];
  bool blocked = false;
  if (stage2.cmd != 0) {
    Request_tag& read = read_slot(g, stage2);
    blocked = read.cmd != 0;
    if (!blocked) move(read, stage2);
  }
  if (!blocked && stage2.cmd == 0) {
    for (std::int64_t step = 0, j = (t >> 1) % 3; step < 3; ++step, j = (j + 1) % 3) {
      Request_tag& e = g.L2_dir_stage1[j];
      if (e.cmd == 0) continue;
      move(stage2, e);
      stage2.location = j;
      break;
    }
  }
  fill_stage1(c, false);
}

const bool defined = define_method<&cosk_L2_dir_arb>(methods::gps::cosk_L2_dir_arb_gpsctrlx) &&
                     define_method<&bren_L2_dir_arb>(methods::gps::bren_L2_dir_arb_gpsctrlx);

}  // namespace
}  // namespace model::nest
