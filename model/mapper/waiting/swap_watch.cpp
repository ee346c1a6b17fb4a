// The source swap watch of a waiting FX/LS operation: sources whose values
// left the register cache are swapped back into new rename entries; the
// operation waits for the swaps it depends on, is re-pointed to the new
// entries (and so is its queue entry) and retries.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/dual_swap.hpp"
#include "model/mapper/operands/register_pools.hpp"
#include "model/mapper/rename/sar_reads.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {

using namespace kernel;
using namespace operands;

namespace {

// Values of a rename entry's `not_in_amc`. Zero means the value is in the cache; with kSwappedBack
// the old entry's `new_index` names the replacement. The watch handles no other value and reports
// it as a failure.
constexpr std::int64_t kOutOfCache = 1, kSwappedBack = 3;

// Each event is counted twice, in the thread's own row and in the row for all threads.
void count_amc(stat_& st, const inst& op, int k) {
  ++st.AMC_stats[op.trace_grup][op.trace][k].count;
  ++st.AMC_stats[op.trace_grup][all_threads_row()][k].count;
}

// The store-data operation whose sources the queue keeps in `read_alt`.
bool store_data(const inst& op) {
  return op.vmx_sub_type == 0 && op.access == 2 && (op.issue_flag & 0x4) == 0 &&
         !(op.opcode == 62 && op.opcode_ext == 2 && op.expand_seq == 3);
}

void print_amc(const stat_& st, const char* what, const inst& op) {
  if (shows(st, st.amc_debug != 0))
    std::fprintf(stderr, "%s - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n", what, as_int(op.id),
                 as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), time_now());
}

// Copies source j's new record into the operation's queue entry.
void update_queue_entry(mapper& map, const inst& op, int j, int x) {
  // The queue entry keeps its own copy of the source pointers, so a re-pointed source must be
  // copied here too, or the entry would still name the old rename entry.
  const Inst_read_tag& rec = op.read[j];
  Fx_slot_tag& entry = fx_entry(map, op.fxu, x);
  // Pointer and `inst_wid` move together, and the issue side is told after the pointer is written,
  // not before.
  auto copy = [&](Read_tag& to) {
    ptr_assign(&to.rename, header_of(&map), rec.rename.addr, rec.rename.hdr);
    issue::fx_entry_pointer_written(map, to.rename);
    to.inst_wid = rec.inst_wid;
  };
  if (store_data(op)) {
    copy(entry.read_alt[j]);
    issue::fx_alt_sources_written(map);
    return;
  }
  copy(entry.read[j]);
  // Such an operation also has its source in half 0 at the same index x, so that copy must follow
  // the new entry as well.
  if ((op.etype & 0x20) != 0 && (op.etype & 0x10) == 0 && (op.issue_flag & 0x4) == 0 && op.vmx_sub_type == 0) {
    copy(fx_entry(map, 0, x).read[j]);
    issue::fx_entry_written(map, 0);  // the pair's load-store entry may be free
  }
}

