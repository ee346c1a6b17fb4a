// The load-store prefetch operations on the shipped parameter file's units: a
// prefetch operation of thread 0 on FXU0, run by the load pipe's stand-in,
// which sub-calls the operation under test once.
#pragma once

#include <cstdint>
#include <map>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace lsu_prefetch_test {

namespace m = model::methods;

inline constexpr bool kFour = CORVANE_THREADS == 4;

// The load pipe: it sub-calls the operation's target; z is 1 once the call
// returns (0 when the operation ended inside it), w the call's result.
inline std::map<const model::inst*, model::MethodId> targets;
inline kernel::Task<> load_pipe(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  op->z = 0;
  op->w = co_await model::call(targets.at(op), c.object);
  op->z = 1;
}
inline const bool load_pipe_in_place = model::replace_method_for_test<&load_pipe>(m::fx_unit::lsu_load_inst);

class LsuPrefetchTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    targets.clear();
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    l1 = instance<model::L1Dcache>("L1D");
    fxu = instance<model::fx_unit>("FXU0");
    ci = instance<model::core>("CORE");
    run_until(99);
  }

  // A prefetch operation of kind 2 of stream 3 in machine 1, on side 1; the
  // record stays readable after its agent ends.
  model::inst& operation(std::int64_t kind = 2) {
    auto& op = *kept_record<model::inst>();
    op.id = 900000001;
    op.prefetch = kind;
    op.stream = 3;
    op.myslot = 1;
    op.myside = 1;
    op.z = -1;
    return op;
  }

  // Starts the load pipe on the operation, to run its sub-call in the next
  // cycle.
  void start_pipe(model::MethodId id, model::inst& op) {
    targets[&op] = id;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
  }
  // The same, run through that cycle.
  void sub_call(model::MethodId id, model::inst& op) {
    start_pipe(id, op);
    run_cycles(1);
  }
  // Starts the method itself as the operation's agent.
  void start_agent(model::MethodId id, model::inst& op) { T_inject(&op, fxu, model::method_fn(id), 1.0); }

  std::int64_t fdcp(int k) const { return st->FDCP[k].count; }
  std::int64_t machine_count() const { return l1->L1_prefetch_machine[1].count; }
  std::int64_t next_cycle() const { return static_cast<std::int64_t>(now()); }

 public:
  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::fx_unit* fxu = nullptr;
  model::core* ci = nullptr;
};

}  // namespace lsu_prefetch_test
