// The readiness scan: once a cycle every waiting operation of both issue
// queues is probed in readiness mode and the ready ones are counted by side,
// quad and thread; the counts give each unit its port for the cycle.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/common/rolled_clear.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/issue_tests.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_ports.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/fx_waiting.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/scratch_load.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/dispatch_group.hpp"
#include "model/mapper/operands/settled_sources.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/probe_sources.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;
namespace ids = methods::mapper;

// The ready-count tables that a step reads, each by its place and size in
// the mapper, in two runs of tables side by side, cleared each as one span.
// `fxlsu_issue_ready`, `fpu_issue_ready` and `crypto_ready`, which lie
// between and elsewhere, have no reader: the census neither counts nor
// clears them.
constexpr Field kById[] = {
    CORVANE_FIELD(mapper, fx_issue_ready),
    CORVANE_FIELD(mapper, fx_issue_ready_ls),
    CORVANE_FIELD(mapper, fx_issue_ready_any),
    CORVANE_FIELD(mapper, fx_issue_ready_sim),
    CORVANE_FIELD(mapper, fx_issue_ready_com),
    CORVANE_FIELD(mapper, load_issue_ready),
    CORVANE_FIELD(mapper, lu_load_issue_ready),
    CORVANE_FIELD(mapper, store_issue_ready),
    CORVANE_FIELD(mapper, fxu_issue_ready),
    CORVANE_FIELD(mapper, fxls_issue_ready),
    CORVANE_FIELD(mapper, fp_issue_ready),
    CORVANE_FIELD(mapper, lsu_issue_ready),
};
constexpr Field kByThread[] = {
    CORVANE_FIELD(mapper, lsu_issue_ready_tr),
    CORVANE_FIELD(mapper, fxu_issue_ready_tr),
    CORVANE_FIELD(mapper, fxlsu_issue_ready_tr),
    CORVANE_FIELD(mapper, fpu_issue_ready_tr),
};

// Clears the tables whole, every cycle: stores cost fewer instructions than
// testing their words for a row that holds anything, and in loops their
// code is two lines, not twenty.
[[gnu::always_inline]] inline void clear_tables(mapper& m) {
  clear_fields<kById>(m);
  clear_fields<kByThread>(m);
  clear_in_line(m.vsx_short_ready);
}

// In 32-byte stores on a host that has them.
void clear_ready_counts(mapper& m) { run_for_host_stores<&clear_tables>(m); }

int w(std::int64_t v) { return static_cast<int>(v); }

void print_counts(const char* prefix, const Fx_issue_ready_tag (&counts)[8], double time) {
  std::fprintf(stderr, "%s0 ready %d %s1 ready %d %s2 ready %d %s3 ready %d at %f\n", prefix, w(counts[0].count),
               prefix, w(counts[1].count), prefix, w(counts[2].count), prefix, w(counts[3].count), time);
}

void print_controls(const char* kind, const Issue_unit_control_lsu_tag (&ports)[8], double time) {
  for (int u = 0; u < 4; ++u)
    std::fprintf(stderr, "control_%s[%d] type %d slot %d scan %d tr %d at %f\n", kind, u, w(ports[u].type),
                 w(ports[u].slot), w(ports[u].scan), w(ports[u].tr), time);
}

// The kinds of unit whose ready counts the census's scans have written: they
// are the only writers of the ready counts after their clear, each marking
// the kinds whose setters read a count it writes. A fixed place rather than
// a scan's argument, so that the walk's registers stay its own.
UnitKinds census_counted;

// Counts a ready load-store operation of entry e (half z) by its class; false
// for an access kind that no rule handles.
bool count_load_store(mapper& m, const Fx_slot_tag* e, int z) {
  census_counted.lsu = true;
  ++m.lsu_issue_ready[e->slot][e->side].count;
  ++m.lsu_issue_ready_tr[e->side][e->trace_iss].count;
  if (stat_of(m).use_lsu_only >= 2) {
    if (e->etype & 0x1000) ++m.store_issue_ready[e->slot].count;
    if (e->etype & 0x100) ++m.lu_load_issue_ready[e->slot].count;
    if (e->etype & 0x100000) ++m.load_issue_ready[e->slot].count;
  } else if (z == 1) {
    ++(kFourThreads ? m.store_issue_ready : m.load_issue_ready)[e->slot].count;
  } else if (e->access_fx == 1) {
    ++m.load_issue_ready[e->slot].count;
  } else if (e->access_fx == 0) {
    ++m.store_issue_ready[e->slot].count;
  } else {
    return false;
  }
  return true;
}

