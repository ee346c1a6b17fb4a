// Context-synchronising and performance-monitor operations on the fixed-point
// pipes: scv and rfscv flush everything younger in their thread, mtmsr and
// mtmsrd hold their thread after finish and block its completion, an mtspr to
// MMCR0 stops and starts the performance-monitor counting, and the first
// operation of four XER readers releases the thread's mf_xer_id record.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"
#include "stats/report.hpp"

namespace model::fx {

using namespace kernel;

namespace {

constexpr std::int64_t kSystemCallFlush = 51;  // flush cause of the flushes raised here
constexpr std::int64_t kSystemCallSeq = 13;    // the scv or rfscv operation of its expansion
constexpr std::int64_t kLBit = 0x10000;        // mtmsr, mtmsrd: change only the interrupt enables
constexpr std::int64_t kMtmsrHold = 17;        // cycles held after finish
constexpr std::int64_t kMtmsrFlushAt = 4;      // hold count at which the flush is raised
constexpr std::int64_t kCompletionBlock = 5;   // cycles the thread's completion is held
constexpr std::int64_t kSprClassFirst = 6;     // register classes counted in POWER_MTSPR
constexpr std::int64_t kSprClassLast = 7;

bool is_mtmsr(const inst& op) { return op.opcode == 31 && (op.opcode_ext == 146 || op.opcode_ext == 178); }

bool is_mtspr(const inst& op) { return op.opcode == 31 && op.opcode_ext == 467; }

// An mtspr to special register 795 (MMCR0) from any source register.
bool is_mtspr_mmcr0(const inst& op) {
  return is_mtspr(op) && (static_cast<std::uint64_t>(op.image) & 0xfc1fffffu) == 0x7c1bc3a6u;
}

// The oldest valid GCT entry of the operation's thread younger than it (the
// last one of equal first ids), or -1.
std::int64_t younger_group(const mapper& map, const inst& op) {
  std::uint64_t best = 4294967295u;
  std::int64_t found = -1;
  for (std::int64_t i = 0; i < kGctEntries; ++i) {
    const Cmpl_tag& e = map.cmpl[i];
    const auto first = static_cast<std::uint64_t>(e.iid);
    if ((e.valid & 1) != 0 && e.trace_cmp == op.trace && first > static_cast<std::uint64_t>(op.id) && first <= best) {
      best = first;
      found = i;
    }
  }
  return found;
}

// The flush of everything after the operation's flush point z, on behalf of
// the group in entry u (its tag in y).
Task<> raise_flush(Ctx c) {
  View v(c);
  inst& op = *v.op;
  v.map->flush[op.trace].br_gtag = op.y;
  op.cmp_slot_match = kSystemCallFlush;
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  op.flushed_last_cycle = op.z;
  op_milestone(302, op);
}


}  // namespace

bool is_system_call(const inst& op) {
  return op.expand_seq == kSystemCallSeq &&
         ((op.opcode == 17 && (op.image & 3) == 1) || (op.opcode == 19 && op.opcode_ext == 82));
}

Task<> system_call_flush(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const std::int64_t i = younger_group(*v.map, op);
  if (i < 0) {
    op.flushed_last_cycle = 0;
    co_return;
  }
  op.u = i;
  v.map->flush[op.trace].context_switch = 0;
  op.y = v.map->cmpl[i].gid;
  op.z = op.expand_type == 1 ? op.expand_max + op.id - op.expand_seq : v.map->cmpl[i].iid - 1;
  co_await kernel::call<&raise_flush>(c.object);
}

void count_mtspr(View& v) {
  stat_& st = *v.st;
  const inst& op = *v.op;
  if (st.pmu_counter2 != 0 && is_mtspr_mmcr0(op)) {
    std::fprintf(stderr, "[PMU] mtspr_MMCR0 id %d time %f ->", as_int(op.id), pass_time());
    if (st.pmu_start_time == 0) {
      std::fprintf(stderr, " start counting.\n");
      st.pmu_start_time = v.now() + st.pmu_counter2;
    } else {
      std::fprintf(stderr, " stop counting, print and reset.\n");
      print_pmu_counters(pass_time());
      reset_pmu_counters();
      st.pmu_start_time = 0;
    }
  }
  const std::int64_t cls = reg_class(op.reg_write_A);
  if (is_mtspr(op) && cls >= kSprClassFirst && cls <= kSprClassLast) ++st.POWER_MTSPR[op.trace].count;
}

void release_mf_xer_id(const View& v) {
  if constexpr (kShortPipe) return;
  const inst& op = *v.op;
  const bool reads_xer = op.opcode == 31 && (op.opcode_ext == 533 || op.opcode_ext == 656 || op.opcode_ext == 661 ||
                                             op.opcode_ext == 693);
  if (reads_xer && op.expand_seq == 1 && op.reg_read_A == 404)
    spawn_on_copy(methods::mapper::clear_mf_xer_id_inst, v.data(), v.unit->cmpl);
}

// Ends the flush the operation raised, when the record still names it.
Task<> end_flush(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.z = op.flushed_last_cycle;
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
  op.flushed_last_cycle = 0;
}

bool system_call_flush_ends(const inst& op) { return is_system_call(op) && op.flushed_last_cycle != 0; }

bool holds_for_mtmsr(inst& op) {
  op.x = kMtmsrHold;
  return is_mtmsr(op);
}

Task<bool> hold_mtmsr(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const bool flushes = (op.image & kLBit) == 0;
  while (is_mtmsr(op) && op.x != 0) {
    --op.x;
    if (op.x == kMtmsrFlushAt && flushes) {
      const std::int64_t i = younger_group(*v.map, op);
      if (i >= 0) {
        op.u = i;
        op.y = v.map->cmpl[i].gid;
        op.z = v.map->cmpl[i].iid - 1;
        co_await kernel::call<&raise_flush>(c.object);
      } else {
        op.flushed_last_cycle = 0;
      }
      op.x = kMtmsrFlushAt;
    }
    if (flushes && op.x == kMtmsrFlushAt - 1 && op.flushed_last_cycle != 0) co_await kernel::call<&end_flush>(c.object);
    co_await wait_for(1);
    if (co_await kernel::call<&flush_test>(c.object, Cycle::FinishDelay)) co_return true;
  }
  co_return false;
}

void block_completion_after_mtmsr(View& v) {
  if (!is_mtmsr(*v.op)) return;
  Block_completion_tag& b = v.map->block_completion[v.op->trace];
  const std::int64_t now = v.now();
  b.start = now;
  if (b.end <= now + kCompletionBlock) b.end = now + kCompletionBlock;
}

}  // namespace model::fx
