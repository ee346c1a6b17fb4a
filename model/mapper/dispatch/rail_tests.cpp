#include "model/mapper/dispatch/rail_tests.hpp"

#include <iterator>

#include "model/mapper/dispatch/lkct_rule.hpp"
#include "model/mapper/dispatch/pools.hpp"

namespace model::dispatch {
namespace {

using kernel::pass_time;

// Stall codes of the rename statistic and the reject rows of empty rails.
enum PoolCode : std::int64_t { kPoolGpr = 1, kPoolFpr, kPoolCr, kPoolLkct, kPoolXer, kPoolVmx = 8 };
constexpr RejectRow kUnifiedRow{1, 13, 76};
constexpr RejectRow kGprRow{1, 3, 58};
constexpr RejectRow kFprRow{1, 4, 59};
constexpr RejectRow kCrRow{1, 5, 60};
constexpr RejectRow kLkctRow{1, 6, 66};
constexpr RejectRow kXerRow{1, 7, 61};
constexpr RejectRow kVmxRow{1, 4, 49};

template <class Rail>
bool empty(const Rail& r) {
  return r.s_index == kEmptyRail;
}

// The GPR or FPR rail of a group position: its slot table's entry (four
// threads: the position), which must name a rail of the row.
template <class Rail, std::size_t N>
const Rail& wide_rail(const Dispatch& d, const Rail (&row)[N], const Slot_grup_tag (&table)[20], const char* name,
                      std::int64_t slot, std::int64_t member, const char* too_big) {
  inst& op = *d.op;
  op.u = kFourThreads ? slot : table_at(table, op, name, slot).index;
  if (op.u < 0 || op.u >= static_cast<std::int64_t>(N)) {
    std::fprintf(stderr, too_big, w(op.id), w(op.sub_id), w(op.trace), w(op.trace_grup), w(op.u), w(member),
                 pass_time());
    stop_run();
  }
  return row[op.u];
}

// A group with super loads needs more free GPR entries than it has super
// loads beside its filled rail.
bool short_of_super_load_entries(const Dispatch& d, const Grup_tag& g) {
  if (g.super_loads == 0) return false;
  inst& op = *d.op;
  op.z = 0;
  for (const Rename_entry_tag& e : d.map->gpr_rename[half(op.trace_grup)])
    op.z += e.valid == 0 && e.staged == 0 && reached(e.ready_time);
  if (op.z > g.super_loads) return false;
  op.w = g.super_loads;
  return true;
}

RailTest test_member(const Dispatch& d, const Grup_tag& g, std::int64_t i) {
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  const Op_tag& m = g.op[i];
  for (std::int64_t v = 0; v < 8; ++v) {
    if (m.reg[v].use != 1) continue;
    op.v = v;
    switch (v) {
      case 0:
        st.lj_rename_pool = kPoolGpr;
        if (empty(wide_rail(d, map.gpr[half(op.trace_grup)], map.slot_grup, "slot_grup", m.slot, i,
                            "ERROR stalled gpr id %lld sub_id %lld trace %lld trace_grup %lld gpr slot TOO BIG %lld num "
                            "%lld t %f \n")))
          return {RailTest::empty, kGprRow};
        if (short_of_super_load_entries(d, g)) return {RailTest::empty, kGprRow};
        break;
      case 1: {
        st.lj_rename_pool = kPoolFpr;
        const Gpr_tag& r = wide_rail(d, map.fpr[half(op.trace_grup_vsx)], map.slot_grup_fpr, "slot_grup_fpr", m.slot, i,
                                     "ERROR stalled fpr id %lld sub_id %lld trace %lld trace_grup %lld gpr slot TOO BIG "
                                     "%lld num %lld t %f \n");
        if (empty(r)) return {RailTest::empty, kFprRow};
        op.w = r.s_index;
        break;
      }
      case 2: {
        st.lj_rename_pool = kPoolCr;
        op.u = m.slot;
        const Cr_tag& r = table_at(map.cr, op, "cr rails", m.slot);
        if (empty(r)) return {RailTest::empty, kCrRow};
        op.w = r.s_index;
        break;
      }
      case 3: {
        st.lj_rename_pool = kPoolLkct;
        op.u = m.slot;
        const LkctRail rule = lkct_rail_of(m.lkct_write, m.br != 0, m.slot, op.trace_grup_ifu);
        if (rule.kind == LkctRail::unranked_branch) unranked_lkct_stop();
        if (rule.kind == LkctRail::no_rule) return {RailTest::no_rule, {}};
        op.z = rule.index;
        const bool lines = debug(st, st.issue_debug != 0);
        if (lines)
          std::fprintf(stderr, "test LKCT grup %lld id %lld op_num %lld slot %lld count %lld reg %lld time %f \n",
                       w(op.gtag), w(op.id), w(i), w(op.u), w(op.z), w(v), pass_time());
        const Cr_tag& r = table_at(map.lkct, op, "lkct rails", op.z);
        if (empty(r)) {
          if (lines)
            std::fprintf(stderr, " stalled lkct id %lld new_slot %lld orig slot %lld op_num %lld t %f \n", w(op.id),
                         w(op.z), w(m.slot), w(i), pass_time());
          return {RailTest::empty, kLkctRow};
        }
        op.w = r.s_index;
        if (lines) std::fprintf(stderr, " assigned lkct slot %lld num %lld gpr %lld \n", w(op.z), w(i), w(op.w));
        break;
      }
      case 4:
        st.lj_rename_pool = kPoolXer;
        op.u = m.slot;
        if (empty(table_at(map.xer, op, "xer rails", m.slot))) return {RailTest::empty, kXerRow};
        break;
      case 7: {
        st.lj_rename_pool = kPoolVmx;
        op.u = m.slot;
        const Vmx_tag& r = table_at(map.vmx[half(op.trace_grup_vsx)], op, "vmx rails", m.slot);
        if (empty(r)) return {RailTest::empty, kVmxRow};
        op.w = r.s_index;
        break;
      }
      default:
        break;  // FPSCR and NON targets have no rails: their counts were tested before
    }
  }
  return {RailTest::filled, {}};
}

}  // namespace

RailTest test_rails(const Dispatch& d) {
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  const Grup_tag& g = *d.group();
  const std::int64_t members = g.number;
  if (members > static_cast<std::int64_t>(std::size(g.op))) index_stop(op, "group member", members - 1);
  map.lj_rename = 1;
  if constexpr (!kFourThreads) {
    op.y = 0;
    for (std::int64_t i = 0; i < members; ++i) {
      for (int v : {0, 1}) {
        if (g.op[i].reg[v].use != 1) continue;
        st.lj_rename_pool = kPoolGpr;
        op.u = g.op[i].slot;
        if (!empty(table_at(map.umapper_buffer, op, "unified-mapper rails", op.u))) continue;
        if (debug(st, st.umapper_debug > 3))
          std::fprintf(stderr, "HOLD DSP id %lld trace %lld trace_grup %lld slot %lld at %f\n", w(op.id), w(op.trace),
                       w(op.trace_grup), w(op.u), pass_time());
        return {RailTest::empty, kUnifiedRow};
      }
    }
  }
  st.lj_rename_pool = 0;
  for (std::int64_t i = 0; i < members; ++i) {
    op.y = i;
    const RailTest r = test_member(d, g, i);
    if (r.outcome != RailTest::filled) return r;
  }
  map.lj_rename = 0;
  st.lj_rename_pool = 0;
  return {RailTest::filled, {}};
}

}  // namespace model::dispatch
