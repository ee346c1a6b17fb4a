/*
 * Lets a test script the method calls an operation makes and read back the outcome. op() files a
 * call list under the new record's address; drive, replacing the mapper's in_inst, looks it up
 * when the agent runs and stores results in the same entry, which answer() and done() read. SetUp
 * empties this shared state.
 */
#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

#include <map>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using kernel::Task;

struct Plan {
  std::vector<model::MethodId> calls;
  std::int64_t answer = -1;
  bool done = false;
};
std::map<const void*, Plan> plans;

Task<> drive(Ctx c) {
  // This reference stays valid across the suspensions below, since std::map insertions by later
  // op() calls don't move existing entries.
  Plan& plan = plans[c.data<model::inst>()];
  // Each result overwrites the last, so calls returning 4 then 0 leave 0.
  for (model::MethodId id : plan.calls) plan.answer = co_await model::call(id, c.object);
  plan.done = true;
  co_await kernel::wait_for(1 << 30);
}

int checks = 0;

void guarded_check(Ctx) { ++checks; }

const bool replaced = model::replace_method_for_test<&drive>(m::mapper::in_inst) &&
                      model::replace_method_for_test<&guarded_check>(m::L1Dcache::identify_guarded_inst);

}  // namespace

void DispatchTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  plans.clear();
  checks = 0;
  map_ = instance<model::mapper>("MAP");
  st_ = instance<model::stat_>("OUT");
  dc_ = instance<model::L1Dcache>("L1D");
  map_->ifetch_number_of_traces = kThreads;
  st_->scroll_end2 = 0;  // debug lines stay off unless a test opens the window
}

model::inst* DispatchTest::op(std::initializer_list<model::MethodId> calls, std::int64_t trace) {
  auto* o = start<model::inst>(m::mapper::in_inst, map_);
  plans[o].calls = calls;
  o->trace = trace;
  return o;
}

// A record without a plan gets a default one here, giving -1.
std::int64_t DispatchTest::answer(const model::inst* op) { return plans[op].answer; }

bool DispatchTest::done(const model::inst* op) { return plans[op].done; }

}  // namespace dispatch_test

namespace dispatch_test {

void DispatchTest::in_group(model::inst* op, model::Grup_tag& g) const {
  ptr_assign(&op->my_grup, header_of(op), &g, header_of(map_));
}

int DispatchTest::guarded_checks() { return checks; }

}  // namespace dispatch_test
