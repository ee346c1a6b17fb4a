// The unified-queue slot choice that no method calls: a flushed operation
// leaves dispatch, any other stops, as no choice rule exists.
#include <gmock/gmock.h>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

int cleaned = 0;
kernel::Task<> clean_up_dispatch(kernel::Ctx) {
  ++cleaned;
  co_return;
}
const bool replaced = model::replace_method_for_test<&clean_up_dispatch>(m::mapper::clean_up_dispatch_inst);

class UniqSlotChoice : public OperandsTest {};

TEST_F(UniqSlotChoice, AFlushedOperationLeavesDispatchAndAnyOtherStops) {
  model::inst* op = new_op();
  map->flush[0].on = 1;
  map->flush[0].id = 99;
  cleaned = 0;
  call_at(1, m::mapper::check_uniq_slot_inst, op);
  EXPECT_EQ(cleaned, 1);
  map->flush[0].on = 0;
  EXPECT_EXIT((stdout_to_stderr(), call_at(2, m::mapper::check_uniq_slot_inst, new_op())), testing::ExitedWithCode(1),
              "code 15");
}

}  // namespace
}  // namespace operands_test
