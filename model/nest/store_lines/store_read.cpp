// The store read of a store line: dispatched into array slot 0 of its
// interleave and the directory stage, its store-queue entries' byte maps
// folded into the line's four sector masks (a fully written line needs no
// read), and its line looked up in the L1.5 directory.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_lines {
namespace {

using namespace kernel;
using namespace store_queue;
namespace gm = methods::gps;

// The core queue the store read still looks into; the model never fills it.
inline constexpr int kStorePrefetchQueue = 13;
inline constexpr int kEntriesPerLine = kFourThreads ? 4 : 2;

Task<> dispatch_store_read(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  const Request_tag& r = g->dispatch_L1_5[0];
  if (g->core_queue[kStorePrefetchQueue].request_num != 0) {
    if (const int j = queue_entry_of(*g, kStorePrefetchQueue, r.request_id); j >= 0) {
      d->i = kStorePrefetchQueue;
      d->j = j;
      co_await call(gm::delete_req_j_from_q_i_gpsctrlx, c.object);
    }
  }
  Request_tag& line = g->car34[0];
  copy_shared(line, r);
  L1_5_cache_t_tag& slot = g->L1_5_cache_t[g->dispatch_L1_5_interleave][0];
  slot.cmdx = r.cmd;
  copy_shared(slot.seq3, r);
  d->c = 0;
  d->o = r.request_id;
  co_await call(gm::build_store_line_gpsctrlx, c.object);
  bool whole_line = true;
  for (const Ok_tag& sector : g->store_sector) whole_line = whole_line && sector.ok == -1;
  if (whole_line) line.dcbz = 2;
  if (line.dcbz != 0) {
    slot.seq3.dcbz = line.dcbz;
    line.op_count = 1;
  }
  // A store read holds slot 0 for one cycle and one step; in the four-thread
  // build only one that needs no read, the others for their operation count.
  if (!kFourThreads || line.dcbz != 0) slot.seq3.op_count = 1;
  slot.ready_time = t + slot.seq3.op_count;
  d->a = r.addr;
  d->b = r.Haddr;
  line.signal_t = 0;
  d->cc = 0;
  const int way = l15_way_of(*g, d->a, d->b);
  line.state = way < 0 ? 4 : 3;
  if (way >= 0) {
    d->y = way;
    d->cc = 1;
  }
}

void clear_visit_marks(gps& g, std::int64_t id) {
  for (Request_tag& e : g.L1_5_store_q)
    if (e.cmd != 0 && e.request_id == id) e.dispatched_t = 0;
}

// Each entry of the line fills the sectors of the block it covers: the two of
// its 64-byte half, or its one sector in the four-thread build. The entries
// are taken in index order, each once; their visit marks (`dispatched_t`) are
// cleared before and left cleared after. A mark of this cycle is what a visit
// leaves, so in cycle 0 the cleared marks leave no entry to take.
Task<> build_store_line(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  clear_visit_marks(*g, d->o);
  for (Ok_tag& sector : g->store_sector) sector.ok = 0;
  d->c = 0;
  for (int e = 0; t != 0 && e < kStoreQueue; ++e) {
    const Request_tag& entry = g->L1_5_store_q[e];
    if (entry.cmd == 0 || entry.request_id != d->o) continue;
    ++d->c;
    const int first_sector = kFourThreads ? sector_of(entry.addr) : sector_of(entry.addr) & 2;
    for (int half = 0; half * 32 < kBlockBytes; ++half)
      g->store_sector[first_sector + half].ok = sector_mask(g->L1_5_store_q_map[e], 32 * half);
    if (d->c > kEntriesPerLine)
      nest::stop(" find > store_q_per_line sectors in store_q id %d t %f ", nest::w(d->o), pass_time());
  }
  if (d->c == 0) {
    std::fprintf(stderr, " 1cant find store_q id %d t %f ", nest::w(d->o), pass_time());
    co_await call(gm::look_at_store_q_gpsctrlx, c.object);
    clear_visit_marks(*g, d->o);
  }
}

const bool defined = define_method<&dispatch_store_read>(gm::L1_5_dispatch_store_read_gpsctrlx) &&
                     define_method<&build_store_line>(gm::build_store_line_gpsctrlx);

}  // namespace
}  // namespace model::store_lines
