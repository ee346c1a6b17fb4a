// The finish of an operation's register dependencies: the older entries of
// its target registers go back to their pools, and its requests to the
// register cache's backing store are dropped.
#include <cstdio>
#include <span>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/named_entries.hpp"
#include "model/mapper/operands/register_pools.hpp"
#include "model/mapper/operands/superseded_target.hpp"
#include "model/mapper/rename/full_ranges.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::operands {
namespace {

using namespace kernel;

constexpr std::int64_t kShadowMoveMark = 0x40000;
constexpr std::int64_t kDroppedTarget = 1000;

std::int64_t& target_register(inst& op, int k) {
  return k == 0 ? op.reg_write_A : k == 1 ? op.reg_write_B : op.reg_write_C;
}

// Frees the operation's unified-mapper entry (none in the four-thread core).
void release_unified_entry(mapper& map, const inst& op, Cycle now) {
  if constexpr (!kFourThreads) {
    fetch_stats::release_umapper_entry(map, op.umap_index, word(now + 2));
    const Umapper_tag& u = map.umapper[op.umap_index];
    const stat_& st = stat_of(map);
    if (shows(st, st.umapper_debug > 3))
      std::fprintf(stderr, "SCHE DROP umapper index %d reuse at %d slot %d id %d trace %d at %f\n",
                   as_int(op.umap_index), as_int(u.ready_time), as_int(op.groop_slot), as_int(op.id), as_int(op.trace),
                   time_now());
  }
}

// Whether a store-conditional's address op finds its own write of architected
// register `arch` gone from the pool: no allocated entry of its id and thread
// names the register. The address op releases its dependencies a few cycles
// after its group began completing, past every flush test; a flush of the group
// in between freed that entry, and the older entries hold the register's value
// (the one the register cache may stand for) again, so they stay.
bool own_write_flushed(const mapper& map, const inst& op, std::span<const Rename_entry_tag> entries,
                       std::int64_t arch) {
  if (op.store_agen_for_stwcx != 1) return false;
  bool held = false;
  NamedEntries::each_named(map, entries, arch, [&](std::size_t i) {
    const Rename_entry_tag& e = entries[i];
    held = !superseded(e, op);
    return !held;
  });
  return !held;
}

struct PoolScan {
  std::int64_t freed = 0;
  bool bad_quad = false;  // a freed entry names no quad
};

// Frees the older entries of architected register `arch` of the operation's
// thread in the class's pool (none when its own write was flushed).
PoolScan free_older_entries(mapper& map, const inst& op, const PoolClass& pc, std::int64_t arch, int slot, Cycle now) {
  stat_& st = stat_of(map);
  const std::int64_t group = pool_group(pc, op);
  const Cycle delay = cyc(kFourThreads ? pc.free_delay_4 : pc.free_delay);
  PoolScan scan;
  const auto entries = pc.entries(map, group);
  Rename_entry_tag* const begin = entries.data();
  if (own_write_flushed(map, op, entries, arch)) return scan;
  // Frees entry i, an older writer's; false when it names no quad.
  const auto free_entry = [&](std::size_t i) {
    Rename_entry_tag& e = begin[i];
    e.valid = 0;
    e.ready_time = word(now + delay);
    rename::forget_full_ranges();
    ++scan.freed;
    if (pc.reg_class > 1) return true;
    if (pc.reg_class == 0 && shows(st, st.issue_debug > 6))
      std::fprintf(stderr, "SCHE DROP GPR%d cmpl id %d trace %d rdy_time %d imdex %zu at %f\n", slot + 1, as_int(op.id),
                   as_int(op.trace), as_int(e.ready_time), i, time_now());
    if (e.quad > 3) return false;
    (pc.reg_class == 0 ? st.gpr_rename_dcf : st.fpr_rename_dcf)[group % 2][e.quad].count = 1;
    return true;
  };
  NamedEntries::each_named(map, entries, arch, [&](std::size_t i) {
    const Rename_entry_tag& e = begin[i];
    const bool older =
        e.valid == 1 && e.wid < op.id && e.trace_reg == op.trace && !(pc.stop_dealloc && e.stop_dealloc != 0);
    if (!older || free_entry(i)) return true;
    scan.bad_quad = true;
    return false;
  });
  return scan;
}

// Drops the operation's swap requests to the register cache's backing store.
bool clear_swapbox(Ctx c) {
  const stat_& st = stat_of(*c.self<mapper>());
  auto* op = c.data<inst>();
  for (Inst_read_tag& rec : op->read) {
    if (rec.rename.addr == nullptr || rec.swap_requested != 1) continue;
    auto* box = static_cast<Swap_mailbox_tag*>(rec.swap_box.addr);
    if (box == nullptr || box->iid != op->id || box->ttrace != op->trace) {
      std::fprintf(stderr, "ERROR swapbox gone CLEAR - id %d trace %d trace_grup %d at %f\n", as_int(op->id),
                   as_int(op->trace), as_int(op->trace_grup), time_now());
      java_exit(time_now());
    }
    if (shows(st, st.amc_debug != 0))
      std::fprintf(stderr, "SWAPBOX droppped - id %d -trace %d trace_grup %d trace_grup_vsx %d reg %d at %f\n",
                   as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->trace_grup_vsx),
                   as_int(op->reg), time_now());
    rec.swap_requested = 0;
    box->iid = 0;
  }
  return true;
}

