// The FX/LS selector: once a cycle it walks the four load-store and four
// fixed-point units in three passes (load-store ops to the LSUs, fixed-point
// ops to the FXUs, fixed-point ops to the LSUs the ports kept for them) and
// tells at most one ready op per unit and pass, through its mailbox, that it
// issues and where. Four threads: four passes over units 0 and 1, by side.
#include <cstdio>
#include <optional>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/fx_rename_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/lsu_prefetch/issue_slot_reservation.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_issue_mail.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/fx_unit_busy.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/scratch_load.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/dispatch_group.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;
namespace ids = methods::mapper;

constexpr int kUnits = kFourThreads ? 2 : 4;
constexpr std::int64_t kFxToLsuLast = kFourThreads ? 3 : 1;  // testing_fx_ops_to_lsu of the last pass
constexpr std::int64_t kSameIssueWindow = kFourThreads ? 3 : 4;  // issued this close to dispatch: issued 2

enum class Pass { LoadStore, FixedPoint, FixedPointToLsu };

Pass pass_of(const inst& s, const mapper& m) {
  if (s.mode == 0) return Pass::LoadStore;
  return m.testing_fx_ops_to_lsu != 0 ? Pass::FixedPointToLsu : Pass::FixedPoint;
}

bool debug_on(const mapper& m) { return issue_gate(stat_of(m), 1); }

// What every unit's turn of a tour reads: the cycle, whether the tour's
// debug lines print and which prefetch test the LSUs' turns ask. None
// changes while the tour runs.
struct Tour {
  std::int64_t cycle;
  bool debug;
  bool prefetch_built;  // the LSUs' built prefetch test stands in its slot
};

// The taken positions of each half by their entries' place (quad; four
// threads: side), places sharing a set by their low three bits. Made once a
// tour, for a half when a scan first needs it (many tours scan no half):
// nothing a tour runs places an op, moves an entry or changes one's
// place, so the set of a unit's place holds every position its scan may
// examine (an entry the tour empties, a free one whose bit outlives it or
// one of a place sharing the set is passed over by the scan's tests as
// before). Which positions hold an entry of a unit's place follows no
// pattern: a walk over every taken position mispredicted its tests about
// once a position.
constexpr int kPlaceSets = 8;

int place_set(std::int64_t place) { return static_cast<int>(place & (kPlaceSets - 1)); }

struct PlaceSets {
  bool sorted[2] = {};
  FxPositions taken[2][kPlaceSets];
};

int w(std::int64_t v) { return static_cast<int>(v); }

// A unit's line of the tour, "LSU1 used No ISSUE @ %f" and the like.
void unit_line(const Tour& tour, const char* unit, int k, const char* what) {
  if (tour.debug) std::fprintf(stderr, "%s%d %s @ %f\n", unit, k, what, pass_time());
}

// The kind test of an LSU port for a slot.
bool lsu_kind_fits(Ctx c, const Fx_slot_tag* e, int k) {
  const mapper& m = *c.self<mapper>();
  const std::int64_t type = m.issue_unit_control_lsu[k].type;
  const bool wide = stat_of(m).use_lsu_only >= 2;
  const bool even = k % 2 == 0;
  const std::int64_t etype = e->etype, flag = e->issue_flag, access = e->access_fx;
  if (type != 2 && wide && (etype & (even ? 0x100 : 0x1000)) != 0) return false;
  switch (type) {
    case 0:
      return wide ? (etype & (even ? 0x1000 : 0x100000)) != 0 : access == 0;
    case 1:
      if (wide) return even ? (etype & 0x100000) != 0 : (etype & 0x100100) != 0;
      return even ? access == 1 && (flag & 0x600) == 0 : access == 1 || (flag & 0x200) != 0;
    case 2:
      return true;
    case 3:
      return !even || !(access == 1 && (flag & 0x400) != 0);
    default:
      fail_unhandled();
      return false;
  }
}

