// A VSX or VMX operation in its pipe, from its issue until it leaves the
// machine: the finish time (switching from the short to the long latency when
// only the long result-bus slot is free), the reservation, three pipe cycles
// with the re-check of its sources and the claims, the release of its issue
// position, the count-down, the finish and write-back, the finish report, the
// wait for its group and the completion bookkeeping; a store sends its data to
// the store data queue from the finish report on. A reject hands the
// operation back to its issue wait, a flush to the common end. The six pipes
// are one body; the member table tells them apart.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/rare_rows.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/vmx_pipes/vmx_pipe.hpp"

namespace model::vmx {
namespace {

using namespace kernel;

constexpr std::int32_t kStoreSerial = 10975;
constexpr std::int64_t kLongLatency = 0x800;  // issue_flag: the operation writes back on the long path
constexpr std::int64_t kShortFinish = 5, kLongFinish = 10;
constexpr std::int64_t kWriteBack = 2;       // cycles, not with four threads
constexpr std::int64_t kStoreDataFrom = 6;   // the store data go once y is above this (four threads: not 0)
constexpr std::int64_t kDataSourceVector = 2;  // z of update_sdq: this pipe
constexpr std::int64_t kCrField = 2;          // register class of a condition-register field
constexpr std::int64_t kLastSide = 3;

constexpr std::uint64_t kDoubleWordStore = 0x2000, kQuadWordStore = 0x8000000;
constexpr std::uint64_t kVectorDouble = 0x8 | 0x2000000;

bool has(std::int64_t etype, std::uint64_t bits) { return (static_cast<std::uint64_t>(etype) & bits) == bits; }

void count_vsx_op(const View& v, int column) {
  ++v.st->VSX_OP[v.op->trace_grup][column].count;
  ++v.st->VSX_OP[2][column].count;  // both thread groups
}

// The issue counts (the crypto unit's and the ports' marks among them).
void count_issue(const View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  op.finish_time = 0;
  ++st.cum_issue;
  ++v.map->uthrottle_issues;
  op.ebusy = 1;
  mark_claim(v);
  if (v.store()) {
    ++st.POWER_VMX_STD_ISS;
    if (has(op.etype, kDoubleWordStore)) ++st.POWER_VMX_ST_ISSUE_DW[v.side()].count;
    if (has(op.etype, kQuadWordStore)) ++st.POWER_VMX_ST_ISSUE_QW[v.side()].count;
  }
  if (v.row.member == Member::Float && has(op.etype, kVectorDouble)) ++st.POWER_VMX_VDOUBLE_ISS[v.side()].count;
  if (v.row.shared_issue_time) v.unit->vmx_shared_issue_time = now;
  op.stage = 0;
  count_power(v);
}

void set_finish_time(const View& v, const Kind* kind) {
  inst& op = *v.op;
  const std::int64_t now = v.now();
  switch (v.row.finish) {
    case Finish::Short:
      op.finish_time = (op.issue_flag & kLongLatency) != 0 ? now + kLongFinish
                                                           : now + kShortFinish + (v.side() == 1 ? v.row.side1_extra : 0);
      break;
    case Finish::Long:
      op.finish_time = now + kLongFinish;
      break;
    case Finish::ByKind:
      op.ebusy = kind->ebusy;
      op.finish_time = now + kind->finish;
      break;
  }
}

// The result bus of the finish cycle; a short operation whose slot is taken
// moves to the long latency when that slot is free (not with four threads).
// True when the operation has a slot (not yet reserved).
template <Member M>
Task<bool> find_result_bus(Ctx c) {
  View v(c, M);
  inst& op = *v.op;
  const FatPtr map = v.cmpl();
  if (v.row.switches) count_vsx_op(v, 2);
  if (v.row.finish != Finish::ByKind) op.x = 0;
  if (!co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, map)) co_return true;
  op.x = 1;
  if (!v.row.switches || kFourThreads) co_return false;
  op.finish_time = v.now() + kLongFinish;
  if (co_await test(methods::mapper::look_at_result_bus_vsx_ft_inst, map)) co_return false;
  op.x = 0;
  count_vsx_op(v, 3);
  co_await call(methods::mapper::set_written_long_inst, map);
  op.issue_flag |= kLongLatency;
  fp::narrow_milestone(155, op);
  if (v.st->issue_debug != 0 && in_print_window(*v.st)) {
    std::fprintf(stderr, "VSX op vmx_unit_%s short->long id %d trace %d at %f\n", v.row.name, as_int(op.id),
                 as_int(op.trace), pass_time());
    std::fflush(stderr);
  }
  co_return true;
}

// A store's data to the store data queue, once its count has come far
// enough (with four threads: from the first pipe cycle 3 on).
Task<> store_data_check(Ctx c) {
  inst& op = *c.data<inst>();
  if (kFourThreads ? op.y == 0 : op.y <= kStoreDataFrom) co_return;
  op.z = kDataSourceVector;
  co_await call(methods::mapper::update_sdq_inst, c.self<vmx_unit>()->cmpl);
}

void set_flags(const View& v, Count_tag (stat_::*per)[8], Count_tag (stat_::*other)[8]) {
  if (v.row.flags == Flags::None) return;
  (v.st->*(v.row.flags == Flags::Permute ? per : other))[v.side()].count = 1;
  fetch_stats::mark_rare_rows();
}

// The pipe-cycle-1 milestone by side; a side beyond the fourth stops the run
// (four threads: by even and odd sides).
bool side_milestone(const View& v) {
  if (!kScrollPrints) return true;
  const std::int64_t side = v.side();
  if (kFourThreads) {
    op_milestone(side % 2 == 0 ? 14 : 74, *v.op);
    return true;
  }
  if (side < 0 || side > kLastSide) return false;
  op_milestone(side < 2 ? 14 : 74, *v.op);
  return true;
}

void record_finish(const View& v) {
  const inst& op = *v.op;
  // POWER_VS_WR_CR has a counter per side pair.
  if (reg_class(op.reg_write_B) == kCrField) ++v.st->POWER_VS_WR_CR[v.side() % 2].count;
  fp::record_finish(v, v.row.finish_power_column, v.row.sub_column, v.st->pmu_d_vmx);
}

template <Member M>
Task<> pipe(Ctx c) {
  View v(c, M);
  inst& op = *v.op;
  const MemberRow& row = v.row;
  const FatPtr map = v.cmpl();
  const MethodId die = methods::mapper::clear_and_die_inst;
  const MethodId back = methods::mapper::await_vmx_issue_inst;
  const MethodId recheck = methods::mapper::recheck_sources_inst;
  auto count_store_data = [&] {
    if (row.store_data) ++op.y;
  };

  // The issue cycle: the counts, the finish time, the result bus and its
  // reservation. A complex kind outside the table stops the complex pipe
  // before its counts, the float pipe after them.
  const Kind* kind = kind_of(op.complex);
  const bool by_kind = row.finish == Finish::ByKind;
  if (by_kind && kind == nullptr && M == Member::Complex) co_await fail(15, Line{__LINE__});
  count_issue(v);
  if (by_kind && kind == nullptr) co_await fail(15, Line{__LINE__});
  set_finish_time(v, kind);
  if (!co_await kernel::call<&find_result_bus<M>>(c.object)) {
    co_await kernel::call<&reject>(c.object, M, Reject::Bus, Step::Issue);
    co_await transfer(back, map);
  }
  v.bus_slot().bbusy_time = op.finish_time;
  v.free_time().xtime = v.now() + op.ebusy;
  co_await call(methods::mapper::set_targets_inst, map);
  fp::count_dispatch_distance(v);
  if (rechecks_in(Step::Issue) && !co_await test(recheck, map)) {
    co_await kernel::call<&reject>(c.object, M, Reject::Sources, Step::Issue);
    co_await transfer(back, map);
  }
  if (v.st->track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, map);
  if (row.narrow_issue) fp::narrow_milestone(8, op);
  else op_milestone(8, op);
  co_await wait_for(1);

  // Pipe cycle 1.
  count_power(v);
  if (v.flushed()) {
    co_await kernel::call<&leave_flushed>(c.object, M, Step::Pipe1);
    co_await transfer(die, map);
  }
  if (!side_milestone(v)) co_await fail(15, Line{__LINE__});
  ++v.st->ISSUE[4][v.side()].count;
  ++v.st->ISSUE_SUB[4][v.side()][row.sub_column].count;
  ++v.st->ISSUE_SUB[4][v.side()][row.issue_sub_second].count;
  if (rechecks_in(Step::Pipe1) && !co_await test(recheck, map)) {
    co_await kernel::call<&reject>(c.object, M, Reject::Sources, Step::Pipe1);
    co_await transfer(back, map);
  }
  co_await wait_for(1);

  // Pipe cycle 2: the claims, then the sources again.
  count_power(v);
  if (v.flushed()) {
    co_await kernel::call<&leave_flushed>(c.object, M, Step::Pipe2);
    co_await transfer(die, map);
  }
  set_flags(v, &stat_::vmx_rf_per, &stat_::vmx_rf_oth);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, map);
  if (claim_lost(v)) {
    co_await kernel::call<&reject>(c.object, M, Reject::Claim, Step::Pipe2);
    co_await transfer(back, map);
  }
  if (!co_await test(recheck, map)) {
    co_await kernel::call<&reject>(c.object, M, Reject::Sources, Step::Pipe2);
    co_await transfer(back, map);
  }
  op_milestone(row.recheck_milestone, op);
  co_await wait_for(1);

