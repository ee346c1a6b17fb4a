// Source mapping at dispatch: each source register of an operation is mapped
// to the rename entry that holds or will hold its value; a GPR or FPR source
// that no rename entry supplies goes on to the register cache step.
#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/pools.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/dispatch/registers.hpp"
#include "model/mapper/dispatch/source_map.hpp"
#include "model/mapper/operands/named_entries.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kNonMapBound = 100;  // NON map indexes name an entry only below 100

// How a class rule ends.
enum class Next { Tail, NotMapped, RegisterCache, MapMismatch };

struct Lookup {
  Next next;
  bool found = false;  // a rename entry supplies the source (register-cache step)
};

struct Source {
  const Dispatch& d;
  std::int64_t r;
  Inst_read_tag& slot;

  inst& op() const { return *d.op; }
  std::int64_t t() const { return d.op->trace; }
  template <class Entry>
  void take(Entry* e) const { d.point(slot.rename, e); }
  void count(int k) const { ++d.st->MISC[k].count; }
};

// The entry of the pool with the largest writer id among those that hold
// register r for the source's thread and pass the extra test; on equal ids
// the later entry wins. -1 when none does.
template <std::size_t N, class Extra>
std::int64_t youngest_writer(const Source& s, const Rename_entry_tag (&pool)[N], std::int64_t r, Extra extra) {
  std::int64_t best = -1;
  operands::NamedEntries::each_named(*s.d.map, pool, r, [&](std::size_t i) {
    const Rename_entry_tag& e = pool[i];
    if ((e.valid & 1) != 0 && e.trace_reg == s.t() && extra(e) &&
        (best < 0 || static_cast<std::uint64_t>(e.wid) >= static_cast<std::uint64_t>(pool[best].wid)))
      best = static_cast<std::int64_t>(i);
    return true;
  });
  return best;
}

// The rule of the classes without a register-cache step: the map's entry, or
// the youngest writer the pool holds.
template <class Entry, std::size_t N>
Next map_or_search(const Source& s, std::int64_t map_index, Entry (&pool)[N], std::int64_t bound) {
  if (static_cast<std::uint64_t>(map_index) < static_cast<std::uint64_t>(bound)) {
    s.op().x = map_index;
    s.take(&pool[map_index]);
    s.count(15);
    return Next::Tail;
  }
  s.count(16);
  const std::int64_t k = youngest_writer(s, pool, s.r, [](const Rename_entry_tag&) { return true; });
  s.take(k >= 0 ? &pool[k] : nullptr);
  return k >= 0 ? Next::Tail : Next::NotMapped;
}

// GPR and FPR sources: the youngest older writer for an op marked as reading a
// value in flight, else the map, else a writer not locked in this cycle.
template <class Entry, std::size_t N>
Lookup wide_class(const Source& s, bool gpr, std::int64_t map_index, Entry (&pool)[N]) {
  inst& op = s.op();
  stat_& st = *s.d.st;
  const std::int64_t G = op.trace_grup;
  const std::int64_t t = s.t();
  const std::int64_t r = s.r;
  constexpr bool cache = !kFourThreads;
  const Next found = cache ? Next::RegisterCache : Next::Tail;
  if constexpr (cache) {
    count_cell(gpr ? st.AMC_gpr : st.AMC_fpr, G, t, 3);
    count_cell(st.AMC_all, G, t, 3);
  }
  auto& histogram = gpr ? st.LREG_GPR_HISTO : st.LREG_FPR_HISTO;
  ++histogram[t][r].count;
  ++histogram[all_threads_row()][r].count;

  if (has(op.etype, 0x40000)) {
    if (debug(st, st.issue_debug > 3))
      std::fprintf(stderr, gpr ? "Saw prev on id %d trace %d j = %d reg %d at %f\n"
                               : "Saw prev FPR on id %d trace %d j = %d reg %d at %f\n",
                   w(op.id), w(t), w(op.j), w(r), pass_time());
    const auto older = static_cast<std::uint64_t>(op.id) - 1;
    const std::int64_t k =
        youngest_writer(s, pool, r, [older](const Entry& e) { return static_cast<std::uint64_t>(e.wid) < older; });
    if (k >= 0) {
      op.x = k;
      s.take(&pool[k]);
      s.count(15);
      return {found, true};
    }
    s.count(16);
    return {gpr && cache ? Next::RegisterCache : Next::NotMapped, false};
  }

  if (static_cast<std::uint64_t>(map_index) < N) {
    op.x = map_index;
    s.take(&pool[map_index]);
    s.count(15);
    if (gpr) {
      if (debug(st, st.issue_debug > 3))
        std::fprintf(stderr, " found arch gpr reg id %d trace %d reg %d XXX[%d] time %f \n", w(op.id), w(t),
                     w(r), w(op.x), pass_time());
      if (pool[map_index].arch_reg != r) return {Next::MapMismatch};
    }
    return {found, true};
  }

  if (gpr) {
    s.count(16);
    if (debug(st, st.issue_debug > 3))
      std::fprintf(stderr, " no arch gpr reg ? id %d trace %d reg %d time %f \n", w(op.id), w(t), w(r),
                   pass_time());
  } else if constexpr (!cache) {
    s.count(16);
  }
  const auto now = static_cast<std::uint64_t>(dispatch::now());
  const std::int64_t k = youngest_writer(
      s, pool, r, [now](const Entry& e) { return !cache || static_cast<std::uint64_t>(e.locked) < now; });
  if (k >= 0) {
    op.x = k;
    s.take(&pool[k]);
    if (!gpr && debug(st, st.amc_debug != 0))
      std::fprintf(stderr, "FOUND IN FLIGHT  - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                   w(op.id), w(t), w(G), w(op.trace_grup_vsx), pass_time());
    return {found, true};
  }
  return {cache ? Next::RegisterCache : Next::NotMapped, false};
}

// The end of a mapped source: the writer id of an entry that still holds the
// register for the thread, and the viewer annotation.
void tail(const Source& s) {
  inst& op = s.op();
  const stat_& st = *s.d.st;
  const auto* e = static_cast<const Rename_entry_tag*>(s.slot.rename.addr);
  s.slot.inst_wid = 0;
  if (e == nullptr) return;
  if (e->arch_reg == s.r && e->valid == 1 && e->trace_reg == s.t()) s.slot.inst_wid = e->wid;
  if (debug(st, st.issue_debug > 4))
    std::fprintf(stderr,
                 "setup_read for id %d trace %d reg %d points to XXX[%d] wid %d reg %d written %d at %f\n",
                 w(op.id), w(op.trace), w(s.r), w(op.x), w(e->wid), w(e->arch_reg), w(e->written), pass_time());
  if (kScrollPrints && st.phy_reg_scroll2 != 0 && op.id < 800000000) {
    op.x = viewer_register(*e);
    annotate_16_32(19, op.x, viewer_context(op), viewer_id(op));
  }
}

}  // namespace

