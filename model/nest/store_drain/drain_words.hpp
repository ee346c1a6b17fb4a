// Words and small helpers of the store drain: the kinds of store, the objects
// the drain reaches from the L1 data cache, its pipe-viewer records, the
// lookup of a store's line and the entries a store finds by its id.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/merge_entry.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model::drain {

using l1d::hex;
using l1d::kFourThreads;
using l1d::now;
using l1d::stop;
using l1d::w;
using store::merge_entry;

inline constexpr std::int64_t kEtypeNoAck = 0x10000;  // a store or sync that the nest does not acknowledge
inline constexpr std::int64_t kEtypeSync = 0x20000;
inline constexpr std::int64_t kImageLightweight = 0x200000;
inline constexpr std::int64_t kNoNestExt = 9999;
inline constexpr std::int64_t kQueueLength = std::extent_v<decltype(Core_store_q_tag::request)>;
inline constexpr std::int64_t kQueues = std::extent_v<decltype(L1Dcache::core_store_q)>;

inline bool is_sync(const inst& op) { return (op.etype & kEtypeSync) != 0; }
inline bool is_lightweight_sync(const inst& op) { return is_sync(op) && (op.image & kImageLightweight) != 0; }
inline bool is_heavyweight_sync(const inst& op) { return is_sync(op) && (op.image & kImageLightweight) == 0; }
inline bool is_stwcx(const inst& op) { return op.store_agen_for_stwcx == 1; }
inline bool is_dcbz(const inst& op) { return op.dcbz == 1; }
inline bool is_plain(const inst& op) { return (op.etype & (kEtypeNoAck | kEtypeSync)) == 0; }

// A queue's head may drain from the cycle in its ready_t on.
inline bool head_ready(const Core_store_q_tag& q) {
  return q.request_num != 0 && cycle() >= static_cast<std::uint64_t>(q.ready_t);
}

// Thread t's head becomes winner k of the cycle.
inline void choose(L1Dcache& dc, std::int64_t k, std::int64_t t) {
  dc.store_selectx[k].iid = dc.core_store_q[t].request[0].iid;
  dc.store_selectx[k].trx = t;
}

// The L1 data cache a drain method runs on and the objects behind its links.
struct Drain {
  L1Dcache& dc;
  core& io;   // the core interface record (`gps`)
  gps& nest;  // `newgps`
  stat_& st;

  explicit Drain(kernel::Ctx c)
      : dc(*c.self<L1Dcache>()), io(*deref<core>(dc.gps)), nest(*deref<gps>(dc.newgps)), st(stat_of(dc)) {}
};

// The pipe-viewer records of the drain: only with scroll_completed_stores on
// and for the threads that run traces.
inline bool drain_records(const stat_& st, const inst& op) {
  return st.scroll_completed_stores != 0 && op.trace < st.the_real_number_of_traces;
}
inline void drain_milestone(const stat_& st, const inst& op, std::int64_t code) {
  if (drain_records(st, op)) op_milestone(code, op);
}
// The store's last records: milestone 418 and the end of its context.
inline void drain_finished(const stat_& st, const inst& op) {
  if (!drain_records(st, op)) return;
  op_milestone(418, op);
  op_destroy_end(op);
}

// The way of the store's set holding its line, or -1.
inline std::int64_t store_way(const L1Dcache& dc, const inst& op) {
  return l1d::way_holding(dc, l1d::set_of(op.xaddr_a), op.addr, op.addr_b);
}

// The LMQ entry misses the store's line.
inline bool lmq_matches(const LMQ_tag& e, const inst& op) {
  return e.tag2 == op.addr_b && l1d::tag_of(e.miss_addr) == l1d::tag_of(op.addr);
}

// The store's SRQ entry; null when it holds none.
inline LRQ_tag* srq_entry(const inst& op) { return static_cast<LRQ_tag*>(op.cmp_slot_held.addr); }

// The first index of the thread's core store queue holding the store, or -1.
inline std::int64_t queued_at(const L1Dcache& dc, const inst& op) {
  const Core_store_q_tag& q = dc.core_store_q[op.trace];
  for (std::int64_t k = 0; k < kQueueLength; ++k)
    if (q.request[k].iid == op.id) return k;
  return -1;
}

// The debug lines of the store-merge entries: the switch bit and the window
// strictly between lsqa_print_t0 and lsqa_print_t1.
inline bool merge_lines(const L1Dcache& dc, std::int64_t bit) {
  return (dc.lsqa_debug & bit) != 0 && dc.lsqa_print_t0 < now() && now() < dc.lsqa_print_t1;
}

// The store's bytes lie in one aligned block of `size` bytes (low words).
inline bool in_one_block(const inst& op, std::int64_t size) {
  return ((op.addr ^ op.addr_end) & 0xffffffff & ~(size - 1)) == 0;
}

// The last byte of the block of `size` bytes holding `addr` for a store
// running past it; else its own last byte.
inline std::int64_t clipped_end(const inst& op, std::int64_t size) {
  return in_one_block(op, size) ? op.addr_end : (op.addr_end & ~(size - 1)) - 1;
}

}  // namespace model::drain
