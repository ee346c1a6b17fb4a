// The L2 directory queues: the intake of the L1.5's requests from the core
// interface record, the deletes of the directory and cache-array queues, the
// appends that refuse a full queue, and the debug dump of the queues and the
// directory pipeline.
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;

// Indexed by directory queue number, so the order of the names has to follow the queue constants;
// the dump, the full-queue message and dir_queue_name all rely on it.
constexpr const char* kDirQueueNames[] = {
    "L2_read_queue",    "L2_ci_dr_queue",   "L2_pf_dr_queue",   "L2_demand_queue",     "L2_suspend_queue",
    "L2_transit_queue", "L2_wr_queue_even", "L2_wr_queue_odd",  "L2_transit_queue_wr", "L2_dir_queue_9",
};
// This catches a queue added without a name, but not two names in the wrong order.
static_assert(std::size(kDirQueueNames) == std::extent_v<decltype(gps::L2_dir_queue)>);

// The directory queue an L1.5 command goes to: demand fetches to the demand
// queue, store reads to the transit queue, L2 prefetches to the prefetch
// queue; -1 for any other command.
std::int64_t intake_queue(std::int64_t cmd) {
  if (is_demand_fetch(cmd)) return kDemandQueue;
  if (cmd == 4) return kTransitQueue;
  if (cmd == 5) return kPrefetchQueue;
  return -1;
}

// Being noreturn, it lets the intake use its queue number as a valid index once the -1 case has
// been sent here.
[[noreturn]] void unknown_command(const core& k) {
  std::fprintf(stderr, " ?? L1_5_L2_cmd %d t %f \n", w(k.L1_5_L2_cmd), pass_time());
  std::fprintf(stderr, " v %d cmd %d add1 %8x add2 %8x rc %d cac %d \n", w(k.L1_5_L2_valid), w(k.L1_5_L2_cmd),
               hex(k.L1_5_L2_addr_low), hex(k.L1_5_L2_addr_high), w(k.L1_5_L2_rc_id), w(k.L1_5_L2_cancel));
  stop();
}

// The interface record supplies the command, the machine number and the cancel flag, while the
// request itself is copied from pf2 for a prefetch and from car56[0] otherwise. What is adjusted
// after the append is the queued copy, not the source.
void receive_fetch_request(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const core& k = core_of(g);
  const std::int64_t t = now();
  const std::int64_t q = intake_queue(k.L1_5_L2_cmd);
  if (q < 0) unknown_command(k);
  // The count is taken before any append, because the cancelled branch below needs to know whether
  // the demand queue was empty on arrival.
  d.b = g.L2_dir_queue[q].request_num;
  d.x = k.L1_5_L2_rc_id;
  Request_tag* slot = nullptr;
  if (k.L1_5_L2_cancel == 0 && k.L1_5_L2_cmd == 5) {
    if (d.x < 0 || d.x >= size_of(g.pf2)) {
      kernel::fail_body(15, __LINE__);
      return;
    }
    Request_tag& prefetch = g.pf2[d.x];
    // PF is set ahead of the append so that the queued copy carries it too.
    if ((prefetch.sub_cmd & 2) != 0) prefetch.PF = 6;
    slot = &append_to_dir_queue(g, q, prefetch);
    slot->birth_t = t;
    // Clearing the command frees the pf2 entry, and it has to follow the append, which would
    // otherwise queue a request with command 0.
    prefetch.cmd = 0;
  } else if (k.L1_5_L2_cancel == 0) {
    slot = &append_to_dir_queue(g, q, g.car56[0]);
    slot->L1_5_rc_id = d.x;
    // The queue was chosen on command 4, but the queued copy must not keep it: the directory read
    // treats 4 as a castin query.
    if (k.L1_5_L2_cmd == 4) slot->cmd = 3;  // a store read is looked up as a load
  } else {
    // A cancelled demand is queued only into an empty demand queue, marked by
    // 100 on its L1.5 machine, so that the directory read answers it with 5.
    if (q != kDemandQueue || d.b != 0) return;
    slot = &append_to_dir_queue(g, q, g.car56[0]);
    // With machine 3 the entry carries 103, which reaches the directory read's threshold of 100.
    // Cancelled store reads and prefetches have already returned above and queue nothing.
    slot->L1_5_rc_id = d.x + 100;
  }
  slot->count = slot->op_count = slot->cast_out = slot->clone = 0;
  // A store read taken in at cycle 40 is ready at 48, and the dispatch moves it to the read queue
  // once it is the head and that cycle has come.
  slot->ready_time = q == kTransitQueue ? t + 8 : t;
}

// Removes slot `d.g` of queue `d.f`, keeping the order; `d.g` becomes the
// queue's new count.
template <class Queue>
void delete_slot(Queue& queue, gpsctrlx& d, const char* prefix) {
  const std::int64_t n = queue.request_num;
  if (n == 0) {
    std::fprintf(stderr, "%sq %d f %d queue empty t %f \n", prefix, w(d.g), w(d.f), pass_time());
    stop();
  }
  if (d.g < 0 || d.g >= n) {
    std::fprintf(stderr, "%sq %d f %d h %d queue delete t %f \n", prefix, w(d.g), w(d.f), w(n), pass_time());
    stop();
  }
  // Deleting slot 1 of 3 moves the old slot 2 down to 1 and leaves `d.g` at 2, so a caller that
  // still needs the deleted index must keep its own copy.
  remove_entry(queue.request, queue.request_num, d.g);
  d.g = queue.request_num;
}

