// The close of store gathering: a group closes 12 cycles after its last store
// joined, unless a sync is queued or an older group of its line is still in
// the L1.5 pipeline.
#include "kernel/method.hpp"
#include "model/common/block_walk.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/any_set.hpp"
#include "model/nest/l15/busy_store_mark.hpp"
#include "model/nest/l15/store_groups.hpp"

namespace model::l15 {

namespace {

// The walk of a queue without the mark. The union of the commands is the
// cheaper test of an empty queue. A group's entries lie together and most
// groups hold no store: a group is passed by the union of its commands, and
// only a busy group's entries are tested.
std::uint32_t walk_store_entries(const gps& g) {
  if (!any_set(g.L1_5_store_q, &Request_tag::cmd)) return 0;
  std::uint32_t busy = 0;
  visit_busy_blocks<kGroupEntries>(g.L1_5_store_q, &Request_tag::cmd, [&](const Request_tag& e) {
    if (e.cmd != 0) busy |= std::uint32_t{1} << (&e - g.L1_5_store_q);
  });
  return busy;
}

}  // namespace

std::uint32_t busy_store_entries(const gps& g) {
  return BusyStoreMark::kept_for(g) ? BusyStoreMark::entries() : walk_store_entries(g);
}

void keep_busy_store_entries(const gps& g) {
  BusyStoreMark::keep(g, walk_store_entries(g));
  StoreCopyMark::keep(g, kAllStoreEntries);
}

int oldest_sync(const gps& g, std::uint32_t busy) {
  int oldest = -1;
  each_entry(busy, [&](int k) {
    const Request_tag& e = g.L1_5_store_q[k];
    if (e.sub_cmd > 5 && (oldest < 0 || u(e.request_id) <= u(g.L1_5_store_q[oldest].request_id))) oldest = k;
  });
  return oldest;
}

namespace {

using namespace kernel;

inline constexpr Cycle kGatherCycles = 12;

// The busy entries in the L1.5 pipeline (a master and a state past 2): an
// entry without a command is never in it.
std::uint32_t entries_in_pipeline(const gps& g, std::uint32_t busy) {
  std::uint32_t in = 0;
  each_entry(busy, [&](int k) {
    const Request_tag& o = g.L1_5_store_q[k];
    if (o.master != 0 && o.state > 2) in |= std::uint32_t{1} << k;
  });
  return in;
}

// Among the entries in the pipeline.
bool line_in_pipeline(const gps& g, const Request_tag& e, std::uint32_t in_pipeline) {
  for (; in_pipeline != 0; in_pipeline &= in_pipeline - 1) {
    const Request_tag& o = g.L1_5_store_q[std::countr_zero(in_pipeline)];
    if (same_line(o.addr, o.Haddr, e.addr, e.Haddr)) return true;
  }
  return false;
}

void close_group(gps& g, std::int64_t request_id, Cycle now) {
  for (Request_tag& e : g.L1_5_store_q)
    if (e.request_id == request_id && e.state <= 2) {
      e.state = 5;
      e.ready_time = s(now);
    }
}

void inspect_gather_method(Ctx c) {
  inspect_gather(*c.self<gps>(), *c.data<gpsctrlx>());
}

const bool defined = define_method<&inspect_gather_method>(methods::gps::L1_5_inspect_gather_gpsctrlx);

}  // namespace

void inspect_gather(gps& g, gpsctrlx& d) {
  const Cycle now = cycle();
  // An empty queue has no sync and no group to close.
  if (const std::uint32_t busy = busy_store_entries(g); busy != 0) {
    if (const int sync = oldest_sync(g, busy); sync >= 0) {
      d.x = sync;
      return;
    }
    // A close changes states and times, no command; the entries in the
    // pipeline are found at the first group due and again after each close,
    // the only step that changes a state.
    bool known = false;
    std::uint32_t in_pipeline = 0;
    each_entry(busy, [&](int k) {
      const Request_tag& e = g.L1_5_store_q[k];
      if (e.master == 0 || e.state > 2 || u(e.ready_time) + kGatherCycles > now) return;
      if (!known) in_pipeline = entries_in_pipeline(g, busy);
      known = true;
      if (line_in_pipeline(g, e, in_pipeline)) return;
      close_group(g, e.request_id, now);
      known = false;
    });
  }
  d.x = kStoreQueue;  // the walk's index, past the last entry
}

}  // namespace model::l15
