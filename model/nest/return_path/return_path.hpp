// What the steps of the nest's return path share: the ring sizes, the data
// sources, the return clusters and the retry queue.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::return_path {

using l15::Cycle;
using l15::kFourThreads;
using l15::s;
using l15::u;

inline constexpr int kBuses = static_cast<int>(std::extent_v<decltype(gps::reload_bus)>);
inline constexpr int kRing = static_cast<int>(std::extent_v<decltype(Reload_bus_tag::coming)>);
inline constexpr int kClusterRing = static_cast<int>(std::extent_v<decltype(gps::di_side_busy), 1>);
inline constexpr int kRecycleSlots = static_cast<int>(std::extent_v<decltype(gps::recycle_queue)>);
inline constexpr int kRetryEntries = static_cast<int>(std::extent_v<decltype(gps::retry_queue)>);
inline constexpr int kPriorityBuses = static_cast<int>(std::extent_v<decltype(gps::bus_priority)>);
inline constexpr int kReplayBus = 3;
inline constexpr int kL15Bus = 2;
inline constexpr int kInstructionCluster = 2;
inline constexpr std::int64_t kAnnounceLead = 4;  // data follow their announcement 4 cycles later

// Data sources of a return.
inline constexpr std::int64_t kFromL2 = 1, kFromL3 = 4, kFromL15 = 5, kFromMemory = 7;
inline constexpr std::int64_t kRecycledPiece = 10;  // added to the source of a split piece

inline int slot_of(Cycle t) { return static_cast<int>(t % kRing); }

// A record of the ring counts for cycle t only while it holds t.
inline bool active(const Recycle_queue_tag& r, Cycle t) { return u(r.xtime) == t; }

// The producer codes 3 and 9 count as the L3, 11 and any code above 7 as memory.
inline std::int64_t normal_source(std::int64_t source) {
  if (source == 3 || source == 9) return kFromL3;
  if (source > kFromMemory) return kFromMemory;
  return source;
}

// A source-1 or source-5 return on the data side delivers a sector and its
// complement in one beat.
inline bool two_pieces(const Recycle_queue_tag& r) {
  return r.stat_source == kFromL2 || (r.stat_source == kFromL15 && (r.bus == 0 || r.bus == 1));
}

// The cluster of the core's return path whose busy mark of cycle t blocks it.
inline bool cluster_busy(const gps& g, std::int64_t cluster, Cycle t) {
  return cluster >= 0 && cluster < 3 && u(g.di_side_busy[cluster][t % kClusterRing].xt) == t;
}

// Enters the replies that contest for the return path in cycle t (the
// contest's first step) and answers how many there are.
std::int64_t enter_contestants(gps& g, Cycle t);

// Appends a copy of the record to the retry queue; the queue reaching 70
// entries stops the run.
void append_retry(gps& g, const Recycle_queue_tag& r);

// The cycle's choice of the data going back to the cores (the body of the
// method select_back_data), which the nest driver runs as a function.
void select_back_data(kernel::Ctx c);

// Removes entry k of a packed queue of n entries: the later ones move down.
template <class T, std::size_t N>
void remove_entry(T (&queue)[N], std::int64_t& n, int k, const char* name = "a return queue") {
  nest::check_removal(k, n, N, name);
  n -= 1;
  for (std::int64_t e = k; e < n; ++e) queue[e] = queue[e + 1];
}

}  // namespace model::return_path
