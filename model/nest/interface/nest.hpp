// The nest object as the interface's methods see it: the objects its
// references lead to, the core queues by role, the build's nest sizes and
// the counting helpers of its statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest_interface {

using nest::cycle_slot;
using nest::kFourThreads;
using nest::now;
using nest::size_of;
using nest::stop;
using nest::w;

// The nest, its core interface record and its statistics object.
// Made from a running body's context, whose object is never null: the
// compiler then finds the nest after each co_await without a null test.
struct Nest {
  gps* g;
  core* ci;
  stat_* st;

  explicit Nest(const kernel::Ctx& c) : g(c.self<gps>()), ci(&nest::core_of(*g)), st(&stat_of(*g)) {}
};

// The core queues that the core's requests enter.
enum CoreQueue : int {
  kSuspendedQueue = 7,  // requests held by an L1.5 address conflict
  kPrefetchQueue = 8,   // data prefetches and page-table fetches
  kLoadQueue = 9,       // loads and load cancels
  kFetchQueue = 10,     // instruction fetches
  kNestPrefetchQueue = 11,
  kInstPrefetchQueue = 12,
};
constexpr std::int64_t kQueueRoom = 50;

// Sizes that differ in the four-thread build.
struct NestBuild {
  int threads;
  std::int64_t store_credits;      // credits of a store_q_nest entry at set-up
  std::int64_t store_q_group;      // L1.5 store-queue entries per group
  std::int64_t busy_l15_machines;  // RC machines in use that stop the bypass and the announcements
};
constexpr NestBuild kNestBuilds[] = {{0, 26, 8, 16}, {4, 10, 4, 8}};
constexpr NestBuild kNest = build_row(kNestBuilds, kFourThreads ? 4 : 0);

// Bucket n of a histogram; counts beyond it land in its last bucket.
template <std::size_t N>
Count_tag& bucket(Count_tag (&histogram)[N], std::int64_t n) {
  const std::int64_t last = static_cast<std::int64_t>(N) - 1;
  return histogram[n < 0 ? 0 : (n > last ? last : n)];
}

inline void count(Count_tag& c) { ++c.count; }

// True when more than three load cancels in a row were counted three cycles
// before cycle t: the latch writes each cycle's count three slots ahead.
inline bool cancel_burst(const gps& g, std::int64_t t) { return cycle_slot(g.cancel_load_delay, t).cnt > 3; }

// Stops the run naming the first unset reference among core_interface,
// stat, dcache, moi and traces[0].ifu.
void require_nest_links(const gps& g);

}  // namespace model::nest_interface
