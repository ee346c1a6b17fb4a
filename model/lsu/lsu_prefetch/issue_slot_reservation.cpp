// The issue-slot reservation ring: an L1 prefetch reserves a side's
// load-store issue slot a few cycles ahead in the mapper's ring of 20 cycle
// numbers per side, and the issue schedulers ask whether the slot of the
// current cycle is reserved.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/lsu_prefetch/issue_slot_reservation.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kReserveAhead = 6;

auto& ring_of(const fx_unit& unit, const inst& op) {
  return deref<mapper>(unit.cmpl)->L1_prefetch_priority_cycle[op.myside];
}
}  // namespace
bool lsu::look_at_L1_prefetch(Ctx c) {
  return lsu::L1_prefetch_reserved(*deref<mapper>(c.self<fx_unit>()->cmpl), c.data<inst>()->myside,
                                   static_cast<std::int64_t>(cycle()));
}
namespace {
// No method starts it.
void set_L1_prefetch(Ctx c) {
  const fx_unit& unit = *c.self<fx_unit>();
  const inst& op = *c.data<inst>();
  if (op.myside < 0 || op.myside >= std::ssize(deref<mapper>(unit.cmpl)->L1_prefetch_priority_cycle))
    return fail_body(15, here().value);
  const std::int64_t slot_cycle = static_cast<std::int64_t>(cycle()) + kReserveAhead;
  lsu::ring_slot(ring_of(unit, op), slot_cycle).bbusy_time = slot_cycle;
  const stat_& st = stat_of(unit);
  if (in_print_window(st) && st.tessel_print_prq != 0)
    std::fprintf(stderr, "L2 TOUCH block LSU[%d]- for stream %d addr %8x offset %2d id %8d 256B %d v %d @ t %f\n",
                 as_int(op.myside), as_int(op.stream), static_cast<unsigned>(op.addr), as_int(op.a + 1), as_int(op.y),
                 as_int(op.w), as_int(op.v), pass_time());
}

const bool defined = define_method<&lsu::look_at_L1_prefetch>(methods::fx_unit::look_at_L1_prefetch_inst) &&
                     define_method<&set_L1_prefetch>(methods::fx_unit::set_L1_prefetch_inst);

}  // namespace
}  // namespace model
