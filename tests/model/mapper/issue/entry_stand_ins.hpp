// Stand-ins for the methods an issue queue's entry calls: the op's wait in the
// queue and its slot assignment record the op's id, the slot log does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test::entry {

inline std::vector<std::int64_t> waiting, assigned;  // ids that reached their wait, that took a position

inline kernel::Task<> wait_stand_in(kernel::Ctx c) {
  waiting.push_back(c.data<model::inst>()->id);
  co_return;
}
inline void assign_stand_in(kernel::Ctx c) {
  model::inst& op = *c.data<model::inst>();
  assigned.push_back(op.id);
  op.myslot = 1;
}
inline void log_stand_in(kernel::Ctx) {}

// Puts the stand-ins in place of the queue's wait method `wait`, the slot
// assignment and its log.
inline bool replace_entry_methods(model::MethodId wait) {
  return model::replace_method_for_test<&wait_stand_in>(wait) &&
         model::replace_method_for_test<&assign_stand_in>(m::mapper::assign_slot_inst) &&
         model::replace_method_for_test<&log_stand_in>(m::mapper::log_slot_inst);
}

// Clears the records between tests.
inline void clear_records() {
  waiting.clear();
  assigned.clear();
}

}  // namespace issue_test::entry
