// The fixture of the slice L2 model's tests: the test parameter file's whole
// slice model (testdata/model/nest/slice/slice_model.parms: the L2 "L2S", the
// cores CPU0 and CPU1, the slices SLICE0 and SLICE1, the L3 slices L3S0 to
// L3S3, the statistics object "OUT"), and recording stand-ins for the
// methods that the methods under test start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace slice_test {

namespace m = model::methods;

// An agent that a stand-in saw start: its method, the cycle, its object and
// its data record as it found it (the record of its agent type).
struct Started {
  model::MethodId id;
  std::int64_t cycle;
  const void* object;
  model::req request;     // a req agent's data
  model::L2ctrl control;  // an L2ctrl agent's data
};

inline std::vector<Started>& started() {
  static std::vector<Started> log;
  return log;
}

// The agents started of one method, in order.
inline std::vector<Started> started_of(model::MethodId id) {
  std::vector<Started> of;
  for (const Started& s : started())
    if (s.id.index == id.index) of.push_back(s);
  return of;
}

template <model::MethodId Id>
kernel::Task<> record_start(kernel::Ctx c) {
  Started s{Id, static_cast<std::int64_t>(model::cycle()), user_part(c.object), {}, {}};
  if (c.agent_data->type == model::req::kTypeId) s.request = *c.data<model::req>();
  if (c.agent_data->type == model::L2ctrl::kTypeId) s.control = *c.data<model::L2ctrl>();
  started().push_back(s);
  co_return;
}

// Puts stand-ins in the place of the methods: each records its start and
// ends its agent.
template <model::MethodId... Ids>
bool record_starts_of() {
  return (model::replace_method_for_test<&record_start<Ids>>(Ids) && ...);
}

// The req records in the kernel's list of structures, once collected.
inline int req_records() {
  garbage_collection();
  int n = 0;
  for (Header* h = kernel::structures_head(); h != nullptr; h = h->next) n += h->type == model::req::kTypeId;
  return n;
}

class SliceModelTest : public fixture::ModelUnitTest {
 protected:
  std::string parameter_file() const override { return "testdata/model/nest/slice/slice_model.parms"; }

  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    started().clear();
    out = instance<model::stat_>("OUT");
    l2 = instance<model::L2>("L2S");
    for (int c = 0; c < 2; ++c) cpu[c] = instance<model::core>(("CPU" + std::to_string(c)).c_str());
    for (int s = 0; s < 2; ++s) slices[s] = instance<model::slice>(("SLICE" + std::to_string(s)).c_str());
    for (int n = 0; n < 4; ++n) L3[n] = instance<model::L3slice>(("L3S" + std::to_string(n)).c_str());
  }

  // Starts the method on the object to run first in cycle `at` (reached
  // now); returns its fresh L2ctrl.
  model::L2ctrl* start_at(std::int64_t at, model::MethodId id, void* object) {
    run_until(at - 1);
    return start<model::L2ctrl>(id, object);
  }

  model::stat_* out = nullptr;
  model::L2* l2 = nullptr;
  model::core* cpu[2] = {};
  model::slice* slices[2] = {};
  model::L3slice* L3[4] = {};
};

}  // namespace slice_test
