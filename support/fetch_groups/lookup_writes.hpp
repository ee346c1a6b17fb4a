// The key under which a thread's fetch-address answer is kept, and the mark of
// the writes that make it stale. Each look-up (get_ifetch_addresses) keeps its
// answer; the next one gives it again while the key holds (the reader, its
// decode buffer, head, redirect point, previous group and guarded mask, the
// buffer's fetch address) and no write of what it reads in place was reported
// for the thread since.
#pragma once

#include <cstdint>

#include "kernel/driver/run_state.hpp"

namespace fetch_group {

// Only the four- and eight-thread builds keep the answer: their threads hold
// the fetch for cycles on end and ask again under one key, while the one- and
// two-thread programs mostly look up under a new key, and every build would pay
// the writers' reports and the keeping of each answer. Elsewhere the reports
// compile to nothing and every look-up reads the ring.
inline constexpr bool kLookupKept = CORVANE_THREADS >= 4;

// One line a thread: the writers' report lands on the line the next look-up
// reads first.
struct alignas(64) LookupKey {
  std::int32_t stale = 1;    // no answer kept, or a write reported since
  std::int32_t id_left = 0;  // the last look-up left the caller's id as it was
  const void* reader = nullptr;
  const void* buffer = nullptr;
  std::int64_t fetch_addr = 0, head_count = 0, resolve = 0, pdb = 0, guarded_mask_i = 0;
};
// Defined in the builds that keep it alone (support/fetch_groups/fetch_addresses.cpp):
// the other builds name it only in code they do not compile.
extern LookupKey lookup_keys[driver::kReaderSlots];

// Whether thread t's next look-up under the last one's key gives the kept
// answer: no write was reported since (always false outside the four- and
// eight-thread builds).
inline bool lookup_answer_kept(std::int64_t t) {
  if constexpr (kLookupKept) return lookup_keys[static_cast<std::uint64_t>(t) % driver::kReaderSlots].stale == 0;
  return false;
}

// Reports a write of what thread t's look-up reads in place: a ring record's
// address, id, translation or expansion place, a decode buffer's branch slots,
// predicted branch or BTAC redirect. A new writer of any of them calls it
// before the thread's next look-up, and so does a test that writes them by
// hand between two look-ups.
inline void lookup_inputs_written(std::int64_t t) {
  if constexpr (kLookupKept) lookup_keys[static_cast<std::uint64_t>(t) % driver::kReaderSlots].stale = 1;
}

}  // namespace fetch_group
