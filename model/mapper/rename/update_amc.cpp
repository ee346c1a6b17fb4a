// The write at finish: every GPR- and FPR-class target of a finishing op is
// looked up in the register cache (AMC); a miss installs the value, and a value
// that loses its way (the old occupant, or the new value when the way is
// locked, or an extended GPR, which is never cached) is copied into the SAR and
// leaves through the castout queue. Targets with no value sent to the SAR hold
// a place in the castout queue's count for a few cycles (false castouts).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/superseded_target.hpp"
#include "model/mapper/rename/amc_access.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

void print_op_line(const stat_& st, const char* text, const inst& op) {
  if (amc_gate(st))
    std::fprintf(stderr, text, static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<int>(op.trace_grup),
                 static_cast<int>(op.trace_grup_vsx), pass_time());
}

// Copies register `b` of thread `c` into the SAR from the rename entry that
// holds it and starts its castout agent (op's `b` := the class).
void cast_out(Ctx c, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const stat_& st = stat_of(&m);
  const auto take = [op](auto& pool, auto& sar) -> Rename_entry_tag* {
    op->a = oldest_value_entry(pool, op->b, op->c);
    if (op->a < 0) return nullptr;
    copy_to_sar(pool[op->a], sar[op->c][op->b]);
    return &pool[op->a];
  };
  const bool gpr = cls == kGprClass;
  if (!(gpr ? take(m.gpr_rename[half(op->trace_grup)], m.gpr_sar)
            : take(m.fpr_rename[half(op->trace_grup_vsx)], m.fpr_sar))) {
    std::fprintf(stderr,
                 "ERROR: counld not find rename castout - id %d trace %d replace amc_%s[%d][%d] (trace %d reg %d) by "
                 "reg %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), class_name(cls), static_cast<int>(op->w),
                 static_cast<int>(op->y), static_cast<int>(op->c), static_cast<int>(op->b),
                 static_cast<int>(op->reg), pass_time());
    gpr ? run_now<mm::print_gpr_all_inst>(c.object) : run_now<mm::print_fpr_all_inst>(c.object);
    if (!failed()) java_exit(pass_time());
    return;
  }
  if (amc_gate(st))
    std::fprintf(stderr,
                 "Castout - id %d -trace %d image %08x replace amc_%s[%d][%d] (trace %d reg %d) by reg %d x %d "
                 "%s_index %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<unsigned>(op->image),
                 class_name(cls), static_cast<int>(op->w), static_cast<int>(op->y), static_cast<int>(op->c),
                 static_cast<int>(op->b), static_cast<int>(op->reg), static_cast<int>(op->x), class_name(cls),
                 static_cast<int>(op->a), pass_time());
  op_milestone(810, *op);
  op->b = cls;
  spawn_on_copy(mm::sar_castout_queue_inst, c.agent_data, c.object);
}

// Installs the op's register into way `y` of row `w`.
void install(mapper& m, inst& op, std::int64_t cls, Amc_gpr_tag& way) {
  const stat_& st = stat_of(&m);
  const std::int64_t group = cls == kGprClass ? op.trace_grup : op.trace_grup_vsx;
  way.valid = 1;
  way.reg_amc = op.reg;
  way.trace_amc = op.trace;
  way.trace_grup_amc = group;
  way.tstamp = now();
  way.locked = now() + 2;
  (cls == kGprClass ? m.gpr_arch : m.fpr_arch)[op.trace][op.reg].index = kNotMapped;
  ++m.amc_age_out[cls][group_slot(group)].count;
  if (kFourThreads) {
    way.usage = 1;
    if (way.age_out != 0) {
      count_event(stat_of(&m).AMC_stats, op.trace_grup, op.trace, 67);
      if (amc_gate(st))
        std::fprintf(stderr, "CLEAR AGE_OUT - amc_gpr[%d][%d] reg %d id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                     static_cast<int>(op.w), static_cast<int>(op.y), static_cast<int>(op.reg),
                     static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<int>(op.trace_grup),
                     static_cast<int>(op.trace_grup_vsx), pass_time());
      way.age_out = 0;
    }
  }
  if (amc_gate(st)) print_amc_line("make valid ", cls, op, true);
}