// The quad (four threads: the side) of the entries that unit k may take in
// the pass, and that of an entry.
std::int64_t unit_place(const mapper& m, Pass pass, int k) {
  if constexpr (kFourThreads) return k;
  return (pass == Pass::FixedPoint ? m.issue_unit_control_fxu[k] : m.issue_unit_control_lsu[k]).slot;
}
std::int64_t entry_place(const Fx_slot_tag& e) { return kFourThreads ? e.side : e.slot; }

// The sets of half z: its taken positions sorted into their entries'
// places' sets (empty until then), without a branch per position, when
// first asked for.
const FxPositions (&sorted_half(const mapper& m, PlaceSets& sets, int z))[kPlaceSets] {
  if (!sets.sorted[z]) {
    sets.sorted[z] = true;
    first_found(fx_taken(m).half[z], 0, [&](int p) {
      sets.taken[z][place_set(entry_place(fx_entry(m, z, p)))].add(p);
      return false;
    });
  }
  return sets.taken[z];
}

// The positions the scan of half z (and, Marked, of half 1) for the place
// may examine.
template <bool Marked>
FxPositions scan_set(const mapper& m, PlaceSets& sets, int z, std::int64_t place) {
  const int k = place_set(place);
  const FxPositions own = sorted_half(m, sets, z)[k];
  return Marked ? own | sorted_half(m, sets, 1)[k] : own;
}

// Whether slot s may go to unit k in this pass, before its test. The place
// is tested first: it needs no look at the mailbox, and every test before
// the kind's (the only one that may fail the run) just answers no. Inlined
// in the scans, which have made the first tests already.
[[gnu::always_inline]] inline bool eligible(Ctx c, const Fx_slot_tag* e, int k) {
  const mapper& m = *c.self<mapper>();
  const Pass pass = pass_of(*c.data<inst>(), m);
  if (!held(*e) || entry_place(*e) != unit_place(m, pass, k)) return false;
  if (pass == Pass::FixedPoint && (e->issue_flag & 0x200) != 0) return false;
  const std::int64_t go = mailbox_of(*e).go;
  if (go != kGoWaiting && !(pass == Pass::FixedPointToLsu && go == kGoFailed)) return false;
  if constexpr (kFourThreads) return true;
  if (pass == Pass::FixedPoint) {
    const Issue_unit_control_lsu_tag& port = m.issue_unit_control_fxu[k];
    const int fits = fx_port_fits(port.type, e->simple_op);
    if (fits < 0) {
      fail_unhandled();
      return false;
    }
    return fits == 1;
  }
  return lsu_kind_fits(c, e, k);
}

// Loads slot (z, p) into the scratch op for unit k.
void load_candidate(inst& s, Header* scratch_header, const Fx_slot_tag& e, int k, int p, std::int64_t cycle,
                    Pass pass) {
  const bool alternative_sources = kFourThreads && e.access_fx == 2 && cycle <= e.tstamp + 3 &&
                                   pass != Pass::LoadStore && (e.issue_flag & 0x4) == 0;
  load_fx_entry(s, scratch_header, e, alternative_sources ? e.read_alt : e.read);
  s.groop_slot = e.groop_slot_fx;
  s.myside = !kFourThreads ? k : pass == Pass::LoadStore || pass == Pass::FixedPoint ? e.side : e.fxside;
  s.fxu = s.mode;
  s.a = p;
}

