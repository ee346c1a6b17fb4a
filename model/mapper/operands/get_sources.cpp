// The source test at issue: every source of the operation must be readable by
// its pipe in this cycle, judged from the timing stamps of the source's rename
// entry.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/dispatch_group.hpp"
#include "model/mapper/operands/settled_sources.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/operands/source_timing.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::operands {
namespace {

using namespace kernel;

// ReadyCheckChain comes only from a write time that has been reached and still needs
// load_chain_confirmed; Ready skips that check.
enum class Verdict { Fail, Ready, ReadyCheckChain };

// The four-thread core's test of an entry taken by another writer.
[[maybe_unused]] bool rewritten(const inst& op, const Inst_read_tag& rec, const Rename_entry_tag& r) {
  return rec.inst_wid != r.wid || rec.inst_wid == 999999999 || r.trace_reg != op.trace;
}

// A recently withdrawn value may pass on its old write time.
Verdict withdrawn_value(const mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  const stat_& st = stat_of(map);
  if (!recently_withdrawn(r, now)) return Verdict::Fail;
  if (shows(st, st.issue_debug > 3))
    std::fprintf(stderr, "id %d testing with written_old %d x %d y %d cycle_in_q %d at %f\n", as_int(op.id),
                 as_int(r.old_written), as_int(op.x), as_int(op.y), as_int(op.cycle_in_q), time_now());
  // An entry with `unset_delay_load` below 2 asks for six cycles in the queue, unless the
  // operation entered at most two cycles after the old write. At cycle 200 with an old write at
  // 190, entry at 195 fails (195 > 194 and 193 > 190), while entry at 192 meets the condition.
  const Cycle g = r.unset_delay_load < 2 ? 6 : 0;
  const Cycle in_q = cyc(op.cycle_in_q);
  const Cycle old = cyc(r.old_written);
  if (old != 0 && old + cyc(op.x) + cyc(op.y) <= now && (in_q <= now - g || in_q - 2 <= old)) {
    if (shows(st, st.issue_debug > 3))
      std::fprintf(stderr, "let pass id %d trace %d wid -- at %f\n", as_int(op.id), as_int(op.trace), time_now());
    return Verdict::Ready;
  }
  return Verdict::Fail;
}

// Steps that decide a source from its write time (the ones the four-thread
// dispatch-group rule replaces).
Verdict decide(mapper& map, inst& op, const Inst_read_tag& rec, const Rename_entry_tag& r, Cycle now) {
  const stat_& st = stat_of(map);
  if (shows(st, st.issue_debug > 3)) {
    std::fprintf(stderr, "checking id %d trace %d rename_written %d ", as_int(op.id), as_int(op.trace),
                 as_int(map.rename_written));
    std::fprintf(stderr, "wid %d x %d y %d at %f\n", as_int(r.wid), as_int(op.x), as_int(op.y), time_now());
  }
  // In the four-thread core a stale source gets no pass here; the rewritten test below looks at
  // the entry's writer once the source has failed.
  if (!kFourThreads && stale(op, rec, r)) return Verdict::Ready;
  if (r.blind_issue != 0) {
    if (shows(st, st.issue_debug > 3))
      std::fprintf(stderr, "rename.blind_issue > 0 so skip id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                   time_now());
    return Verdict::Ready;
  }
  const Cycle written = cyc(map.rename_written);
  // Zero means no write time and must be excluded, or 0 + x + y would count as long past. Written
  // at 120 with `x` 3 and `y` 1, the source is readable from cycle 124.
  if (written != 0 && written + cyc(op.x) + cyc(op.y) <= now) return Verdict::ReadyCheckChain;
  const Verdict v = op_kind(op.etype) == kBranchKind ? Verdict::Fail : withdrawn_value(map, op, r, now);
  if constexpr (kFourThreads) {
    // A failed source whose entry has changed writer or thread ends the run instead of leaving the
    // operation to wait.
    if (v == Verdict::Fail && rewritten(op, rec, r) && op.id <= kLastTracedId) {
      std::fprintf(stderr,
                   " get_sources register disapeared id %d trace %d writter was id %d now id %d tr %d  t "
                   "%f \n",
                   as_int(op.id), as_int(op.trace), as_int(rec.inst_wid), as_int(r.wid), as_int(r.trace_reg),
                   time_now());
      java_exit(time_now());
    }
  }
  return v;
}

// A load's dependant may not read the load's target in the load's first
// cycles in its pipe.
bool load_start_hold(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now) {
  const stat_& st = stat_of(map);
  const Cycle in_q = cyc(op.cycle_in_q);
  // A kFprPool source is held one cycle longer if the operation entered the queue in this cycle or
  // the last: with `lsu_start_time` 100 and entry at 101, cycle 102 still fails, where a source
  // from another pool passes.
  const Cycle e = (now <= in_q + 1 && r.raw_reg == kFprPool) ? 1 : 0;
  if (now <= in_q + 2 && r.written_from_unit == 0 && r.not_in_amc == 0 && now <= cyc(r.lsu_start_time) + 1 + e) {
    if (shows(st, st.issue_debug > 3))
      std::fprintf(stderr, "id %d trace %d fail source check lsu_start %d + %d ccyle_in_q %d at %f\n", as_int(op.id),
                   as_int(op.trace), as_int(op.x), as_int(op.y), as_int(op.cycle_in_q), time_now());
    return true;
  }
  if (shows(st, st.issue_debug > 3))
    std::fprintf(stderr, "id %d trace %d pass source check lsu_start %d raw_reg %d cycle_in_q %d at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.x), as_int(r.raw_reg), as_int(op.cycle_in_q), time_now());
  // The comparison is strict, so a value whose delay ends in this very cycle is not counted. The
  // count stands even if the chain test that follows fails the source.
  if (r.raw_reg == kFprPool && cyc(map.rename_written) + cyc(op.x) < now) ++(op.myside == 0 ? op.val1 : op.val2);
  return false;
}

struct Outcome {
  bool ready = false;
  int bad_line = 0;
};

// The first source that fails ends the walk, and marks or counts left by earlier sources are not
// rolled back. The operation's `x` and `y` are working storage, rewritten for each source that
// reaches the timing step.
Outcome sources_ready(mapper& map, inst& op) {
  stat_& st = stat_of(map);
  const Cycle now = cycle();
  bool group_rule = false;
  if constexpr (kFourThreads) {
    if (op_kind(op.etype) != kBranchKind) {
      const EarlyIssue e = early_issue_test(map, op, now);
      // `bad_line` is tested first: such a result has `refuse` false and would otherwise read as
      // permission.
      if (e.bad_line != 0) return {false, e.bad_line};
      if (e.refuse) return {};
      // Age three is the last under the group rule; from age four on, and for branches or a
      // nonzero `prefetch`, decide() judges by write time.
      group_rule = op.prefetch == 0 && now <= cyc(op.cycle_dispatched) + 3;
    }
    op.should_fail = 0;
  } else if (st.load_chain_debug > 1) {
    op.should_fail = 0;
  }
  for (int k = 0; source_filled(op, k); ++k) {
    const Inst_read_tag& rec = op.read[k];
    const Rename_entry_tag& r = *entry_of(rec.rename);
    if (fails_unwritten(map, op, rec, r, now)) {
      leave_unwritten(map, op, r, now);
      return {};
    }
    if (settled(map, op, k, r, now)) {
      // A settled source is decided here alone, without the timing, load-start and chain steps. On
      // failure `y` is cleared, as it may still hold an earlier source's value.
      if (pass_settled(map, op, r, now)) continue;
      op.y = 0;
      op.x = r.type;
      return {};
    }
    const SourceTiming t = source_timing(map, op, r, now);
    if (t.bad_line != 0) return {false, t.bad_line};
    op.x = t.x;
    op.y = t.y;
    Verdict v = Verdict::Ready;
    // Under the group rule `v` stays Ready, so of the checks below only the load-start hold can
    // fail the source; the rule's own answer waits for dispatch_group_result after the loop.
    if (group_rule) {
      if (const int bad = dispatch_group_rule(map, op, r, now)) return {false, bad};
    } else {
      v = decide(map, op, rec, r, now);
    }
    if (v != Verdict::Fail && load_start_hold(map, op, r, now)) v = Verdict::Fail;
    const bool chain_failed = v == Verdict::ReadyCheckChain && !load_chain_confirmed(map, op, r, now);
    if (v == Verdict::Fail || chain_failed) {
      if (!chain_failed && shows(st, st.issue_debug > 3))
        std::fprintf(stderr, "Last Fail check id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), time_now());
      op.x = r.type;
      return {};
    }
  }
  if (group_rule && !dispatch_group_result(map, op, now)) return {};
  if (shows(st, st.load_chain_debug > 1 && op.should_fail != 0))
    std::fprintf(stderr, "Letting op %d trace %d through get sources even with load_chain fail at %f\n", as_int(op.id),
                 as_int(op.trace), time_now());
  return {true, 0};
}

}  // namespace

bool source_test(mapper& map, inst& op) {
  const Outcome o = sources_ready(map, op);
  // A case with no rule is reported as a body failure, and `ready` is false as well.
  if (o.bad_line != 0) kernel::fail_body(15, o.bad_line);
  return o.ready;
}

namespace {

// A debug print of the operation's sources; nothing in the model calls it.
bool my_sources_are(Ctx c) {
  const inst& op = *c.data<inst>();
  const Cycle now = cycle();
  for (int k = 0, n = filled_sources(op); k < n; ++k) {
    const Rename_entry_tag& r = *entry_of(op.read[k].rename);
    // Looks one cycle ahead and leaves out the bypass delay, so a source written at 101 prints as
    // rdy at cycle 100 even where the source test would still refuse it.
    const bool ready = r.written != 0 && cyc(r.written) <= now + 1;
    std::fprintf(stderr, ready ? " id %d rdy from id %d " : " id %d not from id %d ", as_int(op.id), as_int(r.wid));
    std::fprintf(stderr, " written_t %d ", as_int(r.written));
    std::fprintf(stderr, " from_unit %d ", as_int(r.written_from_unit));
    std::fprintf(stderr, " arch_reg %d time %f \n", as_int(r.arch_reg), time_now());
  }
  return true;
}

const bool defined = define_method<&get_sources>(methods::mapper::get_sources_inst) &&
                     define_method<&my_sources_are>(methods::mapper::my_sources_are_inst);

}  // namespace
}  // namespace model::operands
