// The fixture of the core-to-nest interface tests: the shipped model's nest
// ("NEWG"), its core record ("CORE"), L1 data cache and statistics object at
// hand; a scripted stand-in for the nest's driver that runs chosen methods as
// sub-calls of its agent in chosen cycles; and recording stand-ins for the
// methods the steps reach.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace nest_if_test {

namespace m = model::methods;
using model::gps;
using model::gpsctrlx;
using model::Request_tag;

// A call or spawn that reached a stand-in: the method, the cycle and the
// agent's words at entry.
struct Reached {
  std::int32_t method;
  std::int64_t cycle;
  gpsctrlx words;
};
std::vector<Reached>& reached();
std::vector<Reached> reached_of(model::MethodId id);

// What a stand-in answers (1 unless a test says otherwise) and what it does
// to the agent's words before it records them.
std::map<std::int32_t, std::int64_t>& answers();
std::map<std::int32_t, std::function<void(gpsctrlx&)>>& effects();

template <model::MethodId Id>
kernel::Task<std::int64_t> stand_in(kernel::Ctx c) {
  if (const auto e = effects().find(Id.index); e != effects().end()) e->second(*c.data<gpsctrlx>());
  reached().push_back({Id.index, static_cast<std::int64_t>(model::cycle()), *c.data<gpsctrlx>()});
  const auto a = answers().find(Id.index);
  co_return a == answers().end() ? 1 : a->second;
}

// Puts recording stand-ins in the places of the methods.
template <model::MethodId... Ids>
bool stand_ins() {
  return (model::replace_method_for_test<&stand_in<Ids>>(Ids) && ...);
}

// Puts the scripted driver in the place of the nest's driver (run_at needs it).
bool script_the_driver();

class NestTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // Starts the scripted driver; it first runs in the next cycle.
  void start_driver();

  // Runs the methods as sub-calls of the driver's agent in cycle t, after
  // `prepare`; returns the last one's result.
  std::int64_t run_at(std::int64_t t, std::vector<model::MethodId> steps, std::function<void()> prepare = {});

  // The same inside a death test: the run is expected to stop in cycle t.
  void stop_at(std::int64_t t, std::vector<model::MethodId> steps, std::function<void()> prepare = {});

  // The driver agent's words.
  gpsctrlx& words();

  // The all-threads row of the per-thread statistics.
  static std::int64_t all() { return kernel::run_parameters.number_of_traces; }

  gps* g = nullptr;
  model::stat_* st = nullptr;
  model::core* io = nullptr;
  model::L1Dcache* dc = nullptr;
};

// The message a placeholder stops with.
std::string not_built(const char* owner_and_name);

}  // namespace nest_if_test