bool setup_read_dependency(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  if (op.reg >= kNoRegister) return true;
  const std::int64_t cls = op.reg / 100;
  if (cls < 0 || cls == 7) {
    fail_body(15, __LINE__);
    return false;
  }
  const std::int64_t r = op.reg % 100;
  op.reg = r;
  const int t = d.t();
  Source s{d, r, op.read[op.j]};

  Lookup look{Next::Tail};
  bool compare_check = false;
  switch (cls) {
    case kGpr:
      look = wide_class(s, true, map.gpr_arch[t][r].index, map.gpr_rename[half(op.trace_grup)]);
      break;
    case kFpr:
      look = wide_class(s, false, map.fpr_arch[t][r].index, map.fpr_rename[half(op.trace_grup_vsx)]);
      if (kFourThreads && look.next == Next::Tail && debug(*d.st, d.st->gct_debug > 3 || d.st->amc_debug > 5))
        print_fpr_read(op);
      break;
    case kCr:
      look.next = map_or_search(s, map.cr_arch[t][r].index, map.cr_rename, std::size(map.cr_rename));
      compare_check = look.next == Next::Tail;
      break;
    case kLkct:
      look.next = map_or_search(s, map.lkct_arch[t][r].index, map.lkct_rename, std::size(map.lkct_rename));
      break;
    case kXer:
      look.next = map_or_search(s, map.xer_arch[t][r].index, map.xer_rename, std::size(map.xer_rename));
      break;
    case kFpscr:
      look.next = map_or_search(s, -1, map.fpscr_rename, 0);
      break;
    case kNon:
      look.next = map_or_search(s, map.non_arch[t][r].index, map.non_rename, kNonMapBound);
      break;
    case kVmx: {
      auto& pool = map.vmx_rename[half(op.trace_grup_vsx)];
      look.next = map_or_search(s, map.vmx_arch[t][r].index, pool, std::size(pool));
      break;
    }
    default:
      fail_body(15, __LINE__);
      return false;
  }

  switch (look.next) {
    case Next::NotMapped:
      return false;
    case Next::MapMismatch:
      op.y = static_cast<const Rename_entry_tag*>(s.slot.rename.addr)->arch_reg;
      std::fprintf(stderr, "ERROR: setup_read arch gpr reg id %d trace %d reg %d XXX[%d] but arch_reg %d time %f \n",
                   w(op.id), w(t), w(r), w(op.x), w(op.y), pass_time());
      run_now<methods::mapper::print_gpr_all_inst>(c.object);
      if (failed()) return false;
      stop_run();
    case Next::RegisterCache:
      register_cache_step(c, cls == kGpr, look.found);
      if (failed()) return false;
      break;
    case Next::Tail:
      break;
  }
  if (compare_check) {
    run_now<methods::mapper::check_cmp_array_inst>(c.object);
    if (op.bcp8 == 10) static_cast<Rename_entry_tag*>(s.slot.rename.addr)->signal_tkn = op.actually_taken;
  }
  tail(s);
  return true;
}

namespace {

const bool defined = define_method<&setup_read_dependency>(methods::mapper::setup_read_dependency_inst);

}  // namespace

namespace dispatch {

void print_fpr_read(const inst& op) {
  const auto* e = static_cast<const Rename_entry_tag*>(op.read[op.j].rename.addr);
  std::fprintf(stderr, " READ fpr s_index %d assigned frp %d id %d time %f \n", w(op.x), w(op.gtag), w(op.id),
               kernel::pass_time());
  std::fprintf(stderr, "setup_read for id %d trace %d points to fpr[%d] wid %d reg %d written %d at %f\n",
               w(op.id), w(op.trace), w(op.x), w(e->wid), w(e->arch_reg), w(e->written), kernel::pass_time());
}

}  // namespace dispatch
}  // namespace model
