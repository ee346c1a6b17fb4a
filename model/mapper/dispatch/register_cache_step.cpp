// The register-cache step of GPR and FPR source mapping: a source that a
// rename entry supplies marks the cache way that holds its register as used;
// one that none supplies is mapped to the thread's backing-store entry and
// asks for a swap of the register into the cache, or counts the swap refused.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/pools.hpp"
#include "model/mapper/dispatch/source_map.hpp"

namespace model::dispatch {

using namespace kernel;

namespace {

// An admitted request raises both counts: at 31 used and 5 allocated it passes and leaves 32 and
// 6, so the group's next request is refused until a count drops.
constexpr std::int64_t kSwapQueueLimit = 32;
constexpr std::int64_t kSwapRequestLimit = 6;

// The first way of the cache row that holds register r of thread t (with
// `unlocked`, only a way not locked in this cycle); -1 when none does.
std::int64_t way_holding(const Amc_gpr_tag (&row)[2], std::int64_t r, std::int64_t t, bool unlocked) {
  // The lock stamps are compared as unsigned cycle numbers, so a way stamped with the current
  // cycle or a later one still counts as locked.
  const auto now = static_cast<std::uint64_t>(dispatch::now());
  for (std::int64_t y = 0; y < 2; ++y) {
    const Amc_gpr_tag& way = row[y];
    if (way.valid == 1 && way.reg_amc == r && way.trace_amc == t &&
        (!unlocked || static_cast<std::uint64_t>(way.locked) < now))
      return y;
  }
  return -1;
}

// Only tests and changes no count; the caller raises both counts once it has its swap box.
bool swap_allowed(const mapper& map, const inst& op, bool gpr, std::int64_t r) {
  const std::int64_t G = op.trace_grup;
  if (map.swap_queue_used[G].used >= kSwapQueueLimit || map.swap_queue_alloc[G].count >= kSwapRequestLimit)
    return false;
  // GPRs 32 to 35 are never swapped in at dispatch; FPRs of the same numbers may be.
  if (gpr && r >= 32 && r <= 35) return false;
  // With one thread each half of the core may ask only in every other cycle.
  if (kOneThread && (op.groop_slot > 500 || op.myside / 2 != dispatch::now() % 2)) return false;
  return true;
}

}  // namespace

// Expects op.reg already reduced to the number within its class (unified 132 arrives as FPR 32)
// and op.j set to the source's slot. With found true, slot.rename already points at the supplying
// entry and is left alone. The caller checks failed() afterwards.
void register_cache_step(Ctx c, bool gpr, bool found) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  const std::int64_t r = op.reg;
  const std::int64_t t = op.trace;
  const std::int64_t G = op.trace_grup;
  const int g = half(gpr ? op.trace_grup : op.trace_grup_vsx);
  Inst_read_tag& slot = op.read[op.j];
  const char* file = gpr ? "gpr" : "fpr";

  run_now<methods::mapper::amc_hash_inst>(c.object);
  if (failed()) return;
  // op.w indexes the cache row below, so a value outside 0 to 31 must fail first.
  if (op.w < 0 || op.w >= 32) return fail_body(15, __LINE__);
  auto* row = &(gpr ? map.amc_gpr : map.amc_fpr)[g][op.w];

