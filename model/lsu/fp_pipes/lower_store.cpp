// The data part of a floating-point store, from its issue until it leaves the
// machine: the result-bus reservation (switching to the long latency when
// only that slot is free), four pipe cycles with the re-check of its sources
// and the release of its issue position, the write-back through the unit's
// register-write port, the report to the completion table, and its data sent
// to the store data queue every cycle until three cycles after its group has
// completed. A reject hands it back to its issue wait, a flush to the common
// end.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fp_pipes/fp_pipe.hpp"

namespace model {
namespace {

using namespace kernel;
using fp::kFourThreads;

constexpr std::int32_t kSerial = 10944;
constexpr std::int64_t kLongLatency = 0x800;  // issue_flag: the store writes back on the long path
constexpr std::int64_t kShortFinish = 5;      // + 1 on side 1
constexpr std::int64_t kLongFinish = 10;
constexpr std::int64_t kReportDelay = kFourThreads ? 2 : 4;  // write-back to finish report
constexpr std::int64_t kDataSourceFp = 1;                   // z of update_sdq: this pipe
constexpr std::int64_t kTailCycles = 3;                     // store data after completion

bool is_long(const inst& op) { return (op.issue_flag & kLongLatency) != 0; }

// The activity counters of a pipe cycle (stage + 1), a reject and a flush.
void count_power(const fp::View& v) {
  inst& op = *v.op;
  if (op.vmx_type == 0) ++v.st->POWER_FPU_ST[v.side()][0][static_cast<std::uint64_t>(op.stage) % 15].count;
  ++op.stage;
}
void count_exit(const fp::View& v, int row) {
  const inst& op = *v.op;
  if (op.vmx_type == 0)
    ++v.st->POWER_FPU_ST[v.side()][row][(static_cast<std::uint64_t>(op.stage) - 1) % 15].count;
}

void count_vsx_op(const fp::View& v, int column) {
  ++v.st->VSX_OP[v.op->trace_grup][column].count;
  ++v.st->VSX_OP[2][column].count;  // both thread groups
}

Task<> issue(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  const std::int64_t t = v.now();
  op.finish_time = 0;
  ++v.map->uthrottle_issues;
  ++v.st->POWER_VMX_STD_ISS;
  v.st->fpu_issue[v.side()][t % 10].tstamp = t;
  if (kFourThreads && v.side() == 0) v.map->fp_block_vmx_store_time[(t + 2) % 10].xtime = t + 2;
  if (v.st->track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, v.unit->cmpl);
  ++v.unit->issue_q_used;
  op.stage = 0;
  co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
  fp::narrow_milestone(8, op);
  fp::count_accepted(v, fp::Row::Store);
  const auto etype = static_cast<std::uint64_t>(op.etype);
  if ((etype & 1ULL << 13) != 0) ++v.st->POWER_VMX_ST_ISSUE_DW[v.side()].count;
  if ((etype & 1ULL << 27) != 0) ++v.st->POWER_VMX_ST_ISSUE_QW[v.side()].count;
  op.finish_time = t + (is_long(op) ? kLongFinish : kShortFinish + (v.side() == 1 ? 1 : 0));
  count_vsx_op(v, 2);
  op.x = 0;
}

// The result bus of the finish cycle; a short store whose slot is taken
// moves to the long latency when that slot is free. True when the store has
// a slot (not yet reserved).
Task<bool> find_result_bus(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  op.x = co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, map) ? 1 : 0;
  if (op.x == 0) co_return true;
  if constexpr (kFourThreads) co_return false;
  op.finish_time = v.now() + kLongFinish;
  op.x = co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, map) ? 1 : 0;
  if (op.x != 0) co_return false;
  count_vsx_op(v, 3);
  co_await call(methods::mapper::set_written_long_inst, map);
  op.issue_flag |= kLongLatency;
  fp::narrow_milestone(155, op);
  if (v.st->issue_debug != 0 && in_print_window(*v.st)) {
    std::fprintf(stderr, "VSX op fp_lower_store short->long id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                 pass_time());
    std::fflush(stderr);
  }
  co_return true;
}

enum class Reject { Bus, Sources, StorePort };

// A reject: its counters, the withdrawal of the targets, the stall charge,
// the unit's count back and the retry mark.
Task<> reject(Ctx c, Reject r) {
  fp::View v(c);
  inst& op = *v.op;
  constexpr int kStatsColumn[] = {2, 0, 5};
  ++v.st->REJECT_STATS[1][kStatsColumn[static_cast<int>(r)]].count;
  count_exit(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  --v.unit->issue_q_used;
  switch (r) {
    case Reject::Bus:
      fp::narrow_milestone(153, op);
      fp::charge_stall(v, 81, 3);
      op.retry_issue_type = 1;
      op.retry_issue = 3;
      break;
    case Reject::Sources:
      op_milestone(40, op);
      fp::charge_stall(v, 7 + static_cast<int>(op.x), 5);
      co_await call(methods::mapper::set_uq_dealloc_inst, v.unit->cmpl);
      op.retry_issue_type = 16;
      op.retry_issue = 3;
      break;
    case Reject::StorePort:
      fp::narrow_milestone(39, op);
      fp::charge_stall(v, 81, 4);
      v.map->block_store_toggle = (v.map->block_store_toggle + 1) % 2;
      v.map->fp_block_vmx_store_time[v.now() % 10].xtime = 0;
      ++v.st->POWER_VSQ_SD_SQ_CONFLICT;
      op.retry_issue_type = 4;
      op.retry_issue = 1;
      break;
  }
}

// Four threads: a VSX store holds the store-data port in the first pipe
// cycle of a side-0 store; the toggle lets every second meeting through.
bool store_port_taken(const fp::View& v) {
  const std::int64_t now = v.now();
  return kFourThreads && v.side() == 0 && v.map->block_store_toggle == 1 &&
         v.map->vmx_block_fp_store_time[now % 10].xtime == now;
}

// F1, F2: a flush in the pipe cycles gives back the issue position; in the
// first two the bus slot as well.
Task<> leave_pipe(Ctx c, bool early) {
  fp::View v(c);
  count_exit(v, 2);
  co_await kernel::call<&fp::release_position>(c.object);
  if (early) v.bus_slot().bbusy_time = 0;
}

// One pipe cycle (stage + 1); true when the operation was flushed and has
// given back what it holds.
Task<bool> pipe_cycle(Ctx c, int n) {
  fp::View v(c);
  count_power(v);
  if (n <= 2) ++v.st->fp_rf_exe[v.side()].count;
  if (n == 3) ++v.st->any_fxfp_exe;
  if (!v.flushed()) co_return false;
  co_await kernel::call<&leave_pipe>(c.object, n <= 2);
  co_return true;
}

Task<> send_store_data(Ctx c) {
  c.data<inst>()->z = kDataSourceFp;
  co_await call(methods::mapper::update_sdq_inst, c.self<fp_unit>()->cmpl);
}

Task<> lower_store(Ctx c) {
  fp::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  const MethodId die = methods::mapper::clear_and_die_inst;
  const MethodId back = methods::mapper::await_fp_issue_inst;

  // The issue cycle: the counts, the result bus and its reservation.
  co_await kernel::call<&issue>(c.object);
  if (!co_await kernel::call<&find_result_bus>(c.object)) {
    co_await kernel::call<&reject>(c.object, Reject::Bus);
    co_await transfer(back, map);
  }
  v.bus_slot().bbusy_time = op.finish_time;
  co_await wait_for(1);

  // The four pipe cycles: the sources again in the second, the release in
  // the fourth.
  if (co_await kernel::call<&pipe_cycle>(c.object, 1)) co_await transfer(die, map);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, map);
  if (store_port_taken(v)) {
    co_await kernel::call<&reject>(c.object, Reject::StorePort);
    co_await transfer(back, map);
  }
  op_milestone(v.side() < 2 ? 14 + v.side() : 72 + v.side(), op);
  co_await wait_for(1);
  if (co_await kernel::call<&pipe_cycle>(c.object, 2)) co_await transfer(die, map);
  if (!co_await test(methods::mapper::recheck_sources_inst, map)) {
    co_await kernel::call<&reject>(c.object, Reject::Sources);
    co_await transfer(back, map);
  }
  co_await wait_for(1);
  if (co_await kernel::call<&pipe_cycle>(c.object, 3)) co_await transfer(die, map);
  co_await wait_for(1);
  if (co_await kernel::call<&pipe_cycle>(c.object, 4)) co_await transfer(die, map);
  co_await kernel::call<&fp::release_position>(c.object);
  co_await call(methods::mapper::log_dsp_issue_inst, map);

  // The write-back, in the first cycle from the finish cycle on in which the
  // unit's port is free.
  for (;;) {
    co_await wait_for(1);
    ++op.stage;
    if (v.flushed()) co_await transfer(die, map);
    if constexpr (kFourThreads) co_await kernel::call<&send_store_data>(c.object);
    const std::int64_t now = v.now();
    if (v.unit->register_write_time != now && op.finish_time <= now) break;
  }
  v.unit->register_write_time = v.now();
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, map);
  fp::record_finish(v, fp::Row::Store);