bool complete_dependency(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  const Cycle now = cycle();
  if (shows(st, st.issue_debug > 3 || st.umapper_debug > 4))
    std::fprintf(stderr, "in complete_dep id %d trace %d A %d B %d C %d dont_use_writes %d at %f\n", as_int(op->id),
                 as_int(op->trace), as_int(op->reg_write_A), as_int(op->reg_write_B), as_int(op->reg_write_C),
                 as_int(op->dont_use_writes), time_now());
  for (int j = 0, n = filled_targets(*op); j < n; ++j) {
    const Rename_entry_tag& t = *entry_of(op->write[j].rename);
    if (t.written != 0 || given_out_again(t, *op) || op->sub_id != 0 || (op->issue_flag & kShadowMoveMark) != 0)
      continue;
    std::fprintf(stderr, "ERROR: did not set targets id %d trace %d sub %d type %d ", as_int(op->id), as_int(op->trace),
                 as_int(op->sub_id), as_int(t.raw_reg));
    std::fprintf(stderr, "arch %d stop %d image %08x A %d B %d C %d at %f\n", as_int(t.arch_reg),
                 as_int(t.stop_dealloc), static_cast<unsigned>(op->image), as_int(op->reg_write_A),
                 as_int(op->reg_write_B), as_int(op->reg_write_C), time_now());
    java_exit(time_now());
  }
  clear_swapbox(c);
  if (op->dont_use_writes == 0) {
    for (int k = 0; k < kTargetSlots; ++k) {
      const Rename_entry_tag* t = entry_of(op->write[k].rename);
      if (t == nullptr || !superseded(*t, *op)) continue;
      if (t->valid != 0 && t->valid != 1) {
        fail_unhandled();
        return false;
      }
      // A younger writer freed the target's own entry (which may be another's
      // now): the target is dropped.
      std::int64_t& reg = target_register(*op, k);
      if (reg / 100 <= 1) release_unified_entry(*map, *op, now);
      reg = kDroppedTarget;
    }
  }
  for (int k = 0; k < kTargetSlots; ++k) {
    const std::int64_t reg = target_register(*op, k);
    if (reg >= kNoRegister) continue;
    const PoolClass* pc = pool_class(reg / 100);
    if (pc == nullptr) {
      fail_unhandled();
      return false;
    }
    if (pc->unified_mapper) release_unified_entry(*map, *op, now);
    const PoolScan scan = free_older_entries(*map, *op, *pc, reg % 100, k, now);
    if (scan.bad_quad) {
      if (pc->reg_class == 0) {
        std::fprintf(stderr, "Error quad > 3 for id %d trace %d at %f\n", as_int(op->id), as_int(op->trace),
                     time_now());
        run_now<methods::mapper::print_gpr_rename_inst>(c.object);
      } else {
        std::fprintf(stderr, "Error quad > 3 for fpr id %d trace %d at %f\n", as_int(op->id), as_int(op->trace),
                     time_now());
      }
      java_exit(time_now());
    }
    pc->used(*map, pool_group(*pc, *op)) -= scan.freed;
    if (pc->reg_class <= 1) st.gpr_vsx_rename_cmpl[op->trace].count += scan.freed;
  }
  return true;
}

const bool defined = define_method<&complete_dependency>(methods::mapper::complete_dependency_inst) &&
                     define_method<&clear_swapbox>(methods::mapper::clear_swapbox_inst);

}  // namespace
}  // namespace model::operands
