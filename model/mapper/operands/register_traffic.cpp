// The per-cycle register-file traffic of the statistics: register reads and
// writes by class and thread group, counted at once or at write-back.
#include <array>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/register_pools.hpp"

namespace model::operands {
namespace {

using namespace kernel;

using Counter = decltype(&stat_::read_gpr_this_cycle);

// The counters of one register class; link and count registers count apart
// for branches (`br_type` above 1) and other operations.
struct TrafficClass {
  std::int64_t reg_class;
  GroupBy group_by;
  Counter read_branch, read_other, write_branch, write_other;
};

constexpr std::array kTraffic = {
    TrafficClass{0, GroupBy::Gpr, &stat_::read_gpr_this_cycle, &stat_::read_gpr_this_cycle,
                 &stat_::write_gpr_this_cycle, &stat_::write_gpr_this_cycle},
    TrafficClass{1, GroupBy::Vsx, &stat_::read_fpr_this_cycle, &stat_::read_fpr_this_cycle,
                 &stat_::write_fpr_this_cycle, &stat_::write_fpr_this_cycle},
    TrafficClass{2, GroupBy::Gpr, &stat_::read_cr_this_cycle, &stat_::read_cr_this_cycle,
                 &stat_::write_cr_this_cycle, &stat_::write_cr_this_cycle},
    TrafficClass{3, GroupBy::Gpr, &stat_::read_lkct_this_cycle_br, &stat_::read_lkct_this_cycle_or,
                 &stat_::write_lkct_this_cycle_br, &stat_::write_lkct_this_cycle_or},
    TrafficClass{4, GroupBy::Gpr, &stat_::read_xer_this_cycle, &stat_::read_xer_this_cycle,
                 &stat_::write_xer_this_cycle, &stat_::write_xer_this_cycle},
    // FPSCR reads stay out of the statistics.
    TrafficClass{5, GroupBy::Gpr, nullptr, nullptr, &stat_::write_fpsc_this_cycle, &stat_::write_fpsc_this_cycle},
    TrafficClass{6, GroupBy::Gpr, &stat_::read_spr_this_cycle, &stat_::read_spr_this_cycle,
                 &stat_::write_spr_this_cycle, &stat_::write_spr_this_cycle},
    TrafficClass{7, GroupBy::Gpr, &stat_::read_spr_this_cycle, &stat_::read_spr_this_cycle,
                 &stat_::write_spr_this_cycle, &stat_::write_spr_this_cycle},
    TrafficClass{8, GroupBy::Vsx, &stat_::read_vmx_this_cycle, &stat_::read_vmx_this_cycle,
                 &stat_::write_vmx_this_cycle, &stat_::write_vmx_this_cycle},
};

constexpr bool rows_by_class() {
  for (std::size_t i = 0; i < kTraffic.size(); ++i)
    if (kTraffic[i].reg_class != static_cast<std::int64_t>(i)) return false;
  return true;
}
static_assert(rows_by_class(), "row i counts class i");

// Counts one register (a number of 900 or more names none).
void count_register(stat_& st, const inst& op, std::int64_t reg, bool write) {
  if (reg < 0 || reg >= kNoRegister) return;
  const TrafficClass& tc = kTraffic[reg / 100];
  const bool branch = op.br_type > 1;
  const Counter counter = write ? (branch ? tc.write_branch : tc.write_other) : (branch ? tc.read_branch : tc.read_other);
  if (counter == nullptr) return;
  const std::int64_t group = tc.group_by == GroupBy::Vsx ? op.trace_grup_vsx : op.trace_grup;
  ++(st.*counter)[group].count;
}

bool report_regs_read(Ctx c) {
  stat_& st = stat_of(*c.self<mapper>());
  const inst& op = *c.data<inst>();
  for (std::int64_t reg : {op.reg_read_A, op.reg_read_B, op.reg_read_C, op.reg_read_D, op.reg_read_E})
    count_register(st, op, reg, false);
  return true;
}

bool report_regs_written(Ctx c) {
  stat_& st = stat_of(*c.self<mapper>());
  const inst& op = *c.data<inst>();
  for (std::int64_t reg : {op.reg_write_A, op.reg_write_B, op.reg_write_C}) count_register(st, op, reg, true);
  return true;
}

// An agent on a copy of the operation: counts its writes `x` cycles later.
Task<> delay_wb(Ctx c) {
  const std::int64_t delay = c.data<inst>()->x;
  if (delay != 0) co_await wait_for(delay);
  co_await call(methods::mapper::report_regs_written_inst, c.object);
}

const bool defined = define_method<&report_regs_read>(methods::mapper::report_regs_read_inst) &&
                     define_method<&report_regs_written>(methods::mapper::report_regs_written_inst) &&
                     define_method<&delay_wb>(methods::mapper::delay_WB_inst);

}  // namespace
}  // namespace model::operands
