// Start-up of the register state: one agent per hardware thread cuts the rename
// pools into rails, gives every architected register of its thread a rename
// entry and places its GPR and FPR values in the register cache (AMC), or in
// the SAR when a row is full. Thread 0's agent then sets the core's start
// tables and stays as the per-cycle rename agent.
#include <unistd.h>

#include <cstdio>
#include <iterator>

#include "kernel/feed/trace_feed.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/named_entries.hpp"
#include "model/mapper/rename/amc_rows.hpp"
#include "model/mapper/rename/full_ranges.hpp"
#include "model/mapper/rename/rails.hpp"
#include "model/mapper/rename/rename_words.hpp"
#include "model/mapper/rename/start_tables.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

constexpr std::int64_t kModelVersion = 2594;

// The rail (quad record) start-up installs each architected register into.
constexpr std::int64_t gpr_rail(std::int64_t r) { return kFourThreads ? r / 9 : kOneThread ? r % 6 : r % 3; }
// All 64 registers must land on an existing rail: register 63 goes to rail 3 with four threads, to
// 63 % 6 = 3 with one thread, and to 63 % 3 = 0 otherwise, where only rails 0 to 2 are used.
constexpr std::int64_t fpr_rail(std::int64_t r) { return kFourThreads ? r / 16 : kOneThread ? r % 6 : r % 3; }
constexpr std::int64_t vmx_rail(std::int64_t r) { return kFourThreads ? r / 8 : r % 6; }
// The thread number shifts the first rail, since the CR pool is shared by the threads: thread 1
// puts registers 0 to 7 on rails 1, 2, 3, 4, 5, 0, 1, 2. The four-thread build ignores the thread
// and puts two registers on each rail.
constexpr std::int64_t cr_rail(std::int64_t r, std::int64_t t) { return kFourThreads ? r / 2 : (r + t) % 6; }
// The register number is used directly as the rail index at install, so this count must not exceed
// the number of XER rails.
constexpr std::int64_t kXerRegisters = kFourThreads ? 4 : 6;

// A thread group above 1 would index past the two-entry per-group tables.
void refuse_group_above_one(const bb& d) {
  // When both groups are too high, the message names the GPR parameter and group only.
  const bool gpr_side = d.trace_grup > 1;
  if (!gpr_side && d.trace_grup_vsx <= 1) return;
  const auto& p = kernel::run_parameters;
  std::fprintf(stderr,
               "ERROR: %s %d puts thread %d in thread group %d; rename and the register cache have thread groups "
               "0 and 1 only\n",
               gpr_side ? "trace_grup_alg" : "trace_grup_alg_vsx",
               static_cast<int>(gpr_side ? p.trace_grup_alg : p.trace_grup_alg_vsx), static_cast<int>(d.trace_if),
               static_cast<int>(gpr_side ? d.trace_grup : d.trace_grup_vsx));
  java_exit(pass_time());
}

// The GPR, FPR and VMX rails belong to a thread group, while the CR, XER, lkct and unified mapper
// rails are common to the core. The common ones are therefore cut again by every thread's agent,
// with the same arguments each time.
void cut_thread_rails(mapper& m, int g, int v) {
  cut_rails_marking_quads(m.gpr[g], m.gpr_rename[g]);
  cut_rails(m.vmx[v], kWideCut, std::size(m.vmx_rename[v]));
  cut_rails_marking_quads(m.fpr[v], m.fpr_rename[v]);
  cut_rails(m.cr, kCrCut, std::size(m.cr_rename));
  cut_rails(m.xer, kXerCut, std::size(m.xer_rename));
  cut_rails(m.lkct, kLkctCut, std::size(m.lkct_rename));
  cut_rails(m.umapper_buffer, kUmapperCut, std::size(m.umapper));
}

// Prints one "rail/entries" pair per rail by scanning the whole pool for entries whose quad is
// that rail; "2/20 " means 20 entries carry quad 2. The rails must have been cut first.
template <class Rails, class Pool>
void print_quad_counts(const char* label, const Rails& rails, const Pool& pool) {
  std::fprintf(stderr, "%s", label);
  for (int q = 0; q < static_cast<int>(std::size(rails)); ++q) {
    int entries = 0;
    for (const Rename_entry_tag& e : pool) entries += e.quad == q;
    std::fprintf(stderr, "%d/%d ", q, entries);
  }
  std::fprintf(stderr, "\n");
}