  // Pipe cycle 3.
  if (row.late_power) count_power(v);
  else ++op.stage;
  if (v.flushed()) {
    co_await kernel::call<&leave_flushed>(c.object, M, Step::Pipe3);
    co_await transfer(die, map);
  }
  set_flags(v, &stat_::vmx_exe_per, &stat_::vmx_exe_oth);
  if (rechecks_in(Step::Pipe3)) {
    if (!co_await test(recheck, map)) {
      co_await kernel::call<&reject>(c.object, M, Reject::Sources, Step::Pipe3);
      co_await transfer(back, map);
    }
    if (row.store_data) {
      op.z = kDataSourceVector;
      co_await call(methods::mapper::update_sdq_inst, map);
    }
  }
  co_await wait_for(1);

  // Pipe cycle 4: the release of the issue position, and the cycles left.
  if (row.late_power) count_power(v);
  else ++op.stage;
  ++v.st->any_fxfp_exe;
  if (v.flushed()) {
    co_await kernel::call<&leave_flushed>(c.object, M, Step::Release);
    co_await transfer(die, map);
  }
  const std::int64_t now = v.now();
  if (static_cast<std::uint64_t>(op.finish_time) < static_cast<std::uint64_t>(now)) {
    std::fprintf(stderr, " id %d impossible finish time clock %f time %d \n", as_int(op.id), pass_time(),
                 as_int(op.finish_time));
    std::fflush(stderr);
    op.x = 0;  // finishes at once: the unsigned difference would count down for ever
  } else {
    op.x = op.finish_time - now;
  }
  co_await call(methods::mapper::clear_vmx_issue_slot_inst, map);
  co_await call(methods::mapper::log_dsp_issue_inst, map);
  if (row.store_data) {
    op.y = 2;
    co_await kernel::call<&store_data_check>(c.object);
  }

