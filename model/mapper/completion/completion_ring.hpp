// The groups a thread completed in the last 32 cycles: the sum of its ring of
// per-cycle counts (gct_compl), which the decode selection reads every cycle
// for every thread. The ring's two writers (the completion's count, the stage
// agent's clear of the slot it reuses) keep the sums, so the reader does not
// add 32 slots a thread.
//
// The sums are known for one mapper, named by its creation serial (never
// reused); for any other (a new one) the reader adds the rings up and the
// writers then keep that mapper's sums.
#pragma once

#include <cassert>
#include <cstdint>
#include <iterator>

#include "kernel/structures.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::completion_ring {

inline constexpr std::int64_t kThreads = std::extent_v<decltype(mapper::gct_compl)>;
inline constexpr std::int64_t kSlots = std::extent_v<decltype(mapper::gct_compl), 1>;

namespace detail {

struct Sums {
  std::int32_t serial;  // 0 at the start: serials start at 1
  std::int64_t of[kThreads];
};
inline Sums sums;

inline std::int64_t added_up(const mapper& m, std::int64_t t) {
  std::int64_t n = 0;
  for (const Num_tag& s : m.gct_compl[t]) n += s.num;
  return n;
}

}  // namespace detail

// A group of thread t completed in the cycle of slot s.
inline void count(mapper& m, std::int64_t t, std::int64_t s) {
  ++m.gct_compl[t][s].num;
  if (detail::sums.serial == serial_of(&m)) ++detail::sums.of[t];
}

// Slot s of thread t starts a new cycle with no completion.
inline void clear(mapper& m, std::int64_t t, std::int64_t s) {
  if (detail::sums.serial == serial_of(&m)) detail::sums.of[t] -= m.gct_compl[t][s].num;
  m.gct_compl[t][s].num = 0;
}

// The sum of thread t's ring.
inline std::int64_t completed(const mapper& m, std::int64_t t) {
  detail::Sums& k = detail::sums;
  if (k.serial != serial_of(&m)) {
    k.serial = serial_of(&m);
    for (std::int64_t i = 0; i < kThreads; ++i) k.of[i] = detail::added_up(m, i);
  }
  assert(k.of[t] == detail::added_up(m, t));
  return k.of[t];
}

}  // namespace model::completion_ring
