// What the nest store queue's methods share: the block an entry gathers (a
// 64-byte half of a line, a 32-byte sector in the four-thread build), the
// searches of the queue by thread, line and block, the byte-map clear and the
// release of a freed entry's credit.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/host_stores.hpp"
#include "model/nest/l15/busy_store_mark.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::store_queue {

using namespace l15;

// Bytes of the block one entry gathers and marks in its byte map.
inline constexpr int kBlockBytes = static_cast<int>(std::extent_v<decltype(gps::L1_5_store_q_map), 1>);
inline constexpr std::int64_t kBlockMask = kBlockBytes - 1;

// The block of an address: the bits above the block's offset (below the high
// word).
inline std::int64_t block_bits(std::int64_t addr) { return (addr & 0xffffffff) / kBlockBytes; }
inline bool same_block(const Request_tag& e, std::int64_t addr, std::int64_t haddr) {
  return e.Haddr == haddr && block_bits(e.addr) == block_bits(addr);
}

// A store entry (no sync) of the thread in use that still gathers (open) or
// has left gathering (closed).
inline bool store_of_thread(const Request_tag& e, std::int64_t thread) {
  return e.cmd != 0 && e.thread_id == thread && e.sub_cmd <= 5;
}
inline bool open(const Request_tag& e) { return e.state <= 2; }

// The first entry (index order) that passes `fits`; -1 when none does.
template <class Fits>
int first_entry(const gps& g, Fits fits) {
  for (int k = 0; k < kStoreQueue; ++k)
    if (fits(g.L1_5_store_q[k])) return k;
  return -1;
}

// The next entry of store line `id` not yet visited in cycle t, marked as
// visited now (its `dispatched_t` := t); -1 when none is left.
inline int visit_next_entry(gps& g, std::int64_t id, std::int64_t t) {
  const int k = first_entry(g, [&](const Request_tag& e) { return e.cmd != 0 && e.request_id == id && e.dispatched_t != t; });
  if (k >= 0) g.L1_5_store_q[k].dispatched_t = t;
  return k;
}

// Every entry of the group on the line becomes ready now: a store joining
// the group holds off its close.
inline void refresh_group(gps& g, const Request_tag& x, std::int64_t t) {
  for (Request_tag& e : g.L1_5_store_q)
    if (e.request_id == x.request_id && same_line(e.addr, e.Haddr, x.addr, x.Haddr)) e.ready_time = t;
}

// The sector of the line an address lies in.
inline int sector_of(std::int64_t addr) { return static_cast<int>((addr >> 5) & 3); }

// What every new entry k takes from the port's store and starts with,
// whether it opens a group or joins one; it counts the store in its sector.
inline Request_tag& start_entry(gps& g, std::int64_t k, const L1_5_store_req_tag& port, std::int64_t t) {
  Request_tag& e = g.L1_5_store_q[k];
  e.cmd = 4;
  BusyStoreMark::took(g, k);
  e.sub_cmd = port.cmd;
  e.addr = port.addr;
  e.Haddr = port.Haddr;
  e.xaddr = port.core_id;
  e.count = 0;
  e.ready_time = t;
  e.get_rc = e.location = e.signal_t = e.slice = 0;
  e.PF = 2;
  ++e.sector[sector_of(port.addr)].ok;
  return e;
}

// The mask of a 32-byte sector from map bytes first .. first + 31 (bit k for
// byte first + k), sign-extended from 32 bits: a fully written sector is -1.
inline std::int64_t sector_mask(const Byte_tag (&map)[kBlockBytes], int first) {
  std::uint32_t mask = 0;
  for (int k = 0; k < 32; ++k)
    if (map[first + k].byte != 0) mask |= std::uint32_t{1} << k;
  return static_cast<std::int32_t>(mask);
}

inline void clear_byte_map(gps& g, std::int64_t entry) { clear_in_line(g.L1_5_store_q_map[entry]); }

// The credit of store-queue entry `entry` goes back to the core: one of the
// total and one of the interleave its index parity stands for.
inline void release_credit(gps& g, std::int64_t entry) {
  --g.L1_5_store_q_num;
  ++g.L1_5_store_q_reld;
  if ((entry & 1) != 0)
    ++g.L1_5_store_q_reld_o;
  else
    ++g.L1_5_store_q_reld_e;
}

// Wakes the oldest open group of the line of (addr, haddr): its open entries
// become ready now.
void wake_next_group(gps& g, std::int64_t addr, std::int64_t haddr, std::int64_t t);

// Frees entry k; its credit goes back to the core.
void free_entry(gps& g, int k);

}  // namespace model::store_queue