// Counts a ready fixed-point operation of entry e.
void count_fixed_point(Ctx c, const Fx_slot_tag* e) {
  mapper& m = *c.self<mapper>();
  census_counted.fxu = true;
  ++m.fx_issue_ready[e->side].count;
  ++m.fx_issue_ready_any[e->side].count;
  ++m.fxu_issue_ready[e->slot].count;
  ++m.fxu_issue_ready_tr[e->side][e->trace_iss].count;
  const bool to_lsu = test_built_here<ids::test_fx_issue_2_ls_inst, &model::waiting::simple_fixed_point<1>>(
      c, Target{c.object, Line{48072}});
  if (kernel::failed()) return;
  if (to_lsu) {
    census_counted.lsu = true;
    ++m.fx_issue_ready_ls[e->side].count;
    ++m.fxls_issue_ready[e->slot].count;
    ++m.fxlsu_issue_ready_tr[e->side][e->trace_iss].count;
  }
  switch (e->simple_op) {
    case 0:
      ++m.fx_issue_ready_com[e->side].count;
      break;
    case 1:
      ++m.fx_issue_ready_any[e->side].count;
      break;
    case 2:
      ++m.fx_issue_ready_sim[e->side].count;
      break;
    default:
      kernel::fail_body(15, 48080);
  }
}

// The scratch as memory again, before a probe in line: the probe reads the
// fields the copy has just written from the scratch, so that the copied
// values need not stay in registers for it, which the walk's whole probes
// keep for their own. No instruction.
[[gnu::always_inline]] inline void reread_scratch() { asm volatile("" ::: "memory"); }

// The fields of a fixed-point half's entry that the back-to-back rule reads
// of its consumer (back_to_back_marked), as the head copy puts them in the
// scratch.
struct QueuedConsumer {
  std::int64_t myside, cycle_dispatched, dtag, complex, fxu;
  const Read_tag (&read)[5];
};

// The back-to-back mark of the probes that an unwritten source fails: of a
// run of them only the last whose rule concerns one of its visited sources
// leaves the mark, that of the last such source, as the rule reads nothing
// those probes write and writes nothing but the mark. So that rule is taken
// once, on its entry and source, before the next step that may write the
// mark (a whole probe) and at the end of the census. No step of the census
// reads the mark.
class LaterBackToBack {
 public:
  // The probe of e, of the fixed-point half (the only one the rule concerns),
  // left the rule of its source r to this where `concerns`. Without a branch,
  // as whether the rule concerns a probe's source changes from probe to probe
  // as if at random: the note goes to one of two slots by that test, the
  // second of them the one taken, rather than through a select, which the
  // compiler may make a branch again for a value carried from probe to probe.
  void note(bool concerns, const Fx_slot_tag& e, const Rename_entry_tag* r) {
    notes_[concerns] = {&e, r};
  }

  void take(mapper& m, operands::Cycle now) {
    if (notes_[1].entry != nullptr) take_rule(m, now);
  }

 private:
  // Out of line: taken about once a census.
  [[gnu::noinline]] void take_rule(mapper& m, operands::Cycle now) {
    const Fx_slot_tag& e = *notes_[1].entry;
    const QueuedConsumer op{e.side, e.tstamp, e.dtag_fx, e.complex, 1, e.read};
    operands::back_to_back_marked(m, op, *notes_[1].source, now);
    notes_[1].entry = nullptr;
  }

  struct Note {
    const Fx_slot_tag* entry = nullptr;
    const Rename_entry_tag* source = nullptr;
  };
  Note notes_[2];
};

// The later sources' copy of a probe whose unwritten first source does not
// decide it (on lz 4.7 k of 2.1 M such probes): cold, off the walk's lines.
[[gnu::cold, gnu::noinline]] void load_later_sources_seldom(inst& s, const Fx_slot_tag& e) {
  load_fx_later_sources(s, e.read);
}

