// Traffic of another core: requests of this core recorded into the rings of
// another core's view and sent back in later as its loads, data prefetches
// and instruction requests. The model does not call these methods.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/nest.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;

// Models a second core by replaying this core's own requests. A recorder copies a request from a
// core queue into a ring, with its addresses and thread shifted, and a sender later moves the
// ring's oldest due entry into the matching core slot. From there the prefetch and instruction
// requests enter the nest by the same intake as this core's own. Recorders advance top and senders
// advance bottom, and a per-entry in-use mark tells a full ring from an empty one, since top
// equals bottom in both.
constexpr std::int64_t kOtherCoreDelay = 50;
constexpr std::int64_t kOtherCoreOffset = 4096;
// Indexed by the same `from` as the load rings, so a load returns through the port it was recorded
// for.
constexpr Lsu0_req_tag core::*kLoadPorts[] = {&core::lsu0_req, &core::lsu1_req, &core::lsu2_req, &core::lsu3_req};

// The request a recorder copies: core_queue[a].request[b].
const Request_tag& recorded_request(const gps& g, const gpsctrlx& d) { return g.core_queue[d.a].request[d.b]; }

// Copies the words every ring entry holds; true when the entry at `top` was
// free, else counts the dropped request of kind `kind` and leaves the ring.
template <class Entry, std::size_t N>
Entry* record_entry(Nest& n, Entry (&ring)[N], std::int64_t& top, bool in_use, const Request_tag& r, int kind) {
  if (in_use) {
    // Column 1 holds the drops; the slot intake counts accepted requests of kinds 2 and 3 in
    // column 0.
    count(n.st->OC_to_nest[r.thread_id][kind][1]);
    return nullptr;
  }
  Entry& e = ring[top];
  top = (top + 1) % static_cast<std::int64_t>(N);
  // A request recorded at cycle 100 is due from cycle 150.
  e.ready_time = now() + kOtherCoreDelay;
  e.cmd = r.cmd;
  e.addr = r.addr + kOtherCoreOffset;
  e.Haddr = r.Haddr + kOtherCoreOffset;
  e.lmqid = r.lmqid;
  e.iid = r.iid;
  // Moves the thread past this core's own: with two traces, thread 1 is recorded as 3.
  e.thread_id = r.thread_id + n.st->the_real_number_of_traces;
  e.core_id = r.xaddr;
  return &e;
}

// Copies an entry's words into a core slot.
template <class Slot, class Entry>
void send_entry(Slot& s, const Entry& e) {
  s.cmd = e.cmd;
  s.addr = e.addr;
  s.Haddr = e.Haddr;
  s.lmqid = e.lmqid;
  s.iid = e.iid;
  s.thread_id = e.thread_id;
  s.core_id = e.core_id;
}

// The ring's oldest entry when it is in use and due, else null.
template <class Entry, std::size_t N>
Entry* due_entry(Entry (&ring)[N], std::int64_t bottom, bool (*in_use)(const Entry&)) {
  // Looking at the bottom entry alone is enough: every entry waits the same delay, so entries fall
  // due in the order they were recorded.
  Entry& e = ring[bottom];
  return in_use(e) && static_cast<std::uint64_t>(e.ready_time) <= static_cast<std::uint64_t>(now()) ? &e : nullptr;
}

bool has_iid(const Request4_tag& e) { return e.iid != 0; }
bool has_iid(const Request5_tag& e) { return e.iid != 0; }
bool is_used(const Request6_tag& e) { return e.used != 0; }

// True with at least 16 free places. The intake stops the run on a full queue, so a sender holds
// its entry back and a later call tries it again.
bool queue_has_room(const gps& g, int queue) { return kQueueRoom - g.core_queue[queue].request_num > 15; }

void record_other_load(Ctx c) {
  Nest n(c);
  const auto* d = c.data<gpsctrlx>();
  OC_load_tag& ring = n.g->OC_load[d->from];
  const Request_tag& r = recorded_request(*n.g, *d);
  if (Request4_tag* e = record_entry(n, ring.request, ring.top, has_iid(ring.request[ring.top]), r, 1)) {
    e->imfo = r.imfo;
    // The queued request is not the source of this flag: it is read from the live port slot, which
    // must still hold the same load when the recorder runs.
    e->demand = (n.ci->*kLoadPorts[d->from]).demand;
  }
}

