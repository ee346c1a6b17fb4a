// The thread's register-writer table (the mapper's regs_written): the
// registers that the instructions decoded in the thread's current decode
// cycle write, read by the fusion rules.
#pragma once

#include <cstdint>

#include "model/front/decode/decode_support.hpp"

namespace model::decode {

inline constexpr std::int64_t kFreeEntry = ring::kNoRegister;
inline constexpr std::int64_t kRetiredEntry = 9999999;  // occupied, equal to no register
inline constexpr int kWriterEntries = static_cast<int>(std::extent_v<decltype(mapper::regs_written), 1>);

// Producer kinds in an entry's `valid`.
inline constexpr std::int64_t kLoadImmediate = 1;    // addi without a base register
inline constexpr std::int64_t kSmallAddShifted = 2;  // addis with an immediate in -16..15

// A thread's table and its reach: the entries from the table's start that
// may hold a value. Every entry from the reach on is as free_writers leaves it
// (register free, producer kinds, signature and test mark clear), so the
// searches for a register, a kind, a signature or a test mark stop there;
// every write that fills an entry widens the reach to it. Freeing an entry
// leaves the reach as it is. The table's ids are never cleared: a search by
// id looks at every entry.
struct Writers {
  Regs_written_tag* table;
  std::int64_t* reach;

  int end() const { return static_cast<int>(*reach); }
  void widen(int k) const {
    if (k >= *reach) *reach = k + 1;
  }
};

inline Writers writers_of(mapper& map, std::int64_t thread) {
  return {map.regs_written[thread], &map.regs_written_reach[thread]};
}

// Frees every entry, as at the start of a decode cycle of the thread.
void free_writers(Writers w);

// The first free entry, the reach widened to it, or null when the table is
// full. The caller fills it.
Regs_written_tag* take_writer(Writers w);
// Whether at least `needed` entries are free (the count stops there).
bool writers_free(const Regs_written_tag* table, int needed);
// The same answer, taken first from the entries past the reach, all free.
bool room_for(Writers w, int needed);
bool logged(const Regs_written_tag* table, std::int64_t iid);

// The entries the instruction's targets take when it is logged: one per target
// below 900 over all members of its expansion, at least one (a fused consumer
// takes a retired entry instead of its targets).
int writer_entries_needed(const ifetch_unit& u, Inst_tag& first);

}  // namespace model::decode
