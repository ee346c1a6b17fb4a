// The fixture of the nest tests: the shipped model's nest ("NEWG") with its
// statistics object and core record at hand; helpers that sub-call a nest
// method once in a chosen cycle, that drive the L2 steps on even cycles as
// the nest driver does, and recording stand-ins for the methods a unit calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace nest_test {

namespace m = model::methods::gps;

// What a stand-in saw and does: the cycles it ran in, the context of each
// run, the answer it gives and an optional effect on its context (run before
// the context is recorded).
struct StandIn {
  std::vector<std::int64_t> cycles;
  std::vector<model::gpsctrlx> seen;
  std::int64_t answer = 1;
  std::function<void(model::gpsctrlx&)> effect;
  int calls() const { return static_cast<int>(cycles.size()); }
};

StandIn& stand_in(model::MethodId id);
void reset_stand_ins();
std::int64_t record_stand_in(model::MethodId id, kernel::Ctx c);

// Plain, so that plain bodies may run it in the place of the method.
template <model::MethodId Id>
std::int64_t stand_in_body(kernel::Ctx c) {
  return record_stand_in(Id, c);
}

// Puts a recording stand-in in the place of method Id.
template <model::MethodId Id>
bool stand_in_for() {
  return model::replace_method_for_test<&stand_in_body<Id>>(Id);
}

template <model::MethodId... Ids>
bool stand_ins_for() {
  return (stand_in_for<Ids>() && ...);
}

class NestTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // Runs the kernel up to `cycle`: an agent started now first runs in it.
  void reach(std::int64_t cycle);

  // In cycle `cycle`, an agent with a fresh context that `prepare` filled
  // sub-calls the method on the nest; returns its result. The context stays
  // readable (context()) after the cycle.
  std::int64_t call_at(std::int64_t cycle, model::MethodId id,
                       const std::function<void(model::gpsctrlx&)>& prepare = {});
  model::gpsctrlx& context() { return *last_context_; }

  // Starts the method as an agent of the nest with a fresh context that
  // `prepare` filled, to run first in cycle `cycle` (reached now).
  model::gpsctrlx* start_at(std::int64_t cycle, model::MethodId id,
                            const std::function<void(model::gpsctrlx&)>& prepare = {});

  // From cycle `cycle` on, an agent runs the driver's L2 steps on every even
  // cycle: the array scheduling, then the directory dispatch.
  void drive_l2_from(std::int64_t cycle);

  model::gps* g = nullptr;
  model::stat_* out = nullptr;
  model::core* k = nullptr;

 private:
  model::gpsctrlx* new_context(const std::function<void(model::gpsctrlx&)>& prepare);
  model::gpsctrlx* last_context_ = nullptr;
  int next_instance_ = 3000000;
};

// Sends what the program prints on standard output to standard error, where
// death tests look (the runtime-error handler prints on standard output).
void stdout_to_stderr();

}  // namespace nest_test