// Looks the op's register `reg` up in its class's row and installs it on a
// miss; true when a value went to the SAR.
bool write_into_amc(Ctx c, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  auto& counters = cls == kGprClass ? st.AMC_gpr : st.AMC_fpr;
  run_now<mm::amc_hash_inst>(c.object);
  if (failed()) return false;
  count_event(counters, op->trace_grup, op->trace, 10);
  count_event(st.AMC_all, op->trace_grup, op->trace, 10);
  auto& busy = (cls == kGprClass ? m.amc_row_busy_gpr : m.amc_row_busy_fpr)[half(op->trace_grup)][op->w];
  Sar_swap_here_tag& next = busy[(now() + 1) & 15];
  if (next.xtime == now() + 1) {
    ++next.count;
  } else {
    next = {now() + 1, 1};
  }
  auto& row = amc_row_of(m, *op, cls);
  op->y = way_holding(row, op->reg, op->trace);
  if (op->y >= 0) {
    if (amc_gate(st)) print_amc_line("   hit ", cls, *op, true);
    if (kFourThreads) row[op->y].tstamp = now();
    return false;
  }
  if (amc_gate(st)) print_amc_line("   miss ", cls, *op, false);
  (cls == kGprClass ? op->j : op->v) = 1;
  count_event(counters, op->trace_grup, op->trace, 11);
  count_event(st.AMC_all, op->trace_grup, op->trace, 11);
  op->y = least_recent_way(row);
  if (op->y < 0) {
    fail_unhandled();
    return false;
  }
  Amc_gpr_tag& way = row[op->y];
  bool sent = false;
  if (!kFourThreads && way.locked >= now()) {
    count_event(st.AMC_stats, op->trace_grup, op->trace, cls == kGprClass ? 71 : 72);
    if (amc_gate(st)) print_amc_line("locked  ", cls, *op, false);
    op->b = op->reg;
    op->c = op->trace;
    cast_out(c, cls);
    return true;
  }
  if (!kFourThreads && way.valid != 0) {
    op->b = way.reg_amc;
    op->c = way.trace_amc;
    cast_out(c, cls);
    if (failed()) return false;
    sent = true;
  }
  install(m, *op, cls, way);
  return sent;
}

void update_amc(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const std::int64_t kept_a = op->a, kept_b = op->b, kept_z = op->z;
  print_op_line(st, "UPDATE AMC - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n", *op);
  const std::int64_t targets[3] = {op->reg_write_A, op->reg_write_B, op->reg_write_C};
  bool has_class[2] = {false, false};
  for (const std::int64_t n : targets)
    if (class_of(n) <= 1) has_class[class_of(n)] = true;
  if (has_class[kGprClass]) count_event(st.AMC_gpr, op->trace_grup, op->trace, 0);
  if (has_class[kFprClass] && !kFourThreads) count_event(st.AMC_fpr, op->trace_grup, op->trace, 0);
  for (const bool present : has_class)
    if (present) count_event(st.AMC_all, op->trace_grup, op->trace, 0);
  count_event(st.AMC_all, op->trace_grup, op->trace, 1);

  op->j = op->v = 0;
  for (op->x = 0; op->x < 3; ++op->x) {
    op->reg = targets[op->x];
    const std::int64_t cls = static_cast<std::int64_t>(class_of(op->reg));
    bool sent = false;
    // A target the release drops (its entry freed by a younger writer) holds
    // a superseded value: installed, the cache would stand for a value no
    // rename entry holds, so it is not looked up. The units that release
    // first have dropped it already.
    const Rename_entry_tag* entry = operands::entry_of(op->write[op->x].rename);
    const bool dropped = entry != nullptr && op->dont_use_writes == 0 && operands::superseded(*entry, *op);
    if (entry != nullptr && !dropped && (cls == kGprClass || (cls == kFprClass && !kFourThreads))) {
      op->reg %= 100;
      // A number the SAR has no column for would be copied past it later.
      if (!kFourThreads && op->reg > sar_last_register(cls)) stop_beyond_the_sar(*op, cls);
      if (cls == kGprClass && !kFourThreads && op->reg >= 32 && op->reg <= 35) {
        if (amc_gate(st))
          std::fprintf(stderr, "egpr write skip amc id %d trace %d at %f\n", static_cast<int>(op->id),
                       static_cast<int>(op->trace), pass_time());
        op->b = op->reg;
        op->c = op->trace;
        cast_out(c, cls);
        sent = true;
      } else {
        sent = write_into_amc(c, cls);
      }
      if (failed()) return;
    }
    if (class_of(op->reg) <= 1 && !sent) {
      Xtime_tag& last_write = waw_word(m, op->reg, op->trace);
      op->b = kFourThreads ? 6 : last_write.xtime == now() ? 1 : 3;
      start_false_castout(c.object, *op, op->b);
      last_write.xtime = now();
    }
  }
  if (op->j != 0) {
    count_event(st.AMC_gpr, op->trace_grup, op->trace, 8);
    count_event(st.AMC_all, op->trace_grup, op->trace, 8);
  }
  if (op->v != 0) {
    count_event(st.AMC_fpr, op->trace_grup, op->trace, 8);
    count_event(st.AMC_all, op->trace_grup, op->trace, 8);
  }
  if (op->j != 0 || op->v != 0) count_event(st.AMC_all, op->trace_grup, op->trace, 9);
  op->a = kept_a;
  op->b = kept_b;
  op->z = kept_z;
}

const bool defined = define_method<&update_amc>(mm::update_amc_inst);

}  // namespace
}  // namespace model
