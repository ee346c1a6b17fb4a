// The thread's effective-address table (the mapper's complete[t].eat) as the
// fetch unit counts it.
#pragma once

#include <cstdint>

#include "model/front/fetch/ring_record.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

// Entries in use at cycle now: held ones (iid set, acquired) and released
// ones before the cycle they are free again at.
std::int64_t eat_entries_in_use(const Thread_complete_tag& table, std::int64_t now);

// The EAT count of a unit's thread kept between walks: the count a walk found
// holds until the first cycle at which an entry's acquire or release time
// changes it, or until an entry is written. Every write of an entry of
// complete[t].eat calls `wrote(t)` (the stager's take, the completion's and
// the flush's releases); the debug builds check each kept count by a walk.
class EatCount {
 public:
  // eat_entries_in_use of the unit's table (its cmpl mapper's complete[trace_if]).
  static std::int64_t in_use(const ifetch_unit& u, const Thread_complete_tag& table, std::int64_t now);
  // An entry of thread `trace`'s table was written.
  static void wrote(std::int64_t trace) { Record::forget_thread(trace); }

 private:
  struct Kept {
    std::int64_t count;
    std::uint64_t end;  // the first cycle the count may not hold at
  };
  using Record = RingRecord<EatCount, Kept>;
};

}  // namespace model::fetch
