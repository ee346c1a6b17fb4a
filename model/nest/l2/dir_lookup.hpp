// The L2 directory as its readers see it: its geometry in this build, the
// congruence class of a line, the way that holds a line, the recency update
// of a hit, the first free read/claim machine, the statistics of the
// directory read, and the steps of the read that live beside it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

inline constexpr std::int64_t kDirClasses = static_cast<std::int64_t>(std::extent_v<decltype(gps::L2_dir)>);
inline constexpr std::int64_t kDirWays = static_cast<std::int64_t>(std::extent_v<decltype(gps::L2_dir), 1>);
inline constexpr std::int64_t kDirBanks = static_cast<std::int64_t>(std::extent_v<decltype(gps::L2_cac_bank)>);
inline constexpr std::int64_t kCastinGroups = static_cast<std::int64_t>(std::extent_v<decltype(gps::L2_ci_co_mach)>);

// Line states the directory read acts on.
inline constexpr std::int64_t kNoLineState = 0;
inline constexpr std::int64_t kInfiniteInstall = 1;  // also the state a cleared prefetch mark leaves
inline constexpr std::int64_t kDemotedByQuery = 3;
inline constexpr std::int64_t kFirstKeptState = 9;   // a castout query updates states below in place
inline constexpr std::int64_t kDcbzInvalidated = 10;
inline constexpr std::int64_t kPrefetchedLine = 11;  // brought by an L2 prefetch, not yet used

inline constexpr std::int64_t kNoInstallId = 999999999;

// The class of a line with 8192 classes: address bits 7 to 19, with bits 20
// to 29 folded onto class bits 3 to 12. Class bits 0 to 2 (the bank) stay.
constexpr std::int64_t hashed_class(std::int64_t lo, std::int64_t hi) {
  const std::int64_t fold = ((hi << 12) | (lo >> 20)) & 1023;
  return (((lo >> 7) & 0x1fff) ^ (fold << 3)) & 0x1fff;
}

// The class in this build: the hash, or the plain index with four threads.
constexpr std::int64_t dir_class_of(std::int64_t lo, std::int64_t hi) {
  return kFourThreads ? (lo >> 7) & 0xfff : hashed_class(lo, hi);
}

constexpr std::int64_t dir_bank_of(std::int64_t addr) { return (addr >> 7) & (kDirBanks - 1); }

// Address bits 7 to 31 and the whole high word name a line.
constexpr bool same_l2_line(std::int64_t addr, std::int64_t haddr, std::int64_t addr2, std::int64_t haddr2) {
  return haddr == haddr2 && ((addr >> 7) & 0x1ffffff) == ((addr2 >> 7) & 0x1ffffff);
}

// The first valid way of class `cg` holding the line; -1 when none does.
inline std::int64_t dir_way_of(const gps& g, std::int64_t cg, std::int64_t addr, std::int64_t haddr) {
  for (std::int64_t w = 0; w < kDirWays; ++w) {
    const L2_dir_tag& e = g.L2_dir[cg][w];
    if (e.valid != 0 && same_l2_line(e.addrx, e.Haddrx, addr, haddr)) return w;
  }
  return -1;
}

// Way `way` becomes the most recent line of its class: the valid ordinary
// ways ranked before it age by one. Returns its old rank.
inline std::int64_t make_most_recent(gps& g, std::int64_t cg, std::int64_t way) {
  const std::int64_t old = g.L2_dir[cg][way].lru;
  for (L2_dir_tag& e : g.L2_dir[cg])
    if (e.lru < old && e.class_2 == 0 && e.valid == 1) ++e.lru;
  g.L2_dir[cg][way].lru = 0;
  return old;
}

// The first free read/claim machine of slice 0; -1 when all are busy.
inline std::int64_t free_l2_machine(gps& g) {
  for (std::int64_t x = 0; x < size_of(l2_machines(g)); ++x)
    if (l2_machines(g)[x].cmd == 0) return x;
  return -1;
}

// Counters of the directory read in row 2 of `L2_cac_busy` (rows 0 and 1 are
// the array side's); the demands queued for the arrays and their directory
// delay are [1][0] and [1][17].
enum DirReadCount : int {
  kL2Hits = 0,            // hits of every command but the L2 prefetch
  kL2ServedStores = 1,    // stores the L2 served
  kClassEvictions = 2,    // 2, 3, 4: victims of replacement class 1, 2, 3
  kHitTransitQueued = 5,  // hits queued for the arrays through queue 5
  kUnusedPrefetchEvicted = 6,
  kSuspendedReleased = 7,  // suspended requests the release after the arrays moved to the read queue
};
inline void count_dir_read(gps& g, int which) { ++stat_of(g).L2_cac_busy[2][which].count; }

// Outcome columns of `OC_to_nest` that the L2 counts.
inline constexpr int kNestHitL2 = 3, kNestMissL2 = 4;

// Spawns the report of code `code` for load-miss-queue entry `lmqid` to the
// L1 data cache, after the reload bus's report delay; false (nothing
// spawned) when the reload-bus pattern has no data beat.
inline bool report_to_lmq(kernel::Ctx c, std::int64_t code, std::int64_t lmqid) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.h = code;
  d.s = lmqid;
  d.k = lmq_report_delay(g);
  if (d.k < 0) return false;
  spawn(methods::L1Dcache::report_L1_5_lmq_gpsctrlx, g.dcache);
  return true;
}

// Steps of the directory read (rec: read slot `i`): the castout query that
// hit way `way`, and every miss. Each answers the read's result.
kernel::Task<std::int64_t> castout_query_hit(kernel::Ctx c, std::int64_t way);
kernel::Task<std::int64_t> dir_read_miss(kernel::Ctx c);

}  // namespace model::nest
