// Tests of the floating-point and vector pipes on the shipped parameter
// file's units ("FPU0" for sides 0 and 2, "FPU1" for 1 and 3, "VMX"): an
// operation is issued to its unit by hand, and recording stand-ins take the
// place of the mapper methods the pipes call or hand over to (each counts its
// calls and keeps the cycle of the last one). The result-bus look-up, and the
// vector pipes' issue-slot release and hand-back, are the real ones.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace fp_test {

namespace m = model::methods;

inline constexpr std::int64_t kIssue = 10;  // the cycle of the issue of the operations a test starts

enum Callee {
  LogSources, LogFinTm, SetTargets, UnsetTargets, RegsRead, RegsWritten, Recheck, SetUqDealloc, ClearFpIssue,
  LogDspIssue, LogIssCmpl, LogSerStats, FalseCasout, UpdateAmc, CompleteDependency, AwaitIssue, ClearAndDie,
  UpdateSdq, SetWrittenLong, kCallees
};

struct Calls {
  int count = 0;
  std::int64_t cycle = -1;  // of the last call
  std::int64_t z = 0;       // the record's z then
  std::int64_t cmpl_index = 0;  // and its GCT entry
};
inline std::array<Calls, kCallees> calls;
inline std::array<std::int64_t, kCallees> results;  // what a stand-in hands back
inline std::int64_t recheck_reason = 0;             // x left by a failing re-check
inline std::int64_t retry_type = -1, retry = -1;    // as the issue wait got them back

template <Callee K>
kernel::Task<std::int64_t> stand_in(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  Calls& r = calls[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.z = op->z;
  r.cmpl_index = op->cmpl_index;
  if constexpr (K == Recheck) {
    if (results[K] == 0) op->x = recheck_reason;
  }
  if constexpr (K == AwaitIssue) {
    retry_type = op->retry_issue_type;
    retry = op->retry_issue;
  }
  if constexpr (K == AwaitIssue || K == ClearAndDie || K == ClearFpIssue) co_await kernel::end_agent();
  co_return results[K];
}

inline const bool stand_ins =
    model::replace_method_for_test<&stand_in<LogSources>>(m::mapper::log_sources_inst) &&
    model::replace_method_for_test<&stand_in<LogFinTm>>(m::mapper::log_fin_tm_inst) &&
    model::replace_method_for_test<&stand_in<SetTargets>>(m::mapper::set_targets_inst) &&
    model::replace_method_for_test<&stand_in<UnsetTargets>>(m::mapper::unset_targets_inst) &&
    model::replace_method_for_test<&stand_in<RegsRead>>(m::mapper::report_regs_read_inst) &&
    model::replace_method_for_test<&stand_in<RegsWritten>>(m::mapper::report_regs_written_inst) &&
    model::replace_method_for_test<&stand_in<Recheck>>(m::mapper::recheck_sources_inst) &&
    model::replace_method_for_test<&stand_in<SetUqDealloc>>(m::mapper::set_uq_dealloc_inst) &&
    model::replace_method_for_test<&stand_in<ClearFpIssue>>(m::fp_unit::clear_fp_issue_inst) &&
    model::replace_method_for_test<&stand_in<LogDspIssue>>(m::mapper::log_dsp_issue_inst) &&
    model::replace_method_for_test<&stand_in<LogIssCmpl>>(m::mapper::log_iss_cmpl_inst) &&
    model::replace_method_for_test<&stand_in<LogSerStats>>(m::mapper::log_ser_stats_inst) &&
    model::replace_method_for_test<&stand_in<FalseCasout>>(m::mapper::check_false_casout_inst) &&
    model::replace_method_for_test<&stand_in<UpdateAmc>>(m::mapper::update_amc_inst) &&
    model::replace_method_for_test<&stand_in<CompleteDependency>>(m::mapper::complete_dependency_inst) &&
    model::replace_method_for_test<&stand_in<AwaitIssue>>(m::mapper::await_fp_issue_inst) &&
    model::replace_method_for_test<&stand_in<ClearAndDie>>(m::mapper::clear_and_die_inst) &&
    model::replace_method_for_test<&stand_in<UpdateSdq>>(m::mapper::update_sdq_inst) &&
    model::replace_method_for_test<&stand_in<SetWrittenLong>>(m::mapper::set_written_long_inst);

class FpTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    calls = {};
    results.fill(1);
    recheck_reason = 0;
    retry_type = retry = -1;
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    fpu[0] = instance<model::fp_unit>("FPU0");
    fpu[1] = instance<model::fp_unit>("FPU1");
    run_until(kIssue - 1);
  }

  // An operation of thread 0, group 40, GCT entry 3 member 2, of the side
  // and class given, issued to its side's unit by the method in the next
  // cycle (dispatched two cycles before that); its record stays readable
  // after its agent ends.
  model::inst& issued(model::MethodId method, std::int64_t side = 0, std::int64_t complex = 0,
                      std::int64_t id = 500) {
    return issued_on(fpu[side & 1], method, side, complex, id);
  }

  // The same on the unit given.
  model::inst& issued_on(void* unit, model::MethodId method, std::int64_t side, std::int64_t complex,
                         std::int64_t id) {
    model::inst& op = *kept_record<model::inst>();
    T_inject(&op, unit, model::method_fn(method), 1.0);
    op.id = id;
    op.gtag = 40;
    op.myside = side;
    op.complex = complex;
    op.cycle_dispatched = static_cast<std::int64_t>(now()) - 2;
    op.cmpl_index = 3;
    op.op_number = 2;
    op.expand_seq = op.expand_max = 1;
    model::Cmpl_tag& e = map->cmpl[3];
    e.count[0].count = 1;
    e.finished[2].done = id;
    return op;
  }

  static int operation_agents() { return agents_with_data(kernel::type_id::inst); }

  // Flushes thread 0 from the next cycle on (everything after id 499).
  void flush_thread() {
    map->flush[0].on = 1;
    map->flush[0].id = 499;
    model::wake_flushed_waiters(*map, 0);
  }

  std::int64_t stall(int reason) const { return map->cmpl[3].stall_reason[500 & 15].why[reason].count; }

 public:
  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::fp_unit* fpu[2] = {};
};

}  // namespace fp_test
