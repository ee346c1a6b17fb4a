// The register-cache read test of a waiting operation, for its wait loop to
// run as a function.
#pragma once

#include <cassert>

#include "kernel/method.hpp"
#include "model/mapper/rename/rename_words.hpp"
#include "model/mapper/rename/sar_sources.hpp"

namespace model {

namespace rename {

// Whether source k no longer reads the entry it was mapped to: the entry was
// given away to another writer and still lives in the AMC. The writer is
// tested first: it lies in the entry's first lines, the AMC mark further on,
// and an entry still held by its writer (nearly every call) leaves that line
// unread.
inline bool lost_mapped_entry(const inst& op, int k, const Rename_entry_tag& old) {
  return (old.wid != op.read[k].inst_wid || old.trace_reg != op.trace) && old.not_in_amc == 0;
}
inline bool lost_entry(const inst& op, int k) {
  const Rename_entry_tag* old = source_entry(op, k);
  return old != nullptr && lost_mapped_entry(op, k, *old);
}

// The first source of the filled slots `filled` that lost its entry;
// kSources when none did. The slots are tested in turn by their bits, the
// loop unrolled: each test reads its slot's record at a fixed place, and a
// slot whose bit is set names an entry, so its pointer is not tested.
inline int first_lost_of(const inst& op, unsigned filled) {
#pragma clang loop unroll(full)
  for (int k = 0; k < kSources; ++k) {
    if ((filled >> k & 1) == 0) continue;
    const Rename_entry_tag* old = source_entry(op, k);
    assert(old != nullptr);
    if (old == nullptr) __builtin_unreachable();
    if (lost_mapped_entry(op, k, *old)) [[unlikely]]
      return k;
  }
  return kSources;
}

// The first source from k on that lost its entry; kSources when none did.
inline int next_lost(const inst& op, int k) {
  while (k < kSources && !lost_entry(op, k)) [[likely]] ++k;
  return k;
}

// The re-pointing of the sources from k on, k the first that lost its entry.
void repoint_lost(kernel::Ctx c, int k);

}  // namespace rename

// Re-points each source whose entry was given away by a castout at its SAR
// entry (the body of the method check_reads_amc). An operation of the
// reissue queue is left alone; its mark is read only once a source is found
// that lost its entry, so nearly every call leaves the mark's line of the
// record unread. Inline: the waiting operations ask every cycle, and nearly
// every call finds no such source. `op` is the context's operation. True
// when it re-pointed a source, a step that can fail.
[[gnu::always_inline]] inline bool check_reads_amc_of(kernel::Ctx c, const inst& op) {
  if (rename::kFourThreads) return false;
  if (const int k = rename::next_lost(op, 0); k < rename::kSources) [[unlikely]] {
    rename::repoint_lost(c, k);
    return true;
  }
  return false;
}
[[gnu::always_inline]] inline void check_reads_amc(kernel::Ctx c) { check_reads_amc_of(c, *c.data<inst>()); }

// The source slots of the operation that name an entry, a bit a slot. Once
// dispatch has mapped the sources, a slot's writers only re-point it to
// another entry (a castout victim to its SAR entry, a swap to the fresh
// entry), so the set a wait takes at its start holds all through the wait.
inline unsigned filled_slots(const inst& op) {
  unsigned filled = 0;
  for (int k = 0; k < rename::kSources; ++k)
    if (rename::source_entry(op, k) != nullptr) filled |= 1u << k;
  return filled;
}

// check_reads_amc_of for an operation whose filled slots are `filled`: only
// those are visited, so the lines of the records of empty slots stay unread
// (the empty ones can lose nothing, and the first that lost its entry is the
// same).
[[gnu::always_inline]] inline bool check_filled_reads_amc(kernel::Ctx c, const inst& op, unsigned filled) {
  if (rename::kFourThreads) return false;
  assert(filled == filled_slots(op));
  if (const int k = rename::first_lost_of(op, filled); k < rename::kSources) [[unlikely]] {
    rename::repoint_lost(c, k);
    return true;
  }
  return false;
}

}  // namespace model
