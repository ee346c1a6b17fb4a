// The source recheck at the register-read stage of a pipe, and the
// write-after-read test against the fixed-point issue queue.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/bypass_rules.hpp"
#include "model/mapper/operands/dual_swap.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/rename/sar_reads.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::operands {
namespace {

using namespace kernel;

constexpr std::int64_t kRecheckReject = 0x334, kRecheckBypass = 0x335;

// The first in-flight pair swap that holds a vector operation or a store, or -1.
[[maybe_unused]] int dual_swap_conflict(const mapper& map, const inst& op, Cycle now) {
  // Only operations with etype bit 0x20 or with access 2 can be held, and only while issue_flag
  // bit 0x4 is clear. The rest get -1 without a search.
  if (((op.etype & 0x20) == 0 && op.access != 2) || (op.issue_flag & 0x4) != 0) return -1;
  return dual_swap_in_flight(map, op, now);
}

// The distance in cycles from issue to the register read of the operation's pipe.
std::int64_t pipe_distance(const inst& op) {
  // Vector operations take their distance from their own stage, the others from the unit they read
  // for. The unit groups below do not overlap, so at most one addition applies: unit 1 gives 3 (2
  // in the four-thread build), and an unlisted unit such as 10 gives 0.
  if (op.vmx_type != 0) return op.stage - 1;
  const std::int64_t rfu = op.read_from_unit;
  std::int64_t d = 0;
  if (rfu == 0 || rfu == 1 || (rfu >= 5 && rfu <= 9) || rfu == 19 || rfu == 20) d += kFourThreads ? 2 : 3;
  if (rfu == 2 || rfu == 17 || rfu == 18 || (rfu >= 21 && rfu <= 24) || rfu == 26) d += 2;
  if (rfu == 3) d += 2;
  if (rfu == 4) d += 2;
  return d;
}

bool other_side(const inst& op, const Rename_entry_tag& r) {
  if constexpr (kFourThreads) return op.myside != r.side;
  // Sides pair up as 0 with 1 and 2 with 3, so sides 1 and 2 count as different although they are
  // neighbours.
  return op.myside / 2 != r.side / 2;
}

// A source whose entry no longer holds the value read at issue: counted, and
// readable only through a granted bypass of the backing store. Returns false
// for a swap state with no rule.
[[maybe_unused]] bool stale_source(mapper& map, const inst& op, const Inst_read_tag& rec, const Rename_entry_tag& r) {
  // The answer true means only that the swap state has a rule. The verdict travels in
  // map.rename_written, which recheck_source reads back for its readiness test.
  stat_& st = stat_of(map);
  const int kind = r.raw_reg == kGprPool ? 22 : r.raw_reg == kFprPool ? 23 : 0;
  if (kind != 0) {
    ++st.AMC_stats[op.trace_grup][op.trace][kind].count;
    ++st.AMC_stats[op.trace_grup][all_threads_row()][kind].count;
  }
  const bool print = shows(st, st.amc_debug != 0);
  if (print)
    std::fprintf(stderr, "REJECT RECHECK SOURCES - swap %d id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                 as_int(rec.swap_requested), as_int(op.id), as_int(op.trace), as_int(op.trace_grup),
                 as_int(op.trace_grup_vsx), time_now());
  switch (rec.swap_requested) {
    case 0:
    case 1:
      // Zero reads as not written, so the source is rejected although this returns true.
      map.rename_written = 0;
      op_milestone(kRecheckReject, op);
      return true;
    case 2:
      map.rename_written = 0;
      op_milestone(kRecheckReject, op);
      if (print)
        std::fprintf(stderr, "REJECT RECHECK SOURCES SWAP2 - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), time_now());
      return true;
    case 3:
      // One stands for a write at cycle 1, so the source passes as soon as 1 + x <= now.
      map.rename_written = 1;  // the value comes by the granted bypass
      op_milestone(kRecheckBypass, op);
      if (print)
        std::fprintf(stderr, "BYPASS RECHECK SOURCES - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), time_now());
      return true;
    default:
      return false;
  }
}

// good false with bad_line 0 is an ordinary reject. A nonzero bad_line is a model failure, which
// recheck_sources hands to fail_body.
struct Recheck {
  bool good = false;
  int bad_line = 0;
};

// One source at its register read, with the recheck delay x.
Recheck recheck_source(mapper& map, inst& op, const Inst_read_tag& rec, const Rename_entry_tag& r, Cycle now) {
  stat_& st = stat_of(map);
  const std::int64_t wfu = r.written_from_unit;
  // x adds up the cycles that must pass between the producer's write and this read. With a table
  // delay of 2, a pipe distance of 3 and one cycle for crossing sides, x is 6, and a value written
  // at 100 is good from cycle 106.
  std::int64_t x = map.reg_ready[wfu][op.read_from_unit].delay;
  // Replaces the table delay, so it has to come before the additions below.
  if (op.opcode == 31 && op.opcode_ext == 51 && wfu != 0) x = 7;
  if (r.vmx_fp_est == 1) x += 5;
  x += pipe_distance(op);
  map.stopped_fx_b2b = 0;
  if (r.mfspr != 0) {
    // Replaces the whole sum so far, pipe distance included. A negative answer is a failure, not a
    // reject.
    x = mfspr_delay(op, r);
    if (x < 0) return {false, __LINE__};
  }
  if (op.read_from_unit == 2 && op.access == 2 && wfu == 2) x += 1;
  // The mapper's copy, not the entry's own time, decides readiness below. It must be loaded before
  // the stale-entry handling, which may overwrite it.
  map.rename_written = r.written;
  if (wfu == 1 && op.fxu != 0 && r.wid != 0 && map.stopped_fx_b2b == 0 && other_side(op, r)) {
    x += 1;
    map.stopped_fx_b2b = 1;
  }
  if (!short_branch_rule(op, r, x, map.rename_written)) return {false, __LINE__};
  const bool rewritten = rec.inst_wid != r.wid || rec.inst_wid == 999999999 || r.trace_reg != op.trace;
  if constexpr (kFourThreads) {
    // A floating-point entry that now has another writer counts as written at cycle 1, so the
    // source does not wait for the new writer's result.
    if (r.raw_reg == kFprPool && r.wid != rec.inst_wid) {
      map.rename_written = 1;
      if (shows(st, st.issue_debug != 0))
        std::fprintf(stderr, "PASS RECHECK SOURCES - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), time_now());
    }
  } else if (r.not_in_amc != 0 || r.trace_reg != op.trace || r.wid != rec.inst_wid) {
    if (!stale_source(map, op, rec, r)) return {false, __LINE__};
  }
  // Leaves the delay in the operation for a source that passes. A reject replaces it with the
  // entry's type.
  op.x = x;
  if (shows(st, st.issue_debug != 0)) {
    std::fprintf(stderr, "id %d trace %d trace x %d written %d", as_int(op.id), as_int(op.trace), as_int(x),
                 as_int(map.rename_written));
    std::fprintf(stderr, " inst_wid %d", as_int(rec.inst_wid));
    std::fprintf(stderr, " rename.trace_reg %d", as_int(r.trace_reg));
    std::fprintf(stderr, " not_in_amc %d", as_int(r.not_in_amc));
    std::fprintf(stderr, " rename.wid %d at %f\n", as_int(r.wid), time_now());
  }
  const Cycle written = cyc(map.rename_written);
  // The zero test is needed because 0 + x <= now would soon hold for a value that was never
  // written.
  if (written != 0 && written + cyc(x) <= now) return {true, 0};
  if constexpr (kFourThreads) {
    // Reached only when the source is not ready: a traced operation whose entry has changed hands
    // would wait for a value that is gone, so the run ends here.
    if (map.ready_get_sources == 0 && op.id <= kLastTracedId && rewritten) {
      std::fprintf(stderr,
                   " recheck_sources register disapeared id %d trace %d writter was id %d now id %d tr %d  "
                   "t %f \n",
                   as_int(op.id), as_int(op.trace), as_int(rec.inst_wid), as_int(r.wid), as_int(r.trace_reg),
                   time_now());
      java_exit(time_now());
    }
    // The reject was expected: it counts in column 7 and the flag is cleared. recheck_sources
    // counts an expected reject that did not happen in column 6.
    if (op.should_fail != 0) {
      op.should_fail = 0;
      count_dsp_bypass(st, op.trace, 7);
    }
  }
  op.x = r.type;
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "REJECT @ recheck id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), time_now());
  return {};
}

// Accepts the operation only if every filled source passes, and stops at the first that does not.
// False covers both a reject and a failure. An operation with rq set passes unchecked.
bool recheck_sources(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  if (op->rq != 0) return true;
  if constexpr (!kFourThreads) {
    // Tested before any source is looked at, so a held operation leaves with x = 4 and without
    // running the backing-store checks.
    const int dual = dual_swap_conflict(*map, *op, cycle());
    if (dual >= 0) {
      if (shows(st, st.amc_debug != 0))
        std::fprintf(stderr, "matched check swap_dual_issue[%d] id %d -trace %d trace_grup %d at %f\n", dual,
                     as_int(op->id), as_int(op->trace), as_int(op->trace_grup), time_now());
      op->x = 4;
      op_milestone(kRecheckReject, *op);
      return false;
    }
    run_built<methods::mapper::check_reads_amc_inst, &check_reads_amc>(c.object);
    if (failed()) return false;
    run_now<methods::mapper::check_bypass_amc_inst>(c.object);
    if (failed()) return false;
  }
  // Read once, so that all sources are judged against the same cycle.
  const Cycle now = cycle();
  for (int k = 0; source_filled(*op, k); ++k) {
    const Recheck r = recheck_source(*map, *op, op->read[k], *entry_of(op->read[k].rename), now);
    if (r.bad_line != 0) {
      fail_body(15, r.bad_line);
      return false;
    }
    if (!r.good) return false;
  }
  if (shows(st, st.load_chain_debug > 1 && op->should_fail != 0))
    std::fprintf(stderr, "WTF!!!! id %d trace %d should have failed recheck but did not at %f\n", as_int(op->id),
                 as_int(op->trace), time_now());
  if constexpr (kFourThreads) {
    if (op->should_fail != 0) {
      op->should_fail = 0;
      count_dsp_bypass(st, op->trace, 6);
    }
  } else if (test_now<methods::mapper::check_not_in_amc_inst>(c.object)) {
    const bool load_store_or_vector = op_kind(op->etype) == 2 || op->vmx_type != 0;
    // Overwrites the delay the loop left in x, just before log_sar_bypass_inst runs on the same
    // object.
    op->x = load_store_or_vector ? 2 : op->fx_on_lsu == 0 ? op->fxu : 0;
    run_now<methods::mapper::log_sar_bypass_inst>(c.object);
  }
  return !failed();
}

// Sets `j` when an older operation waiting in the fixed-point issue queue
// reads the general register `reg`; nothing in the model calls it.
bool test_gpr_war(Ctx c) {
  // The answer is in op->j, which is only ever set to 1 here, so it must be 0 beforehand. The
  // return value is true either way.
  const auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  if (op->reg >= kNoRegister) return true;
  for (const auto& half : map->fx_slot) {
    for (const Fx_slot_tag& slot : half) {
      const auto* mail = static_cast<const std::int64_t*>(slot.exec.addr);
      // Skips empty slots, the operation itself and younger ones, and slots whose exec word is 1
      // or less. The null test must precede the read through mail.
      if (slot.iid == 0 || slot.iid >= op->id || mail == nullptr || *mail <= 1) continue;
      for (const Read_tag& copy : slot.read) {
        const Rename_entry_tag* r = entry_of(copy.rename);
        // The first empty source record ends the slot's scan.
        if (r == nullptr) break;
        if (r->raw_reg == kGprPool && r->arch_reg == op->reg) op->j = 1;
      }
    }
  }
  return true;
}

const bool defined = define_method<&recheck_sources>(methods::mapper::recheck_sources_inst) &&
                     define_method<&test_gpr_war>(methods::mapper::test_gpr_WAR_inst);

}  // namespace
}  // namespace model::operands
