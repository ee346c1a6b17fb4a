// The activity counters of the fixed-point pipes: row 0 of a normal cycle,
// row 2 of a flushed one. "Simple" counts go to operations of no complex
// class, the multi-cycle counts to the others.
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::fx {
namespace {

constexpr std::uint64_t kColumns = 15;
constexpr std::uint64_t kMultiColumns = 100;
constexpr int kNormalRow = 0;
constexpr int kFlushedRow = 2;

using Rows = Count_tag[3][15];

// The rows of the load-store pipes: the FX/LS pipe's, or the LS pipe's.
Rows& lsu_rows(View& v, bool fx_rows) {
  return v.pipe() == Pipe::Ls && !fx_rows ? v.st->POWER_LSU_ST[v.side()] : v.st->POWER_LSU_FX[v.side()];
}

// The column of the stage before the step's increment, (stage - 1) mod 15 in
// unsigned arithmetic.
std::uint64_t previous_column(const inst& op) { return (static_cast<std::uint64_t>(op.stage) - 1) % kColumns; }

bool reads_registers(Cycle k) { return k == Cycle::Pipe1 || k == Cycle::Pipe2 || k == Cycle::Pipe3; }

// The normal row's count of a cycle.
void count_normal_cycle(View& v, Cycle k) {
  const auto c = static_cast<std::uint64_t>(v.op->stage);
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (v.on_fxu()) {
    if (v.simple())
      ++st.POWER_FXU[side][kNormalRow][c % kColumns].count;
    else
      ++st.POWER_FXU_MULTI[side][c % kMultiColumns].count;
  } else if (k == Cycle::Pipe1 || v.simple()) {
    const std::uint64_t col = v.pipe() == Pipe::Ls && k == Cycle::FinishDelay ? (c - 1) % kColumns : c % kColumns;
    ++lsu_rows(v, false)[kNormalRow][col].count;
  }
}

}  // namespace

void count_activity(View& v, Cycle k, bool power) {
  if (power) count_normal_cycle(v, k);
  if (reads_registers(k)) ++(v.on_fxu() ? v.st->fx_rf_exe : v.st->ls_rf_exe)[v.side()].count;
}

void count_flushed(View& v, Cycle k) {
  const std::uint64_t c = previous_column(*v.op);
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  const bool simple = v.simple();
  switch (k) {
    case Cycle::UnitRejectWait:
      ++st.POWER_FXU[side][kFlushedRow][c].count;
      return;
    case Cycle::LsuRejectWait:
    case Cycle::Quiet:
      return;
    case Cycle::Pipe45:
      if (simple) ++lsu_rows(v, false)[kFlushedRow][c].count;
      return;
    case Cycle::ExtraLs:
      if (simple) ++lsu_rows(v, true)[kFlushedRow][c].count;
      return;
    case Cycle::Pipe1:
    case Cycle::Pipe2:
    case Cycle::Pipe3:
    case Cycle::Exec:
    case Cycle::FinishDelay:
      break;
  }
  if (v.on_fxu()) {
    if (simple)
      ++st.POWER_FXU[side][kFlushedRow][c].count;
    else
      ++st.POWER_FXU_MULTI_EXIT[side][k == Cycle::Exec ? 0 : 1].count;
    if (k == Cycle::Exec && v.op->x > 3) v.op->x = 0;
  } else if (simple || k == Cycle::Pipe1) {
    ++lsu_rows(v, false)[kFlushedRow][c].count;
  }
}

}  // namespace model::fx
