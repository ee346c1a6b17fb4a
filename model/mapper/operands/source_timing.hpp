// The bypass delay of one source at issue: the delay from the producer's
// class to the consumer's class and the case rules that adjust it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/mapper/operands/bypass_rules.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

struct SourceTiming {
  std::int64_t x = 0;  // bypass delay
  std::int64_t y = 0;  // extra delay of a branch consumer
  int bad_line = 0;    // source line of a value with no rule (runtime error 15)
};

// True when the operation and the producer sit on different halves of the
// core (whole sides in the four-thread core).
template <class Consumer>
inline bool other_half(const Consumer& op, const Rename_entry_tag& r) {
  if constexpr (kFourThreads) return op.myside != r.side;
  return op.myside / 2 != r.side / 2;
}

// More than one of the operation's sources has its producer on queue half
// `half` leaving the queue in this cycle or later. Counted only when the
// back-to-back rule comes to it, which most source tests never do: the
// stamp's line of every source entry is left unread.
template <class Consumer>
inline bool producers_leaving(const Consumer& op, std::int64_t half, Cycle now) {
  int n = 0;
  for (int k = 0; k < kSourceSlots; ++k) {
    const Rename_entry_tag* r = entry_of(op.read[k].rename);
    if (r == nullptr) break;
    if (r->uq_dealloc != 0 && cyc(r->uq_dealloc) >= now && r->side / 2 == half) ++n;
  }
  return n > 1;
}

// The back-to-back rule's test of a source that it concerns (see below):
// sets `stopped_fx_b2b` to whether the rule delays the source, and returns it.
// Its tests only read: the count of the producers, which reads every
// source's entry, comes last. In line where the source test's short way
// leaves a source whose producer has not written, as the census and the
// queue waits do for most operations they fail; elsewhere through the call
// (back_to_back_blocks). Of the consumer it reads `myside`, `cycle_dispatched`,
// `dtag`, `complex`, `fxu` and the sources' entries: an operation, or a copy
// of those fields for a caller that takes the rule later (the readiness
// census).
template <class Consumer>
[[gnu::always_inline]] inline bool back_to_back_marked(mapper& map, const Consumer& op, const Rename_entry_tag& r,
                                                       Cycle now) {
  const std::int64_t half = op.myside / 2;
  const Xtime_tag& block = map.block_fx_b2b[half][now % 4];
  map.stopped_fx_b2b = 0;
  if (!(r.no_b2b != 0 || r.raw_reg == kXerPool || other_half(op, r) || map.testing_fx_ops_to_lsu != 0 ||
        (cyc(op.cycle_dispatched) == now - 4 && op.dtag == r.dtag) ||
        (cyc(block.xtime) == now && op.complex == 0 && op.fxu == 1) || producers_leaving(op, half, now)))
    return false;
  map.stopped_fx_b2b = 1;
  return true;
}
bool back_to_back_blocks(mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now);

// Whether the back-to-back rule concerns a source: a fixed-point consumer
// without prefetch mark, of the fixed-point half, reading a fixed-point
// result. The consumer's class, its prefetch mark and the producer's class
// are tested as one word: which of them fails changes from source to source.
inline bool back_to_back_concerns(const inst& op, const Rename_entry_tag& r) {
  return ((op.read_from_unit ^ 1) | op.prefetch | (r.written_from_unit ^ 1)) == 0 && r.wid != 0 && op.fxu != 0;
}

// The back-to-back rule of a fixed-point consumer reading a fixed-point
// result: sets `stopped_fx_b2b` to whether the rule delays the source by a
// cycle, and returns it. False, leaving the mark, for any other source.
// InLine takes the rule's test in line (back_to_back_marked).
template <bool InLine = false>
[[gnu::always_inline]] inline bool back_to_back_delays(mapper& map, const inst& op, const Rename_entry_tag& r,
                                                       Cycle now) {
  if (!back_to_back_concerns(op, r)) return false;
  if constexpr (InLine) return back_to_back_marked(map, op, r, now);
  return back_to_back_blocks(map, op, r, now);
}

