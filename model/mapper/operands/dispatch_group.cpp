/*
 * Judges a newly dispatched operation by its age, the cycles since `cycle_dispatched`, instead of
 * by when its sources are written. Within one source test, early_issue_test clears two summaries
 * in the mapper, dispatch_group_rule folds each source into them and dispatch_group_result turns
 * them into the answer, so the three must run in that order. The rings link operations as well:
 * the rule stamps the two-cycle ring with the current cycle, and the early test of another
 * operation in that cycle looks for the stamp.
 */
#include "model/mapper/operands/dispatch_group.hpp"

namespace model::operands {
namespace {

using PairRing = Xtime_tag[8][2];

constexpr std::int64_t kFpKind = 2, kFxKind = 4, kLsKind = 8;

// The two-cycle (three-cycle) permission ring of the operation's kind, or
// null for a kind that has none.
PairRing* permission_ring(mapper& map, std::int64_t kind, bool three) {
  switch (kind) {
    case kLsKind: return three ? &map.allow_dsp_3_ls : &map.allow_dsp_2_ls;
    case kFxKind: return three ? &map.allow_dsp_3_fx : &map.allow_dsp_2_fx;
    case kFpKind:
    case 0: return three ? &map.allow_dsp_3_fp : &map.allow_dsp_2_fp;
    default: return nullptr;
  }
}

// The one-shot block ring of the kind, or null.
Block_dsp_3_fx_tag (*block_ring(mapper& map, const inst& op, std::int64_t kind))[10] {
  // Kind 0 needs a nonzero `vmx_type` to have a block ring, though permission_ring gives it the fp
  // ring in either case.
  if (kind == kFpKind || (kind == 0 && op.vmx_type != 0)) return map.block_dsp_3_fp;
  if (kind == kLsKind) return map.block_dsp_3_ls;
  if (kind == kFxKind) return map.block_dsp_3_fx;
  return nullptr;
}

// Ring slots are reused every 2 or 10 cycles, so only a stamp equal to the current cycle counts
// and older ones need no clearing.
bool holds(const Xtime_tag& e, Cycle now) { return cyc(e.xtime) == now; }

// The slot ring of a fixed-point operation tried on the load-store pipes
// three cycles after dispatch: false when its dispatch slot may not go.
bool slot_allowed(const mapper& map, const inst& op, Cycle now) {
  const std::int64_t s = op.myside;
  switch (op.groop_slot) {
    case 0: return false;
    case 1: return holds(map.allow_dsp_3_fxls_slot0[s][now % 10], now);
    case 2: return holds(map.allow_dsp_3_fxls_slot1[s][now % 10], now);
    case 3: return holds(map.allow_dsp_3_fxls_slot21[s][now % 10], now);
    default: return true;
  }
}

// The writer was dispatched in the operation's own group or the one before.
bool recent_neighbour(const inst& op, const Rename_entry_tag& r, Cycle newer_than) {
  // Both callers' bounds give the same window: for an operation dispatched in cycle 100, now - 4
  // at cycle 102 and now - 5 at cycle 103 are both 98, so the writer must date from cycle 99 or
  // later.
  const Cycle gap = cyc(op.dtag) - cyc(r.dtag_wid);
  return cyc(r.dsp_cycle) > newer_than && r.dtag_wid != 0 && gap <= 1;
}

}  // namespace

EarlyIssue early_issue_test(mapper& map, inst& op, Cycle now) {
  EarlyIssue e;
  const Cycle d = cyc(op.cycle_dispatched);
  const std::int64_t testing = map.testing_fx_ops_to_lsu;
  const std::int64_t kind = op_kind(op.etype);
  auto refuse = [&] {
    op.x = 4;
    e.refuse = true;
    return e;
  };
  // An older operation leaves before the summaries are cleared; the caller does not apply the
  // group rule to it.
  if (d + 3 < now) {
    if (testing == 3) return refuse();
    return e;
  }
  if ((map.block_lsu_bypass[op.myside].count != 0 && op.fxu == 0) || (op.issue_flag & 0x20) != 0 || testing == 1 ||
      testing == 2 || (op.bcp8 >= 1 && op.bcp8 <= 9))
    return refuse();
  op.x = 0;
  if (d == now - 1) {
    op.x = 4;
    if (testing != 0) return refuse();
  }
  if (d == now - 2) {
    if (testing != 0) return refuse();
    // Bit 0x8 picks the age at which permission is asked for: two cycles without it, three with
    // it.
    if ((op.issue_flag & 0x8) == 0) {
      PairRing* ring = permission_ring(map, kind, false);
      if (ring == nullptr) {
        e.bad_line = __LINE__;
        return e;
      }
      if (!holds((*ring)[op.myside][now % 2], now)) return refuse();
    }
  }
  if (d == now - 3) {
    if ((op.issue_flag & 0x8) != 0) {
      PairRing* ring = permission_ring(map, kind, true);
      if (ring == nullptr) {
        e.bad_line = __LINE__;
        return e;
      }
      if (!holds((*ring)[op.myside][now % 2], now)) return refuse();
    }
    if (auto* block = block_ring(map, op, kind)) {
      Block_dsp_3_fx_tag& b = block[op.myside][now % 10];
      if (cyc(b.xtime) == now && b.seen == 0) {
        b.seen = 1;  // only the first operation tested in the cycle is stopped
        return refuse();
      }
    }
    if (kind == kFxKind && testing != 0 && !slot_allowed(map, op, now)) return refuse();
  }
  // Here `x` is 4 only at age one, so this refuses a one-cycle-old operation that has no first
  // source.
  if (op.x == 4 && op.read[0].rename.addr == nullptr) {
    stat_& st = stat_of(map);
    count_dsp_bypass(st, op.trace, 0);
    count_dsp_bypass(st, op.trace, 9);
    return refuse();
  }
  map.block_get_sources = 0;
  map.ready_get_sources = 0;
  return e;
}

int dispatch_group_rule(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now) {
  const Cycle d = cyc(op.cycle_dispatched);
  if (d == now - 2) {
    if (recent_neighbour(op, r, now - 4)) {
      PairRing* ring = permission_ring(map, op_kind(op.etype), false);
      if (ring == nullptr) return __LINE__;
      (*ring)[op.myside][now % 2].xtime = word(now);
    } else {
      op.y = 1;
    }
  }
  if (d == now - 3 && !recent_neighbour(op, r, now - 5)) op.y = 1;
  if (op.y == 1) {
    // The value 2 sticks: one source with `y` other than 1 decides the call, whatever the order of
    // the sources.
    if (map.block_get_sources != 2) {
      map.block_get_sources = 1;
      op.should_fail = 1;
    }
  } else {
    map.block_get_sources = 2;
  }
  // Here 1 sticks instead, so 2 survives only if the write time plus delay has come for each
  // source: written at 50 with `x` 3 fits from cycle 53.
  if (map.rename_written != 0 && map.ready_get_sources != 1 && cyc(map.rename_written) + cyc(op.x) <= now)
    map.ready_get_sources = 2;
  else
    map.ready_get_sources = 1;
  return 0;
}

bool dispatch_group_result(mapper& map, inst& op, Cycle now) {
  stat_& st = stat_of(map);
  const Cycle d = cyc(op.cycle_dispatched);
  switch (map.block_get_sources) {
    case 1:
      count_dsp_bypass(st, op.trace, word(19 + now - d));
      if (map.ready_get_sources == 1) count_dsp_bypass(st, op.trace, 10);
      return true;
    case 2:
      // A call in the operation's own dispatch cycle has no column: it counts nothing.
      if (d < now) {
        // The column is the age less one, so an operation dispatched three cycles ago counts in
        // column 2.
        count_dsp_bypass(st, op.trace, word(now - 1 - d));
        if (map.ready_get_sources == 2) count_dsp_bypass(st, op.trace, 9);
      }
      op.x = 4;
      return false;
    default:
      return true;
  }
}

}  // namespace model::operands