Task<> send_other_load(Ctx c) {
  Nest n(c);
  const auto* d = c.data<gpsctrlx>();
  OC_load_tag& ring = n.g->OC_load[d->from];
  Request4_tag* e = due_entry(ring.request, ring.bottom, has_iid);
  if (!queue_has_room(*n.g, kLoadQueue) || e == nullptr) co_return;
  Lsu0_req_tag& s = n.ci->*kLoadPorts[d->from];
  send_entry(s, *e);
  s.imfo = e->imfo;
  s.demand = e->demand;
  // Frees the entry, so it must follow send_entry, which still copies the iid. Entry and ring are
  // both settled before the call below can suspend.
  e->iid = 0;
  ring.bottom = (ring.bottom + 1) % size_of(ring.request);
  co_await call(methods::gps::lsu_request_gpsctrlx, c.object);
}

void record_other_dpf(Ctx c) {
  Nest n(c);
  OC_dpf_tag& ring = n.g->OC_dpf[0];
  const Request_tag& r = recorded_request(*n.g, *c.data<gpsctrlx>());
  if (Request5_tag* e = record_entry(n, ring.request, ring.top, has_iid(ring.request[ring.top]), r, 2)) {
    e->imfo = r.imfo;
    e->flags = r.l_flags;
  }
}

// Unlike the load and instruction senders, this one does not test for queue room; only the entry's
// due time holds it back.
void send_other_dpf(Ctx c) {
  Nest n(c);
  OC_dpf_tag& ring = n.g->OC_dpf[0];
  Request5_tag* e = due_entry(ring.request, ring.bottom, has_iid);
  if (e == nullptr) return;
  Dpf_req_tag& s = n.ci->dpf_req;
  send_entry(s, *e);
  s.imfo = e->imfo;
  s.flags = e->flags;
  e->iid = 0;
  ring.bottom = (ring.bottom + 1) % size_of(ring.request);
}

void record_other_ifu(Ctx c) {
  Nest n(c);
  const auto* d = c.data<gpsctrlx>();
  OC_ifu_tag& ring = n.g->OC_ifu[d->from];
  const Request_tag& r = recorded_request(*n.g, *d);
  if (Request6_tag* e = record_entry(n, ring.request, ring.top, is_used(ring.request[ring.top]), r, 3)) {
    // Instruction entries carry their own mark, so unlike the other two rings an iid of zero does
    // not make one look free.
    e->used = 1;
    e->ciu_ptr = r.ciu_ptr;
    e->itag = r.itag;
    e->clone = r.clone;
  }
}

void send_other_ifu(Ctx c) {
  Nest n(c);
  OC_ifu_tag& ring = n.g->OC_ifu[c.data<gpsctrlx>()->from];
  Request6_tag* e = due_entry(ring.request, ring.bottom, is_used);
  if (!queue_has_room(*n.g, kFetchQueue) || e == nullptr) return;
  // All the instruction rings feed this one slot, whichever `from` selects.
  Ifu_req_tag& s = n.ci->ifu_req;
  send_entry(s, *e);
  s.ciu_ptr = e->ciu_ptr;
  s.itag = e->itag;
  s.clone = e->clone;
  e->used = 0;
  ring.bottom = (ring.bottom + 1) % size_of(ring.request);
}

const bool defined = define_method<&record_other_load>(methods::gps::record_other_load_gpsctrlx) &&
                     define_method<&send_other_load>(methods::gps::send_other_load_gpsctrlx) &&
                     define_method<&record_other_dpf>(methods::gps::record_other_dpf_gpsctrlx) &&
                     define_method<&send_other_dpf>(methods::gps::send_other_dpf_gpsctrlx) &&
                     define_method<&record_other_ifu>(methods::gps::record_other_ifu_gpsctrlx) &&
                     define_method<&send_other_ifu>(methods::gps::send_other_ifu_gpsctrlx);

}  // namespace
}  // namespace model
