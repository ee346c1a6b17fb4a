// The pipe step of the store-data pipe and its flush: the activity rows of the
// pipe the operation runs on, and what a flushed operation gives back.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/store_data/store_data.hpp"

namespace model::sd {

using namespace kernel;
using fx::Pipe;

namespace {

// Width of a statistics row. A stage is reduced modulo this before indexing, so stage 15 lands in
// column 0 again.
constexpr std::uint64_t kColumns = 15;
constexpr std::uint64_t kMultiColumns = 100;
constexpr int kNormalRow = 0;
constexpr int kFlushedRow = 2;

using Rows = Count_tag[3][15];

Rows& lsu_rows(const fx::View& v) {
  return v.pipe() == Pipe::Ls ? v.st->POWER_LSU_ST[v.side()] : v.st->POWER_LSU_FX[v.side()];
}

bool reads_registers(Cycle k) { return k == Cycle::Pipe1 || k == Cycle::Pipe2 || k == Cycle::Pipe3; }

// c is the stage before the step's increment.
void count_activity(const fx::View& v, Cycle k, std::uint64_t c) {
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (v.on_fxu()) {
    if (v.simple())
      ++st.POWER_FXU[side][kNormalRow][c % kColumns].count;
    else
      ++st.POWER_FXU_MULTI[side][c % kMultiColumns].count;
  } else if (k == Cycle::Pipe1 || k == Cycle::Pipe3 || v.simple()) {
    ++lsu_rows(v)[kNormalRow][c % kColumns].count;
  }
  // Counted apart from the rows above: a multi-cycle operation in Pipe2 of a load-store pipe adds
  // no activity there, yet still counts its register read.
  if (reads_registers(k)) ++(v.on_fxu() ? st.fx_rf_exe : st.ls_rf_exe)[side].count;
}

void count_flushed(const fx::View& v, Cycle k, std::uint64_t c) {
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (v.on_fxu()) {
    if (v.simple())
      ++st.POWER_FXU[side][kFlushedRow][c % kColumns].count;
    else
      ++st.POWER_FXU_MULTI_EXIT[side][k == Cycle::Finish || k == Cycle::Data ? 0 : 1].count;
  } else if (k == Cycle::ExtraLs) {
    // Goes to the POWER_LSU_FX table even for Pipe::Ls, unlike the other load-store cycles, which
    // choose through lsu_rows.
    if (v.simple()) ++st.POWER_LSU_FX[side][kFlushedRow][c % kColumns].count;
  } else if (k == Cycle::Pipe1 || v.simple()) {
    ++lsu_rows(v)[kFlushedRow][c % kColumns].count;
  }
}

}  // namespace

bool pipe_step(fx::View& v, Cycle k) {
  // Must precede the increment: the first step after issue finds stage 0, counts column 0 and
  // leaves stage 1.
  count_activity(v, k, static_cast<std::uint64_t>(v.op->stage));
  ++v.op->stage;
  return v.flushed();
}

Task<bool> flush_test(Ctx c, Cycle k) {
  fx::View v(c);
  if (!v.flushed()) co_return false;
  // With stage 1 after the first step this gives 0, so the flush lands in the column its activity
  // used.
  const std::uint64_t stage = static_cast<std::uint64_t>(v.op->stage) - 1;  // before the pipe step
  if (k == Cycle::ExtraLs && v.st->reg_usage != 0)
    co_await call(methods::mapper::report_regs_written_inst, v.unit->cmpl);
  count_flushed(v, k, stage);
  // By the Data cycles upper_store has already started clear_fx_issue_inst, so the entry must not
  // be given back a second time.
  if (k != Cycle::Data) co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_return true;
}

Task<bool> reject_wait_flushed(Ctx c, fx::Reject r) {
  fx::View v(c);
  if (!v.flushed()) co_return false;
  // Relies on the enumerator order. R1 to R3 arise in the issue cycle, before any pipe step; R3
  // comes from the load-store pipes but is counted in POWER_FXU too.
  if (r <= fx::Reject::R3)
    ++v.st->POWER_FXU[v.side()][kFlushedRow][(static_cast<std::uint64_t>(v.op->stage) - 1) % kColumns].count;
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_return true;
}

}  // namespace model::sd
