// The castout queue: one agent per value moved into the SAR takes a queue
// entry, waits for its thread group's single reservation stage, reserves a SAR
// bank write two cycles ahead (thread groups alternate on a conflict through
// the castout toggle), writes, frees the rename entry that held the value and
// leaves the queue. An idle castout lives 7 cycles: write at t + 5, end at
// t + 7.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/amc_access.hpp"
#include "model/mapper/rename/full_ranges.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

constexpr std::int64_t kCastoutQueueMaximum = 24;  // four threads: the one shared count

// The castout's bank: its register's bank in its cache row.
std::int64_t castout_bank(const inst& op) { return sar_bank(op.b, op.reg, op.w); }

// The slots form a ring of 16 cycles, and old reservations are not cleared: cycles 5 and 21 both
// use slot 5. A caller must compare `xtime_write` with the full cycle before it believes a slot,
// and must set `z` to the bank before calling.
Gpr_sar_bank_used_tag& bank_slot(mapper& m, const inst& op, std::int64_t cycle) {
  return op.b == kGprClass ? m.gpr_sar_bank_used[op.z][cycle & 15] : m.fpr_sar_bank_used[op.z][cycle & 15];
}

// The rename entry that holds the castout's value.
Rename_entry_tag& value_entry(mapper& m, const inst& op) {
  // The pool half comes from a different group word for each class, and `a` is the index within
  // that half.
  return op.b == kGprClass ? m.gpr_rename[half(op.trace_grup)][op.a] : m.fpr_rename[half(op.trace_grup_vsx)][op.a];
}

// The lines "<what> - id -trace type index reg at" of a castout's stages.
void print_stage(const stat_& st, const char* what, const inst& op, std::int64_t reg) {
  if (amc_gate(st, 1))
    std::fprintf(stderr, "%s - id %d -trace %d type %d index %d reg %d at %f\n", what, static_cast<int>(op.id),
                 static_cast<int>(op.trace), static_cast<int>(op.b), static_cast<int>(op.a), static_cast<int>(reg),
                 pass_time());
}

// The lines "<what> - id -trace trace_grup trace_grup_vsx type <label> reg at"
// of a castout's place in the queue.
void print_queue_line(const stat_& st, const char* what, const inst& op, const char* label, std::int64_t index) {
  if (amc_gate(st, 1))
    std::fprintf(stderr, "%s - id %d -trace %d trace_grup %d trace_grup_vsx %d type %d %s %d reg %d at %f\n", what,
                 static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<int>(op.trace_grup),
                 static_cast<int>(op.trace_grup_vsx), static_cast<int>(op.b), label, static_cast<int>(index),
                 static_cast<int>(op.x), pass_time());
}

// The reservation stage of the castout's group (four threads: of the core).
void hold_stage(mapper& m, const inst& op, std::int64_t held) {
  if (kFourThreads) {
    // The wait loop reads only its own group's word, so setting every word makes one castout block
    // both groups.
    for (Sync_tag& s : m.castout_queue_sync) s.sync = held;
  } else {
    m.castout_queue_sync[group_slot(op.trace_grup)].sync = held;
  }
}