// For a written source read by an operation other than a branch, the most
// the rules of source_timing add to the delay they start from or set: 3 for a
// condition-register or link register source, 1 for a fixed-point result read
// across halves or through the fixed-exception register, 1 for that register
// read from a load, 5 for an estimate, 1 for the back-to-back rule, 1 for a
// store's data, 1 for a general register written with the fixed-exception
// register (the not-ready delay of a condition register applies to a source
// written in the cycle before only); and the most they take off: 1 for a
// result of class 26 (the early take of an aligned producer applies to a
// source written 6 cycles before only).
inline constexpr std::int64_t kMostAddedWritten = 3 + 1 + 1 + 5 + 1 + 1 + 1;
inline constexpr std::int64_t kMostTaken = 1;

// The first test of ready_whatever_delay below, which reads no table: the
// producer has written, with no mfspr delay, more cycles ago than the most
// delay the rules can give to the smallest start (7).
inline bool written_beyond_rules(const Rename_entry_tag& r, Cycle now) {
  return r.written != 0 && r.mfspr == 0 && static_cast<std::int64_t>(now) - r.written > 7 + kMostAddedWritten;
}

// True when source_timing is sure to give a delay that makes a source whose
// producer has written, with no mfspr delay and read by an operation other
// than a branch, ready before now: it was written more cycles ago than the
// most delay its rules can give, and not so few that the least delay would
// reach before cycle 0. False for any other source. Inline: the source test
// asks it of most sources it meets.
//
// Each delay the rules start from or set must lie in [low, high): below high
// for the most (age > delay + kMostAddedWritten), at or above low for the
// least (written + delay - kMostTaken >= 0); the fixed start 7 is below high
// once written_beyond_rules holds, and the fixed 5 at or above low where the
// write time is at least kMostTaken - 5. Two compares a delay, in place of
// the largest and the least of them worked out first.
inline bool ready_whatever_delay(const mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  if (!written_beyond_rules(r, now) || r.written < kMostTaken - 5) return false;
  const std::int64_t low = kMostTaken - r.written;
  const std::int64_t high = static_cast<std::int64_t>(now) - r.written - kMostAddedWritten;
  const auto within = [&](std::int64_t delay) { return delay >= low && delay < high; };
  const std::int64_t rfu = op.read_from_unit;
  // The delays the rules start from or set: the producer's own, one across
  // halves, the load's.
  return within(map.reg_ready[r.written_from_unit][rfu].delay) && within(map.reg_ready[1][rfu].delay + 1) &&
         within(map.reg_ready[0][rfu].delay);
}

// Producer classes whose results a dispatch-aligned consumer takes a cycle early.
inline bool aligned_producer(std::int64_t wfu) {
  switch (wfu) {
    case 2: case 10: case 11: case 15: case 17: case 18: case 21: case 22: case 23: case 24: return true;
    default: return false;
  }
}

// The condition-register penalty of a compare-like producer: none for a
// compare without record bit or an immediate logical compare, one cycle for
// the move to the condition register, two otherwise.
std::int64_t cr_producer_penalty(std::int64_t image);

