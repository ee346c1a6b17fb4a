// The swap queue: one agent per swap, on a copy of the op that asked for it at
// dispatch, brings a register's value back from the SAR into a rename entry
// and the register cache. The swap waits 4 cycles in the queue, takes its
// thread group's single reservation stage and reserves a SAR bank read two
// cycles ahead until the check a cycle later finds the slot still its own
// (cycle T); it reads the bank at T + 4 and takes its final step at T + 5.
// Every answer it leaves in the op's mailbox is usable from T + 8. Four
// threads: the queue takes 6 cycles, one stage serves both groups, and the
// swap ends at its check.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/swap_queue/swap_queue.hpp"
#include "model/mapper/swap_queue/swap_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace swap_queue;
using rename::kFourThreads;
using rename::now;
namespace mm = methods::mapper;

constexpr std::int64_t kQueueCycles = kFourThreads ? 6 : 4;
constexpr std::int64_t kPipeCycles = 4;
constexpr std::int64_t kCheckStage = 2;

// Logs the op's swap in the dual-issue table: the op's earlier entries of the
// same instruction are cleared and the least recently taken entry (the later
// one on equal stamps) is filled. Its index; -1 when every stamp is above
// 2^32 - 1.
int log_dual_issue(mapper& m, const inst& op) {
  for (Swap_dual_issue_tag& e : m.swap_dual_issue)
    if (e.aarch_id == op.arch_id && e.ttrace == op.trace && e.iid == op.id) e.iid = e.aarch_id = e.tstamp = 0;
  std::uint64_t best = rename::kLeastBound;
  int oldest = -1;
  for (int i = 0; i < static_cast<int>(std::size(m.swap_dual_issue)); ++i) {
    if (static_cast<std::uint64_t>(m.swap_dual_issue[i].tstamp) > best) continue;
    best = static_cast<std::uint64_t>(m.swap_dual_issue[i].tstamp);
    oldest = i;
  }
  if (oldest >= 0) m.swap_dual_issue[oldest] = {op.id, op.trace, op.arch_id, 0, now()};
  return oldest;
}

// The reservation stage of the swap's group (four threads: of the core).
void hold_stage(mapper& m, const inst& op, std::int64_t held) {
  if (kFourThreads) {
    for (Sync_tag& s : m.swap_queue_sync) s.sync = held;
  } else {
    m.swap_queue_sync[rename::group_slot(op.trace_grup)].sync = held;
  }
}

// The SAR bank read (T + 4), skipped while the register's swap record of the
// thread is valid; a read port already taken in the cycle kills the swap.
Task<> read_bank(Ctx c, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const stat_& st = rename::stat_of(&m);
  if (duplicate_record(m, *op, cls).xtime >= now()) {
    print_gated(st, "SKIP SAR READ BANK - id %d -trace %d reg %d at %f\n", as_int(op->id), as_int(op->trace),
                as_int(op->reg));
    op_milestone(835, *op);
    co_return;
  }
  co_await call(mm::amc_hash_inst, c.object);
  op->z = rename::sar_bank(cls, op->reg, op->w);
  Gpr_sar_bank_used_tag& bank = bank_used(m, cls, op->z, now());
  if (bank.xtime_read == now()) {
    print_gated(st, " SWAP %s BANK HIT read %s_sar_bank_used[%d][%d] - id %d -trace %d reg %d SWAP_STATUS 00 cancel at %f\n",
                cls == kGprClass ? "GPR" : "FPR", rename::class_name(cls), as_int(op->z), as_int(now()),
                as_int(op->id), as_int(op->trace), as_int(op->reg));
    name_kill(*op, kBankTaken, cls);
    co_await call(mm::kill_swap_inst, c.object);
  }
  bank.xtime_read = now();
  ++(cls == kGprClass ? m.gpr_swap : m.vrf_swap);
  print_gated(st, "PASS SAR READ BANK sar_bank_used[%d][%d] - id %d -trace %d reg %d at %f\n", as_int(op->z),
              as_int(now()), as_int(op->id), as_int(op->trace), as_int(op->reg));
  op_milestone(833, *op);
}

