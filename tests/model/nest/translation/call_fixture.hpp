// The fixture of the translation methods that run as sub-calls: the build's
// ERAT sizes, the shipped model's L1 data cache ("L1D"), TLB object ("L2C")
// and statistics object at hand with the translation statistics, and one
// method sub-called in a record's own agent in a chosen cycle, on either
// object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace translation_test {

namespace m = model::methods;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kRows = kFour ? 4 : CORVANE_THREADS == 8 ? 8 : 2;
constexpr std::int64_t kEntries = kFour ? 64 : 48;

inline model::MethodId pending{};
inline std::vector<std::int64_t> results;

// The test's caller on an object of type Owner: a sub-call of the pending
// method, its result kept.
template <class Data, class Owner>
kernel::Task<> caller(kernel::Ctx c) {
  results.push_back(co_await model::call(pending, c.object));
}

inline const bool registered =
    kernel::register_method<&caller<model::inst, model::L1Dcache>>(
        kernel::type_id::L1Dcache, "translation_test_l1d_inst_caller", kernel::type_id::inst, 990301) &&
    kernel::register_method<&caller<model::inst, model::L2cache>>(
        kernel::type_id::L2cache, "translation_test_l2_inst_caller", kernel::type_id::inst, 990302) &&
    kernel::register_method<&caller<model::ref, model::L2cache>>(
        kernel::type_id::L2cache, "translation_test_l2_ref_caller", kernel::type_id::ref, 990303);

class CallTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    dc = instance<model::L1Dcache>("L1D");
    l2 = instance<model::L2cache>("L2C");
    st = instance<model::stat_>("OUT");
  }

  template <class Data>
  Data* record() {
    return kept_record<Data>();
  }

  // Each record's agent sub-calls the method on `object` in cycle `cycle`,
  // one after the other in the order given; their results in order.
  template <class Data, class Owner>
  std::vector<std::int64_t> call_each_at(std::int64_t cycle, model::MethodId id, Owner* object,
                                         std::vector<Data*> records) {
    const auto behind = cycle - static_cast<std::int64_t>(now());
    EXPECT_GE(behind, 0) << "cycle " << cycle << " has passed";
    run_cycles(static_cast<int>(behind));
    pending = id;
    results.clear();
    for (Data* r : records) T_inject(r, object, &kernel::MethodOf<&caller<Data, Owner>>::entry, 1.0);
    run_cycles(1);
    return results;
  }
  template <class Data, class Owner>
  std::int64_t call_at(std::int64_t cycle, model::MethodId id, Owner* object, Data* r) {
    const std::vector<std::int64_t> res = call_each_at(cycle, id, object, std::vector<Data*>{r});
    return res.empty() ? -1 : res[0];
  }

  // DC_TRANS counts of an event: the thread's row, and the all-threads row.
  std::int64_t events(std::int64_t trace, std::int64_t kind, std::int64_t event) const {
    return st->DC_TRANS[trace][kind][event].count;
  }
  std::int64_t all_events(std::int64_t kind, std::int64_t event) const {
    return st->DC_TRANS[kernel::run_parameters.number_of_traces][kind][event].count;
  }

  model::L1Dcache* dc = nullptr;
  model::L2cache* l2 = nullptr;
  model::stat_* st = nullptr;
};

}  // namespace translation_test