// `d.f` must already be a valid queue number, since it is used as an index before delete_slot
// checks `d.g`.
void delete_from_dir_queue(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  delete_slot(c.self<gps>()->L2_dir_queue[d.f], d, " ");
}

void delete_from_cac_queue(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  delete_slot(c.self<gps>()->L2_cac_queue[d.f], d, "c ");
}

void print_stage_slot(const char* label, const Request_tag& r) {
  std::fprintf(stderr, " %s cmd %d id %d loc %2d addr %8x \n", label, w(r.cmd), w(r.request_id), w(r.location),
               hex(r.addr));
}

void look_at_dir_queues(Ctx c) {
  const gps& g = *c.self<gps>();
  std::fprintf(stderr, "\n L2 directory queues at t %f \n\n", pass_time());
  // Each number selects both the queue and its name; queue 9 is not printed.
  for (const std::int64_t q : {4, 8, 6, 7, 5, 2, 1, 0, 3}) {
    const L2_dir_queue_tag& queue = g.L2_dir_queue[q];
    std::fprintf(stderr, " %s  has %d entries \n", kDirQueueNames[q], w(queue.request_num));
    for (std::int64_t j = 0; j < queue.request_num; ++j) {
      const Request_tag& r = queue.request[j];
      std::fprintf(stderr, "     num %2d  id %d  cmd %2d ready_t %d addr %8x  \n", w(j), w(r.request_id), w(r.cmd),
                   w(r.ready_time), hex(r.addr));
    }
  }
  // Read slot i of stage 1 is filled from queue i, and the two write slots from queues 6 and 7,
  // which is what the labels below reflect.
  std::fprintf(stderr, " stage 1 entries  \n");
  print_stage_slot("write even", g.L2_dir_stage1_wr[0]);
  print_stage_slot("write odd ", g.L2_dir_stage1_wr[1]);
  print_stage_slot("read pref ", g.L2_dir_stage1[2]);
  print_stage_slot("read ci   ", g.L2_dir_stage1[1]);
  print_stage_slot("read slow ", g.L2_dir_stage1[0]);
  std::fprintf(stderr, " stage 2 entries  \n");
  // Slots 0 and 1 take reads and slots 2 and 3 writes, split by address bit 7: a write to 0x80
  // lands in slot 2 + 1 = 3. The four-thread arbitration uses slot 0 alone.
  print_stage_slot("write odd ", g.L2_dir_stage2[3]);
  print_stage_slot("write even", g.L2_dir_stage2[2]);
  print_stage_slot("read odd  ", g.L2_dir_stage2[1]);
  print_stage_slot("read even ", g.L2_dir_stage2[0]);
  std::fprintf(stderr, " read directory entries  \n");
  for (std::int64_t i = 0; i < size_of(g.L2_dir_read); ++i) {
    const Request_tag& r = g.L2_dir_read[i];
    std::fprintf(stderr, " num %d  cmd %d id %d loc %2d addr %8x \n", w(i), w(r.cmd), w(r.request_id), w(r.location),
                 hex(r.addr));
  }
  // The flush comes first because fsync acts on the descriptor and does not see text still held in
  // the stdio buffer.
  std::fflush(stderr);
  fsync(fileno(stderr));
}

const bool defined = define_method<&receive_fetch_request>(methods::gps::seltra_receive_L1_5_to_L2_fetch_request_gpsctrlx) &&
                     define_method<&delete_from_dir_queue>(methods::gps::delete_g_from_L2dir_queue_f_gpsctrlx) &&
                     define_method<&delete_from_cac_queue>(methods::gps::delete_g_from_L2cac_queue_f_gpsctrlx) &&
                     define_method<&look_at_dir_queues>(methods::gps::look_at_L2_dir_queues_gpsctrlx);

}  // namespace

// `q` must lie between 0 and 9; it is not checked here.
const char* dir_queue_name(std::int64_t q) { return kDirQueueNames[q]; }

// Returns the stored copy, so callers can set its ready time or machine number after the append.
// Use the reference at once, as a later delete from the same queue can shift another request into
// that slot. A full queue stops the run rather than dropping the request.
Request_tag& append_to_dir_queue(gps& g, std::int64_t q, const Request_tag& request) {
  L2_dir_queue_tag& queue = g.L2_dir_queue[q];
  if (!append_entry(queue.request, queue.request_num, request)) {
    std::fprintf(stderr, " L2 directory queue %s is full: no room for id %d t %f \n", kDirQueueNames[q],
                 w(request.request_id), pass_time());
    stop();
  }
  return queue.request[queue.request_num - 1];
}

// Follows the same contract for the cache-array queues; a demand hit uses the returned entry to
// set its ready time to t + 2 or t + 4.
Request_tag& append_to_cac_queue(gps& g, std::int64_t q, const Request_tag& request) {
  L2_cac_queue_tag& queue = g.L2_cac_queue[q];
  if (!append_entry(queue.request, queue.request_num, request)) {
    std::fprintf(stderr, " L2 cache-array queue %d is full: no room for id %d t %f \n", w(q), w(request.request_id),
                 pass_time());
    stop();
  }
  return queue.request[queue.request_num - 1];
}

}  // namespace model::nest
