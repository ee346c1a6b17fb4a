// Sub-calls of a nest method from an agent whose data is an instruction's or
// a fetch reference's record, as the core's units would make them: the record
// stays readable after the call.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

inline model::MethodId pending_for_record{0};
inline std::int64_t record_result = -1;

template <class Data>
kernel::Task<> record_caller(kernel::Ctx c) {
  record_result = co_await model::call(pending_for_record, c.object);
}

inline const bool record_callers_registered =
    kernel::register_method<&record_caller<model::inst>>(kernel::type_id::gps, "nest_test_inst_caller",
                                                         kernel::type_id::inst, 990111) &&
    kernel::register_method<&record_caller<model::ref>>(kernel::type_id::gps, "nest_test_ref_caller",
                                                        kernel::type_id::ref, 990112);

class RecordCallTest : public NestTest {
 protected:
  // In cycle `cycle`, the agent of `r` sub-calls the method on the nest;
  // returns its result.
  template <class Data>
  std::int64_t call_with(std::int64_t cycle, model::MethodId id, Data* r) {
    reach(cycle);
    pending_for_record = id;
    record_result = -1;
    T_inject(r, g, &kernel::MethodOf<&record_caller<Data>>::entry, 1.0);
    run_cycles(1);
    return record_result;
  }
};

}  // namespace nest_test