// Tells the op of slot (z, p), found for unit k, that it issues to the unit of
// myside (four threads: its side or fixed-point side), and marks that unit.
void issue(Ctx c, Fx_slot_tag* e, int p, std::int64_t cycle, int k) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const Pass pass = pass_of(s, m);
  Mail_tag* box = &mailbox_of(*e);
  box->reject_him = s.reject_me;
  box->half = s.myhalf;
  if (stat_of(m).load_chain_debug > 1) box->should_fail = s.should_fail != 0 ? 1 : 0;
  const bool to_lsu = m.issueing_fx_ops_to_lsu != 0;
  const std::int64_t unit = s.myside;
  print_fx_issued(m, s, p, k);
  e->lrq_used = s.lrq_used;
  e->lrq_used_time = s.lrq_used_time;
  e->last_issue_time = cycle;
  fetch_stats::set_fx_slot_issued(*e, cycle <= s.cycle_dispatched + kSameIssueWindow ? 2 : 1);
  box->go = issue_go_code(unit, to_lsu);
  if (!to_lsu) {
    run_built_here<ids::log_fx_unit_busy_inst, &log_fx_unit_busy>(c);
    if (kernel::failed()) return;
  }
  const bool third_cycle = s.cycle_dispatched == cycle - 3;
  if (pass == Pass::LoadStore) {
    m.lsu_reuse[unit].issued = 1;
    if (third_cycle) m.allow_dsp_3_ls[unit][(cycle + 1) % 2].xtime = cycle + 1;
    return;
  }
  if (to_lsu) {
    m.lsu_reuse[unit].issued = 1;
  } else {
    m.fxu_issue[unit].issued = 1;
    if (test_built_here<ids::test_fx_issue_2_ls_inst, &waiting::simple_fixed_point<1>>(c, c.object))
      m.fxu_issue[unit].simple_fx = 1;
    if (kernel::failed()) return;
  }
  if (third_cycle) m.allow_dsp_3_fx[unit][(cycle + 1) % 2].xtime = cycle + 1;
}

// Examines slot (z, p), eligible for unit k: loads it and tests it; true
// when it passes. Inlined in the scans, as the eligibility test is.
[[gnu::always_inline]] inline bool examine(Ctx c, int k, int p, std::int64_t cycle) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const Pass pass = pass_of(s, m);
  Fx_slot_tag* e = &fx_entry(m, s.z, p);
  load_candidate(s, c.agent_data, *e, k, p, cycle, pass);
  m.issueing_fx_ops_to_lsu = 0;
  s.reject_me = 0;
  bool passed = test_built_here<ids::test_fx_issue_inst, &waiting::test_fx_issue>(c, c.object);
  if (kernel::failed()) return false;
  if (passed && pass == Pass::FixedPoint && m.issue_unit_control_fxu[k].type == 3 && m.seen_one_simple == 0) {
    m.seen_one_simple = 1;  // the first simple op a type-3 unit finds is passed over
    passed = false;
  }
  if (!passed) {
    print_fx_test_failed(m, s, p, k);
    mailbox_of(*e).go = kGoFailed;
  }
  return passed;
}

// A fixed-point op not yet issued that is marked to take a load-store unit.
bool marked_for_lsu(const Fx_slot_tag& f) {
  if (!held(f) || (f.issue_flag & 0x200) == 0) return false;
  const std::int64_t go = mailbox_of(f).go;
  return go == kGoWaiting || go == kGoFailed;
}

// The scan of the queue for unit k, upwards or downwards as its port orders:
// the position of the first op that passes its test, with z its half; -1
// when none does. In the load-store pass over half 0 (Marked) a marked
// fixed-point op of half 1 may take the LSU too. Both are fixed when
// compiled. The walk visits the positions of the place's sets only: any
// other position holds no op the scan examines, and after an examination,
// which may change the place, the walk goes on over the new place's sets.
template <bool Up, bool Marked>
std::int64_t scan(Ctx c, int k, std::int64_t cycle, PlaceSets& sets) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  // The half examined changes only while a marked op of half 1 is.
  const int z = static_cast<int>(s.z);
  // An entry of another place is not eligible: passed over here, without the
  // call. Only an examination can change what the place depends on.
  std::int64_t place = unit_place(m, pass_of(s, m), k);
  constexpr int kGoOn = -2;  // the walk goes on to the next position
  // The scan's result at position p, or kGoOn.
  const auto visit = [&](int p) -> int {
    if (const Fx_slot_tag& e = fx_entry(m, z, p); held(e) && entry_place(e) == place) {
      if (eligible(c, &e, k)) {
        if (examine(c, k, p, cycle)) return p;
        place = unit_place(m, pass_of(s, m), k);
      }
      if (kernel::failed()) return -1;
    }
    const Fx_slot_tag& marked = fx_entry(m, 1, p);
    if (Marked && entry_place(marked) == place && marked_for_lsu(marked)) {
      s.z = 1;
      if (eligible(c, &marked, k)) {
        if (examine(c, k, p, cycle)) return p;
        place = unit_place(m, pass_of(s, m), k);
      }
      if (kernel::failed()) return -1;
      s.z = 0;
    }
    return kGoOn;
  };
  FxPositions walked = scan_set<Marked>(m, sets, z, place);
  for (int p = Up ? walked.lowest_at_or_above(0) : walked.highest_at_or_below(kFxPositions - 1); p >= 0;) {
    const std::int64_t examined_for = place;
    if (const int found = visit(p); found != kGoOn) return found;
    if (place != examined_for) walked = scan_set<Marked>(m, sets, z, place);
    p = Up ? walked.lowest_at_or_above(p + 1) : walked.highest_at_or_below(p - 1);
  }
  return -1;
}

