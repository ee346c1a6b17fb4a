// A source whose producer has not written: the source test's short way to
// fail it, in line for the source test and for the readiness census's probes
// that their first source decides.
#pragma once

#include <cassert>

#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/source_timing.hpp"

namespace model::operands {

// The entry no longer holds the value the operation read: cast out of the
// register cache, another thread's, or taken by a younger writer.
inline bool stale(const inst& op, const Inst_read_tag& rec, const Rename_entry_tag& r) {
  return r.not_in_amc == 1 || r.trace_reg != op.trace || r.wid != rec.inst_wid;
}

// The value was withdrawn recently enough to be judged by its old write time.
// The extra cycle `b` is worked out without a branch: the entry's side bit
// changes from one source to the next as if at random.
inline bool recently_withdrawn(const Rename_entry_tag& r, Cycle now) {
  const std::int64_t wfu = r.written_from_unit;
  const Cycle b = static_cast<Cycle>(r.side & 1) & static_cast<Cycle>((wfu == 0) | (r.fxonls != 0));
  const Cycle unset = cyc(r.unset_time);
  return now - 2 - b <= unset || (r.unset_delay_load == 0 && wfu == 0 && now - 3 - b <= unset) ||
         (r.unset_delay_load > 1 && wfu == 0 && now - cyc(r.unset_delay_load) <= unset);
}

// Whether the source test's debug lines print in this cycle, which turns its
// short ways off.
inline bool test_lines_show(const mapper& map) {
  const stat_& st = stat_of(map);
  return shows(st, st.issue_debug > 3);
}

// How a short way learns whether the test's lines print: it asks; or the
// caller has found them off for the cycle (kOff), as a caller that runs many
// short ways in a cycle does once (the readiness census: nothing its probes
// run writes a debug switch).
enum class Lines { kAsk, kOff };

// How a short way meets a branch consumer or a condition-register source
// (which the short-forward-branch rule may concern): as the whole test does
// (the branch unit, the source test, the queue waits); or not at all, leaving
// the operation to the whole test (the readiness census, whose short ways
// meet neither in the shipped runs), so that the branch delay's call and the
// `bcp8` test stay off the census's lines.
enum class Branches { kDecide, kLeave };

// Whether a short way with B leaves a source to the whole test for its
// condition-register or short-forward-branch rules.
template <Branches B>
inline bool leaves_branch_rules(const inst& op, const Rename_entry_tag& r) {
  return B == Branches::kLeave ? r.raw_reg == kCrPool : short_branch_source(op, r);
}

// A source whose producer has not written fails whatever its delay, unless
// it reads a stale entry or is marked for blind issue, or (other than for a
// branch) the producer withdrew its value of late. With no mfspr delay or
// condition-register branch rule (whose errors depend on the delay), the
// delay is then needed by nothing but the debug lines and a branch's delay:
// the test may leave the source's timing out when the branch delay is sure
// to be 0. B says how the caller meets branches and condition registers.
template <Lines L = Lines::kAsk, Branches B = Branches::kDecide>
[[gnu::always_inline]] inline bool fails_unwritten(const mapper& map, const inst& op, const Inst_read_tag& rec,
                                                  const Rename_entry_tag& r, Cycle now) {
  if (kFourThreads || r.written != 0 || r.mfspr != 0 || leaves_branch_rules<B>(op, r) || r.blind_issue != 0 ||
      stale(op, rec, r) || (L == Lines::kAsk && test_lines_show(map)))
    return false;
  if (op_kind(op.etype) != kBranchKind) return !recently_withdrawn(r, now);
  return B == Branches::kDecide && leaves_no_branch_delay(map, op, r, now);
}

// How a short way takes the back-to-back rule of the unwritten source it
// leaves: in line; left out, the caller having set the operation's prefetch
// mark, under which the rule never applies and leaves its mark (the mark's
// load again after the write of `rename_written` would cost the test in
// full); or left to the caller, which takes it later on the operation's
// fields as they are now (the readiness census: back_to_back_marked).
enum class BackToBack { kInLine, kPrefetching, kCaller };

// What the timing and the failed test leave of a source that fails_unwritten
// fails, the back-to-back rule as Rule says.
template <BackToBack Rule = BackToBack::kInLine>
[[gnu::always_inline]] inline void leave_unwritten(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now) {
  map.rename_written = 0;
  if constexpr (Rule == BackToBack::kPrefetching)
    assert(op.prefetch != 0);
  else if constexpr (Rule == BackToBack::kInLine)
    back_to_back_delays<true>(map, op, r, now);
  op.y = 0;
  op.x = r.type;
}

// Whether the operation has a first source and its producer has not written:
// fails_first_unwritten is false for any other.
inline bool first_source_unwritten(const inst& op) {
  return source_filled(op, 0) && entry_of(op.read[0].rename)->written == 0;
}

// Whether the operation has a second source and its first source's producer
// wrote long enough ago for the source to be settled: fails_unwritten_past_settled
// is false for any other operation whose first source has written.
inline bool first_source_may_settle(const inst& op, Cycle now) {
  return source_filled(op, 0) && source_filled(op, 1) && written_beyond_rules(*entry_of(op.read[0].rename), now);
}

// The source test when its first source decides it: true, leaving all the
// test leaves, when the test fails on that source as one whose producer has
// not written (the four-thread core's test never does so); false, leaving
// nothing, when the test goes on past it. Rule as for leave_unwritten, L and
// B as for fails_unwritten.
template <BackToBack Rule, Lines L = Lines::kAsk, Branches B = Branches::kDecide>
[[gnu::always_inline]] inline bool fails_on_first_unwritten(mapper& map, inst& op, Cycle now) {
  if (!source_filled(op, 0)) return false;
  const Rename_entry_tag& r = *entry_of(op.read[0].rename);
  if (!fails_unwritten<L, B>(map, op, op.read[0], r, now)) return false;
  if (stat_of(map).load_chain_debug > 1) op.should_fail = 0;
  leave_unwritten<Rule>(map, op, r, now);
  return true;
}
[[gnu::always_inline]] inline bool fails_first_unwritten(mapper& map, inst& op, Cycle now) {
  return fails_on_first_unwritten<BackToBack::kInLine>(map, op, now);
}

}  // namespace model::operands
