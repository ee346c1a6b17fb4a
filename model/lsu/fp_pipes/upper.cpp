// A floating-point arithmetic operation, from its issue until it leaves the
// machine: its class latency, the result-bus reservation, two pipe cycles with
// the re-check of its sources and the release of its issue position, the
// execution with the register-write port, the finish, the report to the
// completion table, the wait for its group and the completion bookkeeping. A
// reject hands it back to its issue wait, a flush to the common end.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fp_pipes/fp_pipe.hpp"
#include "model/lsu/fx_pipes/power_rows.hpp"

namespace model {
namespace {

using namespace kernel;
using fp::kFourThreads;

constexpr std::int32_t kSerial = 10943;
constexpr std::int64_t kHoldCycles = 11;                        // the write-back hold of opcode 63 / 64
constexpr std::int64_t kCompletionBlock = 5;
constexpr std::int64_t kFourThreadRelease = 6;  // the lowered ebusy of the release cycle, four threads

struct Latency {
  std::int64_t complex, ewait, ebusy;
};
constexpr Latency kLatencies[] = {{0, 5, 8}, {10, 33, 33}, {11, 44, 44}, {17, 27, 27}, {18, 32, 32}};

const Latency* latency_of(std::int64_t complex) {
  for (const Latency& l : kLatencies)
    if (l.complex == complex) return &l;
  return nullptr;
}

bool simple(const inst& op) { return op.complex == 0; }
bool holds_completion(const inst& op) { return op.opcode == 63 && op.opcode_ext == 64; }
// A long operation holds its side's unit; `lowered` once the count-down has
// begun, when ebusy has already been lowered in the cycle.
bool is_long(const inst& op, bool lowered = false) { return op.complex > 9 && op.ebusy > (lowered ? 4 : 5); }

void clear_free_time(const fp::View& v, bool lowered = false) {
  if (is_long(*v.op, lowered)) v.map->fp_unit[v.side()].free_time = 0;
}

fp::Row class_row(const inst& op) { return simple(op) ? fp::Row::Short : fp::Row::Long; }

// The activity counters of a pipe, execution or write-back cycle (stage + 1),
// of a reject and of a flush; the exits count on the last stage. The rows of
// a normal cycle are power rows: they count only when `power` says a report
// of the run reads them (lsu::power_rows_of_run); the exit rows always do.
void count_power(const fp::View& v, bool power) {
  inst& op = *v.op;
  if (power) {
    const auto stage = static_cast<std::uint64_t>(op.stage);
    if (simple(op)) ++v.st->POWER_FPU[v.side()][0][stage % 15].count;
    else ++v.st->POWER_FPU_MULTI[v.side()][stage % 100].count;
  }
  ++op.stage;
}
void count_exit(const fp::View& v, int row) {
  const inst& op = *v.op;
  if (simple(op)) ++v.st->POWER_FPU[v.side()][row][(static_cast<std::uint64_t>(op.stage) - 1) % 15].count;
  else ++v.st->POWER_FPU_MULTI_EXIT[v.side()][row - 1].count;
}
void count_rejected(const fp::View& v) { count_exit(v, 1); }
void count_flushed(const fp::View& v) { count_exit(v, 2); }

Task<> count_issue(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  const std::int64_t now = v.now();
  op.finish_time = 0;
  ++v.map->uthrottle_issues;
  v.st->fpu_issue[v.side()][now % 10].tstamp = now;
  op.stage = 0;
  if (op.complex >= 10 && op.complex <= 18) ++v.st->POWER_FP_MULTI[v.side()][op.complex - 10].count;
  if (v.st->track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, v.unit->cmpl);
  const auto etype = static_cast<std::uint64_t>(op.etype);
  constexpr std::uint64_t kBit7 = 1ULL << 7;
  if ((etype & (kBit7 | 1ULL << 25)) == (kBit7 | 1ULL << 25)) ++v.st->POWER_FD_ISS[v.side()].count;
  if ((etype & (kBit7 | 1ULL << 26)) == (kBit7 | 1ULL << 26)) ++v.st->POWER_VMX_VSINGLE_ISS[v.side()].count;
  if (kFourThreads && v.side() == 1) v.map->vmx_block_vmx_time[(now + 2) % 10].xtime = now + 2;
}

// R1: the result bus is taken in the finish cycle.
Task<> reject_bus(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  if (v.st->issue_debug != 0 && in_print_window(*v.st)) {
    std::fprintf(stderr, "id %d trace %d fp_unit_upper reject at %f\n", as_int(op.id), as_int(op.trace),
                 pass_time());
    std::fflush(stderr);
  }
  ++v.st->REJECT_STATS[1][2].count;
  count_rejected(v);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op_milestone(153, op);
  fp::charge_stall(v, 81, 3);
  clear_free_time(v);
  op.retry_issue_type = 1;
  op.retry_issue = 3;
}

// R2: a source is not available in the second pipe cycle; the bus slot stays.
Task<> reject_sources(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  ++v.st->REJECT_STATS[1][0].count;
  count_rejected(v);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op_milestone(40, op);
  fp::charge_stall(v, 7 + static_cast<int>(op.x), 5);
  --v.unit->issue_q_used;
  clear_free_time(v);
  op.retry_issue_type = 16;
  op.retry_issue = kFourThreads ? 2 : 3;
}

// R3 (four threads): the side-1 pipe meets a vector float operation; the
// toggle lets every second meeting through.
Task<> reject_pipe_conflict(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  const std::int64_t now = v.now();
  ++v.st->REJECT_STATS[1][5].count;
  fp::narrow_milestone(38, op);
  count_flushed(v);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  --v.unit->issue_q_used;
  clear_free_time(v);
  v.map->block_vmx_toggle = (v.map->block_vmx_toggle + 1) % 2;
  v.map->vmx_block_vmx_time[now % 10].xtime = 0;
  ++v.st->POWER_VSQ_VS_FP_CONFLICT;
  fp::charge_stall(v, 81, 5);
  v.bus_slot().bbusy_time = 0;
  op.retry_issue_type = 4;
  op.retry_issue = 1;
}

bool pipe_conflict(const fp::View& v) {
  const std::int64_t now = v.now();
  return kFourThreads && v.side() == 1 && v.map->vmx_block_float_time[now % 10].xtime == now &&
         v.map->block_vmx_toggle == 1;
}

// E1, E2: a flush in the first two pipe cycles gives back everything taken.
Task<> leave_early(Ctx c) {
  fp::View v(c);
  count_flushed(v);
  if (v.op->serialize != 0) --v.map->serializer_count;
  co_await kernel::call<&fp::release_position>(c.object);
  clear_free_time(v);
  v.bus_slot().bbusy_time = 0;
}

// E3: a flush in an execution cycle.
Task<> leave_in_execution(Ctx c) {
  fp::View v(c);
  count_flushed(v);
  clear_free_time(v, true);
  if (kFourThreads && v.op->ebusy > kFourThreadRelease - 1) {
    co_await kernel::call<&fp::release_position>(c.object);
    co_await call(methods::mapper::log_dsp_issue_inst, v.unit->cmpl);
  }
}

// A write-back cycle's flush test (E4), with its activity count (`power` as
// there).
bool flushed_in_write_back(const fp::View& v, bool power, bool counted = true) {
  if (counted) count_power(v, power);
  if (!v.flushed()) return false;
  count_flushed(v);
  return true;
}

Task<> upper(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  const MethodId die = methods::mapper::clear_and_die_inst;
  const MethodId back = methods::mapper::await_fp_issue_inst;
  const bool power = lsu::power_rows_of_run(*v.st);

  // The issue cycle: latency, result bus, acceptance.
  co_await kernel::call<&count_issue>(c.object);
  const Latency* l = latency_of(op.complex);
  if (l == nullptr) co_await fail(15, Line{__LINE__});
  op.ewait = l->ewait;
  op.ebusy = l->ebusy;
  op.finish_time = v.now() + 2 + op.ebusy;
  if (co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, map)) {
    co_await kernel::call<&reject_bus>(c.object);
    co_await transfer(back, map);
  }
  co_await call(methods::mapper::log_fin_tm_inst, map);
  v.bus_slot().bbusy_time = op.finish_time;
  ++v.unit->issue_q_used;
  co_await call(methods::mapper::set_targets_inst, map);
  fp::narrow_milestone(8, op);
  fp::count_accepted(v, class_row(op));
  co_await wait_for(1);