// The scan for an order of 1 (upwards) or 0 and a pass over half 0 in the
// load-store pass or not.
using Scan = std::int64_t (*)(Ctx, int, std::int64_t, PlaceSets&);
constexpr Scan kScans[2][2] = {{&scan<false, false>, &scan<false, true>}, {&scan<true, false>, &scan<true, true>}};

// What serve returns when it found no op whose mailbox names another op.
constexpr std::int64_t kMailboxesAgree = -1;

// What open_turn returns when unit k's turn ended before its scan, and when
// it ended in a failure.
constexpr std::int64_t kTurnOver = -1;
constexpr std::int64_t kTurnFailed = -2;

// Ends unit k's turn with its line of the tour.
std::int64_t pass_over(const Tour& tour, const char* unit, int k, const char* what) {
  unit_line(tour, unit, k, what);
  return kTurnOver;
}

// The slot of cycle `cycle` in a unit's blocked-cycle ring; the cycle is
// never negative.
template <class Slot, std::size_t N>
const Slot& block_slot(const Slot (&ring)[N], std::int64_t cycle) {
  return ring[static_cast<std::uint64_t>(cycle) % N];
}

// Ends LSU k's turn, which an L1 prefetch reserved, with its line.
std::int64_t prefetch_turn(mapper& m, const Tour& tour, int k) {
  m.lsu_reuse[k].issued = 1;
  unit_line(tour, "LSU", k, "prefetch No ISSUE");
  return kTurnOver;
}

// What prefetch_by_id gives when the turn goes on.
constexpr std::int64_t kTurnGoesOn = -3;

// LSU k's prefetch test by id, a test having been put in the place of the
// unit's built one: the turn ended (kTurnOver, kTurnFailed) or kTurnGoesOn.
// The test reads the unit from myside.
[[gnu::noinline]] std::int64_t prefetch_by_id(Ctx c, int k, const Tour& tour) {
  mapper& m = *c.self<mapper>();
  c.data<inst>()->myside = k;
  const bool reserved = detail::test_by_id<methods::fx_unit::look_at_L1_prefetch_inst>(m.cluster[k].fxu);
  if (reserved) {
    prefetch_turn(m, tour, k);
    return kernel::failed() ? kTurnFailed : kTurnOver;
  }
  return kernel::failed() ? kTurnFailed : kTurnGoesOn;
}

