// Target mapping at dispatch: each target register of an operation takes a
// fresh rename entry, most from the rail its group position selects (GPR and
// FPR targets also a unified-mapper entry), enters it in the thread's map of
// the class and sets it up for the later readers of the value.
#include <iterator>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/entry_setup.hpp"
#include "model/mapper/dispatch/lkct_rule.hpp"
#include "model/mapper/dispatch/pools.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/dispatch/registers.hpp"
#include "model/mapper/dispatch/serializer.hpp"
#include "model/mapper/dispatch/target_map.hpp"
#include "model/mapper/rename/staged_classes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

// The class codes of the rename logjam statistic.
enum PoolCode : std::int64_t { kPoolGpr = 1, kPoolFpr, kPoolCr, kPoolLkct, kPoolXer, kPoolFpscr, kPoolNonOrVmx };

// Takes the entry index a rail holds; -1 when it holds none.
template <class Rail>
std::int64_t take(Rail& rail) {
  const std::int64_t i = rail.s_index;
  if (i == kEmptyRail) return -1;
  rail.s_index = kEmptyRail;
  return i;
}

// Rail r of a staged class half, for a take: the take empties its Select, so
// the rail joins the open-rail mark.
template <class Rail, std::size_t N>
Rail& rail_to_take(Rail (&rails)[N], rename::Staged cls, int g, std::int64_t r, const inst& op, const char* name) {
  Rail& rail = table_at(rails, op, name, r);
  rename::open_rail(cls, g, r);
  return rail;
}

// Takes the rail's entry; a rail that an earlier target of the dispatch group
// took leaves the lowest free entry of its pool (the group's rail test saw one
// for each such target). -1 when there is neither.
template <class Rail, std::size_t N>
std::int64_t take_or_free(Rail& rail, const Rename_entry_tag (&pool)[N]) {
  const std::int64_t i = take(rail);
  return i >= 0 ? i : lowest_free(pool, true);
}

// An op behind its thread's open flush releases its serializer and ends.
bool release_if_flushed(const Dispatch& d) {
  if (!d.flushed()) return false;
  mapper& map = *d.map;
  if constexpr (kOneThread || kFourThreads)
    for (Dispatcher_busy_tag& s : map.serializer) s.taken = 0;
  else
    map.serializer[d.op->trace_grup_ifu].taken = 0;
  map.lj_rename = 0;
  return true;
}

// The lowest free entry of the NON or the FPSCR pool; -1 when none.
std::int64_t free_shared_entry(const mapper& map, bool non) {
  return non ? lowest_free(map.non_rename, false) : lowest_free(map.fpscr_rename, false);
}

[[noreturn]] void empty_rail_stop(const char* format, const inst& op) {
  std::fprintf(stderr, format, w(op.gtag), w(op.id), pass_time());
  stop_run();
}

// Whether a target mapped before target op.j is a GPR or FPR target: the op
// then holds its unified-mapper entry already.
[[maybe_unused]] bool holds_unified_entry(const inst& op) {
  const std::int64_t earlier[] = {op.reg_write_A, op.reg_write_B};
  for (std::int64_t k = 0; k < op.j && k < static_cast<std::int64_t>(std::size(earlier)); ++k)
    if (earlier[k] >= 0 && earlier[k] < kNoRegister && reg_class(earlier[k]) <= 1) return true;
  return false;
}

// The unified-mapper entry of an op with GPR or FPR targets. The op holds one
// entry, whatever the number of such targets (a folded producer leaves its
// consumer two), and its release gives that one back: only its first GPR or
// FPR target takes the rail of its position, which the group's rail test saw
// filled.
[[maybe_unused]] void take_unified_entry(const Dispatch& d, bool gpr) {
  mapper& map = *d.map;
  inst& op = *d.op;
  if (holds_unified_entry(op)) return;
  const std::int64_t i = take(table_at(map.umapper_buffer, op, "unified-mapper rails", op.groop_slot));
  if (i < 0) {
    std::fprintf(stderr, " gpr umap s_index not available ??  grp %d id %d tr %d time %f super_load %d ",
                 w(op.gtag), w(op.id), w(op.trace), pass_time(), w(op.super_load));
    if (gpr) std::fprintf(stderr, "slot %d ", w(op.groop_slot));
    std::fprintf(stderr, "\n");
    stop_run();
  }
  if (i >= static_cast<std::int64_t>(std::size(map.umapper))) index_stop(op, "unified-mapper entries", i);
  op.umap_index = i;
  fetch_stats::take_umapper_entry(map, i, op.id);
  Umapper_tag& u = map.umapper[i];
  u.ttrace = op.trace;
  u.staged = 0;
  u.written_from_slot = op.groop_slot;
  if (debug(*d.st, d.st->umapper_debug > 3))
    std::fprintf(stderr, "ALLOC id %d trace %d index %d slot %d at %f\n", w(op.id), w(op.trace), w(i),
                 w(op.groop_slot), pass_time());
}