// Observes the finished swap of source j with result z (a new index or the
// killed mark). Returns the source line of an index outside the pool, else 0.
std::int64_t observe_swap(Ctx c, int j, std::int64_t z) {
  // Expects `op->reg` to hold the old entry's architected register, which watch_sources sets
  // before the call; the checks on the new entry compare against it.
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  Inst_read_tag& rec = op->read[j];
  const bool print = shows(st, st.amc_debug != 0);
  // Set for a killed swap as well as a good one, so in both cases swap_watch no longer resets the
  // mailbox to 5 at the top of its loop.
  op->retry_issue_type = 4;
  op->retry_issue = 1;
  // Must be cleared once the result is taken: the mailbox owner is already zero, and a later pass
  // that still saw a request on an out-of-cache source would stop the run over a lost mailbox.
  rec.swap_requested = 0;
  if (z == kSwapKilled) {
    if (print)
      std::fprintf(stderr,
                   "OBSERVE SWAP FX FAIL - id %d -trace %d trace_grup %d trace_grup_vsx %d reg %d index %d at %f\n",
                   as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->trace_grup_vsx),
                   as_int(op->reg), as_int(z), time_now());
    return 0;
  }
  if (print)
    std::fprintf(stderr, "OBSERVE SWAP FX 3 - id %d -trace %d trace_grup %d trace_grup_vsx %d reg %d index %d at %f\n",
                 as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->trace_grup_vsx), as_int(op->reg),
                 as_int(z), time_now());
  count_amc(st, *op, 14);
  Rename_entry_tag* fresh = swapped_entry(*map, *op, *entry_of(rec.rename), z);
  if (fresh == nullptr) return __LINE__;
  ptr_assign(&rec.rename, header_of(op), fresh, header_of(map));
  // The width is taken only if the new entry still stands for the same register and thread and is
  // valid; otherwise it stays zero.
  rec.inst_wid = 0;
  if (fresh->arch_reg == op->reg && fresh->valid == 1 && fresh->trace_reg == op->trace) rec.inst_wid = fresh->wid;
  // A replacement must itself be in the cache. If not, the registers are printed and the run
  // stops.
  if (fresh->not_in_amc != 0) {
    op->a = fresh->not_in_amc;
    op->b = fresh->number;
    std::fprintf(
        stderr,
        "ERROR POST SWAP - id %d trace %d trace_grup %d trace_grup_vsx %d reg %d not_in_amc %d number %d at %f\n",
        as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->trace_grup_vsx), as_int(op->reg),
        as_int(op->a), as_int(op->b), time_now());
    run_now<methods::mapper::print_gpr_all_inst>(c.object);
    if (failed()) return 0;
    java_exit(time_now());
  }
  op_milestone(808, *op);
  // The slot is looked up only after the source has its new entry, since update_queue_entry copies
  // from the operation's record.
  const int x = queue_entry(*map, *op);
  if (x < 0) {
    std::fprintf(stderr, "9 fx issue slot dispeared %d\n", as_int(op->id));
    run_now<methods::mapper::print_order_fx_issue_inst>(c.object);
    java_exit(time_now());
  }
  op->x = x;
  update_queue_entry(*map, *op, j, x);
  return 0;
}

}  // namespace

