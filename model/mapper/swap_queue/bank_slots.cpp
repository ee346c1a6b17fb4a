// A swap's SAR bank read slot: reserved two cycles ahead, one reservation per
// thread group and cycle; a slot of the other group is taken over when the
// class's swap toggle names the reserving group, and the toggle then passes to
// the other group (a group that fails takes it). The check one cycle later
// tells the swap whether the slot is still its own.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/swap_queue/swap_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace swap_queue;
using rename::now;
namespace mm = methods::mapper;

// The read slot of the swap's bank for `cycle`; the bank goes to `z`.
Gpr_sar_bank_read_tag& read_slot(mapper& m, inst& op, std::int64_t cls, std::int64_t cycle) {
  op.z = rename::sar_bank(cls, op.reg, op.w);
  return (cls == kGprClass ? m.gpr_sar_bank_read[op.z] : m.fpr_sar_bank_read[op.z])[cycle & 15];
}

void log_next_swap(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const stat_& st = rename::stat_of(&m);
  const std::int64_t cls = swap_class(*op);
  if (cls < 0) {
    fail_unhandled();
    return;
  }
  print_gated(st, "log_next_swap - id %d -trace %d reg %d at %f\n", as_int(op->id), as_int(op->trace),
              as_int(op->reg));
  const std::int64_t d = now() + 2;
  Sar_swap_here_tag& here = m.sar_swap_here[rename::group_slot(op->trace_grup)][d & 3];
  if (here.xtime == d) return;
  here.xtime = d;
  Gpr_sar_bank_read_tag& slot = read_slot(m, *op, cls, d);
  std::int64_t& toggle = cls == kGprClass ? m.gpr_sar_bank_swap_toggle : m.fpr_sar_bank_swap_toggle;
  bool take = true;
  const char* outcome = "RESERVED";
  if (slot.xtime_read == d) {
    take = slot.traceg != op->trace_grup && toggle == op->trace_grup;
    outcome = take ? "SQUASH" : "FAIL RESERVE";
    toggle = take ? 1 - (op->trace_grup & 1) : op->trace_grup;
  }
  if (take) slot = {d, op->id, op->trace, op->trace_grup};
  const char* upper = cls == kGprClass ? "GPR" : "FPR";
  print_gated(st, "%s %s BANK %s_sar_bank_read[%d][%d] - id %d -trace %d reg %d at %f\n", outcome, upper,
              rename::class_name(cls), as_int(op->z), as_int(d), as_int(op->id), as_int(op->trace), as_int(op->reg));
}

bool check_next_swap(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const std::int64_t cls = swap_class(*op);
  if (cls < 0) {
    fail_unhandled();
    return false;
  }
  const std::int64_t next = now() + 1;
  const Gpr_sar_bank_read_tag& slot = read_slot(m, *op, cls, next);
  return slot.ttrace == op->trace && slot.iid == op->id && slot.xtime_read == next;
}

const bool defined = define_method<&log_next_swap>(mm::log_next_swap_inst) &&
                     define_method<&check_next_swap>(mm::check_next_swap_inst);

}  // namespace
}  // namespace model