// Clears only thread t's rows. GPR and FPR maps use a different empty value from the others, and
// evict_to_sar tests for exactly that value, so the two groups must not be merged.
void reset_maps(mapper& m, std::int64_t t) {
  for (auto* map : {&m.gpr_arch, &m.fpr_arch})
    for (Index_tag& e : (*map)[t]) e.index = kNotMapped;
  for (auto* map : {&m.cr_arch, &m.lkct_arch, &m.xer_arch, &m.vmx_arch})
    for (Index_tag& e : (*map)[t]) e.index = kEmpty;
  for (Index_tag& e : m.non_arch[t]) e.index = kEmpty;
}

template <class Pool>
void number_entries(Pool& pool, std::int64_t class_code) {
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(pool)); ++i) {
    pool[i].number = i;
    // A class code of 0 leaves `raw_reg` as it was; the VMX pool is numbered this way.
    if (class_code != 0) pool[i].raw_reg = class_code;
  }
}

template <class Sar>
void mark_sar_row(Sar& row, std::int64_t class_code) {
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(row)); ++i) {
    row[i].not_in_amc = 1;
    row[i].stop_dealloc = 1;
    row[i].raw_reg = class_code;
    row[i].number = i;
  }
}

// Must run before the installs, because install compares an entry's `number` with the rail's
// range. The shared pools are renumbered by each thread's agent, which is harmless to registers
// already installed: the numbers come out the same and `valid` is not touched.
void number_thread_entries(mapper& m, int g, int v, std::int64_t t) {
  number_entries(m.gpr_rename[g], 2);
  mark_sar_row(m.gpr_sar[t], 2);
  number_entries(m.fpr_rename[v], 1);
  mark_sar_row(m.fpr_sar[t], 1);
  number_entries(m.vmx_rename[v], 0);
  number_entries(m.cr_rename, 5);
  number_entries(m.xer_rename, 4);
  number_entries(m.lkct_rename, 3);
  number_entries(m.fpscr_rename, 6);
  number_entries(m.non_rename, 7);
}

// The entry fields of an architected value.
void make_architected(Rename_entry_tag& e, std::int64_t reg, std::int64_t thread) {
  e.arch_reg = reg;
  e.valid = 1;
  e.wid = 0;
  e.written = 1;
  e.trace_reg = thread;
  e.mru = 1;
  e.uq_issued = 1;
}

// Installs architected register `id` of the agent's thread in the first free
// entry of rail q's range and maps it; false when the range has none.
template <class Rail, class Pool>
bool install(const mapper& m, bb& d, const Rail& rail, std::int64_t q, Pool& pool, Index_tag (&map)[8][100],
             std::int64_t& used) {
  // The rail, its range and the chosen entry stay in the agent's record, where the debug lines of
  // the caller read them.
  d.abcd = q;
  d.x = rail.begin_index;
  d.y = rail.end_index;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(pool)); ++i) {
    Rename_entry_tag& e = pool[i];
    // Both ends of the range count: with begin 20 and end 39, entries 20 to 39 qualify. The lowest
    // free one wins.
    if (e.number < d.x || e.number > d.y || e.valid != 0) continue;
    d.z = i;
    make_architected(e, d.id, d.trace_if);
    operands::NamedEntries::named(m, e);
    map[d.trace_if][d.id].index = i;
    ++used;
    return true;
  }
  return false;
}

// Moves an evicted AMC value to its thread's SAR entry and frees the rename
// entry that held it: the one its map names while its thread is installing,
// else (its thread has finished and reset its maps) its oldest valid entry.
template <class SarRow, class Pool>
void evict_to_sar(bb& d, const Amc_gpr_tag& way, SarRow (&sar)[8], Pool& pool, Index_tag (&map)[8][100]) {
  // The evicted value may belong to another thread of the group, so register and thread come from
  // the way, not from the agent. Its rename entry lies in the same half's pool, because cache and
  // pool are both chosen by that half.
  const std::int64_t reg = way.reg_amc;
  const std::int64_t thread = way.trace_amc;
  make_architected(sar[thread][reg], reg, thread);
  d.z = map[thread][reg].index;
  // A mapped index names the entry directly. Otherwise the pool is searched by register and
  // thread, and if nothing is found no entry is freed, though the SAR copy has been made.
  if (d.z != kNotMapped) {
    pool[d.z].valid = 0;
  } else if (const int held = oldest_value_entry(pool, reg, thread); held >= 0) {
    pool[held].valid = 0;
  }
  forget_full_ranges();
  map[thread][reg].index = kNotMapped;
}

