// The gates of the L1.5 dispatch selection that pre-selection and selection
// share: the CIU candidate of queue 7, the store-prefetch machines of a
// command-5 request and the ring of blocked dispatch cycles.
#pragma once

#include "model/nest/l15/l15.hpp"

namespace model::l15 {

inline constexpr int kBlockRing = static_cast<int>(std::extent_v<decltype(gps::block_ciu_dispatch)>);

// The candidate of queue 7 with the smallest `ciu_queue` (the highest index
// on equal numbers) among the entries in state 0 that `ready` accepts; -1
// when none.
template <class Ready>
int ciu_candidate(const Core_queue_tag& q, Ready ready) {
  int best = -1;
  Cycle smallest = 0xffffffffu;
  for (int j = 0; j < kQueueEntries; ++j) {
    const Request_tag& e = q.request[j];
    if (e.cmd == 0 || e.state != 0 || !ready(e) || u(e.ciu_queue) > smallest) continue;
    smallest = u(e.ciu_queue);
    best = j;
  }
  return best;
}

// A free store-prefetch machine for the command-5 request: of its interleave,
// or of the whole nest with four threads; the answer also goes to `cc`.
inline bool prefetch_machine_free(const gps& g, gpsctrlx& d, const Request_tag& r) {
  if constexpr (kFourThreads)
    d.cc = g.pf2_num != 0 ? 1 : 0;
  else
    d.cc = (interleave(r.addr) == 1 ? g.pf2_num_o : g.pf2_num_e) != 0 ? 1 : 0;
  return d.cc != 0;
}

// The machine search for the request's interleave (into `b`): the machine
// goes to `e`, the answer to `cc`.
inline bool rc_machine_for(const gps& g, gpsctrlx& d, const Request_tag& r) {
  d.b = interleave(r.addr);
  const int m = free_rc_machine(g, d.b);
  d.cc = m >= 0 ? 1 : 0;
  if (m >= 0) d.e = m;
  return m >= 0;
}

// The first core queue from `from` on that holds a request; kCoreQueues when
// none does. The scans of both selections pass the empty queues with it.
inline int next_held_queue(const gps& g, std::int64_t from) {
  int i = static_cast<int>(from);
  while (i < kCoreQueues && g.core_queue[i].request_num == 0) ++i;
  return i;
}

inline bool dispatch_blocked(const gps& g, Cycle t) { return u(g.block_ciu_dispatch[t % kBlockRing].xt) == t; }
inline void block_dispatch(gps& g, Cycle t) { g.block_ciu_dispatch[t % kBlockRing].xt = s(t); }

}  // namespace model::l15