// Opens unit k's turn in pass P, in cycle `now`: the tests that end it
// before the scan (the unit used or reserved for a prefetch, blocked, its
// port unassigned or of another kind). The port's scan order when the scan
// follows, else kTurnOver, or kTurnFailed after a failure. Most turns end
// here: kept apart from the scan and built for each pass, a turn that ends
// costs no more than its pass's tests. The turn's settings (the half, the
// type-3 unit's mark, the unit in myside) are serve_pass's.
template <Pass P>
std::int64_t open_turn(Ctx c, int k, const Tour& tour, std::int64_t now) {
  mapper& m = *c.self<mapper>();
  const std::int64_t cycle = tour.cycle;
  constexpr bool to_lsu = P != Pass::FixedPoint;
  if (P == Pass::FixedPointToLsu && m.lsu_reuse[k].issued == 1) return pass_over(tour, "LSU", k, "used No ISSUE");
  if constexpr (P == Pass::LoadStore) {
    // The unit's built test asked in line, on the unit's mapper.
    if (tour.prefetch_built) [[likely]] {
      if (lsu::L1_prefetch_reserved(*deref<mapper>(deref<fx_unit>(m.cluster[k].fxu)->cmpl), k, now))
        return prefetch_turn(m, tour, k);
    } else if (const std::int64_t ended = prefetch_by_id(c, k, tour); ended != kTurnGoesOn) {
      return ended;
    }
  }
  if (to_lsu && block_slot(m.block_lsu[k], cycle).xtime == cycle) {
    unit_line(tour, "LSU", k, "BLOCK ISSUE");
    m.lsu_reuse[k].issued = 1;
    return kTurnOver;
  }
  if (!to_lsu && block_slot(m.block_fxu[k], cycle).xtime == cycle) return pass_over(tour, "FXU", k, "BLOCK ISSUE");
  if constexpr (!kFourThreads) {
    const inst& s = *c.data<inst>();
    const Issue_unit_control_lsu_tag& port = to_lsu ? m.issue_unit_control_lsu[k] : m.issue_unit_control_fxu[k];
    if (tour.debug)
      std::fprintf(stderr, "Issuing side %d lsu/fxu %d mode %d fx2ls %d type %d slot %d order %d tr %d at %f\n", k,
                   w(s.z), w(s.mode), w(m.testing_fx_ops_to_lsu), w(port.type), w(port.slot), w(port.scan),
                   w(port.tr), pass_time());
    if (P == Pass::FixedPoint && port.type == 5) return pass_over(tour, "FXU", k, "SKIP ISSUE");
    if (P == Pass::FixedPointToLsu && port.type != 2) return pass_over(tour, "FXLS", k, "SKIP ISSUE");
    if (P == Pass::LoadStore && port.type == 5) return pass_over(tour, "LSU", k, "SKIP ISSUE");
    if (P == Pass::LoadStore && port.type == 2) return pass_over(tour, "LSU", k, "DEFER to FXLS ISSUE");
    if (port.scan != 0 && port.scan != 1) {
      fail_unhandled();
      return kTurnFailed;
    }
    return port.scan;
  } else {
    return P == Pass::FixedPointToLsu && m.testing_fx_ops_to_lsu != kFxToLsuLast ? 1 : 0;
  }
}

// Serves unit k, whose turn open_turn opened, with the scan in the order
// given. The position of the op found when its mailbox names another op (the
// caller reports the mismatch and the tour stops there), else
// kMailboxesAgree. A step of the tour, called directly: nothing it runs
// reads the current context, and the tour stops at a failure as at a failed
// call. Kept out of the tour's coroutine, whose frame the compiler would
// read the context from again at every position.
[[gnu::noinline]] std::int64_t serve(Ctx c, int k, std::int64_t order, const Tour& tour, PlaceSets& sets) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const std::int64_t cycle = tour.cycle;
  const auto p = static_cast<int>(kScans[order == 1][s.mode == 0 && s.z == 0](c, k, cycle, sets));
  if (p < 0 || kernel::failed()) return kMailboxesAgree;
  Fx_slot_tag* e = &fx_entry(m, s.z, p);
  if (const Mail_tag& box = mailbox_of(*e); box.iid != s.id || box.trace_ml != s.trace) return p;
  issue(c, e, p, cycle, k);
  if (kernel::failed()) return kMailboxesAgree;
  s.z = s.mode;  // back from the marked half that the load-store pass may take an op from
  return kMailboxesAgree;
}

// Where the turns of a pass stopped: the unit whose op's mailbox names
// another op and that op's position, or kUnits when every unit had its turn.
struct Turns {
  int unit;
  std::int64_t found;
};

// What serve_pass gives as the position found when a scan changed the pass:
// the turns go on from the unit given in the new pass.
constexpr std::int64_t kPassChanged = -2;