// Carries one castout from entry to exit. With no conflict the waits add up to 3 cycles before it
// is logged, 1 between reservation and check, 1 before the write and 2 before it leaves. On the
// record, `b` is the class, `a` the rename index, `x` the register, `w` the row, `z` the bank and
// `stream` the queue entry.
Task<> sar_castout_queue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  if (static_cast<std::uint64_t>(op->trace) > 7) {
    std::fprintf(stderr, "ERROR:1 trace > 7 ?? id %d trace %d image %08x amc_gpr[%d][%d] at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<unsigned>(op->opcode),
                 static_cast<int>(op->w), static_cast<int>(op->y), pass_time());
    java_exit(pass_time());
  }
  // The later choices between the classes treat whatever is not a GPR as an FPR, so other values
  // are turned away here.
  if (op->b != kGprClass && op->b != kFprClass) co_await unhandled_value();
  const bool gpr = op->b == kGprClass;
  Rename_entry_tag& entry = value_entry(m, *op);
  // The register number is copied out of the entry because the entry is freed two cycles before
  // the exit line prints it and may have a new owner by then.
  op->x = entry.arch_reg;
  count_event(st.AMC_stats, op->trace_grup, op->trace, gpr ? 15 : 16);
  if (op->reg > sar_last_register(op->b)) stop_beyond_the_sar(*op, op->b);
  // sar_bank expects the register number in `w` in the four-thread build: GPR 13 gives 13 >> 2 =
  // 3. Otherwise it expects the hashed row: register 13 of thread 3 has row 13 ^ 16 = 29 and bank
  // 29 & 7 = 5.
  if (kFourThreads) {
    op->w = op->x;
  } else {
    op->reg = op->x;
    co_await call(mm::amc_hash_inst, c.object);
  }
  // This reference lasts across all the waits, so the same word is raised and later lowered. False
  // castouts use that word too, and the completion-hold check reads it.
  std::int64_t& used = castout_count(m, op->trace_grup);
  if (kFourThreads && used >= kCastoutQueueMaximum) {
    std::fprintf(stderr, "ERROR: castout_queue_used >= cast_out_queue_max with new entry id %d trace %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), pass_time());
    java_exit(pass_time());
  }
  // The place is taken before the three-cycle wait, so the completion-hold check sees this castout
  // from its first cycle on.
  ++used;
  print_queue_line(st, "In castout queue", *op, "index", op->a);
  co_await wait_for(3);

  op->stream = -1;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(m.castout_queue)); ++i) {
    // An `iid` of 0 marks a free entry, so a castout's own id must not be 0, or its entry would
    // look free to the next one.
    if (m.castout_queue[i].iid != 0) continue;
    op->stream = i;
    // The values follow the field order of the queue entry: id, thread, register, class, time,
    // row.
    m.castout_queue[i] = {op->id, op->trace, op->x, op->b, now(), op->w};
    break;
  }
  if (op->stream < 0) {
    std::fprintf(stderr, "ERORR: can't allcoate castout_queue[] entry id %d trace %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), pass_time());
    java_exit(pass_time());
  }
  print_queue_line(st, "Logged in castout queue", *op, "amc_index", op->w);
  while (m.castout_queue_sync[group_slot(op->trace_grup)].sync != 0) {
    print_stage(st, "WAIT castout queue", *op, op->x);
    co_await wait_for(1);
  }
  // Nothing is awaited between the loop's last look at the stage and this line, so no other agent
  // can take it in between.
  hold_stage(m, *op, 1);
  // Each round reserves for two cycles ahead and checks one cycle later. A failed check at cycle
  // 11 leads straight to a new attempt for cycle 13, so a lost bank costs one cycle per round.
  for (;;) {
    co_await call(mm::log_next_castout_inst, c.object);
    co_await wait_for(1);
    if (co_await test(mm::check_next_castout_inst, c.object)) break;
    print_stage(st, "WAIT no bank", *op, op->x);
    op_milestone(813, *op);
  }
  // The stage is given up before the write, so a waiting castout can begin its reservation while
  // this one finishes.
  hold_stage(m, *op, 0);
  co_await wait_for(1);

  op->z = castout_bank(*op);
  const Gpr_sar_bank_used_tag& slot = bank_slot(m, *op, now());
  // Castouts compete for a cycle only two cycles before it, so a reservation that passed its check
  // should still stand now. If the id, thread or time differs, the run stops instead of writing on
  // a bank held by another.
  if (slot.iid != op->id || slot.ttrace != op->trace || slot.xtime_write != now()) {
    count_event(st.AMC_stats, op->trace_grup, op->trace, gpr ? 17 : 18);
    std::fprintf(stderr, "ERROR: BANK CONFLICT castout queue - id %d -trace %d type %d index %d reg %d BANK %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<int>(op->b),
                 static_cast<int>(op->a), static_cast<int>(op->reg), static_cast<int>(op->z), pass_time());
    java_exit(pass_time());
  }
  print_stage(st, "ISSUE castout queue", *op, op->x);
  op_milestone(814, *op);

  entry.wid = 0;
  ++(gpr ? m.gpr_castout : m.vrf_castout);
  // copy_to_sar set `stop_dealloc` to keep the entry until this point, so the entry must still be
  // both valid and held. Anything else means it was released early, and the state is dumped before
  // the run stops.
  if (entry.valid == 0 || entry.stop_dealloc == 0) {
    op->y = gpr ? half(op->trace_grup) : half(op->trace_grup_vsx);
    std::fprintf(stderr, "ERROR: %s_rename[%d][%d].%s id %d trace %d trace_grup %d reg %d at %f\n", class_name(op->b),
                 static_cast<int>(op->y), static_cast<int>(op->a),
                 entry.valid == 0 ? "valid == flase" : "stop_dealloc", static_cast<int>(op->id),
                 static_cast<int>(op->trace), static_cast<int>(op->trace_grup), static_cast<int>(op->x), pass_time());
    co_await call(gpr ? mm::print_gpr_all_inst : mm::print_fpr_all_inst, c.object);
    java_exit(pass_time());
  }
  print_stage(st, gpr ? "DONE GPR castout queue" : "DONE FPR castout queue", *op, op->x);
  (gpr ? m.gpr_arch : m.fpr_arch)[entry.trace_reg][op->x].index = kNotMapped;
  // Both words are cleared together: the entry no longer holds a value, and the hold that kept it
  // for the castout ends.
  entry.valid = 0;
  entry.stop_dealloc = 0;
  entry.ready_time = now() + (kFourThreads ? 4 : 3);
  forget_full_ranges();
  // `quad` picks one of four counters below, so it is checked before it is used as an index.
  if (static_cast<std::uint64_t>(entry.quad) > 3) {
    std::fprintf(stderr, "Error quad > 3 for id %d trace %d at %f\n", static_cast<int>(op->id),
                 static_cast<int>(op->trace), pass_time());
    co_await call(gpr ? mm::print_gpr_rename_inst : mm::print_fpr_rename_inst, c.object);
    java_exit(pass_time());
  }
  // The FPR class keeps its counts by `trace_grup_vsx`, matching the pool half that value_entry
  // chose.
  const std::int64_t group = gpr ? op->trace_grup : op->trace_grup_vsx;
  (gpr ? st.gpr_rename_dcf : st.fpr_rename_dcf)[group_slot(group)][entry.quad].count = 1;
  --(gpr ? m.gpr_used : m.fpr_used)[half(group)].count;
  co_await wait_for(2);

  // The count and the queue entry are given back only now, two cycles after the write, so the
  // castout takes up room until it leaves.
  --used;
  m.castout_queue[op->stream].iid = 0;
  print_queue_line(st, "EXIT castout queue", *op, "amc_index", op->w);
  if (amc_gate(st, 4)) co_await call(gpr ? mm::print_gpr_all_inst : mm::print_fpr_all_inst, c.object);
}

