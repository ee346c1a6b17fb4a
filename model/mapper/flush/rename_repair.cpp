// The rename repair of a flushed thread: its renames younger than the flush
// point (or than its last completed operation, if that is younger) go back to
// the pools after the release delay of the thread's flush class, its
// architected maps of every class are reset to "no rename" and the classes'
// in-use counts drop by the entries released. A GPR or FPR entry that holds
// its register's cached value stays (cached_value.hpp).
#include <cstdio>
#include <span>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/flush/cached_value.hpp"
#include "model/mapper/operands/register_pools.hpp"
#include "model/mapper/rename/full_ranges.hpp"

namespace model {
namespace {

using namespace kernel;
using operands::PoolClass;

constexpr std::int64_t kNoGprRename = 100000;  // map value of a general or floating-point register without rename
constexpr std::int64_t kNoRename = 1000;       // the same for the other classes
constexpr std::uint64_t kNoFirstId = 4294967295;

template <auto Map>
std::span<Index_tag> arch_map(mapper& m, std::int64_t t) {
  return (m.*Map)[t];
}

// What the repair does per register class beyond the pool table: the release
// time offset (zero in the four-thread core), whether the flush class's delay
// applies, the architected map and its reset value, and the activity flags.
struct RepairClass {
  std::int64_t reg_class;
  std::int64_t offset;
  bool delayed;
  std::span<Index_tag> (*map)(mapper&, std::int64_t thread);  // null: the class has no map
  std::int64_t reset;
  Count_tag (stat_::*activity)[2][6];                          // null: no flags
};

constexpr std::int64_t kOffset = CORVANE_THREADS == 4 ? 0 : 1;  // scales the per-class offsets

// In the order of the walk.
constexpr RepairClass kRepair[] = {
    {0, 9 * kOffset, true, arch_map<&mapper::gpr_arch>, kNoGprRename, &stat_::gpr_rename_dcf},
    {1, 9 * kOffset, true, arch_map<&mapper::fpr_arch>, kNoGprRename, &stat_::fpr_rename_dcf},
    {2, 2 * kOffset, true, arch_map<&mapper::cr_arch>, kNoRename, nullptr},
    {3, 2 * kOffset, true, arch_map<&mapper::lkct_arch>, kNoRename, nullptr},
    {4, 3 * kOffset, true, arch_map<&mapper::xer_arch>, kNoRename, nullptr},
    {5, 1, false, nullptr, 0, nullptr},
    {6, 1, false, arch_map<&mapper::non_arch>, kNoRename, nullptr},
    {8, 8 * kOffset, true, arch_map<&mapper::vmx_arch>, kNoRename, nullptr},
};

bool repair_lines(const stat_& st) { return (st.umapper_debug > 3 || st.issue_debug > 3) && in_print_window(st); }

// Releases the thread's matching entries of one class; returns how many.
std::int64_t release_class(mapper& map, stat_& st, inst& op, const RepairClass& rc, std::int64_t delay) {
  const PoolClass& pc = *operands::pool_class(rc.reg_class);
  const std::int64_t group = operands::pool_group(pc, op);
  const auto now = static_cast<std::int64_t>(cycle());
  const std::int64_t ready = now + rc.offset + (rc.delayed ? delay : 0);
  std::int64_t released = 0;
  std::span<Rename_entry_tag> entries = pc.entries(map, group);
  // Read once: the walk writes only op.w of the operation, but the compiler
  // takes its writes to the entries as reaching the operation and reads the
  // two again, through the frame, at every entry.
  const std::int64_t thread = op.trace, flush_point = op.y;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Rename_entry_tag& e = entries[i];
    if (e.trace_reg != thread || e.wid <= flush_point || e.valid != 1) continue;
    if (pc.stop_dealloc && e.stop_dealloc != 0) continue;
    if (pc.stop_dealloc && flush::holds_cached_value(map, rc.reg_class == 0, group, entries, i)) continue;
    if (rc.activity != nullptr && e.quad >= 0 && e.quad < 6) (st.*rc.activity)[group & 1][e.quad].count = 1;
    e.valid = 0;
    e.ready_time = ready;
    rename::forget_full_ranges();
    if (rc.reg_class == 2) {
      e.flushed = 1;
      op.w = e.wid;
    }
    if (rc.reg_class == 0 && repair_lines(st))
      std::fprintf(stderr, "remove gpr flush_renames_and_cmpl id %d trace %d x %d wid %d at %f\n", as_int(op.id),
                   as_int(op.trace), static_cast<int>(i), as_int(e.wid), pass_time());
    ++released;
  }
  return released;
}

void find_last_id_cmpl(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  std::uint64_t first = kNoFirstId;
  bool found = false;
  for (const Cmpl_tag& e : map.cmpl) {
    if (e.trace_cmp != op.trace || e.valid == 0 || e.grup_cnt == 0) continue;
    if (static_cast<std::uint64_t>(e.iid) < first) {
      first = static_cast<std::uint64_t>(e.iid);
      found = true;
    }
  }
  op.y = found ? static_cast<std::int64_t>(first) - 1 : 0;
}

Task<> flush_renames_and_cmpl(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(map);
  const Flush_tag& f = map.flush[op.trace];
  if (f.on == 0) co_return;
  const bool lines = repair_lines(st);
  if (lines)
    std::fprintf(stderr, "in flush_renames_and_cmpl id %d trace %d A %d B %d C %d cmp_slot_match %d flush.id %d ",
                 as_int(op.id), as_int(op.trace), as_int(op.reg_write_A), as_int(op.reg_write_B),
                 as_int(op.reg_write_C), as_int(op.cmp_slot_match), as_int(f.id));

  co_await call(methods::mapper::find_last_id_cmpl_inst, c.object);
  if (lines) std::fprintf(stderr, " last_cmpl_id %d ", as_int(op.y));
  if (f.id >= op.y) op.y = f.id;
  if (lines) std::fprintf(stderr, "choose %d wid to clear at %f\n", as_int(op.y), pass_time());

  std::int64_t delay = flush_release_delay(st.flush_type[op.trace].type);
  if (delay < 0) co_await fail(15, here());
  if (map.delayed_flushing != 0) --delay;
  st.tempx = delay;

  for (const RepairClass& rc : kRepair) {
    const std::int64_t released = release_class(map, st, op, rc, delay);
    if (rc.map != nullptr)
      for (Index_tag& r : rc.map(map, op.trace)) r.index = rc.reset;
    const PoolClass& pc = *operands::pool_class(rc.reg_class);
    pc.used(map, operands::pool_group(pc, op)) -= released;
  }
}

const bool defined = define_method<&find_last_id_cmpl>(methods::mapper::find_last_id_cmpl_inst) &&
                     define_method<&flush_renames_and_cmpl>(methods::mapper::flush_renames_and_cmpl_inst);

}  // namespace
}  // namespace model
