// Sources written long enough ago that no rule of the source test holds
// them: the steps the test is sure to take for them, and the test's short way
// to fail an operation on an unwritten source behind such sources.
#pragma once

#include <cstdio>

#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/source_timing.hpp"
#include "model/mapper/operands/unwritten_source.hpp"

namespace model::operands {

// The loads the value depends on must have written in their confirmed
// cycles; returns false when an unconfirmed load fails the source.
[[gnu::always_inline]] inline bool load_chain_confirmed(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now) {
  // An empty list passes before the debug switches are read; a settled
  // source seldom has a list (on lz 0.6% of the source test's, fewer of the
  // census's).
  if (no_load_deps(r)) [[likely]]
    return true;
  stat_& st = stat_of(map);
  const bool print = shows(st, st.load_chain_debug != 0 || st.issue_debug > 3);
  for (const Load_dep_tag& e : filled_deps(r)) {
    const Cycle wt = cyc(e.write_time);
    if (wt + 2 > now || now - wt >= 20) continue;
    if (print)
      std::fprintf(stderr, "TEST - inst id %d trace %d checking load_dep write_time %d lsu_num %d at %f -> ",
                   as_int(op.id), as_int(op.trace), as_int(e.write_time), as_int(e.lsu_num), time_now());
    if (cyc(map.load_dep_write[e.lsu_num][wt % 32].xtime) == wt) {
      ++st.DEP_LOAD[1].count;
      if (print) std::fprintf(stderr, "PASS\n");
      continue;
    }
    ++st.DEP_LOAD[0].count;
    if (print) std::fprintf(stderr, "FAIL\n");
    if (st.load_chain_debug < 2) return false;
    ++op.should_fail;
  }
  return true;
}

// A source other than the last that the steps below are sure to pass, their
// debug lines off: written long enough ago that no delay of its timing holds
// it (ready_whatever_delay), neither stale nor blind, past the load-start
// hold, and with no branch delay or short-branch rule to apply. Its steps
// leave the write time, the back-to-back mark, the floating-point read count
// and the load-chain counts, which pass_settled leaves; the delay they leave
// in `x` and `y` the next source's steps replace (or a runtime error stops
// the run). In line, as pass_settled: the source test and the census's
// shortcut past settled sources both ask it of most sources they meet. L and
// B as for fails_unwritten.
template <Lines L = Lines::kAsk, Branches B = Branches::kDecide>
[[gnu::always_inline]] inline bool settled(const mapper& map, const inst& op, int k, const Rename_entry_tag& r,
                                           Cycle now) {
  return !kFourThreads && source_filled(op, k + 1) && ready_whatever_delay(map, op, r, now) &&
         op_kind(op.etype) != kBranchKind && r.blind_issue == 0 && !stale(op, op.read[k], r) &&
         !leaves_branch_rules<B>(op, r) && now > cyc(op.cycle_in_q) + 2 &&
         !(L == Lines::kAsk && test_lines_show(map));
}

// What the steps leave of a settled source but the back-to-back mark, which
// they neither read nor write, nor write what the rule reads; false when an
// unconfirmed load fails it.
[[gnu::always_inline]] inline bool pass_settled_unmarked(mapper& map, inst& op, const Rename_entry_tag& r,
                                                         Cycle now) {
  map.rename_written = r.written;
  if (r.raw_reg == kFprPool) ++(op.myside == 0 ? op.val1 : op.val2);
  return load_chain_confirmed(map, op, r, now);
}

// What the steps leave of a settled source; false when an unconfirmed load
// fails it. InLine takes the back-to-back rule's test in line.
template <bool InLine = false>
[[gnu::always_inline]] inline bool pass_settled(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now) {
  back_to_back_delays<InLine>(map, op, r, now);
  return pass_settled_unmarked(map, op, r, now);
}

// The source test when a source whose producer has not written stops it and
// only settled sources (written long enough ago that no delay holds them)
// come before it: true, leaving all the test leaves, when it fails there or
// on an unconfirmed load of a settled source's chain; false, leaving
// nothing, for any other operation. Besides what fails_first_unwritten reads
// of the operation, it reads `cycle_in_q` and every visited source's writer.
// The back-to-back rule as Rule says (leave_unwritten): a caller that takes
// it later takes it on `*concerned`, set where the test fails to the last
// visited source the rule concerns (left alone where it concerns none). In
// line: the readiness census asks it of every probe whose first source may
// be settled. L and B as for fails_unwritten.
template <BackToBack Rule = BackToBack::kInLine, Lines L = Lines::kAsk, Branches B = Branches::kDecide>
[[gnu::always_inline]] inline bool fails_unwritten_past_settled(mapper& map, inst& op, Cycle now,
                                                                const Rename_entry_tag** concerned = nullptr) {
  // The source that stops the test is found without side effects; what
  // pass_settled leaves no test before the stop reads.
  int k = 0;
  for (;; ++k) {
    if (!source_filled(op, k)) return false;
    const Rename_entry_tag& r = *entry_of(op.read[k].rename);
    if (fails_unwritten<L, B>(map, op, op.read[k], r, now)) break;
    if (!settled<L, B>(map, op, k, r, now)) return false;
  }
  if (stat_of(map).load_chain_debug > 1) op.should_fail = 0;
  static_assert(Rule != BackToBack::kPrefetching);
  const auto note = [&](const Rename_entry_tag& r) {
    if constexpr (Rule == BackToBack::kCaller)
      if (back_to_back_concerns(op, r)) *concerned = &r;
  };
  for (int j = 0; j < k; ++j) {
    const Rename_entry_tag& r = *entry_of(op.read[j].rename);
    note(r);
    const bool passed =
        Rule == BackToBack::kCaller ? pass_settled_unmarked(map, op, r, now) : pass_settled<true>(map, op, r, now);
    if (!passed) {
      op.y = 0;
      op.x = r.type;
      return true;
    }
  }
  const Rename_entry_tag& stop = *entry_of(op.read[k].rename);
  note(stop);
  leave_unwritten<Rule>(map, op, stop, now);
  return true;
}

}  // namespace model::operands
