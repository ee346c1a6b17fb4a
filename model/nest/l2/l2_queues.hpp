// The L2 directory queues and cache-array queues: their numbers and names,
// the append that every filler uses, which stops the run on a full queue
// instead of writing past it, the sub-calls of the queue deletes (and their
// runs from a plain body), and the directory write that releases a machine.
#pragma once

#include <cstdint>
#include <source_location>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::nest {

// After a change of the L2 directory by a started operation (an update, or a
// dcbz hit's invalidation): the directory write into queue 8 that releases
// its read/claim machine `x`, or, in the four-thread nest, which has no
// directory-write queue, the machine's release after the arrays.
kernel::Task<> release_after_update(kernel::Ctx c);

// Directory queues (L2_dir_queue).
enum DirQueue : std::int64_t {
  kReadQueue = 0,
  kCastinQueryQueue = 1,
  kPrefetchQueue = 2,
  kDemandQueue = 3,
  kSuspendQueue = 4,
  kTransitQueue = 5,
  kWriteQueueEven = 6,
  kWriteQueueOdd = 7,
  kWriteTransitQueue = 8,
};

// Cache-array queues (L2_cac_queue).
enum CacQueue : std::int64_t {
  kCacOtherHits = 0,
  kCacWrites = 1,
  kCacCastoutReads = 2,
  kCacDemand = 3,
  kCacRefresh = 4,
  kCacHitTransit = 5,
};

// The name of directory queue q as the queue dump prints it.
const char* dir_queue_name(std::int64_t q);

// Appends a copy of `request` to directory queue q (to cache-array queue q)
// and returns the new entry; a full queue ends the run with a message naming
// the queue and the request.
Request_tag& append_to_dir_queue(gps& g, std::int64_t q, const Request_tag& request);
Request_tag& append_to_cac_queue(gps& g, std::int64_t q, const Request_tag& request);

// The sub-call of a queue delete: entry `slot` of queue q through the context
// words `f` and `g`, with the caller's line as its resume label.
inline kernel::SlotCall<std::int64_t> delete_entry(kernel::Ctx c, MethodId method, std::int64_t q, std::int64_t slot,
                                               std::source_location loc) {
  auto* d = c.data<gpsctrlx>();
  d->f = q;
  d->g = slot;
  return call(method, kernel::Target(c.object, kernel::Line{kernel::line_of(loc)}));
}
inline kernel::SlotCall<std::int64_t> delete_dir_entry(kernel::Ctx c, std::int64_t q, std::int64_t slot,
                                                   std::source_location loc = std::source_location::current()) {
  return delete_entry(c, methods::gps::delete_g_from_L2dir_queue_f_gpsctrlx, q, slot, loc);
}
inline kernel::SlotCall<std::int64_t> delete_cac_entry(kernel::Ctx c, std::int64_t q, std::int64_t slot,
                                                   std::source_location loc = std::source_location::current()) {
  return delete_entry(c, methods::gps::delete_g_from_L2cac_queue_f_gpsctrlx, q, slot, loc);
}

// The same deletes from a plain body, run at once.
template <MethodId Delete>
void delete_entry_now(kernel::Ctx c, std::int64_t q, std::int64_t slot) {
  auto* d = c.data<gpsctrlx>();
  d->f = q;
  d->g = slot;
  run_now<Delete>(c.object);
}
inline void delete_dir_entry_now(kernel::Ctx c, std::int64_t q, std::int64_t slot) {
  delete_entry_now<methods::gps::delete_g_from_L2dir_queue_f_gpsctrlx>(c, q, slot);
}
inline void delete_cac_entry_now(kernel::Ctx c, std::int64_t q, std::int64_t slot) {
  delete_entry_now<methods::gps::delete_g_from_L2cac_queue_f_gpsctrlx>(c, q, slot);
}

// Commands of the L1.5's demand fetches: instruction fetches 1 and 2, store 3,
// load 6 and data prefetch 7.
constexpr bool is_demand_fetch(std::int64_t cmd) {
  return cmd == 1 || cmd == 2 || cmd == 3 || cmd == 6 || cmd == 7;
}

}  // namespace model::nest