// The probe of entry e, its head copied, once the unwritten-source probes
// apply and the source test's lines are off: true when it fails on a source
// whose producer has not written, the first or one behind settled sources,
// leaving what the whole probe leaves but the unit-busy code and the
// back-to-back mark, which `later` takes; false, leaving nothing the whole
// probe does not leave the same, when it goes on past it, the later sources'
// addresses copied. A probe whose first
// source has written copies the fields it reads past its settled sources.
// In line in the walk: on a memory-bound run nearly every probe ends here.
[[gnu::always_inline]] inline bool fails_unwritten(mapper& m, inst& s, const Fx_slot_tag& e, operands::Cycle now,
                                                   LaterBackToBack& later) {
  using model::waiting::probe_fails_sources;
  using operands::BackToBack;
  using operands::Branches;
  using operands::Lines;
  reread_scratch();
  if (operands::first_source_unwritten(s)) {
    if (!probe_fails_sources(m, s, [&] {
          return operands::fails_on_first_unwritten<BackToBack::kCaller, Lines::kOff, Branches::kLeave>(m, s, now);
        })) {
      load_later_sources_seldom(s, e);
      return false;
    }
    // The rule concerns the fixed-point half's sources only (it tests `fxu`).
    const Rename_entry_tag& first = *operands::entry_of(s.read[0].rename);
    later.note(operands::back_to_back_concerns(s, first), e, &first);
    return true;
  }
  load_fx_later_sources(s, e.read);
  if (!operands::first_source_may_settle(s, now)) return false;
  load_fx_settled_fields(s, e, e.read);
  reread_scratch();
  const Rename_entry_tag* concerned = nullptr;
  if (!probe_fails_sources(m, s, [&] {
        return operands::fails_unwritten_past_settled<BackToBack::kCaller, Lines::kOff, Branches::kLeave>(
            m, s, now, &concerned);
      }))
    return false;
  later.note(concerned != nullptr, e, concerned);
  return true;
}

// Whether an entry of the sets waits.
bool any_waiting(const mapper& m, const FxPositions (&found)[2]) {
  for (int z = 0; z < 2; ++z)
    if (first_found(found[z], 0, [&](int p) { return issue::waiting(fx_entry(m, z, p)); }) != kFxPositions)
      return true;
  return false;
}