Task<> sar_swap_queue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = rename::stat_of(&m);
  const std::int64_t cls = swap_class(*op);
  if (cls < 0) co_await unhandled_value();
  if (op->id <= kLastTracedId && dual_issue_kind(*op)) {
    op->x = log_dual_issue(m, *op);
    if (op->x < 0) co_await unhandled_value();
    print_gated(st, "log swap_dual_issue[%d] id %d -trace %d trace_grup %d reg %d at %f\n", as_int(op->x),
                as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->reg));
  }
  rename::count_event(st.AMC_stats, op->trace_grup, op->trace, cls == kGprClass ? 0 : 1);
  op->reg = swapped_entry(*op)->arch_reg;
  if (static_cast<std::uint64_t>(op->trace) > 7 ||
      static_cast<std::uint64_t>(op->reg) > static_cast<std::uint64_t>(rename::sar_last_register(cls)))
    co_await unhandled_value();
  op->reject_me = op->stage = op->x = 0;
  print_gated(st, "In swap queue - id %d -trace %d trace_grup %d reg %d at %f\n", as_int(op->id), as_int(op->trace),
              as_int(op->trace_grup), as_int(op->reg));
  op->z = kQueueCycles;
  co_await wait_for(1);
  for (;;) {
    if (op->x == 0) {
      op->y = 1000 - static_cast<std::int64_t>(static_cast<std::uint64_t>(op->groop_slot) % 3);
      print_gated(st, "ORDER in swap queue y %d - id %d -trace %d trace_grup %d reg %d at %f\n", as_int(op->y),
                  as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->reg));
      co_await order(&m.swap_order[rename::group_slot(op->trace_grup)], static_cast<std::uint64_t>(op->y));
    }
    ++op->x;
    if (--op->z == 0) break;
    co_await wait_for(1);
  }

  while (m.swap_queue_sync[rename::group_slot(op->trace_grup)].sync != 0) {
    print_gated(st, "WAIT swap queue - id %d -trace %d trace_grup %d at %f\n", as_int(op->id), as_int(op->trace),
                as_int(op->trace_grup));
    co_await wait_for(1);
  }
  hold_stage(m, *op, 1);
  for (;;) {
    co_await call(mm::log_next_swap_inst, c.object);
    co_await wait_for(1);
    op->stage = kCheckStage;
    if (co_await test(mm::check_next_swap_inst, c.object)) break;
    print_gated(st, "WAIT swap queue BANK - id %d -trace %d trace_grup %d reg %d at %f\n", as_int(op->id),
                as_int(op->trace), as_int(op->trace_grup), as_int(op->reg));
    op_milestone(838, *op);
  }
  hold_stage(m, *op, 0);
  print_gated(st, "COUNT OUT swap queue count - id %d -trace %d trace_grup %d reg %d x %d at %f\n", as_int(op->id),
              as_int(op->trace), as_int(op->trace_grup), as_int(op->reg), as_int(op->x));
  --queue_count(m, *op);
  print_gated(st, "ISSUE swap queue - id %d -trace %d reg %d amc_gpr[%d][%d] at %f\n", as_int(op->id),
              as_int(op->trace), as_int(op->reg), as_int(op->w), as_int(op->y));
  op_milestone(802, *op);
  // Four threads: what follows the check is not settled for that core, so
  // the swap ends here.
  if (kFourThreads) co_return;

  for (op->z = kPipeCycles; op->z != 0; --op->z) {
    co_await wait_for(1);
    ++op->stage;
  }
  co_await kernel::call<&read_bank>(c.object, cls);
  co_await wait_for(1);
  ++op->stage;
  co_await kernel::call<&final_step>(c.object);
}

const bool defined = define_method<&sar_swap_queue>(mm::sar_swap_queue_inst);

}  // namespace
}  // namespace model
