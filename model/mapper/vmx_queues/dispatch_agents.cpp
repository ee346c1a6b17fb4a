// The dispatch agents of the VMX queues, one per queue, every cycle: the
// operations in dispatch positions 0 to 3 move together into body slots 4 to
// 7, unless one of those slots is still taken (then the agent looks again two
// cycles later); each move counts the operation by kind and lane.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/vmx_queues/vmx_queue.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace vmx_queues;

void count_shared(mapper& m, std::int64_t vmx_type) {
  if (vmx_type == kStoreType) {
    ++m.vmx_shared_stores;
    ++m.vmx_issue_store_used;
    return;
  }
  std::int64_t* const kByType[] = {&m.vmx_issue_simple_used, &m.vmx_issue_complex_used, &m.vmx_issue_float_used};
  if (vmx_type < 1 || vmx_type > 3) return;
  ++m.vmx_shared_non_stores;
  ++*kByType[vmx_type - 1];
}

void count_private(mapper& m, std::int64_t) {
  ++m.vmx_issue_permute_used;
  ++m.vmx_private_permutes;
}

// One cycle of a queue's dispatch; the cycles to wait after it.
template <auto Slots, auto Lanes, std::int64_t Milestone, void (*Count)(mapper&, std::int64_t)>
std::int64_t dispatch_step(mapper& m, Header* owner) {
  if (VmxQueuesEmpty::known(&m)) return 1;
  auto& q = m.*Slots;
  std::int64_t* const goes_to[kPositions] = {&m.slot0_goes_to, &m.slot1_goes_to, &m.slot2_goes_to, &m.slot3_goes_to};
  bool any = false;
  for (std::int64_t k = 0; k < kPositions; ++k) any = any || q[k].iid != 0;
  if (!any) return 1;
  for (std::int64_t k = 0; k < kPositions; ++k) *goes_to[k] = q[k].iid != 0 ? kPositions + k : kNoTarget;
  for (std::int64_t k = 0; k < kPositions; ++k)
    if (*goes_to[k] != kNoTarget && q[*goes_to[k]].iid != 0) return 2;
  for (std::int64_t k = 0; k < kPositions; ++k) {
    if (*goes_to[k] == kNoTarget) continue;
    auto& to = q[*goes_to[k]];
    move_slot(to, q[k], owner);
    slot_milestone(Milestone, to);
    Count(m, to.vmx_type);
    ++(m.*Lanes)[(kPositions + k) % 4].used;
  }
  return 1;
}

Task<> vmx_dispatch_shared_ops(Ctx c) {
  for (;;)
    co_await wait_for(dispatch_step<&mapper::vmx_shared_slot, &mapper::vmx_shared_issue_q, 30, count_shared>(
        *c.self<mapper>(), c.object));
}

Task<> vmx_dispatch_private_ops(Ctx c) {
  for (;;)
    co_await wait_for(dispatch_step<&mapper::vmx_private_slot, &mapper::vmx_private_issue_q, 29, count_private>(
        *c.self<mapper>(), c.object));
}

const bool defined =
    define_method<&vmx_dispatch_shared_ops>(methods::mapper::vmx_dispatch_shared_ops_inst) &&
    define_method<&vmx_dispatch_private_ops>(methods::mapper::vmx_dispatch_private_ops_inst);

}  // namespace
}  // namespace model