// Probes the waiting entries, half 0 first, each half from the top down. A
// probe never makes an entry wait; one it empties is passed over below, as
// it no longer waits, where a probe may run a body put in place of a built
// one (the sets are exact as the census starts: nothing between the
// occupancy pass and the census changes an entry). Each entry is copied
// into the scratch for its probe with the fields the probe reads: the head
// and the first source first, the later sources' addresses for a probe past
// the first, the time in the queue and the sources' writers for a probe
// past settled sources, and the rest only for a probe that no unwritten
// source decides (most fail on one, the first or one behind settled
// sources, reading the head or those few).
// The copy is finished at the end on the entry copied last, so that the
// scratch leaves the scan as a whole copy of that entry would leave it: no
// probe writes an entry, and that entry's head copy and the finishing copy
// together overwrite all the earlier copies wrote. The counted pointers
// move once a scan instead of once a probe, and the collection a whole copy
// makes runs once, before the walk, where some entry of the sets waits: the
// first of them is copied before any probe has run, and neither the copies
// nor the probes write a counted pointer. The walk is built for whether the
// unwritten-source probes apply in the cycle, the build where they apply
// without a test of each entry's wait; both halves run one body, whose
// tests of the half are arithmetic on it rather than branches, so that a
// census reads one body's code, not two. Out of line, as its walk's
// registers are its own.
[[gnu::noinline]] void scan_fx_queue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const std::int64_t t = issue::now();
  const operands::Cycle now = cycle();
  // The unwritten-source probes apply where the source test's lines are off
  // (with them on its short ways never decide) and no next-to-complete lock
  // is held (which the probes then leave untested). Where they apply and the
  // load-store probe of a ready fixed-point operation stands built, no probe
  // runs a body that could empty an entry or end its wait, so the walk
  // trusts the sets.
  const bool unwritten_probes =
      model::waiting::unwritten_probes_apply(m) && !operands::test_lines_show(m) && m.cur_ntc_plz_gtag == 0 &&
      stands_built<ids::test_fx_issue_2_ls_inst, &model::waiting::simple_fixed_point<1>>();
  const Fx_slot_tag* copied = nullptr;
  // The entry of the last probe that fails_unwritten took, whose
  // unit-busy code is left in the scratch only before the next probe that
  // may read or write it, or at the end: what the code reads no probe
  // writes, and the probes between leave `b` alone.
  const Fx_slot_tag* busy_entry = nullptr;
  const auto leave_busy = [&] {
    if (busy_entry == nullptr) return;
    model::waiting::leave_unit_busy_code(m, s, *busy_entry, busy_entry >= m.fx_slot[1] ? 1 : 0, now);
    busy_entry = nullptr;
  };
  LaterBackToBack later_b2b;
  // The probe of position p of half z, the unwritten-source probes applying
  // or not; false when the run fails.
  const auto probe = [&]<bool unwritten>(std::bool_constant<unwritten>, int z, int p) {
    const Fx_slot_tag* e = &fx_entry(m, z, p);
    if constexpr (!unwritten)
      if (!issue::waiting(*e)) return true;
    load_fx_head_fields(s, *e, e->read);
    copied = e;
    s.myside = e->side;
    s.myslot = e->slot;
    s.fxu = z;
    s.a = p;
    m.issueing_fx_ops_to_lsu = 0;
    if (t <= s.cycle_dispatched + 4) return true;
    if constexpr (unwritten) {
      if (fails_unwritten(m, s, *e, now, later_b2b)) {
        busy_entry = e;
        return true;
      }
    } else {
      load_fx_later_sources(s, e->read);
    }
    leave_busy();
    later_b2b.take(m, now);
    load_fx_rest_fields(s, *e, e->read);
    const bool ready =
        test_built_here<ids::test_fx_ready_inst, &model::waiting::test_fx_ready>(c, Target{c.object, Line{48011}});
    if (kernel::failed()) return false;
    if (!ready) return true;
    if (z == 0 || (e->issue_flag & 0x200) != 0) {
      if (count_load_store(m, e, z)) return true;
      kernel::fail_body(15, 48019);
      return false;
    }
    count_fixed_point(c, e);
    return !kernel::failed();
  };
  const FxPositions(&found)[2] = waiting_positions(m, t);
  if (!any_waiting(m, found)) return;
  garbage_collection();
  const auto walk = [&](auto unwritten) {
    bool going = true;
#pragma clang loop unroll(disable)
    for (int z = 0; z < 2 && going; ++z)
      each_falling(found[z], [&](int p) { return going = probe(unwritten, z, p); });
  };
  if (unwritten_probes)
    walk(std::true_type{});
  else
    walk(std::false_type{});
  leave_busy();
  later_b2b.take(m, now);
  if (copied != nullptr) finish_fx_copy(s, c.agent_data, *copied, copied->read);
}

// From the highest occupied place `first` down. An entry is copied into the
// scratch record for its probe only; the place visited last is copied at the
// end all the same, so that the scratch leaves the scan as it did with every
// place copied: a copy overwrites all an earlier one wrote, and the copies
// left out only moved the scratch's source pointers between sources that
// their queue places hold as well.
[[gnu::noinline]] void scan_fp_queue(Ctx c, int first) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const std::int64_t t = issue::now();
  const std::int64_t throttle_period = kFourThreads ? 5 : 32;
  const Fp_slot_tag* uncopied = nullptr;
  for (int p = first; p >= 0; p = occupied_fp_place(m, p - 1)) {
    const Fp_slot_tag* f = &m.fp_slot[p];
    if ((t + 1) % throttle_period == 0) m.uthrottle_vs_inq = 1;
    if (f->exec != 0 || f->iid == kReleased || t <= f->tstamp + 4) {
      uncopied = f;
      continue;
    }
    uncopied = nullptr;
    load_fp_entry(s, c.agent_data, *f);
    const bool ready =
        test_built_here<ids::test_fp_ready_inst, &fp_wait::test_fp_ready>(c, Target{c.object, Line{48333}});
    if (kernel::failed()) return;
    if (!ready) continue;
    census_counted.fpu = true;
    ++m.fpu_issue_ready_tr[f->side][f->trace_iss].count;
    ++m.fp_issue_ready[f->slot].count;
    if (s.access == 2 || s.vmx_type == 1 || s.vmx_type == 4 || s.vmx_type == 5) ++m.vsx_short_ready[f->side / 2].count;
  }
  if (uncopied != nullptr) load_fp_entry(s, c.agent_data, *uncopied);
}

