// The bypass delay of one source at issue: the delay from the producer's
// class to the consumer's class and the case rules that adjust it.
#pragma once

#include <cstdint>

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

struct SourceTiming {
  std::int64_t x = 0;  // bypass delay
  std::int64_t y = 0;  // extra delay of a branch consumer
  int bad_line = 0;    // source line of a value with no rule (runtime error 15)
};

// Computes the delay of source entry r for the operation in cycle now, and
// leaves the source's write time in the mapper's `rename_written` (read by the
// next source, and by the next call, through one rule). Also sets
// `stopped_fx_b2b` when the back-to-back rule delays the source.
SourceTiming source_timing(mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now);

// The back-to-back rule's test of a source that it concerns (see below):
// sets `stopped_fx_b2b` to whether the rule delays the source, and returns it.
bool back_to_back_blocks(mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now);

// The back-to-back rule of a fixed-point consumer reading a fixed-point
// result: sets `stopped_fx_b2b` to whether the rule delays the source by a
// cycle, and returns it. False, leaving the mark, for any other source.
inline bool back_to_back_delays(mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  if (op.read_from_unit != 1 || op.prefetch != 0 || r.written_from_unit != 1 || r.wid == 0 || op.fxu == 0)
    return false;
  return back_to_back_blocks(map, op, r, now);
}

// True when source_timing is sure to give no branch delay (`y` 0) to a
// source whose producer has not written and that has no mfspr delay: the
// branch delay needs the delay itself (the write time being 0) to meet the
// operation's dispatch cycle, and the delay stays below a bound taken from
// the bypass table. False for any other source.
bool leaves_no_branch_delay(const mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now);

}  // namespace model::operands