  if (!found) {
    // Ways locked in this cycle are ignored here, so only an unlocked hit is reported as an error.
    // For a GPR the step then carries on; for an FPR it stops the run.
    const std::int64_t hit = way_holding(*row, r, t, true);
    if (hit >= 0) {
      op.y = hit;
      std::fprintf(stderr,
                   "ERROR: setup_read missed %s_rename but hit amc_%s[%d][%d] id %d trace %d trace_grup %d "
                   "reg %d at %f\n",
                   file, file, w(op.w), w(op.y), w(op.id), w(t), w(G), w(r), pass_time());
      if (!gpr) {
        run_now<methods::mapper::print_fpr_all_inst>(c.object);
        if (failed()) return;
        stop_run();
      }
    }
    const std::int64_t sar_size = gpr ? std::size(map.gpr_sar[t]) : std::size(map.fpr_sar[t]);
    // r can be as high as 99, so it is checked against the backing store's size before it indexes
    // it.
    if (r >= sar_size) index_stop(op, gpr ? "gpr_sar register" : "fpr_sar register", r);
    Rename_entry_tag& sar = gpr ? map.gpr_sar[t][r] : map.fpr_sar[t][r];
    // The caller's tail reads slot.rename for the writer id, so it must be set even when the swap
    // is refused.
    d.point(slot.rename, &sar);
    d.point(op.sar_rename, &sar);
    if (swap_allowed(map, op, gpr, r)) {
      if (debug(st, st.amc_debug != 0))
        std::fprintf(stderr, "REQUEST SWAP (DISPATCH)  - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                     w(op.id), w(t), w(G), w(op.trace_grup_vsx), pass_time());
      run_now<methods::mapper::get_swapbox_inst>(c.object);
      // Leaving here keeps both swap counts untouched when no box was obtained.
      if (failed()) return;
      ptr_assign(&op.swapbox, header_of(&op), slot.swap_box.addr, slot.swap_box.hdr);
      ++map.swap_queue_alloc[G].count;
      ++map.swap_queue_used[G].used;
      slot.swap_requested = 1;
      count_cell(st.AMC_stats, G, t, 10);
      op_milestone(800, op);
      spawn_on_copy(methods::mapper::sar_swap_queue_inst, c.agent_data, c.object);
    } else {
      sar.not_in_amc = 1;
      count_cell(st.AMC_stats, G, t, 11);
      op_milestone(801, op);
      if (debug(st, st.amc_debug != 0)) {
        std::fprintf(stderr, "FAILED REQUEST SWAP (DISPATCH)  - id %d -trace %d trace_grup %d trace_grup_vsx %d",
                     w(op.id), w(t), w(G), w(op.trace_grup_vsx));
        if (gpr) std::fprintf(stderr, " reg %d", w(r));
        std::fprintf(stderr, " at %f\n", pass_time());
      }
    }
    // row was bound to the earlier op.w, so it is taken again after the hash has rerun.
    run_now<methods::mapper::amc_hash_inst>(c.object);
    if (failed()) return;
    row = &(gpr ? map.amc_gpr : map.amc_fpr)[g][op.w];
  }

  // Runs for sources a rename entry supplies too, and accepts locked ways, unlike the lookup
  // above.
  const std::int64_t y = way_holding(*row, r, t, false);
  if (y >= 0) {
    op.y = y;
    Amc_gpr_tag& way = (*row)[y];
    way.tstamp = dispatch::now();
    const bool lines = debug(st, st.amc_debug != 0);
    if (lines)
      std::fprintf(stderr,
                   "CLEAR USAGE - amc_%s[%d][%d] reg %d id %d -trace %d trace_grup %d trace_grup_vsx %d at "
                   "%f\n",
                   file, w(op.w), w(y), w(r), w(op.id), w(t), w(G), w(op.trace_grup_vsx), pass_time());
    way.usage = 1;
    // Tested before age_out is cleared below, so columns 67 and 68 count only ways that were
    // marked.
    if (way.age_out != 0) {
      if (lines)
        std::fprintf(stderr,
                     "CLEAR AGE_OUT - amc_%s[%d][%d] reg %d id %d -trace %d trace_grup %d trace_grup_vsx "
                     "%d at %f\n",
                     file, w(op.w), w(y), w(r), w(op.id), w(t), w(G), w(op.trace_grup_vsx), pass_time());
      count_cell(st.AMC_stats, G, t, gpr ? 67 : 68);
    }
    way.age_out = 0;
    ++map.amc_age_out[gpr ? 0 : 1][g].count;
  } else if (!found) {
    // A miss needs neither a rename entry nor a way. count_sources zeroes these counts before
    // mapping and count_missed_sources reads them after: two missed GPR sources leave tempa at 2,
    // which lands in histogram bin 2.
    ++(gpr ? st.tempa : st.tempb);
    count_cell(gpr ? st.AMC_gpr : st.AMC_fpr, G, t, 5);
    count_cell(st.AMC_all, G, t, 5);
  }
  // print_fpr_read follows slot.rename without a null check; by now the caller or the
  // backing-store branch has set it.
  if (!gpr && debug(st, st.gct_debug > 3 || st.amc_debug > 5)) print_fpr_read(op);
}

}  // namespace model::dispatch