// The rail a GPR or FPR position uses: its slot table's entry, which must
// serve the op's thread group (four threads: the position itself).
std::int64_t wide_rail(const Dispatch& d, Slot_grup_tag (&table)[20], std::int64_t group, bool gpr) {
  inst& op = *d.op;
  if constexpr (kFourThreads) return op.groop_slot;
  const Slot_grup_tag& s = table_at(table, op, gpr ? "slot_grup" : "slot_grup_fpr", op.groop_slot);
  op.u = s.index;
  if (gpr) {
    op.x = s.trace_grup_slot;
    if (debug(*d.st, d.st->issue_debug > 3))
      std::fprintf(stderr, "setup_write id %d trace %d trace_grup %d GPR slot_grup[%d] index %d trace_g %d at %f \n",
                   w(op.id), w(op.trace), w(op.trace_grup), w(op.groop_slot), w(op.u), w(op.x), pass_time());
  }
  if (s.trace_grup_slot != group) {
    std::fprintf(stderr,
                 gpr ? "ERROR id %d trace %d GPR slot_grup[%d].trace_g %d != trace_g %d at %f \n"
                                : "ERROR id %d trace %d FPR slot_grup_fpr[%d].trace_g %d != trace_g%d at %f \n",
                 w(op.id), w(op.trace), w(op.groop_slot), w(s.trace_grup_slot), w(op.trace_grup), pass_time());
    stop_run();
  }
  return op.u;
}

// The op's write slot takes entry i of the pool, which the thread's map of
// the class now names.
template <class Entry, std::size_t N>
void enter(const Dispatch& d, FatPtr& slot, Entry (&pool)[N], const char* table, std::int64_t i, std::int64_t& map_index,
           std::int64_t& used) {
  d.op->x = i;
  map_index = i;
  ++used;
  d.point(slot, &table_at(pool, *d.op, table, i));
}

template <class Count, std::size_t N>
void mark_quad(Count (&quads)[N], const inst& op, std::int64_t quad) {
  if (quad < 0 || quad >= static_cast<std::int64_t>(N)) index_stop(op, "rename quads", quad);
  quads[quad].count = 1;
}

// The LK/CT rail of the op's rank among the group's link and count writers.
std::int64_t lkct_rail(Ctx c, std::int64_t number) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return 0;
  const inst& op = *d.op;
  const bool branch = op.br_type != 0;
  if (kFourThreads && branch && number != 300 && number != 301 && number != 350 && number != 351) {
    std::fprintf(stderr, "ERROR saw reg class 3 but not 300 or 301 or 350 or 351 was %d\n", w(number));
    stop_run();
  }
  const LkctRail r = lkct_rail_of(d.group()->op[op.op_number].lkct_write, branch, op.groop_slot, op.trace_grup_ifu);
  if (r.kind == LkctRail::unranked_branch) unranked_lkct_stop();
  if (r.kind == LkctRail::no_rule) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  return r.index;
}

}  // namespace

