// Tests of the rename and register-cache unit: the shipped file's "MAP" and
// "OUT", the start-up agents started one per thread as the fetch units start
// them, and small readers of the register state.
#pragma once

#include "kernel/parms/run_parameters.hpp"
#include "kernel/build_config.hpp"
#include "kernel/method.hpp"
#include "kernel/types.hpp"
#include "model/inventory/methods.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace rename_test {

constexpr int kThreads = CORVANE_THREADS;

// A test-only method that calls the method under test as a sub-call, as the
// model's callers do, and keeps its result.
inline model::MethodId driven_method{0};
inline std::int64_t driven_result = -1;

inline kernel::Task<> drive(kernel::Ctx c) { driven_result = co_await model::call(driven_method, c.object); }

inline const bool drivers_registered =
    kernel::register_method<&drive>(kernel::type_id::mapper, "drive_for_test", kernel::type_id::inst, 900001);

class RenameTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    map_ = instance<model::mapper>("MAP");
    stat_ = instance<model::stat_>("OUT");
  }

  // Starts one start-up agent per thread, thread 0 first; they run in the
  // next cycle.
  void start_renames(int threads = kThreads) {
    for (int t = 0; t < threads; ++t)
      start<model::bb>(model::methods::mapper::initialize_renames_bb, map_)->trace_if = t;
  }

  // The cycle of the next pass.
  std::int64_t next_cycle() const { return static_cast<std::int64_t>(now()); }

  // Runs the start-up (cycle 0); the rename pass's first cycle is next.
  void start_up() {
    start_renames();
    run_cycles(1);
  }

  // Runs a method once, as an agent of its own on "MAP", in the next cycle.
  template <class Data = model::bb>
  Data* run_once(model::MethodId id) {
    Data* record = start<Data>(id, map_);
    run_cycles(1);
    return record;
  }

  // A fresh record of the agent-data type that the test keeps (it outlives
  // the agents that run on it).
  template <class Data>
  Data* new_record() {
    return static_cast<Data*>(T_attach(static_cast<int>(Data::kTypeId), next_record_++));
  }

  // Calls a method as a sub-call of an agent on "MAP" that runs on `op`, in
  // the next cycle; its result.
  std::int64_t call_on(model::inst* op, model::MethodId id) {
    driven_method = id;
    driven_result = -1;
    T_inject(op, map_, &kernel::MethodOf<&drive>::entry, 1.0);
    run_cycles(1);
    return driven_result;
  }

  // Puts a sub-call of the method on `op` in the next cycle, after the ones
  // put there before (all call the same method).
  void call_next_cycle(model::inst* op, model::MethodId id) {
    driven_method = id;
    T_inject(op, map_, &kernel::MethodOf<&drive>::entry, 1.0);
  }

  // An op of a thread and its groups; its targets (none at first) are set
  // with give_target.
  model::inst* new_op(std::int64_t thread, std::int64_t group, std::int64_t id = 500) {
    model::inst* op = new_record<model::inst>();
    op->id = id;
    op->trace = thread;
    op->trace_grup = op->trace_grup_vsx = group;
    op->reg_write_A = op->reg_write_B = op->reg_write_C = 999999999;
    op->reg_read_A = op->reg_read_B = op->reg_read_C = op->reg_read_D = op->reg_read_E = 999999999;
    return op;
  }

  // Target x of the op: register number n, renamed to `entry` (none when null),
  // which holds the op's own write (allocated, its id and thread).
  void give_target(model::inst* op, int x, std::int64_t n, model::Rename_entry_tag* entry) {
    (x == 0 ? op->reg_write_A : x == 1 ? op->reg_write_B : op->reg_write_C) = n;
    if (!entry) return;
    ptr_assign(&op->write[x].rename, header_of(op), entry, header_of(map_));
    entry->valid = 1;
    entry->wid = op->id;
    entry->trace_reg = op->trace;
  }

  // Makes a rename entry hold register `reg` of `thread` as a finished value.
  static void hold_value(model::Rename_entry_tag& e, std::int64_t reg, std::int64_t thread, std::int64_t wid = 0) {
    e.valid = 1;
    e.arch_reg = reg;
    e.trace_reg = thread;
    e.wid = wid;
    e.stop_dealloc = 0;
  }

  // Puts register `reg` of `thread` in an AMC way.
  static void cache(model::Amc_gpr_tag& way, std::int64_t reg, std::int64_t thread, std::int64_t installed) {
    way.valid = 1;
    way.reg_amc = reg;
    way.trace_amc = thread;
    way.tstamp = installed;
    way.locked = installed + 2;
  }

  // Starts a method as an agent of its own on "MAP" that runs on `op`, first
  // in the next cycle.
  void start_on(model::inst* op, model::MethodId id) { T_inject(op, map_, model::method_fn(id), 1.0); }

  // Thread groups of rename and the register cache for the next start-up.
  static void group_rule(int rule) {
    kernel::run_parameters.trace_grup_alg = rule;
    kernel::run_parameters.trace_grup_alg_vsx = rule;
  }

  model::mapper* map_ = nullptr;
  model::stat_* stat_ = nullptr;
  int next_record_ = 2000000;
};

// The same with a table of cases, one fresh kernel per case.
template <class Case>
class RenameCaseTest : public RenameTest, public testing::WithParamInterface<Case> {};

}  // namespace rename_test
