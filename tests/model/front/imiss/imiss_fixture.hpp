// Tests of the instruction-miss side on the shipped parameter file's
// instances: requests, coverage checks and prefetch steps run on a fetch
// reference that stays readable, as a sub-call from a caller agent or as the
// reference's own agent, and a recording stand-in takes the place of the
// nest's squash (the tests stand in for the prefetch request and engine where
// they need to). The nest's callbacks run on a nest record.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/live_requests.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace imiss_test {

namespace m = model::methods;
using model::fetch::kBuild;

// What a stand-in saw: the cycle, the record and where it lives, of each start.
struct Started {
  std::int64_t cycle;
  model::ref seen;
  const void* data;  // the record the stand-in ran on
};
inline std::vector<Started> squashes, engine_steps, prefetch_requests;

template <std::vector<Started>* Log>
kernel::Task<> recorded(kernel::Ctx c) {
  Log->push_back({static_cast<std::int64_t>(model::cycle()), *c.data<model::ref>(), c.data<model::ref>()});
  co_return;
}
inline const bool squash_stood_in = model::replace_method_for_test<&recorded<&squashes>>(m::gps::squash_gps_req_ref);

// A caller agent on a unit or the mapper (a fetch reference), or on a unit
// as the nest calls it (a nest record): sub-calls `pending` and keeps its
// result.
inline model::MethodId pending{0};
inline std::int64_t result = -1;
template <class Data>
inline kernel::Task<> caller(kernel::Ctx c) {
  result = co_await model::call(pending, c.object);
}
inline const bool callers_registered =
    kernel::register_method<&caller<model::ref>>(kernel::type_id::ifetch_unit, "imiss_test_unit_caller",
                                                 kernel::type_id::ref, 990211) &&
    kernel::register_method<&caller<model::ref>>(kernel::type_id::mapper, "imiss_test_mapper_caller",
                                                 kernel::type_id::ref, 990212) &&
    kernel::register_method<&caller<model::gpsctrlx>>(kernel::type_id::ifetch_unit, "imiss_test_nest_caller",
                                                      kernel::type_id::gpsctrlx, 990213);

class ImissTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    squashes.clear();
    engine_steps.clear();
    prefetch_requests.clear();
    ifus.clear();
    for (int t = 0; t < CORVANE_THREADS; ++t) {
      const std::string name = t == 0 ? "IFU" : "IFU" + std::to_string(t);
      ifus.push_back(instance<model::ifetch_unit>(name.c_str()));
    }
    ifu = ifus[0];
    st = instance<model::stat_>("OUT");
    map = instance<model::mapper>("MAP");
    ic = instance<model::L1Icache>("L1I");
    nest = instance<model::gps>("NEWG");
    k = model::deref<model::core>(ifu->gps);
    map->the_real_number_of_traces = CORVANE_THREADS;
  }

  // A fetch reference of thread t that stays readable.
  model::ref& reference(int t = 0) {
    model::ref& r = *kept_record<model::ref>();
    r.trace = t;
    return r;
  }

  // In cycle `cycle`, r's agent runs `id` on `object` as its own method.
  template <class Data>
  void run_in(std::int64_t cycle, model::MethodId id, void* object, Data& r) {
    run_until(cycle - 1);
    T_inject(&r, object, model::method_fn(id), 1.0);
    run_until(cycle);
  }

  // In cycle `cycle`, r's agent sub-calls `id` on `object`; its result.
  template <class Data>
  std::int64_t call_in(std::int64_t cycle, model::MethodId id, void* object, Data& r) {
    pending = id;
    result = -1;
    run_until(cycle - 1);
    T_inject(&r, object, &kernel::MethodOf<&caller<Data>>::entry, 1.0);
    run_until(cycle);
    return result;
  }

  // An outstanding request of thread t's unit in entry e.
  model::Gps_req_tag& outstanding(int t, int e, std::int64_t ea, std::int64_t real, std::int64_t demand,
                                  std::int64_t itag = 0) {
    model::Gps_req_tag& q = ifus[t]->gps_req[e];
    q.valid = 1;
    model::fetch::LiveRequests::mark(*ifus[t], e);
    q.eff_addr = ea;
    q.r_addr_aa = real;
    q.r_addr_bb = 7;
    q.demandx = demand;
    q.itag = itag;
    return q;
  }

  std::vector<model::ifetch_unit*> ifus;
  model::ifetch_unit* ifu = nullptr;
  model::stat_* st = nullptr;
  model::mapper* map = nullptr;
  model::L1Icache* ic = nullptr;
  model::gps* nest = nullptr;
  model::core* k = nullptr;
};

// Sends standard output (where runtime errors go) to standard error, where
// death tests look.
inline void stdout_to_stderr() { dup2(2, 1); }

}  // namespace imiss_test