// Places the agent's register `id` in its class's AMC half.
template <bool Fpr>
Task<> place_in_amc(Ctx c) {
  mapper* m = c.self<mapper>();
  bb* d = c.data<bb>();
  const stat_& st = stat_of(m);
  const int half_index = half(Fpr ? d->trace_grup_vsx : d->trace_grup);
  // The hash method reads `id` and `trace_if` and leaves the row in `x`, replacing the range start
  // that install put there.
  co_await call(methods::mapper::amc_hash_bb_bb, c.object);
  auto& row = (Fpr ? m->amc_fpr : m->amc_gpr)[half_index][d->x];
  const int way = least_recent_way(row);
  if (way < 0) co_await fail(15, Line{Fpr ? 87727 : 87649});
  d->y = way;
  Amc_gpr_tag& e = row[way];
  // Any other value of `valid` stops the run, so below this line the way is either empty or holds
  // exactly one value.
  if (e.valid != 0 && e.valid != 1) co_await fail(15, Line{Fpr ? 87728 : 87650});
  const auto print = [&](const char* what) {
    if (Fpr && amc_gate(st, 2))
      std::fprintf(stderr, "%s reg %d trace %d amc_fpr[%d][%d]\n", what, static_cast<int>(d->id),
                   static_cast<int>(d->trace_if), static_cast<int>(d->x), static_cast<int>(d->y));
  };
  // The eviction reads the old register and thread through this same way, so it has to finish
  // before the fields are overwritten below. It also overwrites the agent's `z`.
  if (e.valid == 1) {
    if constexpr (Fpr) {
      evict_to_sar(*d, e, m->fpr_sar, m->fpr_rename[half_index], m->fpr_arch);
    } else {
      evict_to_sar(*d, e, m->gpr_sar, m->gpr_rename[half_index], m->gpr_arch);
    }
    print("kick out");
  }
  e.valid = 1;
  e.reg_amc = d->id;
  e.trace_amc = d->trace_if;
  e.trace_grup_amc = Fpr ? d->trace_grup_vsx : d->trace_grup;
  e.tstamp = now() + 1;
  print("install");
}

bool install_debug(const stat_& st) { return in_print_window(st) && (st.amc_debug > 1 || st.issue_debug > 5); }