  // The first pipe cycle.
  count_power(v, power);
  ++v.st->fp_rf_exe[v.side()].count;
  if (v.flushed()) {
    co_await kernel::call<&leave_early>(c.object);
    co_await transfer(die, map);
  }
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, map);
  op_milestone(v.side() < 2 ? 14 + v.side() : 72 + v.side(), op);
  co_await wait_for(1);

  // The second pipe cycle: the sources again, then the release.
  count_power(v, power);
  ++v.st->fp_rf_exe[v.side()].count;
  if (v.flushed()) {
    co_await kernel::call<&leave_early>(c.object);
    co_await transfer(die, map);
  }
  if (pipe_conflict(v)) {
    co_await kernel::call<&reject_pipe_conflict>(c.object);
    co_await transfer(back, map);
  }
  if (!co_await test(methods::mapper::recheck_sources_inst, map)) {
    co_await kernel::call<&reject_sources>(c.object);
    co_await transfer(back, map);
  }
  if (op.serialize != 0) --v.map->serializer_count;
  op_milestone(41, op);
  if constexpr (!kFourThreads) {
    co_await kernel::call<&fp::release_position>(c.object);
    co_await call(methods::mapper::log_dsp_issue_inst, map);
  }
  op.x = 0;

  // The execution, one cycle per ebusy; the write port is taken a cycle ahead.
  for (;;) {
    co_await wait_for(1);
    count_power(v, power);
    ++op.x;
    --op.ebusy;
    ++v.st->any_fxfp_exe;
    if (v.flushed()) {
      co_await kernel::call<&leave_in_execution>(c.object);
      co_await transfer(die, map);
    }
    if (op.ebusy == 0) break;
    if (kFourThreads && op.ebusy == kFourThreadRelease) {
      co_await kernel::call<&fp::release_position>(c.object);
      co_await call(methods::mapper::log_dsp_issue_inst, map);
    }
    if (op.ebusy == 1) v.unit->register_write_time = v.now() + 1;
    op_milestone(41, op);
  }

