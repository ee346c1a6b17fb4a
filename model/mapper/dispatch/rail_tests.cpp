#include "model/mapper/dispatch/rail_tests.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <tuple>

#include "model/mapper/dispatch/lkct_rule.hpp"
#include "model/mapper/dispatch/pools.hpp"
#include "model/mapper/dispatch/registers.hpp"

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
                      const Op_tag& m, std::int64_t member, const char* too_big) {
  inst& op = *d.op;
  op.u = kFourThreads ? m.slot : table_at(table, m, name, m.slot).index;
  if (op.u < 0 || op.u >= static_cast<std::int64_t>(N)) {
    std::fprintf(stderr, too_big, w(op.id), w(op.sub_id), w(op.trace), w(op.trace_grup), w(op.u), w(member),
                 pass_time());
    stop_run();
  }
  return row[op.u];
}

// The rails the group's targets take, class by class, in op order. A rail
// holds one staged entry, which the rename pass replaces only in a later
// cycle: a target that finds its rail taken by an earlier target of the group
// (two members on one rail, or an op with two targets of the class) takes the
// lowest free entry of the class's pool at the mapping instead.
struct RailClaims {
  std::uint32_t taken[8] = {};       // per class, a bit per rail
  std::int64_t extra[8] = {};        // per class, targets left to the free entries
  std::int64_t last_lkct_rank = 0;   // of the op before: its targets end there

  // One target of class v on rail k.
  void claim(std::int64_t v, std::int64_t k) {
    const std::uint32_t bit = std::uint32_t{1} << (k & 31);
    if ((taken[v] & bit) != 0) ++extra[v];
    taken[v] |= bit;
  }
};

bool claimed(const RailClaims& c, std::int64_t v, std::int64_t k) { return (c.taken[v] >> (k & 31) & 1) != 0; }

// The LK/CT targets of a member: the rank its last one got, less the op
// before's (a branch that writes both registers counts twice). Each takes the
// member's rail; with one thread a second one takes the rail of the writer
// before when that is still filled.
void claim_lkct(RailClaims& c, const mapper& map, const Op_tag& m, std::int64_t rail) {
  const std::int64_t targets = std::max<std::int64_t>(1, m.lkct_write - c.last_lkct_rank);
  c.last_lkct_rank = m.lkct_write;
  for (std::int64_t k = 0; k < targets; ++k) {
    std::int64_t r = rail;
    if (kOneThread && claimed(c, kLkct, r) && r > 0 && !claimed(c, kLkct, r - 1) &&
        !empty(map.lkct[r - 1]))
      --r;
    c.claim(kLkct, r);
  }
}

// Free entries of a pool: not valid, not staged, their ready time reached.
template <std::size_t N>
std::int64_t free_entries(const Rename_entry_tag (&pool)[N]) {
  std::int64_t n = 0;
  for (const Rename_entry_tag& e : pool) n += e.valid == 0 && e.staged == 0 && reached(e.ready_time);
  return n;
}

// A group with super loads needs more free GPR entries than it has super
// loads beside its filled rail (extra 0); the free-entry test asks one more
// for each GPR target left to the free entries.
bool short_of_gpr_entries(const Dispatch& d, const Grup_tag& g, std::int64_t extra) {
  if (g.super_loads == 0 && extra == 0) return false;
  inst& op = *d.op;
  op.z = free_entries(d.map->gpr_rename[half(op.trace_grup)]);
  const std::int64_t needed = extra + (g.super_loads != 0 ? g.super_loads + 1 : 0);
  if (op.z >= needed) return false;
  op.w = g.super_loads + extra;
  return true;
}

// The classes whose targets a group's rails leave to the free entries of
// their pools: each needs one free entry per such target, else the group
// holds as on an empty rail of the class.
RailTest test_free_entries(const Dispatch& d, const Grup_tag& g, const RailClaims& c) {
  mapper& map = *d.map;
  const inst& op = *d.op;
  stat_& st = *d.st;
  const auto free_of = [&](std::int64_t v) -> std::int64_t {
    switch (v) {
      case kFpr: return free_entries(map.fpr_rename[half(op.trace_grup_vsx)]);
      case kCr: return free_entries(map.cr_rename);
      case kLkct: return free_entries(map.lkct_rename);
      case kXer: return free_entries(map.xer_rename);
      default: return free_entries(map.vmx_rename[half(op.trace_grup_vsx)]);
    }
  };
  st.lj_rename_pool = kPoolGpr;
  if (c.extra[0] != 0 && short_of_gpr_entries(d, g, c.extra[0])) return {RailTest::empty, kGprRow};
  for (const auto& [v, code, row] : {std::tuple{1, kPoolFpr, kFprRow}, std::tuple{2, kPoolCr, kCrRow},
                                      std::tuple{3, kPoolLkct, kLkctRow}, std::tuple{4, kPoolXer, kXerRow},
                                      std::tuple{7, kPoolVmx, kVmxRow}}) {
    if (c.extra[v] == 0) continue;
    st.lj_rename_pool = code;
    if (free_of(v == 7 ? kVmx : v) < c.extra[v]) return {RailTest::empty, row};
  }
  return {RailTest::filled, {}};
}

