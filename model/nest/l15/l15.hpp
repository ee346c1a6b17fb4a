// What the L1.5's methods share: the sizes of its tables in this build, the
// interleave, set and line of an address, the searches for RC machines and
// queue entries, the unsigned cycle compares and the statistics rows.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/nest/nest_words.hpp"

namespace model::l15 {

using nest::core_of;
using nest::kFourThreads;

inline constexpr int kRcMachines = static_cast<int>(std::extent_v<decltype(gps::rc_L1_5)>);
inline constexpr int kStoreQueue = static_cast<int>(std::extent_v<decltype(gps::L1_5_store_q)>);
inline constexpr int kStoreGroups = static_cast<int>(std::extent_v<decltype(gps::stage0_L1_5)>);
inline constexpr int kGroupEntries = kStoreQueue / kStoreGroups;  // entries of one group number
inline constexpr int kRejected = static_cast<int>(std::extent_v<decltype(gps::rejected_store)>);
inline constexpr int kRcQueue = static_cast<int>(std::extent_v<decltype(gps::rc_queue)>);
inline constexpr int kCoreQueues = static_cast<int>(std::extent_v<decltype(gps::core_queue)>);
inline constexpr int kQueueEntries = static_cast<int>(std::extent_v<decltype(Core_queue_tag::request)>);
inline constexpr int kSets = static_cast<int>(std::extent_v<decltype(gps::L1_5_dir)>);
inline constexpr int kWays = static_cast<int>(std::extent_v<decltype(gps::L1_5_dir), 1>);
inline constexpr int kPrefetchMachines = static_cast<int>(std::extent_v<decltype(gps::pf2)>);

// The reference word `xxx` of a directory way: the sum of the L1 hits
// reported for the line, and the marks of reports with a prefetch-allocated
// miss, of a prefetched line and of a line that left the L1 unreferenced.
inline constexpr std::int64_t kXxxCount = 0x7ffffff;
inline constexpr std::int64_t kXxxPrefetchAlloc = 0x8000000, kXxxPrefetched = 0x10000000;
inline constexpr std::int64_t kXxxUnreferenced = 0x20000000;

using nest::kNever;

// The first and last core queue the dispatch selection scans; queue 7 holds
// the requests suspended by an address conflict (the CIU rule).
inline constexpr int kFirstScannedQueue = 7;
inline constexpr int kSuspendQueue = 7;

// Cycle words compare as unsigned 64-bit numbers.
using Cycle = std::uint64_t;
inline Cycle u(std::int64_t v) { return static_cast<Cycle>(v); }
inline std::int64_t s(Cycle v) { return static_cast<std::int64_t>(v); }

inline std::int64_t interleave(std::int64_t addr) { return (addr >> 7) & 1; }
inline int set_of(std::int64_t addr) { return static_cast<int>((addr >> 7) & (kSets - 1)); }
inline std::int64_t line_bits(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }
inline bool same_line(std::int64_t addr, std::int64_t haddr, std::int64_t addr2, std::int64_t haddr2) {
  return haddr == haddr2 && line_bits(addr) == line_bits(addr2);
}

// The free RC machine for a request of interleave b: machine 0 for the even
// interleave when it is free, else the first free one of 1 .. n-1 whose low
// bit is b; -1 when none is free.
int free_rc_machine(const gps& g, std::int64_t b);

// The first RC machine serving the request id; -1 when none does.
inline int rc_machine_of(const gps& g, std::int64_t request_id) {
  return static_cast<int>(nest::machine_with_id(g.rc_L1_5, request_id));
}

// The first entry of core queue `queue` with a command and the request id;
// -1 when none.
int queue_entry_of(const gps& g, int queue, std::int64_t request_id);

// The way of the set holding the line (first match), way 0 with an infinite
// L1.5; -1 on a miss.
int l15_way_of(const gps& g, std::int64_t addr, std::int64_t haddr);

// The L1.5 pipeline's reads (store read, castout, store-read finish); its
// writes are reloads and store writes.
inline bool is_read(std::int64_t cmd) { return cmd == 4 || cmd == 8 || cmd == 14; }

// Free-interleave masks: value 1 for interleave 0, 2 for interleave 1.
inline bool mask_has(std::int64_t mask, std::int64_t u_) { return (mask & (u_ == 0 ? 1 : 2)) != 0; }

// Interleave u's array slots take a new read at cycle t2: its write slot and
// its read slot (busy time and next-dispatch time) are free by then.
inline bool interleave_free_at(const gps& g, std::int64_t u_, Cycle t2) {
  const L1_5_cache_t_tag (&slots)[2] = g.L1_5_cache_t[u_];
  return u(slots[1].ready_time) <= t2 && u(slots[0].ready_time_disp) <= t2 && u(slots[0].ready_time) <= t2;
}

// A wait in a row of the L1.5 grant histogram: waits 0 to 49 by value, longer
// ones in bucket 50 with their sum in bucket 51.
void record_grant(stat_& st, int row, Cycle wait);

// Sector positions per beat of return bus 2, which carries the L1.5 hits.
inline constexpr std::int64_t kHitBusWidth = kFourThreads ? 1 : 2;

// Refuses, at the first booking of a hit, an L15_reload_opt table with a
// sector outside 0 to 3 or a row that leaves part of the line undelivered.
void check_reload_order(const gps& g);

// The words of a return-bus-2 beat of an L1.5 hit that come from the request:
// the line's sector at `position` of its L15_reload_opt row, the request's
// words, the beat and the bus side; the caller sets the cycle and `demand`.
void fill_hit_beat(const gps& g, Recycle_queue_tag& beat, const Request_tag& r, std::int64_t position,
                   std::int64_t slice);

// A request that finds its queue full stops the run naming the queue.
[[noreturn]] void queue_full(const char* queue, int entries, std::int64_t request_id);

// Appends a copy of the request to a packed queue with its count and returns
// the copy.
template <std::size_t N>
Request_tag& append_request(Request_tag (&queue)[N], std::int64_t& count, const Request_tag& r, const char* name) {
  if (!nest::append_entry(queue, count, r)) queue_full(name, static_cast<int>(N), r.request_id);
  return queue[count - 1];
}

inline Request_tag& append_rejected_store(gps& g, const Request_tag& store) {
  return append_request(g.rejected_store, g.rejected_store_num, store, "the rejected-store list");
}
inline Request_tag& append_rc_queue(gps& g, const Request_tag& r) {
  return append_request(g.rc_queue, g.rc_request_num, r, "the RC request queue");
}

// The RC request queue holds its requests below its request count: a request
// is appended there and a removal moves the later ones down and frees the
// place left over, so the entries from this index on are empty.
inline int rc_queue_held(const gps& g) {
  return g.rc_request_num < kRcQueue ? static_cast<int>(g.rc_request_num) : kRcQueue;
}

// Appends a copy of the request to core queue n ("core queue <n>" when full).
Request_tag& append_core_queue(gps& g, int n, const Request_tag& r);

}  // namespace model::l15