// Maps target op.j, register number op.reg. False for an op behind its
// thread's open flush: its serializer is released and the dispatch ends it.
bool setup_write_dependency(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  const std::int64_t number = op.reg;
  if (number >= kNoRegister) return true;
  const std::int64_t cls = number / 100;
  if (cls < 0 || cls == 7) {
    fail_unhandled();
    return false;
  }
  const std::int64_t r = number % 100;
  const int t = d.t();
  FatPtr& slot = op.write[op.j].rename;
  Taken how = Taken::FpscrOrNon;
  std::int64_t fpr_taken = -1;  // the FPR entry taken, whose line names the words the set-up writes

  switch (cls) {
    case kGpr: {
      if constexpr (!kFourThreads) take_unified_entry(d, true);
      st.lj_rename_pool = kPoolGpr;
      op.reg = r;
      const int row = half(op.trace_grup);
      auto& pool = map.gpr_rename[row];
      const std::int64_t u = wide_rail(d, map.slot_grup, op.trace_grup, true);
      std::int64_t i = take(rail_to_take(map.gpr[row], rename::Staged::Gpr, row, u, op, "gpr rails"));
      how = Taken::GprRail;
      if (i < 0) {
        // A super load, or a target whose rail an earlier target of the group took.
        i = lowest_free(pool, true);
        how = Taken::GprSearch;
      }
      if (i < 0 && op.super_load != 0) {
        std::fprintf(stderr, " SUPER: NONE FREE  grp %d id %d trace %d trace_grup %d time %f\n", w(op.gtag),
                     w(op.id), w(op.trace), w(op.trace_grup), pass_time());
        run_now<methods::mapper::print_gpr_rename_inst>(c.object);
        stop_run();
      } else if (i < 0) {
        std::fprintf(stderr, " gpr s_index ??  grp %d id %d tr %d trace_grup %d slot %d time %f\n", w(op.gtag),
                     w(op.id), w(op.trace), w(op.trace_grup), w(u), pass_time());
        const std::int64_t own = op.trace_grup;
        for (std::int64_t g : {0, 1}) {
          op.trace_grup = g;
          run_now<methods::mapper::print_rename_states_i_inst>(c.object);
        }
        op.trace_grup = own;
        stop_run();
      }
      op.x = i;
      Rename_entry_tag& e = table_at(pool, op, "gpr_rename", i);
      if (how == Taken::GprRail && debug(st, st.issue_debug > 3))
        std::fprintf(stderr, "setup_write id %d trace %d reg %d XXX[%d] at %f\n", w(op.id), w(op.trace), w(r),
                     w(i), pass_time());
      map.gpr_arch[t][r].index = r >= 32 && r <= 35 ? kGprNoMap : i;
      ++map.gpr_used[row].count;
      mark_quad(st.gpr_rename_dcf[row], op, e.quad);
      d.point(slot, &e);
      break;
    }
    case kFpr: {
      if constexpr (!kFourThreads) take_unified_entry(d, false);
      st.lj_rename_pool = kPoolFpr;
      op.reg = r;
      const std::int64_t u = wide_rail(d, map.slot_grup_fpr, op.trace_grup_vsx, false);
      if (release_if_flushed(d)) return false;
      const int row = half(op.trace_grup_vsx);
      const std::int64_t i =
          take_or_free(rail_to_take(map.fpr[row], rename::Staged::Fpr, row, u, op, "fpr rails"), map.fpr_rename[row]);
      if (i < 0) {
        std::fprintf(stderr, " fpr s_index not available ??  grp %d id %d time %f \n", w(op.gtag), w(op.id),
                     pass_time());
        run_now<methods::mapper::print_rename_states_i_inst>(c.object);
        stop_run();
      }
      op.x = i;
      Rename_entry_tag& e = table_at(map.fpr_rename[row], op, "fpr_rename", i);
      if (debug(st, st.gct_debug > 3))
        std::fprintf(stderr, " fpr s_index %d assigned frp %d id %d time %f \n", w(i), w(op.gtag), w(op.id),
                     pass_time());
      fpr_taken = i;
      map.fpr_arch[t][r].index = i;
      ++map.fpr_used[row].count;
      mark_quad(st.fpr_rename_dcf[row], op, e.quad);
      d.point(slot, &e);
      how = Taken::Fpr;
      break;
    }
    case kCr: {
      if (unit_class(op) == 4 && op.id < 800000000) {
        // A compare replaces the oldest compare record of its thread.
        auto& records = map.cmp_tracking[t];
        std::uint64_t least = 4294967295u;
        std::int64_t oldest = -1;
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(records)); ++k) {
          if (static_cast<std::uint64_t>(records[k].id_cmp) > least) continue;
          least = static_cast<std::uint64_t>(records[k].id_cmp);
          oldest = k;
        }
        if (oldest >= 0) {
          op.x = oldest;
          records[oldest] = {op.id, op.dtag};
        }
      }
      st.lj_rename_pool = kPoolCr;
      op.reg = r;
      if (release_if_flushed(d)) return false;
      const std::int64_t i =
          takes_cr_rail(op.groop_slot)
              ? take_or_free(rail_to_take(map.cr, rename::Staged::Cr, 0, op.groop_slot, op, "cr rails"), map.cr_rename)
              : lowest_free(map.cr_rename, true);
      if (i < 0) empty_rail_stop(" cr s_index not available ??  grp %d id %d time %f \n", op);
      enter(d, slot, map.cr_rename, "cr_rename", i, map.cr_arch[t][r].index, map.cr_used);
      how = Taken::Cr;
      break;
    }
    case kLkct: {
      st.lj_rename_pool = kPoolLkct;
      op.z = invoke<&lkct_rail>(c.object, number);
      if (kernel::failed()) return false;
      op.reg = r;
      if (release_if_flushed(d)) return false;
      std::int64_t i = take(rail_to_take(map.lkct, rename::Staged::Lkct, 0, op.z, op, "lkct rails"));
      if (kOneThread && i < 0 && op.z > 0) {
        --op.z;  // the rail of the writer before; never below rail 0
        i = take(rail_to_take(map.lkct, rename::Staged::Lkct, 0, op.z, op, "lkct rails"));
      }
      if (i < 0) i = lowest_free(map.lkct_rename, true);
      if (i < 0) {
        std::fprintf(stderr, " lkct s_index not available ?? lkct %d id %d time %f \n", w(op.z), w(op.id),
                     pass_time());
        stop_run();
      }
      enter(d, slot, map.lkct_rename, "lkct_rename", i, map.lkct_arch[t][r].index, map.lkct_used);
      how = Taken::Lkct;
      break;
    }
    case kXer: {
      st.lj_rename_pool = kPoolXer;
      op.reg = r;
      if (release_if_flushed(d)) return false;
      std::int64_t i = take(rail_to_take(map.xer, rename::Staged::Xer, 0, op.groop_slot, op, "xer rails"));
      const bool lines = debug(st, (st.rename_debug & 4) != 0);
      if (i >= 0) {
        if (lines)
          std::fprintf(stderr, "XER WRITE - id %d trace %d index %d at %f\n", w(op.id), w(op.trace), w(i),
                       pass_time());
      } else {
        // A second XER writer on the rail in one dispatch takes the lowest free entry.
        i = lowest_free(map.xer_rename, true);
        if (lines)
          std::fprintf(stderr, "DUAL disp - id %d trace %d mapped 2 xers at %f\n", w(op.id), w(op.trace),
                       pass_time());
        if (i < 0) {
          std::fprintf(stderr, " SUPER: NONE FREE  xer %d id %d time %f super_load %d \n", w(op.gtag), w(op.id),
                       pass_time(), w(op.super_load));
          stop_run();
        }
      }
      enter(d, slot, map.xer_rename, "xer_rename", i, map.xer_arch[t][r].index, map.xer_used);
      how = Taken::Xer;
      break;
    }
    case kFpscr:
    case kNon: {
      const bool non = cls == kNon;
      st.lj_rename_pool = non ? kPoolNonOrVmx : kPoolFpscr;
      op.reg = r;
      if (release_if_flushed(d)) return false;
      const std::int64_t i = free_shared_entry(map, non);
      if (i < 0) {  // the dispatch waits for a free entry before it maps the target
        fail_unhandled();
        return false;
      }
      std::int64_t no_map = 0;  // FPSCR registers have no map
      if (non)
        enter(d, slot, map.non_rename, "non_rename", i, map.non_arch[t][r].index, map.non_used);
      else
        enter(d, slot, map.fpscr_rename, "fpscr_rename", i, no_map, map.fpscr_used);
      break;
    }
    case kVmx: {
      st.lj_rename_pool = kPoolNonOrVmx;
      op.reg = r;
      if (release_if_flushed(d)) return false;
      const int row = half(op.trace_grup_vsx);
      const std::int64_t i = take_or_free(
          rail_to_take(map.vmx[row], rename::Staged::Vmx, row, op.groop_slot, op, "vmx rails"), map.vmx_rename[row]);
      if (i < 0) empty_rail_stop(" vmx s_index not available ??  grp %d id %d time %f \n", op);
      enter(d, slot, map.vmx_rename[row], "vmx_rename", i, map.vmx_arch[t][r].index, map.vmx_used[row].count);
      how = Taken::Vmx;
      break;
    }
    default:
      fail_unhandled();
      return false;
  }
  invoke<&set_up_entry>(c.object, how);
  if (kernel::failed()) return false;
  if (fpr_taken >= 0 && debug(st, st.gct_debug > 3)) {
    const Rename_entry_tag& e = map.fpr_rename[half(op.trace_grup_vsx)][fpr_taken];
    std::fprintf(stderr, "setup_writ for id %d trace %d points to fpr[%d] wid %d reg %d written %d at %f\n",
                 w(op.id), w(op.trace), w(fpr_taken), w(e.wid), w(e.arch_reg), w(e.written), pass_time());
  }
  return true;
}