RailTest test_member(const Dispatch& d, const Grup_tag& g, std::int64_t i, RailClaims& claims) {
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  const Op_tag& m = g.op[i];
  // Asked of every member at each attempt, mostly of one or two classes:
  // unrolled in full, a class the member does not use costs one compare, and
  // the tests of the classes used lie apart from those compares.
#pragma clang loop unroll(full)
  for (std::int64_t v = 0; v < 8; ++v) {
    if (m.reg[v].use != 1) [[likely]]
      continue;
    op.v = v;
    switch (v) {
      case 0:
        st.lj_rename_pool = kPoolGpr;
        if (empty(wide_rail(d, map.gpr[half(op.trace_grup)], map.slot_grup, "slot_grup", m, i,
                            "ERROR stalled gpr id %d sub_id %d trace %d trace_grup %d gpr slot TOO BIG %d num "
                            "%d t %f \n")))
          return {RailTest::empty, kGprRow};
        if (short_of_gpr_entries(d, g, 0)) return {RailTest::empty, kGprRow};
        claims.claim(v, op.u);
        break;
      case 1: {
        st.lj_rename_pool = kPoolFpr;
        const Gpr_tag& r = wide_rail(d, map.fpr[half(op.trace_grup_vsx)], map.slot_grup_fpr, "slot_grup_fpr", m, i,
                                     "ERROR stalled fpr id %d sub_id %d trace %d trace_grup %d gpr slot TOO BIG "
                                     "%d num %d t %f \n");
        if (empty(r)) return {RailTest::empty, kFprRow};
        op.w = r.s_index;
        claims.claim(v, op.u);
        break;
      }
      case 2: {
        st.lj_rename_pool = kPoolCr;
        op.u = m.slot;
        if (!takes_cr_rail(m.slot)) break;  // left to the pool's free entries, tested below
        const Cr_tag& r = table_at(map.cr, m, "cr rails", m.slot);
        if (empty(r)) return {RailTest::empty, kCrRow};
        op.w = r.s_index;
        claims.claim(v, op.u);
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
          std::fprintf(stderr, "test LKCT grup %d id %d op_num %d slot %d count %d reg %d time %f \n",
                       w(op.gtag), w(op.id), w(i), w(op.u), w(op.z), w(v), pass_time());
        const Cr_tag& r = table_at(map.lkct, m, "lkct rails", op.z);
        if (empty(r)) {
          if (lines)
            std::fprintf(stderr, " stalled lkct id %d new_slot %d orig slot %d op_num %d t %f \n", w(op.id),
                         w(op.z), w(m.slot), w(i), pass_time());
          return {RailTest::empty, kLkctRow};
        }
        op.w = r.s_index;
        if (lines) std::fprintf(stderr, " assigned lkct slot %d num %d gpr %d \n", w(op.z), w(i), w(op.w));
        claim_lkct(claims, map, m, op.z);
        break;
      }
      case 4:
        st.lj_rename_pool = kPoolXer;
        op.u = m.slot;
        if (empty(table_at(map.xer, m, "xer rails", m.slot))) return {RailTest::empty, kXerRow};
        claims.claim(v, op.u);
        break;
      case 7: {
        st.lj_rename_pool = kPoolVmx;
        op.u = m.slot;
        const Vmx_tag& r = table_at(map.vmx[half(op.trace_grup_vsx)], m, "vmx rails", m.slot);
        if (empty(r)) return {RailTest::empty, kVmxRow};
        op.w = r.s_index;
        claims.claim(v, op.u);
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
        if (!empty(table_at(map.umapper_buffer, g.op[i], "unified-mapper rails", op.u))) continue;
        if (debug(st, st.umapper_debug > 3))
          std::fprintf(stderr, "HOLD DSP id %d trace %d trace_grup %d slot %d at %f\n", w(op.id), w(op.trace),
                       w(op.trace_grup), w(op.u), pass_time());
        return {RailTest::empty, kUnifiedRow};
      }
    }
  }
  st.lj_rename_pool = 0;
  RailClaims claims;
  for (std::int64_t i = 0; i < members; ++i) {
    op.y = i;
    const RailTest r = test_member(d, g, i, claims);
    if (r.outcome != RailTest::filled) return r;
  }
  // Targets beyond one a rail: the rail tests see each op's class once.
  for (std::int64_t v : {0, 1, 2, 4, 7})
    claims.extra[v] = std::max<std::int64_t>(0, g.reg_type[v].nwrite - std::popcount(claims.taken[v]));
  if (const RailTest r = test_free_entries(d, g, claims); r.outcome != RailTest::filled) return r;
  map.lj_rename = 0;
  st.lj_rename_pool = 0;
  return {RailTest::filled, {}};
}

}  // namespace model::dispatch
