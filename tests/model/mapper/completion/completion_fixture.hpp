// Tests of the completion-side mapper methods on the shipped parameter file's
// instances: operations and GCT entries built by hand, the methods started as
// agents on the mapper and run cycle by cycle. Stand-ins take the place of the
// methods other units build.
#pragma once

#include <cstdint>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace completion_test {

namespace m = model::methods;

// The cycle in which the operations a test starts first run: stamps of cycle
// 0 are the fields' defaults.
inline constexpr std::int64_t kStart = 10;

// Calls of the stand-ins.
inline int swapbox_calls = 0;
inline int history_repairs = 0;

inline void clear_swapbox_stand_in(kernel::Ctx) { ++swapbox_calls; }

// Repairs nothing but records the cycle, as the real repair does.
inline kernel::Task<> restore_history_stand_in(kernel::Ctx c) {
  ++history_repairs;
  auto* ifu = c.self<model::ifetch_unit>();
  auto* map = model::deref<model::mapper>(ifu->mapper);
  map->flush[c.data<model::inst>()->trace].restored_ghv_xt = static_cast<std::int64_t>(model::cycle());
  co_return;
}

// The issue-queue wait as far as the take is concerned: once a cycle it calls
// get_real_tag_inst, so that the operation's record lives on.
inline kernel::Task<> await_issue_stand_in(kernel::Ctx c) {
  for (;;) {
    co_await model::call(m::mapper::get_real_tag_inst, c.object);
    co_await kernel::wait_for(1);
  }
}

inline const bool stand_ins = model::replace_method_for_test<&clear_swapbox_stand_in>(m::mapper::clear_swapbox_inst) &&
                              model::replace_method_for_test<&restore_history_stand_in>(
                                  m::ifetch_unit::restore_global_pattern_inst) &&
                              model::replace_method_for_test<&await_issue_stand_in>(m::mapper::await_fx_issue_inst);

class CompletionTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    swapbox_calls = history_repairs = 0;
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    l1 = instance<model::L1Dcache>("L1D");
    tr = instance<model::trace_read>("TR");
    run_until(kStart - 1);
  }

  // An operation of thread 0 whose agent runs `method` on the mapper from the
  // next cycle on; it holds no GCT entry (the tests give it member slot 2 of
  // entry 3 where they need one), no mailbox and no EMQ entry.
  model::inst& op_running(model::MethodId method) {
    model::inst& op = *start<model::inst>(method, map);
    op.id = 500;
    op.expand_seq = op.expand_max = 1;
    op.cmpl_index = model::kNoGctEntry;
    op.op_number = 2;
    op.gtag = 40;
    return op;
  }

  void point_mailbox(model::inst& op, int k) {
    ptr_assign(&op.mailbox, header_of(&op), &st->mail[k], header_of(st));
  }
  void point_emq(model::inst& op, int k) { ptr_assign(&op.emq_held, header_of(&op), &l1->emq[k], header_of(l1)); }

  static int operation_agents() { return agents_with_data(kernel::type_id::inst); }

  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::trace_read* tr = nullptr;
};

}  // namespace completion_test
