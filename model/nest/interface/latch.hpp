// The interface latch's pieces: the intake of the prefetch and instruction
// slots, the signal groups between the L1.5 and the L2, and the queue
// statistics it samples each cycle.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/nest/interface/nest.hpp"

namespace model::nest_interface {

// The core's load ports, 0 to 3.
inline constexpr Lsu0_req_tag core::*kLoadPorts[] = {&core::lsu0_req, &core::lsu1_req, &core::lsu2_req,
                                                     &core::lsu3_req};
inline Lsu0_req_tag& load_port(core& ci, std::int64_t p) { return ci.*kLoadPorts[p]; }
inline const Lsu0_req_tag& load_port(const core& ci, std::int64_t p) { return ci.*kLoadPorts[p]; }

// Raises the queue's request count for a new request and answers the index
// it takes; a queue that already holds 50 requests stops the run.
std::int64_t take_queue_slot(gps& g, const gpsctrlx& d, int queue);

// Writes the words every intake copies from a core slot into the request at
// `index` of `queue`, with the next request id; the caller sets the rest.
template <class Slot>
Request_tag& enter_request(gps& g, int queue, std::int64_t index, const Slot& slot) {
  Request_tag& r = g.core_queue[queue].request[index];
  r.addr = slot.addr;
  r.Haddr = slot.Haddr;
  r.lmqid = slot.lmqid;
  r.iid = slot.iid;
  r.thread_id = slot.thread_id;
  r.xaddr = slot.core_id;
  r.request_id = g.gps_scroll_id;
  r.modified = r.count = r.lsu_id = r.cast_out = r.L3_far = r.slice = 0;
  r.ciu_queue = queue;
  r.birth_t = now();
  return r;
}

// The data-prefetch slot into queue 8 or 11; the slot is cleared.
void take_prefetch_slot(Nest& n, const gpsctrlx& d);

// The instruction slot into queue 10 or 12; the slot is cleared.
kernel::Task<> take_fetch_slot(kernel::Ctx c);

// True when a signal group is set whose receiver (an FB reload or a fetch
// request) takes a call of its own.
bool receivers_called(const core& ci);

// The store-prefetch counts and the FB, L2 and castout signal groups.
kernel::Task<> serve_signal_groups(kernel::Ctx c);

// The same in a cycle where receivers_called is false: a plain step.
void serve_plain_signal_groups(kernel::Ctx c);

// True when no load port, fetch slot, called receiver or store port holds
// work: the latch's cycle then takes only plain steps.
bool latch_calls_nothing(const core& ci);

// Whether the latch standing for its method is the built one and not a
// stand-in a test put in its place.
bool latch_stands_built();

// The latch's cycle where latch_calls_nothing holds, as a plain step: the
// same steps in the same order.
void quiet_latch(kernel::Ctx c);

// The occupancy samples of the core queues, the L1.5 request queue, the
// store queue and the RC machines.
void sample_queues(Nest& n);

// The occupancy sample of the store gathering records.
void sample_gathering(Nest& n);

}  // namespace model::nest_interface
