// The look-up of the issue-slot reservation ring: an L1 prefetch reserves a
// side's load-store issue slot a few cycles ahead in the mapper's ring of 20
// cycle numbers per side, and the issue schedulers ask whether the slot of the
// current cycle is reserved.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kRingSlots = 20;
constexpr std::int64_t kLookAhead = CORVANE_THREADS == 4 ? 4 : 5;

Task<bool> look_at_L1_prefetch(Ctx c) {
  const mapper& m = *deref<mapper>(c.self<fx_unit>()->cmpl);
  const auto slot_cycle = static_cast<std::int64_t>(cycle()) + kLookAhead;
  co_return m.L1_prefetch_priority_cycle[c.data<inst>()->myside][slot_cycle % kRingSlots].bbusy_time == slot_cycle;
}

const bool defined = define_method<&look_at_L1_prefetch>(methods::fx_unit::look_at_L1_prefetch_inst);

}  // namespace
}  // namespace model
