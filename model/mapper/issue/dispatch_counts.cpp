// Dispatch counts of an op: the architected-instruction count, the per-unit
// assignment table, the slot flags and the per-cycle queue tallies that the
// fetch unit's statistics fold; and the sides a rejected group had work on.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/slot_rows.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

constexpr std::int64_t kNoRegister = 900;  // register numbers from here on name no register

// The register sources of an op: two when reg_read_A and reg_read_B both name
// a register, one when only reg_read_A does, none otherwise.
int register_sources(const inst& op) {
  if (op.reg_read_A >= kNoRegister) return 0;
  return op.reg_read_B >= kNoRegister ? 1 : 2;
}

// The per-cycle queue tallies keep two entries, one per half of the core
// (sides 0 and 1, sides 2 and 3).
std::int64_t tally_half(const inst& op) { return op.myside / 2; }

// Both arrays are indexed by the half of the core, so myside 3 adds to entry 1. An op without
// register sources adds to neither.
void tally_sources(const inst& op, Count_tag (&one)[2], Count_tag (&two)[2]) {
  switch (register_sources(op)) {
    case 1:
      ++one[tally_half(op)].count;
      break;
    case 2:
      ++two[tally_half(op)].count;
      break;
    default:
      break;
  }
}

// The line of the runtime error of an access value outside 0 to 2, by class.
int bad_access_line(std::int64_t unit) {
  switch (unit) {
    case 2:
      return 34113;
    case 4:
      return 34138;
    case 8:
      return 34186;
    default:
      return 0;
  }
}

}  // namespace

// Checks the class and the access value before the first counter moves, so an op rejected here
// leaves the statistics as they were. The rest runs in order: instruction counts, the table by
// side, slot flags, then the queue tallies.
void count_dsp_ops(Ctx c) {
  const inst& op = *c.data<inst>();
  stat_& st = stat_of(*c.self<mapper>());
  const std::int64_t unit = unit_class(op.etype);
  if (unit != 0 && unit != 1 && unit != 2 && unit != 4 && unit != 8) return kernel::fail_body(15, 34088);
  if (bad_access_line(unit) != 0 && (op.access < 0 || op.access > 2))
    return kernel::fail_body(15, bad_access_line(unit));
  const std::int64_t side = op.myside;
  const std::int64_t half = tally_half(op);
  const std::int64_t slot = op.groop_slot;

  if (op.expand_seq == 1) {
    ++st.PMU_ARCH_DSP[op.trace].count;
    ++st.dispatched_ppc_cyc[op.trace].count;
  }

  // The first index is 1 for class 8, 2 for class 2 and 3 for class 4. Row 0 takes all three
  // classes together, by pair of slots instead of by side: myslot 5 adds to entry 2.
  auto& sides = st.UNIT_DSP_SIDE;
  const int timing = op.complex != 0 ? 1 : 0;
  switch (unit) {
    case 8:
      ++sides[1][side][op.access].count;
      ++sides[1][side][3].count;
      break;
    case 2:
      ++sides[2][side][timing].count;
      ++sides[2][side][3].count;
      break;
    case 4:
      ++sides[3][side][3].count;
      // A false answer can also mean that the test itself failed, so failed() is asked before the
      // op is counted by timing. An op that passes goes to column 2 whatever its complex value.
      if (test_now<methods::mapper::test_fx_issue_simple_inst>(Target{c.object, Line{34060}}))
        ++sides[3][side][2].count;
      else if (kernel::failed())
        return;
      else
        ++sides[3][side][timing].count;
      break;
    default:
      break;
  }
  if (unit == 8 || unit == 2 || unit == 4) ++sides[0][op.myslot / 2][0].count;

  // A slot above 31 is reported but does not end the count: only the slot flags are skipped, while
  // the total and the queue tallies still include the op.
  const bool slot_fits = slot <= 31;
  if (!slot_fits)
    std::fprintf(stderr, "ERROR id %d trace %d groop_slot %d is too big at %f\n", static_cast<int>(op.id),
                 static_cast<int>(op.trace), static_cast<int>(slot), pass_time());
  auto flag_uniq_slot = [&] {
    if (!slot_fits) return;
    st.dispatched_slot_uniq[side][slot].slot = 1;
    fetch_stats::mark_slot_row(side);
  };
  if (slot_fits) {
    if (unit == 2 || ((unit == 4 || unit == 8) && op.access <= 1)) {
      st.dispatch_stage_slot_uniq[side][slot].slot = 1;
      fetch_stats::mark_slot_row(side);
    }
    st.dispatch_stage_slot[slot].slot = 1;
    st.dispatched_slot[slot].slot = 1;
    fetch_stats::mark_slot_block(slot);
  }
  ++st.dispatched_tot;

  // Entries are reused every 600 ids, so arch_id 1250 writes entry 50 of its thread.
  if (st.write_cmpl_trace_mode != 0 && op.id < kWrongPathId)
    st.cmpl_trace_info[op.trace][op.arch_id % 600].disp_time = issue::now();

  auto unified = [&] {
    ++st.dispatched_uniq[half].count;
    flag_uniq_slot();
  };
  auto load_store = [&] {
    ++st.dispatched_lsq[half].count;
    tally_sources(op, st.dispatched_lsq_1src, st.dispatched_lsq_2src);
    unified();
  };
  const bool branch = op.br_type > 1;
  switch (unit) {
    case 0:
      if (branch) {
        ++st.dispatched_brq;
      } else {
        // Flags the slot directly instead of through unified(), so a class 0 op never adds to
        // dispatched_uniq.
        ++st.dispatched_fpq[half].count;
        flag_uniq_slot();
      }
      break;
    case 1:
      if (branch)
        ++st.dispatched_brq;
      else
        ++st.dispatched_crq;
      break;
    case 2:
      if (op.access == 1) {
        load_store();
      } else {
        ++st.dispatched_fpq[half].count;
        unified();
      }
      break;
    case 4:
      if (op.access == 1) {
        load_store();
      } else if (op.access == 0) {
        ++st.dispatched_fxq[half].count;
        tally_sources(op, st.dispatched_fxq_1src, st.dispatched_fxq_2src);
        unified();
      } else {
        // With access 2 the op shows up in the tallies by source count but not in dispatched_fxq.
        // It enters the unified count only with bit 0x4 of issue_flag set or as a quad store.
        tally_sources(op, st.dispatched_fxq_1src, st.dispatched_fxq_2src);
        const bool quad_store = !kFourThreads && op.expand_seq == 3 && op.opcode == 62 && op.opcode_ext == 2;
        if ((op.issue_flag & 0x4) != 0 || quad_store) unified();
      }
      break;
    default:  // 8
      // A class 8 op with access 2 adds to no queue tally; the table and the slot flags above have
      // already recorded it.
      if (op.access != 2) load_store();
      break;
  }
}

void count_in_setup(Ctx c) {
  const inst& op = *c.data<inst>();
  stat_& st = stat_of(*c.self<mapper>());
  const Grup_tag& g = *deref<Grup_tag>(op.my_grup);
  // Adds one per side however many issues the group had there: 3 fixed-point and 2 floating-point
  // issues still count once.
  for (int side = 0; side < 2; ++side)
    if (g.fx_side_issues[side].count + g.fp_side_issues[side].count != 0) ++st.disp_uniq[side].count;
}

namespace {

const bool defined = define_method<&count_dsp_ops>(methods::mapper::count_dsp_ops_inst) &&
                     define_method<&count_in_setup>(methods::mapper::count_in_setup_inst);

}  // namespace
}  // namespace model