// Back-to-back marks: more than one ready fixed-point operation of a side
// pair (four threads: of a side) marks the next cycles.
void mark_back_to_back(mapper& m, std::int64_t t) {
  if constexpr (kFourThreads) {
    for (int side = 0; side < 4; ++side)
      if (m.fx_issue_ready[side].count > 1) m.block_fx_b2b[side][(t + 1) % 4].xtime = t + 1;
  } else {
    for (int p = 0; p < 2; ++p)
      if (m.fx_issue_ready[2 * p].count + m.fx_issue_ready[2 * p + 1].count > 1) {
        m.block_fx_b2b[p][(t + 1) % 4].xtime = t + 1;
        m.block_fx_b2b[p][(t + 2) % 4].xtime = t + 2;
      }
  }
}

void update_vsx_streaks(mapper& m) {
  for (int p = 0; p < 2; ++p) {
    Vsx_long_issue_tag& streak = m.vsx_long_issue[p];
    streak.short_ready = m.vsx_short_ready[p].count != 0 ? streak.short_ready + 1 : 0;
    streak.long_count = m.vsx_long_issued[p].count != 0 ? streak.long_count + 1 : 0;
  }
  m.vsx_long_issued[0].count = m.vsx_long_issued[1].count = 0;
}

void print_scan(const mapper& m, const stat_& st) {
  const double time = pass_time();
  if (issue_gate(st, 1))
    std::fprintf(stderr,
                 "VSX COUNTS at %f; [0].short_ready %d [0].long_count %d  --  [1].short_ready %d [1].long_count %d\n",
                 time, w(m.vsx_long_issue[0].short_ready), w(m.vsx_long_issue[0].long_count),
                 w(m.vsx_long_issue[1].short_ready), w(m.vsx_long_issue[1].long_count));
  if (!issue_gate(st, 4)) return;
  std::fprintf(stderr, "block_issue_id %d block_issue_trace %d at %f\n", w(m.block_issue_id), w(m.block_issue_trace),
               time);
  print_counts("fx", m.fxu_issue_ready, time);
  print_counts("fa", m.fx_issue_ready_any, time);
  print_counts("fs", m.fx_issue_ready_sim, time);
  print_counts("fc", m.fx_issue_ready_com, time);
  print_counts("fl", m.fxls_issue_ready, time);
  print_counts("fp", m.fp_issue_ready, time);
  print_counts("ld", m.load_issue_ready, time);
  print_counts("lu", m.lu_load_issue_ready, time);
  print_counts("st", m.store_issue_ready, time);
}

// A plain method: it never waits, so the manager's call runs it at once, and
// it runs both scans as functions.
void check_fx_ready(Ctx c) {
  mapper& m = *c.self<mapper>();
  // The manager runs the census before the selection and clears the mark of
  // the selection's pass of fixed-point operations to the load-store units
  // after it, so the census's probes record their failures as outside that
  // pass (record).
  assert(m.testing_fx_ops_to_lsu == 0);
  const stat_& st = stat_of(m);
  const std::int64_t t = issue::now();
  clear_ready_counts(m);
  census_counted = {};
  kernel::invoke<&scan_fx_queue>(c.object);
  if (kernel::failed()) return;
  mark_back_to_back(m, t);
  if (const int first = occupied_fp_place(m, kFpPlaces - 1); first >= 0) {
    kernel::invoke<&scan_fp_queue>(c.object, first);
    if (kernel::failed()) return;
  }
  if constexpr (operands::kBypassMarksSet)
    for (int u = 0; u < 4; ++u)
      for (int i = 0; i < 10; ++i)
        m.block_dsp_3_fx[u][i].seen = m.block_dsp_3_fp[u][i].seen = m.block_dsp_3_ls[u][i].seen = 0;
  update_vsx_streaks(m);
  print_scan(m, st);
  if (kHasPortPhase) {
    const bool lines = issue_gate(st, 1);
    const UnitKinds& k = census_counted;
    run_port_phase(m, *c.data<inst>(), {!k.lsu && !lines, !k.fxu && !lines, !k.fpu && !lines});
    if (lines) {
      const double time = pass_time();
      print_controls("lsu", m.issue_unit_control_lsu, time);
      print_controls("fxu", m.issue_unit_control_fxu, time);
      print_controls("fpu", m.issue_unit_control_fpu, time);
    }
  }
}

const bool defined = define_method<&check_fx_ready>(ids::check_fx_ready_inst, 7030, Line{47817});

}  // namespace
}  // namespace model