namespace {

const bool defined = define_method<&setup_write_dependency>(methods::mapper::setup_write_dependency_inst);

}  // namespace

namespace dispatch {

namespace {

// Whether a target of the class can take an entry now: its rail holds one or
// its pool has a free one.
template <class Rail, std::size_t N>
bool rail_or_free(const Rail& rail, const Rename_entry_tag (&pool)[N]) {
  return rail.s_index != kEmptyRail || lowest_free(pool, true) >= 0;
}

// The GPR or FPR rail of the op's group position, as the mapping takes it.
std::int64_t wide_rail_index(const Dispatch& d, Slot_grup_tag (&table)[20], const char* name) {
  if constexpr (kFourThreads) return d.op->groop_slot;
  return table_at(table, *d.op, name, d.op->groop_slot).index;
}

bool entry_available(const Dispatch& d, std::int64_t cls) {
  mapper& map = *d.map;
  inst& op = *d.op;
  switch (cls) {
    case kGpr: {
      const int row = half(op.trace_grup);
      return rail_or_free(table_at(map.gpr[row], op, "gpr rails", wide_rail_index(d, map.slot_grup, "slot_grup")),
                          map.gpr_rename[row]);
    }
    case kFpr: {
      const int row = half(op.trace_grup_vsx);
      return rail_or_free(
          table_at(map.fpr[row], op, "fpr rails", wide_rail_index(d, map.slot_grup_fpr, "slot_grup_fpr")),
          map.fpr_rename[row]);
    }
    case kCr:
      if (!takes_cr_rail(op.groop_slot)) return lowest_free(map.cr_rename, true) >= 0;
      return rail_or_free(table_at(map.cr, op, "cr rails", op.groop_slot), map.cr_rename);
    case kLkct: {
      if (!has_group_record(d)) return true;
      const LkctRail r =
          lkct_rail_of(d.group()->op[op.op_number].lkct_write, op.br_type != 0, op.groop_slot, op.trace_grup_ifu);
      if (r.kind != LkctRail::rail) return true;  // the mapping reports it
      const Cr_tag& rail = table_at(map.lkct, op, "lkct rails", r.index);
      if (kOneThread && r.index > 0 && map.lkct[r.index - 1].s_index != kEmptyRail) return true;
      return rail_or_free(rail, map.lkct_rename);
    }
    case kXer: return rail_or_free(table_at(map.xer, op, "xer rails", op.groop_slot), map.xer_rename);
    case kFpscr:
    case kNon: return free_shared_entry(map, cls == kNon) >= 0;
    case kVmx: {
      const int row = half(op.trace_grup_vsx);
      return rail_or_free(table_at(map.vmx[row], op, "vmx rails", op.groop_slot), map.vmx_rename[row]);
    }
    default: return true;  // the mapping reports it
  }
}

// The logjam code of a class that the mapping waits for.
std::int64_t pool_code(std::int64_t cls) {
  switch (cls) {
    case kGpr: return kPoolGpr;
    case kFpr: return kPoolFpr;
    case kCr: return kPoolCr;
    case kLkct: return kPoolLkct;
    case kXer: return kPoolXer;
    case kFpscr: return kPoolFpscr;
    default: return kPoolNonOrVmx;
  }
}

}  // namespace

bool waits_for_entry(const Dispatch& d) {
  const std::int64_t number = d.op->reg;
  return number < kNoRegister && number >= 0 && !entry_available(d, number / 100);
}

Task<> wait_for_entry(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  const std::int64_t number = op.reg;
  const std::int64_t cls = number / 100;
  d.st->lj_rename_pool = pool_code(cls);
  op.reg = number % 100;
  // A member of a group holds its thread group's dispatcher while it waits,
  // as the group's leader does through its admission: decode lets no later
  // group of the thread group in, which would dispatch in this op's cycle,
  // number its ops from 0 again and claim this op's dispatch-bypass place.
  // The op's release at the end of its dispatch frees it.
  const std::int64_t g = op.trace_grup_ifu;
  const bool took_dispatcher = !taken(map.dispatcher_busy, g, d.t());
  if (took_dispatcher) dispatch::take(map.dispatcher_busy, g, op);
  do {
    if (release_if_flushed(d)) {
      if (took_dispatcher) release(map.dispatcher_busy, g);
      co_await end_agent();
    }
    d.point(op.write[op.j].rename, nullptr);
    co_await wait_for(1);
  } while (!entry_available(d, cls));
  op.reg = number;  // mapping reads the number again
}

}  // namespace dispatch
}  // namespace model
