// The first of a thread's pattern-cache candidates that is in the pattern,
// which the fetch prediction asks for once a group.
#pragma once

#include <cassert>
#include <cstdint>

#include "kernel/structures.hpp"
#include "model/front/branch/pattern_rules.hpp"

namespace model::branch {

// The walk's answer for candidate table `table` (the first entry whose
// in_pattern is 1), kept between looks: it holds until an entry's in_pattern
// is written. Every write of a candidate's in_pattern calls `wrote(table)`
// (the training's `set_in_pattern`); a test that writes one by hand after a
// look calls it too. The answer is kept for one unit per table, named by the
// unit's creation serial (never reused), so a new unit is walked. The debug
// builds check each kept answer against the walk.
class PatternEntries {
 public:
  // The history record of the first candidate of `table` in the pattern, or null.
  static const Imfo_tag* first(const br_unit& bru, std::int64_t table) {
    Slot& s = slot(table);
    const std::int32_t serial = serial_of(&bru);
    if (s.serial != serial) s = {serial, walk(bru, table)};
    assert(s.first == walk(bru, table));
    return s.first < kCandidates ? &bru.bcctr_cntl[table].imfo[s.first] : nullptr;
  }
  // An entry of table `table` had its in_pattern written.
  static void wrote(std::int64_t table) { slot(table).serial = 0; }

 private:
  // Zero at the start: serials start at 1, so no unit's answer is known.
  struct Slot {
    std::int32_t serial;
    std::int32_t first;  // kCandidates: none
  };

  static std::int32_t walk(const br_unit& bru, std::int64_t table) {
    std::int32_t n = 0;
    while (n < kCandidates && bru.bcctr[table][n].in_pattern != 1) ++n;
    return n;
  }
  static Slot& slot(std::int64_t table) { return slots[static_cast<std::uint64_t>(table) % kCandidateTables]; }

  inline static Slot slots[kCandidateTables];
};

}  // namespace model::branch
