// The FP/VSX wait loop's retry tests and its watch over the sources whose
// values left the register cache: the operation waits for the swaps it
// depends on, is re-pointed to the new entries (and so is its queue slot) and
// retries. The four-thread core has no register-cache swaps.
#include <cstdio>
#include <iterator>

#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/fp_loop.hpp"
#include "model/mapper/operands/register_pools.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::fp_wait {

using namespace kernel;
using namespace operands;

namespace {

constexpr std::int64_t kInCache = 0, kOutOfCache = 1, kSwappedBack = 3;

void count_amc(stat_& st, const inst& op, int k) {
  ++st.AMC_stats[op.trace_grup][op.trace][k].count;
  ++st.AMC_stats[op.trace_grup][all_threads_row()][k].count;
}

void print_amc(const stat_& st, bool on, const char* what, const inst& op) {
  if (shows(st, on))
    std::fprintf(stderr, "%s - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n", what, as_int(op.id),
                 as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), time_now());
}

void print_observe(const stat_& st, const char* what, const inst& op) {
  if (shows(st, st.amc_debug != 0))
    std::fprintf(stderr, "OBSERVE SWAP FP %s - id %d -trace %d trace_grup %d trace_grup_vsx %d reg %d index %d at %f\n",
                 what, as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx),
                 as_int(op.reg), as_int(op.z), time_now());
}

// Entry z of the pool that held the old entry: the general pool of the
// operation's group, else the floating-point pool of its vector group. Null
// for an index outside the pool.
Rename_entry_tag* swapped_entry(mapper& map, const inst& op, const Rename_entry_tag& old, std::int64_t z) {
  auto pick = [z](auto& pools, std::int64_t group) -> Rename_entry_tag* {
    const std::int64_t g = group & 1;
    if (g >= std::ssize(pools) || z < 0 || z >= std::ssize(pools[g])) return nullptr;
    return &pools[g][z];
  };
  return old.raw_reg == kGprPool ? pick(map.gpr_rename, op.trace_grup) : pick(map.fpr_rename, op.trace_grup_vsx);
}

// Observes the finished swap of source j (new index in `z`). Returns the
// source line of an index outside the pool, else 0.
Task<std::int64_t> observe_swap(Ctx c, int j) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  stat_& st = stat_of(map);
  Inst_read_tag& rec = op.read[j];
  op.retry_issue_type = 4;
  op.retry_issue = 1;
  rec.swap_requested = 0;
  if (op.z == kSwapKilled) {
    print_observe(st, "FAIL", op);
    co_return 0;
  }
  print_observe(st, "3", op);
  count_amc(st, op, 14);
  Rename_entry_tag* fresh = swapped_entry(map, op, *entry_of(rec.rename), op.z);
  if (fresh == nullptr) co_return __LINE__;
  ptr_assign(&rec.rename, header_of(&op), fresh, header_of(&map));
  rec.inst_wid = fresh->valid == 1 && fresh->arch_reg == op.reg && fresh->trace_reg == op.trace ? fresh->wid : 0;
  if (fresh->not_in_amc != 0) {
    op.z = fresh->arch_reg;
    op.a = fresh->not_in_amc;
    op.b = fresh->number;
    std::fprintf(
        stderr,
        "ERROR POST SWAP - id %d trace %d trace_grup %d trace_grup_vsx %d reg %d not_in_amc %d number %d at %f\n",
        as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), as_int(op.z), as_int(op.a),
        as_int(op.b), time_now());
    co_await call(methods::mapper::print_fpr_all_inst, c.object);
    java_exit(time_now());
  }
  Read_tag& queued = own_slot(map, op, kSlotLost).read[j];
  ptr_assign(&queued.rename, header_of(&map), rec.rename.addr, rec.rename.hdr);
  queued.inst_wid = rec.inst_wid;
  op_milestone(808, op);
  co_return 0;
}