// Computes the delay of source entry r for the operation in cycle now, and
// leaves the source's write time in the mapper's `rename_written` (read by the
// next source, and by the next call, through one rule). Also sets
// `stopped_fx_b2b` when the back-to-back rule delays the source. Inline: the
// source test runs it for each source it times, and a call returned the
// timing through memory.
[[gnu::always_inline]] inline SourceTiming source_timing(mapper& map, const inst& op, const Rename_entry_tag& r,
                                                         Cycle now) {
  const stat_& st = stat_of(map);
  const std::int64_t wfu = r.written_from_unit;
  const std::int64_t rfu = op.read_from_unit;
  const std::int64_t raw = r.raw_reg;
  const std::int64_t arch = r.arch_reg;
  const Cycle dispatched = cyc(op.cycle_dispatched);
  SourceTiming t;
  std::int64_t& x = t.x;

  x = map.reg_ready[wfu][rfu].delay;
  if (op.opcode == 31 && op.opcode_ext == 51 && wfu != 0) x = 7;
  if (wfu == 19 && cyc(r.uq_issued) + 4 < now && other_half(op, r)) x = map.reg_ready[1][rfu].delay + 1;
  if (shows(st, st.issue_debug > 4))
    std::fprintf(stderr, "id %d trace %d in get_sources %d -> %d dealy %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(wfu), as_int(rfu), as_int(x), time_now());

  if (!kFourThreads && dispatched + 5 == now && cyc(r.written) + 6 == now) {
    if (shows(st, st.issue_debug > 14))
      std::fprintf(stderr, "id %d trace %d issue aligned dsp_cycle %d written %d read %dat %f\n", as_int(op.id),
                   as_int(op.trace), as_int(op.cycle_dispatched), as_int(wfu), as_int(rfu), time_now());
    if (aligned_producer(wfu) && rfu != 2 && rfu != 7) {
      --x;
      if (shows(st, st.issue_debug > 14))
        std::fprintf(stderr, "id %d trace %d moved x %d at %f\n", as_int(op.id), as_int(op.trace), as_int(x),
                     time_now());
    }
  }
  if ((rfu == 6 || rfu == 7) && wfu == 26) --x;
  if (wfu == 20) {
    const Iop_issued_tag& last = map.iop_issued[op.trace][op.id % 256];
    if (last.id == op.id && now >= cyc(last.issue_time) + 8) x = map.reg_ready[0][rfu].delay;
  }
  const bool link_or_count = raw == kLkctPool && (arch == 0 || arch == 1);
  if (link_or_count && rfu == 4 && (wfu == 1 || wfu == 19)) x += 2;
  if (link_or_count && rfu == 4 && wfu == 3) {
    const Cycle d = dispatched + 1 - cyc(r.written);
    if (d < 3) x = 5;
    if (d == 3) x = 6;
  }
  if (rfu == 3 && (wfu == 1 || wfu == 19)) {
    if (raw == kCrPool && (op.bcp8 == 0 || op.bcp8 > 9)) {
      if (op.dtag != r.dtag && (op.id > kLastTracedId || (op.issue_flag & 0x10) == 0)) x += 1;
      if (cyc(r.written) + 1 == now && dispatched == now - 2) x += 100000000;  // not ready in this cycle
      x += cr_producer_penalty(r.image);
    }
    if (raw == kLkctPool && arch == 0) x += 2;
    if (raw == kLkctPool && arch == 1 && op.br_type > 5) x += 2;
    if (raw == kLkctPool && arch == 1 && op.br_type == 3) x += 3;
  }
  if (wfu > 4 && wfu <= 9 && rfu == 1 && (other_half(op, r) || map.issueing_fx_ops_to_lsu != 0 || r.xer_write != 0))
    x += 1;
  if (raw == kXerPool && wfu == 0 && rfu == 1) x += 1;
  if (r.vmx_fp_est == 1) x += 5;
  if (back_to_back_delays(map, op, r, now)) x += 1;
  if (r.mfspr != 0) {
    x = mfspr_delay(op, r);
    if (x < 0) {
      t.bad_line = __LINE__;
      return t;
    }
  }
  if (op_kind(op.etype) == kBranchKind) {
    const Cycle ready = cyc(r.written) + cyc(x);
    const Cycle start = cyc(op.cycle_dispatch);
    if (start == dispatched) {
      if (ready - start == 1) t.y = 1;
      if (ready == start) t.y = 2;
    } else if (ready == start) {
      t.y = 1;
    }
  }
  if (dispatched == now - 4 && wfu == 2 && x == 7 && map.rename_written != 0 && now == cyc(map.rename_written) + 6)
    x = 6;
  if (wfu == 2 && rfu == 2 && op.access == 2) x += 1;
  if (rfu == 1 && wfu == 0 && r.xer_write != 0 && raw == kGprPool) x += 1;
  map.rename_written = r.written;
  if constexpr (kFourThreads) {
    if (now - cyc(r.lsu_start_time) < 4) {
      map.rename_written = r.lsu_start_time - 2;
      if (shows(st, st.issue_debug > 3))
        std::fprintf(stderr, "id %d trace %d using lsu_start time %d x %d at %f\n", as_int(op.id), as_int(op.trace),
                     as_int(r.lsu_start_time), as_int(x), time_now());
    }
  }
  if (op.bcp8 != 0 && raw == kCrPool) {
    t.y = 0;
    if (!short_branch_rule(op, r, x, map.rename_written)) t.bad_line = __LINE__;
  }
  return t;
}

// True when source_timing is sure to give no branch delay (`y` 0) to a
// source whose producer has not written and that has no mfspr delay: the
// branch delay needs the delay itself (the write time being 0) to meet the
// operation's dispatch cycle, and the delay stays below a bound taken from
// the bypass table. False for any other source.
bool leaves_no_branch_delay(const mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now);

}  // namespace model::operands