  // The count-down to the finish cycle.
  while (op.x != 0) {
    op_milestone(41, op);
    co_await wait_for(1);
    if (row.late_power) count_power(v);
    if (v.flushed()) {
      co_await kernel::call<&leave_flushed>(c.object, M, Step::CountDown);
      co_await transfer(die, map);
    }
    --op.x;
    count_store_data();
    if (row.store_data) co_await kernel::call<&store_data_check>(c.object);
  }

  // The finish, the write-back (not with four threads) and the finish report.
  record_finish(v);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, map);
  count_store_data();
  co_await wait_for(1);
  if constexpr (!kFourThreads) {
    for (op.x = kWriteBack;;) {
      if (v.flushed()) co_await transfer(die, map);
      if (row.store_data) co_await kernel::call<&store_data_check>(c.object);
      if (--op.x == 0) break;
      co_await wait_for(1);
    }
    count_store_data();
    co_await wait_for(1);
  }
  if (v.flushed()) co_await transfer(die, map);
  if (row.store_data) co_await kernel::call<&store_data_check>(c.object);
  count_store_data();
  co_await wait_for(1);
  if (v.flushed()) co_await transfer(die, map);
  if (row.store_data) co_await kernel::call<&store_data_check>(c.object);
  if (row.store_data) finish_member(*v.map, op, v.now());  // the store data still find the entry
  else mark_member_finished(*v.map, op, v.now());
  count_store_data();
  co_await wait_for(1);

  // The wait for the group, then the completion bookkeeping.
  for (;;) {
    if (v.flushed()) {
      co_await kernel::call<&leave_flushed>(c.object, M, Step::Group);
      co_await transfer(die, map);
    }
    if (row.store_data) co_await kernel::call<&store_data_check>(c.object);
    if (static_cast<std::uint64_t>(op.gtag) <= static_cast<std::uint64_t>(v.map->complete[op.trace].cmpl_gtag)) break;
    count_store_data();
    co_await wait_for(1);
  }
  co_await kernel::call<&fp::log_completion<vmx_unit>>(c.object);
  fp::count_completed(v, row.sub_column);
  co_await kernel::call<&fp::leave_after_completion<vmx_unit>>(c.object);
}

const bool defined = define_method<&pipe<Member::Store>>(methods::vmx_unit::store_inst, kStoreSerial) &&
                     define_method<&pipe<Member::Permute>>(methods::vmx_unit::permute_inst) &&
                     define_method<&pipe<Member::Crypto>>(methods::vmx_unit::crypto_inst) &&
                     define_method<&pipe<Member::Simple>>(methods::vmx_unit::simple_inst) &&
                     define_method<&pipe<Member::Complex>>(methods::vmx_unit::complex_inst) &&
                     define_method<&pipe<Member::Float>>(methods::vmx_unit::float_inst);

}  // namespace
}  // namespace model::vmx
