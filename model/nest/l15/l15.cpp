/*
 * Searches the L1.5 tables for the stage methods and fills their queues, hit beats and grant
 * histogram. The searches change nothing and report failure as -1, to be tested before indexing.
 * The core queue append returns the queued copy itself, so callers edit it in place.
 */
#include "model/nest/l15/l15.hpp"

#include <cstdio>

#include "kernel/agents.hpp"

namespace model::l15 {

int free_rc_machine(const gps& g, std::int64_t b) {
  // The loop starts at 1, so machine 0 needs its own test and never serves interleave 1.
  if (b == 0 && g.rc_L1_5[0].cmd == 0) return 0;
  for (int m = 1; m < kRcMachines; ++m)
    if ((m & 1) == b && g.rc_L1_5[m].cmd == 0) return m;
  return -1;
}

int queue_entry_of(const gps& g, int queue, std::int64_t request_id) {
  const Core_queue_tag& q = g.core_queue[queue];
  for (int j = 0; j < kQueueEntries; ++j)
    if (q.request[j].cmd != 0 && q.request[j].request_id == request_id) return j;
  return -1;
}

int l15_way_of(const gps& g, std::int64_t addr, std::int64_t haddr) {
  // The directory is not consulted here, so way 0 need not hold the line.
  if (stat_of(g).inf_L1_5 != 0) return 0;
  const auto& set = g.L1_5_dir[set_of(addr)];
  for (int w = 0; w < kWays; ++w)
    if (set[w].valid != 0 && same_line(set[w].addrx, set[w].Haddrx, addr, haddr)) return w;
  return -1;
}

void record_grant(stat_& st, int row, Cycle wait) {
  constexpr Cycle kLongWait = 50;
  auto& grant = st.L1_5_grant[row];
  if (wait > kLongWait - 1) {
    // The full wait is summed before clamping: 73 adds 73 to bucket 51, then counts once in bucket
    // 50.
    grant[kLongWait + 1].count += s(wait);
    wait = kLongWait;
  }
  ++grant[wait].count;
}

Request_tag& append_core_queue(gps& g, int n, const Request_tag& r) {
  char name[24];
  std::snprintf(name, sizeof name, "core queue %d", n);
  Core_queue_tag& q = g.core_queue[n];
  return append_request(q.request, q.request_num, r, name);
}

void fill_hit_beat(const gps& g, Recycle_queue_tag& beat, const Request_tag& r, std::int64_t position,
                   std::int64_t slice) {
  beat.request_id = r.request_id;
  // Address 0x1a0 has line base 0x180 and row 1; a table entry of 2 there gives 0x1c0.
  beat.addr = (r.addr & ~std::int64_t{0x7f}) + 32 * g.L15_reload_opt[(r.addr >> 5) & 3][position].num;
  beat.Haddr = r.Haddr;
  beat.lmqid = r.lmqid;
  beat.iid = r.iid;
  beat.thread_id = r.thread_id;
  beat.cmd = r.cmd;
  beat.ciu_queue = r.ciu_queue;
  beat.slice = slice;
  beat.id = 0;
  beat.stat_source = 5;  // an L1.5 hit
  beat.beat = position;
  beat.bus = r.cmd < 3 ? 0 : 1;
}

void queue_full(const char* queue, int entries, std::int64_t request_id) {
  nest::stop("ERROR: %s is full (%d entries) for request id %lld t %f\n", queue, entries,
            static_cast<long long>(request_id), kernel::pass_time());
}

}  // namespace model::l15