// Reserves the castout's SAR bank write for two cycles ahead; a reservation of
// the other thread group for that cycle is taken over when the toggle names
// the castout's group. The castout learns at its check whether it holds.
bool log_next_castout(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const stat_& st = stat_of(&m);
  if (amc_gate(st, 1))
    std::fprintf(stderr, "log_next_castout - id %d -trace %d reg %d at %f\n", static_cast<int>(op->id),
                 static_cast<int>(op->trace), static_cast<int>(op->reg), pass_time());
  const std::int64_t t = now() + 2;
  Sar_swap_here_tag& logged = m.sar_castout_here[group_slot(op->trace_grup)][t & 3];
  // A group makes one attempt per target cycle. A later call for the same cycle reserves nothing
  // and still returns true, so the result says nothing about success; only check_next_castout
  // does.
  if (logged.xtime == t) return true;
  logged.xtime = t;
  op->z = castout_bank(*op);
  Gpr_sar_bank_used_tag& slot = bank_slot(m, *op, t);
  std::int64_t& toggle = op->b == kGprClass ? m.gpr_sar_bank_castout_toggle : m.fpr_sar_bank_castout_toggle;
  const char* outcome = "RESERVED";
  // Example: at cycle 10 group 1 wants a bank that group 0 holds for cycle 12. With the toggle at
  // 0 it fails and sets the toggle to 1, so it wins the next conflict; with the toggle at 1 it
  // takes the slot over. A slot held by its own group is never taken over.
  if (slot.xtime_write == t && (slot.traceg == op->trace_grup || toggle != op->trace_grup)) {
    outcome = "FAIL RESERVE";
    toggle = op->trace_grup;
  } else {
    if (slot.xtime_write == t) {
      outcome = "SQUASH";
      // After a takeover the toggle names the other group, which then has the next conflict in its
      // favour.
      toggle = (op->trace_grup + 1) & 1;
    }
    // Overwriting the slot is the only notice the previous holder gets: its check finds another id
    // and it tries again.
    slot.xtime_write = t;
    slot.iid = op->id;
    slot.ttrace = op->trace;
    slot.traceg = op->trace_grup;
  }
  if (amc_gate(st, 1)) {
    const char* upper = op->b == kGprClass ? "GPR" : "FPR";
    std::fprintf(stderr, "%s %s BANK %s_sar_bank_used[%d][%d] - id %d -trace %d reg %d at %f\n", outcome, upper,
                 class_name(op->b), static_cast<int>(op->z), static_cast<int>(t), static_cast<int>(op->id),
                 static_cast<int>(op->trace), static_cast<int>(op->reg), pass_time());
  }
  return true;
}

// Run one cycle after log_next_castout, so now() + 1 is the cycle that was reserved as now() + 2.
// Time, id and thread must all match, since the slot may hold an older cycle or the castout that
// took it over.
bool check_next_castout(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  op->z = castout_bank(*op);
  const Gpr_sar_bank_used_tag& slot = bank_slot(m, *op, now() + 1);
  return slot.xtime_write == now() + 1 && slot.iid == op->id && slot.ttrace == op->trace;
}

const bool defined = define_method<&sar_castout_queue>(mm::sar_castout_queue_inst) &&
                     define_method<&log_next_castout>(mm::log_next_castout_inst) &&
                     define_method<&check_next_castout>(mm::check_next_castout_inst);

}  // namespace
}  // namespace model