// One pass over all sources. Returns 1 while a swap must be waited for, 0 when none is, and the
// negated source line on a bad index or state. It also returns 0 when a callee failed, so a zero
// alone does not prove success.
std::int64_t watch_sources(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  run_built_here<methods::mapper::check_reads_amc_inst, &check_reads_amc>(c);
  op->j = 0;
  op->w = 0;
  const Cycle now = cycle();
  for (int j = 0; j < kSourceSlots; ++j) {
    op->j = j;
    Inst_read_tag& rec = op->read[j];
    const Rename_entry_tag* r = entry_of(rec.rename);
    // Empty slots, and sources whose `swap_requested` is neither 0 nor 1, are passed over.
    if (r == nullptr || (rec.swap_requested != 0 && rec.swap_requested != 1)) continue;
    op->reg = r->arch_reg;
    std::int64_t z = -1;  // the finished swap's result, when there is one
    if (r->not_in_amc == kOutOfCache && rec.swap_requested == 1) {
      auto* box = static_cast<Swap_mailbox_tag*>(rec.swap_box.addr);
      // The mailbox must still carry this operation's id and thread; otherwise its result could
      // belong to another operation.
      if (box == nullptr || box->iid != op->id || box->ttrace != op->trace) {
        std::fprintf(stderr, "ERROR swapbox gone FX - id %d trace %d trace_grup %d at %f\n", as_int(op->id),
                     as_int(op->trace), as_int(op->trace_grup), time_now());
        java_exit(time_now());
      }
      // A result counts only from its time stamp on: with `new_index_time` 500, cycle 499 still
      // waits and cycle 500 takes it.
      if (box->new_index == kSwapOpen || now < cyc(box->new_index_time)) {
        count_amc(st, *op, 13);
        print_amc(st, "AWAIT SWAP FX", *op);
        op->w = 1;
      } else {
        z = box->new_index;
        box->iid = 0;
      }
    } else if (r->not_in_amc == kOutOfCache) {
      // Out of the cache with no request standing: this is counted, but `w` is left alone, so this
      // source by itself does not make the pass return 1.
      op->z = 0;
      count_amc(st, *op, 12);
      if (shows(st, st.amc_debug != 0))
        std::fprintf(stderr,
                     "FAILED REQUEST SWAP FX (ISSUE)  - id %d -trace %d trace_grup %d trace_grup_vsx %d reg %d at %f\n",
                     as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->trace_grup_vsx),
                     as_int(op->reg), time_now());
    } else if (r->not_in_amc == kSwappedBack) {
      // The old entry names its replacement itself, so no mailbox is needed here.
      z = r->new_index;
    } else if (r->not_in_amc == 0 && rec.swap_requested == 1) {
      // An entry back in the cache while a request for it still stands is a contradiction, and the
      // run stops.
      op->z = r->arch_reg;
      op->b = r->number;
      std::fprintf(stderr, "ERROR  STILL OUT ?? FX - id %d trace %d trace_grup %d reg %d  number %d at %f\n",
                   as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->z), as_int(op->b), time_now());
      run_now<methods::mapper::print_gpr_all_inst>(c.object);
      if (failed()) return 0;
      java_exit(time_now());
    } else if (r->not_in_amc != 0) {
      return -__LINE__;
    }
    if (z >= 0) {
      op->z = z;
      // observe_swap gives a positive line number for a bad index; negating it keeps it apart from
      // the 0 and 1 of a normal pass.
      if (const std::int64_t bad = observe_swap(c, j, z)) return -bad;
      if (failed()) return 0;
    }
  }
  // Asked only when no source is waiting: a store or an operation with etype bit 0x20 must also
  // wait for a matching dual swap in flight.
  if ((op->issue_flag & 0x4) == 0 && op->w == 0 && (op->access == 2 || (op->etype & 0x20) != 0)) {
    if (const int x = dual_swap_in_flight(*map, *op, now); x >= 0) {
      op->x = x;
      if (shows(st, st.amc_debug != 0))
        std::fprintf(stderr, "matched await swap_dual_issue[%d] id %d -trace %d trace_grup %d at %f\n", x,
                     as_int(op->id), as_int(op->trace), as_int(op->trace_grup), time_now());
      op->w = 1;
    }
  }
  return op->w;
}

// `held` is a result of watch_sources: the caller passes the first, and the loop makes a new one
// each cycle. Negative fails with that source line, zero lets the operation go on, and positive
// waits another cycle.
Task<std::int64_t> swap_watch(Ctx c, std::int64_t held) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  const stat_& st = stat_of(*map);
  Mail_tag& mail = *mailbox_of(*op);
  for (;;) {
    if (held < 0) co_await fail(15, Line{static_cast<std::int32_t>(-held)});
    if (held == 0) co_return kGoOn;
    if (op->retry_issue == 0) {
      mail.go = 5;
      mail.go_time = 0;
    }
    // Four cycles after its dispatch the operation is eligible for one cycle.
    if (cycle() - cyc(op->cycle_dispatched) == 4) mail.go = 2;
    count_stall(*map, *op, 24);
    co_await wait_for(1);
    // The flush test follows the wait directly, so a flushed operation leaves before its mailbox
    // or sources are touched again.
    if (co_await test_own<refresh_flushed>(c, map, op, false)) co_return kFlushed;
    // Closes the one-cycle window: dispatched at 100, the operation is offered at 104 and checked
    // at 105. If it was selected it leaves the watch with its swap unfinished; if not, the mailbox
    // goes back to 5.
    if (cycle() - cyc(op->cycle_dispatched) == 5) {
      if (selected(mail.go)) {
        print_amc(st, "NEED SWAP FX; BUT ISSUED", *op);
        co_return kQueueNoWait;
      }
      mail.go = 5;
      mail.go_time = 0;
    }
    held = co_await kernel::call<&watch_sources>(c.object);
  }
}

}  // namespace model::waiting