  // The finish.
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, map);
  fp::record_finish(v, class_row(op));
  co_await wait_for(1);

  // The write-back cycles, with the hold of opcode 63 / 64, then the report.
  if (flushed_in_write_back(v, power)) co_await transfer(die, map);
  if (holds_completion(op)) {
    for (op.x = kHoldCycles; op.x != 0; --op.x) {
      if (flushed_in_write_back(v, power, false)) co_await transfer(die, map);
      co_await wait_for(1);
    }
    if (flushed_in_write_back(v, power, false)) co_await transfer(die, map);
  }
  op.x = 2;
  co_await wait_for(1);
  for (;;) {
    if (flushed_in_write_back(v, power)) co_await transfer(die, map);
    if (--op.x == 0) break;
    co_await wait_for(1);
  }
  if constexpr (!kFourThreads) {
    co_await wait_for(1);
    if (flushed_in_write_back(v, power)) co_await transfer(die, map);
  }
  mark_member_finished(*v.map, op, v.now());
  co_await wait_for(1);

  // The wait for the group, then the completion bookkeeping.
  if (co_await kernel::call<&fp::await_group>(c.object)) co_await transfer(die, map);
  co_await kernel::call<&fp::log_completion<fp_unit>>(c.object);
  fp::count_completed(v, class_row(op));
  if (holds_completion(op)) fp::block_completion(v, kCompletionBlock);
  co_await kernel::call<&fp::leave_after_completion<fp_unit>>(c.object);
}

const bool defined = define_method<&upper>(methods::fp_unit::upper_inst, kSerial);

}  // namespace
}  // namespace model
