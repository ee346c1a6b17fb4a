// Tests of the L1I's mask and victim methods on the shipped parameter file's
// instances: a caller agent sub-calls one method of the L1I on a reference
// that stays readable.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace masks_test {

namespace m = model::methods;
using model::fetch::kL1iWays;

inline model::MethodId pending{0};
template <int Kind>
kernel::Task<> caller(kernel::Ctx c) {
  co_await model::call(pending, c.object);
}
inline const bool caller_registered =
    kernel::register_method<&caller<0>>(kernel::type_id::L1Icache, "masks_test_caller", kernel::type_id::ref,
                                        990231) &&
    kernel::register_method<&caller<1>>(kernel::type_id::L1Icache, "masks_test_inst_caller", kernel::type_id::inst,
                                        990232);

class MasksTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ic = instance<model::L1Icache>("L1I");
  }

  // A reference of thread t that stays readable.
  model::ref& reference(std::int64_t t = 0) {
    model::ref& r = *kept_record<model::ref>();
    r.trace = t;
    return r;
  }

  // In the next cycle, the data's agent sub-calls `id` on the L1I.
  template <class Data>
  void call(model::MethodId id, Data& d) {
    pending = id;
    T_inject(&d, ic, &kernel::MethodOf<&caller<std::is_same_v<Data, model::inst> ? 1 : 0>>::entry, 1.0);
    run_cycles(1);
  }

  model::L1Icache* ic = nullptr;
};

}  // namespace masks_test
