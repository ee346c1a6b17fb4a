// The pipe step and the flush test of the fixed-point pipes: what a flushed
// operation gives back depends on where in the pipe the flush finds it.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::fx {

using namespace kernel;

namespace {

constexpr std::int64_t kCrField = 2;  // register class of a condition-register field

// Reports the operation's registers as written x cycles later, from a copy.
void report_writes_later(Ctx c, std::int64_t x) {
  View v(c);
  v.op->x = x;
  spawn_on_copy(methods::mapper::delay_WB_inst, c.agent_data, v.unit->cmpl);
}

bool holds_unit_busy_entry(Cycle k) {
  return k == Cycle::Pipe1 || k == Cycle::Pipe2 || k == Cycle::Pipe3 || k == Cycle::Exec;
}

}  // namespace

Task<bool> flush_test(Ctx c, Cycle k) {
  View v(c);
  if (!v.flushed()) co_return false;
  const bool reg_usage = v.st->reg_usage != 0;
  if (k == Cycle::ExtraLs && reg_usage) co_await call(methods::mapper::report_regs_written_inst, v.unit->cmpl);
  count_flushed(v, k);
  if (k == Cycle::FinishDelay || k == Cycle::Quiet) co_return true;

  if (v.on_fxu() && reg_usage) {
    if (k == Cycle::Pipe1 && v.busy() == 1) report_writes_later(c, 3);
    if (k == Cycle::Pipe3 && (v.busy() == 1 || v.busy() == 2)) report_writes_later(c, v.busy() + 1);
  }
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  if (k == Cycle::Exec && reg_usage && v.op->x != 0) report_writes_later(c, v.op->x);
  if (holds_unit_busy_entry(k)) co_await call(methods::mapper::clear_fx_unit_busy_inst, v.unit->cmpl);
  co_return true;
}

bool pipe_step(View& v, Cycle k, bool power) {
  count_activity(v, k, power);
  ++v.op->stage;
  // POWER_FX_WR_CR has a counter per side pair.
  if (power && k == Cycle::Exec && v.op->x == 1 && reg_class(v.op->reg_write_B) == kCrField)
    ++v.st->POWER_FX_WR_CR[v.side() % 2].count;
  return v.flushed();
}

}  // namespace model::fx
