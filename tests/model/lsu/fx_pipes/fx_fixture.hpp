// Tests of the fixed-point pipes and the load-store services on the shipped
// parameter file's units: an operation is issued to FXU0 by hand, and
// recording stand-ins take the place of the methods of other units that the
// pipe calls, tests or spawns (each counts its calls and keeps the cycle of
// the last one). The common end of an operation is the real one.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"
#include "tests/fixture/model_unit.hpp"

namespace fx_test {

namespace m = model::methods;

// The cycle of the issue of the operations a test starts.
inline constexpr std::int64_t kIssue = 10;

enum Callee {
  SetTargets, LogSources, TestSimple, UnsetTargets, ClearBusy, RegsRead, RegsWritten, DelayWB, Recheck,
  FusionToSdq, SetUqDealloc, ClearFxIssue, LogDspIssue, LogIssCmpl, LogSerStats, FalseCasout, UpdateAmc,
  CompleteDependency, FlushFxIssue, ClearSwapbox, AwaitIssue, HandleFlush, ResetFlush, FlushRenames, ClearMfXer,
  RestoreHistory, kCallees
};

struct Calls {
  int count = 0;
  std::int64_t cycle = -1;  // of the last call
  std::int64_t x = 0;       // the record's x then
  std::int64_t z = 0;       // and its z
  const void* target = nullptr;  // and its first target's rename link
};
inline std::array<Calls, kCallees> calls;
inline std::array<std::int64_t, kCallees> results;  // what a stand-in hands back
inline std::int64_t recheck_reason = 0;             // x left by a failing re-check
inline std::int64_t retry_type = -1, retry = -1;    // as the issue queue got them back

// A stand-in's record of its call and its result. Plain: it takes the place of
// methods that plain bodies run by id too.
template <Callee K>
std::int64_t plain_stand_in(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  Calls& r = calls[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.x = op->x;
  r.z = op->z;
  r.target = op->write[0].rename.addr;
  if constexpr (K == Recheck) {
    if (results[K] == 0) op->x = recheck_reason;
  }
  return results[K];
}

template <Callee K>
kernel::Task<std::int64_t> stand_in(kernel::Ctx c) {
  const std::int64_t result = plain_stand_in<K>(c);
  if constexpr (K == AwaitIssue) {
    auto* op = c.data<model::inst>();
    retry_type = op->retry_issue_type;
    retry = op->retry_issue;
    co_await kernel::end_agent();
  }
  co_return result;
}

inline const bool stand_ins =
    model::replace_method_for_test<&stand_in<SetTargets>>(m::mapper::set_targets_inst) &&
         model::replace_method_for_test<&stand_in<LogSources>>(m::mapper::log_sources_inst) &&
         model::replace_method_for_test<&plain_stand_in<TestSimple>>(m::mapper::test_fx_issue_simple_inst) &&
         model::replace_method_for_test<&stand_in<UnsetTargets>>(m::mapper::unset_targets_inst) &&
         model::replace_method_for_test<&stand_in<ClearBusy>>(m::mapper::clear_fx_unit_busy_inst) &&
         model::replace_method_for_test<&stand_in<RegsRead>>(m::mapper::report_regs_read_inst) &&
         model::replace_method_for_test<&stand_in<RegsWritten>>(m::mapper::report_regs_written_inst) &&
         model::replace_method_for_test<&stand_in<DelayWB>>(m::mapper::delay_WB_inst) &&
         model::replace_method_for_test<&stand_in<Recheck>>(m::mapper::recheck_sources_inst) &&
         model::replace_method_for_test<&stand_in<FusionToSdq>>(m::mapper::fusion_to_sdq_inst) &&
         model::replace_method_for_test<&stand_in<SetUqDealloc>>(m::mapper::set_uq_dealloc_inst) &&
         model::replace_method_for_test<&stand_in<ClearFxIssue>>(m::mapper::clear_fx_issue_inst) &&
         model::replace_method_for_test<&stand_in<LogDspIssue>>(m::mapper::log_dsp_issue_inst) &&
         model::replace_method_for_test<&plain_stand_in<LogIssCmpl>>(m::mapper::log_iss_cmpl_inst) &&
         model::replace_method_for_test<&plain_stand_in<LogSerStats>>(m::mapper::log_ser_stats_inst) &&
         model::replace_method_for_test<&plain_stand_in<FalseCasout>>(m::mapper::check_false_casout_inst) &&
         model::replace_method_for_test<&plain_stand_in<UpdateAmc>>(m::mapper::update_amc_inst) &&
         model::replace_method_for_test<&plain_stand_in<CompleteDependency>>(m::mapper::complete_dependency_inst) &&
         model::replace_method_for_test<&stand_in<FlushFxIssue>>(m::mapper::flush_fx_issue_inst) &&
         model::replace_method_for_test<&stand_in<ClearSwapbox>>(m::mapper::clear_swapbox_inst) &&
         model::replace_method_for_test<&stand_in<AwaitIssue>>(m::mapper::await_fx_issue_inst) &&
         model::replace_method_for_test<&stand_in<HandleFlush>>(m::ifetch_unit::handle_flush_inst) &&
         model::replace_method_for_test<&stand_in<ResetFlush>>(m::ifetch_unit::reset_flush_inst) &&
         model::replace_method_for_test<&stand_in<FlushRenames>>(m::mapper::flush_renames_and_cmpl_inst) &&
         model::replace_method_for_test<&stand_in<ClearMfXer>>(m::mapper::clear_mf_xer_id_inst) &&
         model::replace_method_for_test<&stand_in<RestoreHistory>>(m::ifetch_unit::restore_global_pattern_inst);

// The load pipe as the tests of its services need it: it sub-calls the
// service under test once. The tests of the load pipe itself define
// FX_FIXTURE_REAL_LOAD_PIPE and keep the real one.
#ifndef FX_FIXTURE_REAL_LOAD_PIPE
inline model::MethodId probe_target{};
inline std::int64_t probe_result = -1;  // what the service handed back
inline kernel::Task<> probe(kernel::Ctx c) { probe_result = co_await model::call(probe_target, c.object); }
inline const bool probe_in_place = model::replace_method_for_test<&probe>(m::fx_unit::lsu_load_inst);
#endif

class FxTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    calls = {};
    results.fill(1);
    recheck_reason = 0;
    retry_type = retry = -1;
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    l1 = instance<model::L1Dcache>("L1D");
    fxu = instance<model::fx_unit>("FXU0");
    run_until(kIssue - 1);
  }