  // The finish report, then the store data until the group has completed.
  for (std::int64_t k = 1; k <= kReportDelay; ++k) {
    co_await wait_for(1);
    if (v.flushed()) co_await transfer(die, map);
    if constexpr (kFourThreads) co_await kernel::call<&send_store_data>(c.object);
  }
  finish_member(*v.map, op, v.now());  // the store data still find the entry
  for (;;) {
    co_await wait_for(1);
    if (v.flushed()) {
      op.cmpl_index = kNoGctEntry;  // the finish is reported: the end leaves the entry alone
      co_await transfer(die, map);
    }
    co_await kernel::call<&send_store_data>(c.object);
    if (static_cast<std::uint64_t>(op.gtag) <= static_cast<std::uint64_t>(v.map->complete[op.trace].cmpl_gtag)) break;
  }

  // The completion, and the store data of three more cycles.
  co_await kernel::call<&fp::log_completion<fp_unit>>(c.object);
  fp::count_completed(v, fp::Row::Store);
  if constexpr (!kFourThreads) co_await call(methods::mapper::check_false_casout_inst, map);
  for (std::int64_t k = 0; k < kTailCycles; ++k) {
    co_await wait_for(1);
    co_await kernel::call<&send_store_data>(c.object);
  }
  if constexpr (!kFourThreads) co_await call(methods::mapper::update_amc_inst, map);
  co_await call(methods::mapper::complete_dependency_inst, map);
  op_destroy_end(op);
  co_await end_agent();
}

const bool defined = define_method<&lower_store>(methods::fp_unit::lower_store_inst, kSerial);

}  // namespace
}  // namespace model
