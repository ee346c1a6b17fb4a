// The one-thread model program with the floating-point latencies doubled: the
// operand-ready delays from the floating-point arithmetic producers (simple,
// divide and square-root classes) to every consumer class, as start-up sets
// them, are doubled. The branch unit's direction-table start-up, an empty
// step under the shipped perfect prediction that start-up calls right after
// it has set the delays, gives way to the doubling.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace {

// The producer classes of floating-point arithmetic operations by sub-kind.
constexpr int kFloatingPointProducers[] = {2, 10, 11, 17, 18};

kernel::Task<> double_floating_point_delays(kernel::Ctx c) {
  model::mapper& map = *model::deref<model::mapper>(c.self<model::br_unit>()->cmpl);
  for (const int p : kFloatingPointProducers) {
    for (model::Delay_tag& d : map.reg_ready[p]) d.delay *= 2;
    for (model::Delay_tag& d : map.reg_ready_bypass[p]) d.delay *= 2;
  }
  co_return;
}

const bool in_place =
    model::replace_method_for_test<&double_floating_point_delays>(model::methods::br_unit::BHT_init_bb);

}  // namespace