// Whether the FXU ports of units `from` to the last all skip the
// fixed-point pass (type 5): each of those turns then ends before its scan,
// a blocked unit's too, with no effect but its debug lines. The four-thread
// core has no ports.
bool fixed_point_ports_closed(const mapper& m, int from) {
  if constexpr (kFourThreads) return false;
  for (int k = from; k < kUnits; ++k)
    if (m.issue_unit_control_fxu[k].type != 5) return false;
  return true;
}

// The turns of units `from` to the last in pass P, up to the first whose
// op's mailbox names another op; they stop at a failure too (the tour tests
// kernel::failed()). The pass is worked out again after a scan only: what it
// depends on changes only in an examination, and the tour's fields in no
// turn. Each turn begins with the half of the pass's mode, the type-3 unit's
// mark clear and the unit in myside; a turn that ends before its scan
// changes none of them and reads the unit only for a prefetch test by id, so
// the first two are set before the first turn and after each scan, and the
// unit for a scan, after a failure and after the last turn. A fixed-point
// pass whose remaining ports are all closed to it ends as its last turn
// would, without the turns, while the tour prints no lines.
template <Pass P>
Turns serve_pass(Ctx c, int from, const Tour& tour, std::int64_t now, PlaceSets& sets) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  if (from >= kUnits) return {kUnits, kMailboxesAgree};
  const Tour kept = tour;
  s.z = s.mode;
  m.seen_one_simple = 0;
  if (P == Pass::FixedPoint && !kept.debug && fixed_point_ports_closed(m, from)) {
    s.myside = kUnits - 1;  // as the last turn leaves it
    return {kUnits, kMailboxesAgree};
  }
  for (int k = from;;) {
    const std::int64_t order = open_turn<P>(c, k, kept, now);
    if (order == kTurnOver) {
      if (++k < kUnits) continue;
      s.myside = kUnits - 1;
      return {kUnits, kMailboxesAgree};
    }
    s.myside = k;
    if (order == kTurnFailed) return {k, kMailboxesAgree};
    const std::int64_t p = serve(c, k, order, kept, sets);
    if (p >= 0 || kernel::failed()) return {k, p};
    if (pass_of(s, m) != P) return {k + 1, kPassChanged};
    if (++k == kUnits) return {kUnits, kMailboxesAgree};
    s.z = s.mode;
    m.seen_one_simple = 0;
  }
}

// The turns of units `from` to the last in the current pass, in cycle `now`,
// each pass's turns built for it.
Turns serve_units(Ctx c, int from, const Tour& tour, std::int64_t now, PlaceSets& sets) {
  Turns turns{from, kPassChanged};
  while (turns.found == kPassChanged) {
    switch (pass_of(*c.data<inst>(), *c.self<mapper>())) {
      case Pass::LoadStore:
        turns = serve_pass<Pass::LoadStore>(c, turns.unit, tour, now, sets);
        break;
      case Pass::FixedPoint:
        turns = serve_pass<Pass::FixedPoint>(c, turns.unit, tour, now, sets);
        break;
      default:
        turns = serve_pass<Pass::FixedPointToLsu>(c, turns.unit, tour, now, sets);
    }
  }
  return turns;
}