// One pass over the sources and the swap pairing; returns `w` (1 when a swap
// holds the operation), or minus the source line of a value with no rule.
Task<std::int64_t> watch_sources(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  stat_& st = stat_of(map);
  op.j = 0;
  op.w = 0;
  const Cycle now = cycle();
  for (int j = 0; j < kSourceSlots; ++j) {
    op.j = j;
    Inst_read_tag& rec = op.read[j];
    const Rename_entry_tag* r = entry_of(rec.rename);
    if (r == nullptr || rec.swap_requested > 1) continue;
    op.reg = r->arch_reg;
    bool observe = false;
    if (r->not_in_amc == kInCache) {
      if (rec.swap_requested == 1) {
        op.z = r->arch_reg;
        op.b = r->number;
        std::fprintf(stderr, "ERROR  STILL OUT ?? FP - id %d trace %d trace_grup %d reg %d  number %d at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.z), as_int(op.b), time_now());
        co_await call(methods::mapper::print_fpr_all_inst, c.object);
        java_exit(time_now());
      }
    } else if (r->not_in_amc == kOutOfCache && rec.swap_requested == 0) {
      op.z = 0;
      count_amc(st, op, 12);
      if (shows(st, st.amc_debug != 0))
        std::fprintf(stderr,
                     "FAILED REQUEST SWAP FP (ISSUE)  - id %d -trace %d trace_grup %d trace_grup_vsx %d reg %d at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), as_int(op.reg),
                     time_now());
    } else if (r->not_in_amc == kOutOfCache) {
      auto* box = static_cast<Swap_mailbox_tag*>(rec.swap_box.addr);
      if (box == nullptr || box->iid != op.id || box->ttrace != op.trace) {
        std::fprintf(stderr, "ERROR swapbox gone FP - id %d trace %d trace_grup %d at %f\n", as_int(op.id),
                     as_int(op.trace), as_int(op.trace_grup), time_now());
        java_exit(time_now());
      }
      if (box->new_index == kSwapOpen || now < cyc(box->new_index_time)) {
        count_amc(st, op, 13);
        print_amc(st, st.amc_debug != 0, "AWAIT SWAP FP", op);
        op.w = 1;
      } else {
        op.z = box->new_index;
        box->iid = 0;
        observe = true;
      }
    } else if (r->not_in_amc == kSwappedBack) {
      op.z = r->new_index;
      observe = true;
    } else {
      co_return -__LINE__;
    }
    if (observe) {
      if (const std::int64_t bad = co_await kernel::call<&observe_swap>(c.object, j)) co_return -bad;
    }
  }
  if ((op.issue_flag & 0x4) == 0 && op.w == 0 && (op.access == 2 || (op.etype & 0x20) != 0)) {
    for (int i = 0; i < static_cast<int>(std::size(map.swap_dual_issue)); ++i) {
      const Swap_dual_issue_tag& d = map.swap_dual_issue[i];
      if (d.ttrace != op.trace || d.aarch_id != op.arch_id || d.iid == op.id ||
          (d.new_index_time != 0 && now >= cyc(d.new_index_time)))
        continue;
      op.x = i;
      if (shows(st, st.amc_debug != 0))
        std::fprintf(stderr, "matched await swap_dual_issue[%d] id %d -trace %d trace_grup %d at %f\n", i,
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), time_now());
      op.w = 1;
      break;
    }
  }
  co_return op.w;
}

// The retry tests: a reject for a source out of the cache, a reject of kind
// 8, or one of kind 1 or 2 asks for the next-to-finish check.
Task<> retry_tests(Ctx c) {
  inst& op = *pinned(c.data<inst>());
  const std::int64_t kind = op.retry_issue_type;
  op.j = 0;
  if (!kFourThreads && op.retry_issue != 0 && (kind & 0x10) != 0 &&
      co_await test(methods::mapper::check_not_in_amc_inst, c.object))
    op.j = 1;
  if ((op.retry_issue != 0 && (kind & 0x8) != 0) || (kind & 0x3) != 0) op.j = 1;
  if (op.j == 1) co_await call(methods::mapper::check_ntf_inst, c.object);
  co_await call(methods::mapper::check_reads_amc_inst, c.object);
}

}  // namespace

Task<std::int64_t> retry_and_swaps(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  const stat_& st = stat_of(map);
  co_await kernel::call<&retry_tests>(c.object);
  if constexpr (kFourThreads) co_return kGoOn;
  for (;;) {
    const std::int64_t held = co_await kernel::call<&watch_sources>(c.object);
    if (held < 0) co_await fail(15, Line{static_cast<std::int32_t>(-held)});
    if (held == 0) break;
    if (op.retry_issue == 0)
      own_slot(map, op, kSwapWaitSlotLost).exec = 1;
    else
      op.retry_issue = 1;
    // Four cycles after its dispatch the operation is eligible for one cycle.
    if (cycle() - cyc(op.cycle_dispatched) == 4) {
      print_amc(st, st.amc_debug > 4, "NEED SWAP FP; SET TEST ISSUE", op);
      own_slot(map, op, kSwapWaitSlotLost).exec = 0;
    }
    count_stall(map, op, 24);
    co_await wait_for(1);
    if (flushed(map, op)) co_return kFlushed;
    if (cycle() - cyc(op.cycle_dispatched) == 5) {
      Fp_slot_tag& slot = own_slot(map, op, kSwapWaitSlotLost);
      if (slot.exec == 1) {
        print_amc(st, st.amc_debug != 0, "NEED SWAP FP; BUT ISSUED", op);
        co_return kIssue;
      }
      slot.exec = 1;
    }
    co_await call(methods::mapper::check_reads_amc_inst, c.object);
  }
  if (op.retry_issue == 0) own_slot(map, op, kFirstWaitSlotLost).exec = 0;
  co_return kGoOn;
}

}  // namespace model::fp_wait
