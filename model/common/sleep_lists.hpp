// The ids of the model's sleep lists, laid out in one place: each thread's
// lists of group waiters (by group tag), then the TLB arbiter's, then each
// thread's lists of serializer waiters (by ticket), then the memory
// controller's, then the L3 directories'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/sleep.hpp"

namespace model::sleep_lists {

// Group tags a multiple of kTagLists apart share a list, and serializer
// tickets a multiple of kTicketLists apart: they only wake more often.
inline constexpr std::uint64_t kTagLists = 16;
inline constexpr std::uint64_t kTicketLists = 8;
inline constexpr std::size_t kThreads = CORVANE_THREADS;

constexpr std::size_t group(std::int64_t thread, std::int64_t gtag) {
  return static_cast<std::size_t>(thread) * kTagLists + static_cast<std::uint64_t>(gtag) % kTagLists;
}
inline constexpr std::size_t kTlbArbiter = kThreads * kTagLists;
constexpr std::size_t serializer(std::int64_t thread, std::uint64_t ticket) {
  return kTlbArbiter + 1 + static_cast<std::size_t>(thread) * kTicketLists + ticket % kTicketLists;
}
inline constexpr std::size_t kMemoryController = serializer(kThreads, 0);
inline constexpr std::size_t kL3Directory = kMemoryController + 1;

static_assert(kL3Directory < kernel::kSleepLists, "no two of the model's lists share the kernel's");

}  // namespace model::sleep_lists