Task<> initialize_renames(Ctx c) {
  mapper* m = c.self<mapper>();
  bb* d = c.data<bb>();
  const stat_& st = stat_of(m);
  const std::int64_t t = d->trace_if;
  if (t == 0) {
    d->x = kModelVersion;
    std::fprintf(stderr, "|---- Zel VERSION = %d ----|\n", static_cast<int>(d->x));
    std::fprintf(stdout, "|---- Zel VERSION = %d ----|\n", static_cast<int>(d->x));
    fsync(STDERR_FILENO);
    fsync(STDOUT_FILENO);
  }
  std::fprintf(stderr, " init renames trace id %d \n", static_cast<int>(t));
  keep_ring_from(t, 1);  // completion keeps the thread's ring records from its first on
  d->trace_grup = calc_trace_grup(t);
  d->trace_grup_vsx = calc_trace_grup_vsx(t);
  // This check comes before the group numbers are turned into table indices.
  refuse_group_above_one(*d);
  // A thread can have different groups for the two sides: `g` selects the GPR tables, `v` the FPR
  // and VMX tables.
  const int g = half(d->trace_grup);
  const int v = half(d->trace_grup_vsx);

  cut_thread_rails(*m, g, v);
  print_quad_counts("init gpr quads ", m->gpr[g], m->gpr_rename[g]);
  print_quad_counts("init fpr quads ", m->fpr[v], m->fpr_rename[v]);
  reset_maps(*m, t);
  std::fprintf(stderr, " init renames arch trace id %d trace grup %d\n", static_cast<int>(t),
               static_cast<int>(d->trace_grup));
  number_thread_entries(*m, g, v, t);

  // The loop counter lives in the agent's record because install and the hash method take the
  // register number from there; nothing called in the loop body may change it.
  for (d->id = 0; d->id < 32; ++d->id) {
    if (!install(*m, *d, m->gpr[g][gpr_rail(d->id)], gpr_rail(d->id), m->gpr_rename[g], m->gpr_arch,
                 m->gpr_used[g].count))
      co_await fail(15, Line{87630});
    // Printed before the cache placement, since an eviction there would replace the index in `z`.
    if (install_debug(st))
      std::fprintf(stderr, "GPR INIT arch_id %d trace %d index %d at %f\n", static_cast<int>(d->id),
                   static_cast<int>(t), static_cast<int>(d->z), pass_time());
    co_await kernel::call<&place_in_amc<false>>(c.object);
  }
  for (d->id = 0; d->id < 64; ++d->id) {
    if (!install(*m, *d, m->fpr[v][fpr_rail(d->id)], fpr_rail(d->id), m->fpr_rename[v], m->fpr_arch,
                 m->fpr_used[v].count))
      co_await fail(15, Line{87708});
    if (install_debug(st))
      std::fprintf(stderr, "init FPR REANME reg %d trace %d trace_grup_vsx %d index %d\n", static_cast<int>(d->id),
                   static_cast<int>(t), static_cast<int>(d->trace_grup_vsx), static_cast<int>(d->z));
    co_await kernel::call<&place_in_amc<true>>(c.object);
  }
  // From here on the registers get a rename entry only; the register cache has halves for GPR and
  // FPR values alone.
  for (d->id = 0; d->id < 32; ++d->id)
    if (!install(*m, *d, m->vmx[v][vmx_rail(d->id)], vmx_rail(d->id), m->vmx_rename[v], m->vmx_arch,
                 m->vmx_used[v].count))
      co_await fail(15, Line{87799});
  for (d->id = 0; d->id < 8; ++d->id)
    if (!install(*m, *d, m->cr[cr_rail(d->id, t)], cr_rail(d->id, t), m->cr_rename, m->cr_arch, m->cr_used))
      co_await fail(15, Line{87838});
  for (d->id = 0; d->id < kXerRegisters; ++d->id) {
    if (!install(*m, *d, m->xer[d->id], d->id, m->xer_rename, m->xer_arch, m->xer_used)) co_await fail(15, Line{87874});
    if (in_print_window(st) && (st.rename_debug & 4) != 0)
      std::fprintf(stderr, "init xer id %d pool %d start %d end %d into index %d\n", static_cast<int>(d->id),
                   static_cast<int>(d->abcd), static_cast<int>(d->x), static_cast<int>(d->y), static_cast<int>(d->z));
  }
  for (d->id = 0; d->id < 2; ++d->id)
    if (!install(*m, *d, m->lkct[d->id], d->id, m->lkct_rename, m->lkct_arch, m->lkct_used))
      co_await fail(15, Line{87918});
  // The maps were needed only while this thread was installing. Once cleared, a later eviction of
  // one of its values by another thread's agent finds the rename entry by searching the pool
  // instead.
  reset_maps(*m, t);

  // The other agents end here, so the core-wide tables are set once, by thread 0.
  if (t != 0) {
    std::fprintf(stderr, " finished init renames trace id %d \n", static_cast<int>(t));
    co_return;
  }
  set_first_start_tables(*m);
  // The second group of start values belongs to the next cycle, so the two calls cannot be joined.
  co_await wait_for(1);
  set_second_start_tables(*m, *d);
  co_await call(methods::L1Dcache::init_cache_sets_bb, m->dcache);
  co_await call(methods::br_unit::BHT_init_bb, m->bru);
  // Both initialisations above are awaited first; then this agent's control passes to the rename
  // update and does not come back here.
  co_await transfer(methods::mapper::update_renames_bb, c.object);
}

// The AMC row of register `id` of thread `trace_if` into `x`.
void amc_hash_bb(Ctx c) {
  bb* d = c.data<bb>();
  // A thread without a row mask fails the run here, before `x` is written.
  if (!has_row_mask(d->trace_if)) return fail_body(15, 100732);
  d->x = amc_row(d->id, d->trace_if);
}

// Initialising this constant binds the two bodies to their method names; place_in_amc reaches the
// hash only through that name.
const bool defined = define_method<&initialize_renames>(methods::mapper::initialize_renames_bb) &&
                     define_method<&amc_hash_bb>(methods::mapper::amc_hash_bb_bb);

}  // namespace
}  // namespace model
