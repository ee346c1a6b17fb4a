#include "tests/model/nest/nest_fixture.hpp"

#include <unistd.h>

#include <cstdio>
#include <map>

#include "kernel/types.hpp"
#include "model/common/common.hpp"

namespace nest_test {
namespace {

using namespace kernel;

std::map<std::int32_t, StandIn>& stand_ins() {
  static std::map<std::int32_t, StandIn> all;
  return all;
}

// The method the next calling agent sub-calls, and its results by record.
model::MethodId pending{0};
std::map<const Header*, std::int64_t> results;

Task<> caller(Ctx c) { results[c.agent_data] = co_await model::call(pending, c.object); }

// The driver's L2 steps on every even cycle.
Task<> l2_driver(Ctx c) {
  for (;;) {
    if (model::cycle() % 2 == 0) {
      co_await model::call(m::dispatch_L2_cac_gpsctrlx, c.object);
      co_await model::call(m::dispatch_L2_dir_gpsctrlx, c.object);
    }
    // Stands outside the test for even cycles, since an odd cycle would otherwise loop forever
    // without giving way.
    co_await wait_for(1);
  }
}

const bool registered =
    kernel::register_method<&caller>(type_id::gps, "nest_test_caller", type_id::gpsctrlx, 990101) &&
    kernel::register_method<&l2_driver>(type_id::gps, "nest_test_l2_driver", type_id::gpsctrlx, 990102);

}  // namespace

// Makes a default entry on first use; the reference holds until reset_stand_ins empties the map.
StandIn& stand_in(model::MethodId id) { return stand_ins()[id.index]; }

void reset_stand_ins() { stand_ins().clear(); }

std::int64_t record_stand_in(model::MethodId id, kernel::Ctx c) {
  StandIn& s = stand_in(id);
  auto& d = *c.data<model::gpsctrlx>();
  if (s.effect) s.effect(d);
  s.cycles.push_back(static_cast<std::int64_t>(model::cycle()));
  // Copied after the effect has run, so a test sees the record with the effect's changes in it.
  s.seen.push_back(d);
  return s.answer;
}

void NestTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  g = instance<model::gps>("NEWG");
  out = instance<model::stat_>("OUT");
  k = instance<model::core>("CORE");
  // The nest tests exercise the finite L1.5, L2 and L3; the shipped core runs
  // them infinite.
  out->inf_L1_5 = out->inf_L2 = out->inf_L3 = 0;
  reset_stand_ins();
  results.clear();
}

void NestTest::reach(std::int64_t cycle) {
  const auto behind = cycle - static_cast<std::int64_t>(now());
  // A failed assertion leaves only this function: no cycles run, and the calling test goes on with
  // the failure recorded.
  ASSERT_GE(behind, 0) << "cycle " << cycle << " has passed";
  run_cycles(static_cast<int>(behind));
}

model::gpsctrlx* NestTest::new_context(const std::function<void(model::gpsctrlx&)>& prepare) {
  auto* d = static_cast<model::gpsctrlx*>(T_attach(static_cast<int>(type_id::gpsctrlx), next_instance_++));
  ++header_of(d)->refcount;  // outlives its agent for the checks
  if (prepare) prepare(*d);
  return d;
}

std::int64_t NestTest::call_at(std::int64_t cycle, model::MethodId id,
                               const std::function<void(model::gpsctrlx&)>& prepare) {
  reach(cycle);
  last_context_ = new_context(prepare);
  pending = id;
  T_inject(last_context_, g, &kernel::MethodOf<&caller>::entry, 1.0);
  T_detach(last_context_);
  run_cycles(1);
  const auto r = results.find(header_of(last_context_));
  // A method still waiting when its cycle ends has stored no answer yet, and the call gives -1.
  return r == results.end() ? -1 : r->second;
}

model::gpsctrlx* NestTest::start_at(std::int64_t cycle, model::MethodId id,
                                    const std::function<void(model::gpsctrlx&)>& prepare) {
  reach(cycle);
  model::gpsctrlx* d = new_context(prepare);
  T_inject(d, g, model::method_fn(id), 1.0);
  T_detach(d);
  return d;
}

void NestTest::drive_l2_from(std::int64_t cycle) {
  reach(cycle);
  model::gpsctrlx* d = new_context({});
  T_inject(d, g, &kernel::MethodOf<&l2_driver>::entry, 1.0);
  T_detach(d);
}

void stdout_to_stderr() {
  // Flushed first so that text already buffered goes to the old stdout.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace nest_test