  // An operation of thread 0, group 40, GCT entry 3 member 2, issued to the
  // pipe in cycle kIssue (dispatched two cycles before); its record stays
  // readable after its agent ends.
  model::inst& issued(model::fx::Pipe pipe = model::fx::Pipe::Fxu, std::int64_t ebusy = 1) {
    return issued_to(m::fx_unit::upper_inst, pipe, ebusy);
  }
  // The same operation issued to another method of FXU0.
  model::inst& issued_to(model::MethodId method, model::fx::Pipe pipe = model::fx::Pipe::Fxu,
                         std::int64_t ebusy = 1) {
    model::inst& op = record();
    T_inject(&op, fxu, model::method_fn(method), 1.0);
    op.id = 500;
    op.gtag = 40;
    op.fx_on_lsu = static_cast<std::int64_t>(pipe);
    op.ebusy = ebusy;
    op.cycle_dispatched = kIssue - 2;
    op.cmpl_index = 3;
    op.op_number = 2;
    op.expand_seq = op.expand_max = 1;
    op.reg_write_A = op.reg_write_B = op.reg_write_C = 999999999;
    model::Cmpl_tag& e = map->cmpl[3];
    e.count[0].count = 1;
    e.finished[2].done = 500;
    e.grp_number[0].number_in_group = e.grp_number[0].number_in_group_arch = 1;
    e.grp_number[0].number_arch = e.grp_number[0].slots_used = 1;
    return op;
  }

  // An operation record that stays readable after the agents that use it end.
  model::inst& record() { return *kept_record<model::inst>(); }

#ifndef FX_FIXTURE_REAL_LOAD_PIPE
  // Runs the method once, in the next cycle, as the load pipe's sub-call on
  // FXU0 with the record as agent data.
  void sub_call(model::MethodId id, model::inst& op) {
    probe_target = id;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    run_cycles(1);
  }
#endif

  static int operation_agents() { return agents_with_data(kernel::type_id::inst); }

  // Flushes thread 0 from the next cycle on (everything after id 499).
  void flush_thread() {
    map->flush[0].on = 1;
    map->flush[0].id = 499;
    model::wake_flushed_waiters(*map, 0);
  }

  // The sum of the flushed rows of the pipes' activity counters, every side.
  std::int64_t flushed_rows() const {
    std::int64_t n = 0;
    for (int side = 0; side < 8; ++side) {
      for (int col = 0; col < 15; ++col)
        n += st->POWER_FXU[side][2][col].count + st->POWER_LSU_FX[side][2][col].count +
             st->POWER_LSU_ST[side][2][col].count;
      n += st->POWER_FXU_MULTI_EXIT[side][0].count + st->POWER_FXU_MULTI_EXIT[side][1].count;
    }
    return n;
  }

  std::int64_t stall(int reason) const { return map->cmpl[3].stall_reason[500 & 15].why[reason].count; }

  // The units (open to the tables of cases).
 public:
  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::fx_unit* fxu = nullptr;
};

}  // namespace fx_test