// The tour from unit `from` of the current pass on, through the passes after
// it, up to the first unit whose op's mailbox names another op (that unit and
// the op's position) or the tour's end (kUnits); it stops at a failure too
// (the caller tests kernel::failed()). The pass, the half and the pass
// number of the fixed-point ops to the LSUs are kept in the agent data and
// the mapper, so that the tour goes on after the mismatch call from the unit
// after. Out of the tour's coroutine, for the reason serve is.
[[gnu::noinline]] Turns run_tour(Ctx c, int from, const Tour& tour, PlaceSets& sets) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  constexpr Turns kTourOver{kUnits, kMailboxesAgree};
  // The cycle this call's turns run in: the tour's, or a later one after a
  // mismatch call that waited.
  const std::int64_t now = issue::now();
  for (;; from = 0) {
    if (from == 0) {
      if (tour.debug)
        std::fprintf(stderr, "Top of grand_tour mode %d z %d myhalf %d on %f\n", w(s.mode), w(s.z), w(s.myhalf),
                     pass_time());
      if (s.z > 1) {
        s.w = m.testing_fx_ops_to_lsu;
        std::fprintf(stderr, " ERROR   - z > 1; z %d mode %d testing_fx_ops_to_lsu %d at %f\n", w(s.z), w(s.mode),
                     w(s.w), pass_time());
        java_exit(pass_time());
      }
      if (s.mode == 1 && m.fxu_eligible == 0) {
        if (tour.debug) std::fprintf(stderr, "FXU non here No ISSUE @ %f\n", pass_time());
        return kTourOver;
      }
    }
    const Turns turns = serve_units(c, from, tour, now, sets);
    if (turns.unit != kUnits || kernel::failed()) return turns;
    s.z = ++s.mode;
    if (s.mode == 1) continue;
    // The fixed-point ops to the LSUs: one pass, four threads two.
    if (m.testing_fx_ops_to_lsu == kFxToLsuLast) return kTourOver;
    m.testing_fx_ops_to_lsu = m.testing_fx_ops_to_lsu == 0 ? 1 : kFxToLsuLast;
    if constexpr (operands::kBypassMarksSet)
      for (int u = 0; u < 4; ++u)
        for (auto& e : m.block_dsp_3_fx[u]) e.seen = 0;
    s.z = s.mode = 1;
    if (tour.debug) std::fprintf(stderr, "checking to issue fx ops to lsu mode %d on %f\n", w(s.mode), pass_time());
  }
}

// What the selection's tours of this cycle read (the same after a mismatch:
// its rest starts in the cycle of the tour that found it).
Tour tour_of(const mapper& m) {
  return {issue::now(), debug_on(m),
          stands_built<methods::fx_unit::look_at_L1_prefetch_inst, &lsu::look_at_L1_prefetch>()};
}

// The mailbox mismatch at `stop` (a call that may wait), then the tour again
// from the unit after it, mismatch after mismatch, to the tour's end.
Task<> tour_after_mismatch(Ctx c, Turns stop) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const Tour tour = tour_of(m);
  for (;;) {
    const int k = stop.unit;
    const auto p = static_cast<int>(stop.found);
    co_await kernel::call<&mailbox_mismatch>(c.object, &mailbox_of(fx_entry(m, s.z, p)), k + 1, "ERROR", k == 0, p);
    PlaceSets sets;  // the call may wait: the sets are made again
    stop = run_tour(c, k + 1, tour, sets);
    if (kernel::failed()) co_await Stopped{};
    if (stop.unit == kUnits) co_return;
  }
}

// The selection's start and its tour up to the tour's end, a failure (the
// caller tests kernel::failed()) or the first mailbox mismatch.
Turns first_tour(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  s.z = s.mode = 0;
  if (m.defer_lsu_issue != 0) {
    m.defer_lsu_issue = 0;
    s.z = s.mode = 1;
  }
  s.myhalf = 0;
  PlaceSets sets;
  return run_tour(c, 0, tour_of(m), sets);
}

Task<> schedule_fxls_old(Ctx c) {
  const Turns stop = first_tour(c);
  if (kernel::failed()) co_await Stopped{};
  if (stop.unit != kUnits) [[unlikely]]
    co_await kernel::call<&tour_after_mismatch>(c.object, stop);
}

const bool defined = define_method<&schedule_fxls_old>(ids::schedule_fxls_old_inst);

}  // namespace

namespace issue {

bool select_fxls_here(Ctx c, std::optional<kernel::Call<void>>& rest) {
  if (!body_stands_built<ids::schedule_fxls_old_inst, &schedule_fxls_old>() || kernel::running.list != 0)
      [[unlikely]]
    return false;
  const Turns stop = first_tour(c);
  kernel::running.agent->returned_value = 1;  // the body's return, or the rest's
  if (stop.unit != kUnits && !kernel::failed()) [[unlikely]]
    rest.emplace(kernel::call<&tour_after_mismatch>(c.object, stop));
  return true;
}

}  // namespace issue
}  // namespace model
