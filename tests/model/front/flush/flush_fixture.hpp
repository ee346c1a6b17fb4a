// Tests of the flush methods of thread 0's fetch unit on the shipped
// parameter file's instances. The mapper methods they call stand in as
// recorders: how often each was called, in which cycle, and what it saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace flush_test {

namespace m = model::methods;
using kernel::Ctx;
using kernel::Task;
using model::inst;

enum Standin { kPassReasonDown, kDelayCompletion, kDelayDispatch, kFlushFxIssue, kClearAndDie, kFlushRenames, kStandins };

// What a stand-in saw at its latest call.
struct Seen {
  int calls = 0;
  std::int64_t cycle = -1;
  std::int64_t a = 0, b = 0, c = 0;  // by stand-in: see the recorders
};
inline Seen seen[kStandins];

inline Seen& note(Standin s) {
  Seen& n = seen[s];
  ++n.calls;
  n.cycle = static_cast<std::int64_t>(model::cycle());
  return n;
}

// The reason the completion mark of the older entry would get.
inline Task<> pass_reason_down(Ctx c) {
  note(kPassReasonDown).a = c.data<inst>()->cmp_slot_match;
  co_return;
}
// The window's delay x, length y and thread.
template <Standin S>
Task<> delay(Ctx c) {
  const auto& r = *c.data<model::ref>();
  Seen& n = note(S);
  n.a = r.x;
  n.b = r.y;
  n.c = r.trace;
  co_return;
}
inline Task<> flush_fx_issue(Ctx) {
  note(kFlushFxIssue);
  co_return;
}
inline Task<> clear_and_die(Ctx) {
  note(kClearAndDie);
  co_return;
}
// The thread's flush point and state when the younger renames are freed.
inline Task<> flush_renames(Ctx c) {
  const auto& f = c.self<model::mapper>()->flush[c.data<inst>()->trace];
  Seen& n = note(kFlushRenames);
  n.a = f.id;
  n.b = f.on;
  co_return;
}

inline const bool standins_registered =
    model::replace_method_for_test<&pass_reason_down>(m::mapper::pass_reason_down_inst) &&
    model::replace_method_for_test<&delay<kDelayCompletion>>(m::mapper::delay_completion_ref) &&
    model::replace_method_for_test<&delay<kDelayDispatch>>(m::mapper::delay_dispatch_ref) &&
    model::replace_method_for_test<&flush_fx_issue>(m::mapper::flush_fx_issue_inst) &&
    model::replace_method_for_test<&clear_and_die>(m::mapper::clear_and_die_inst) &&
    model::replace_method_for_test<&flush_renames>(m::mapper::flush_renames_and_cmpl_inst);

class FlushTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    for (Seen& s : seen) s = {};
    ifu = instance<model::ifetch_unit>("IFU");
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    tr = instance<model::trace_read>("TR");
    run_cycles(10);  // stamps of the early cycles are the fields' defaults
  }

  // Starts a flush method of thread 0's unit on a fresh operation record; it
  // runs in the next cycle, `next()`.
  inst* start_op(model::MethodId method, std::int64_t id, std::int64_t z) {
    inst* op = start<inst>(method, ifu);
    op->id = id;
    op->z = z;
    op->trace = 0;
    op->cmpl_index = 0;
    return op;
  }

  std::int64_t next() const { return last_cycle() + 1; }

  model::Flush_tag& record() const { return map->flush[0]; }

  model::ifetch_unit* ifu = nullptr;
  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::trace_read* tr = nullptr;
};

}  // namespace flush_test
