// The VMX queues' methods that an operation runs: the placement of a
// dispatched operation into a dispatch position, the hand-back of an
// operation a vector pipe rejected, the release a vector pipe starts for the
// operation it executes, and the dump of both queues.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/vmx_queues/vmx_queue.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace vmx_queues;
namespace ids = methods::mapper;

// The dispatch position of group slots 0 to 3: the positions fill from the
// last one; -1 for another slot.
std::int64_t dispatch_position(std::int64_t groop_slot) {
  return groop_slot >= 0 && groop_slot < kPositions ? kPositions - 1 - groop_slot : -1;
}

template <class Slot>
void place(Slot& s, const inst& op, Header* owner, std::int64_t now) {
  ptr_assign(&s.mail, owner, op.mailbox.addr, op.mailbox.hdr);
  s.exec = 0;
  s.iid = op.id;
  s.gtag = op.gtag;
  s.trace_iss = op.trace;
  s.cmpl_index = op.cmpl_index;
  s.serialize = op.serialize;
  s.vmx_type = op.vmx_type;
  s.access = op.access;
  s.read_from_unit = op.read_from_unit;
  s.tstamp = now;
  for (int k = 0; k < 5; ++k) copy_read(s.read[k], op.read[k], owner);
}

Task<> route_vmx_ops(Ctx c) {
  inst& op = *c.data<inst>();
  mapper& m = *c.self<mapper>();
  const auto now = static_cast<std::int64_t>(cycle());
  op.cycle_dispatch = now;
  const std::int64_t pos = dispatch_position(op.groop_slot);
  if (pos < 0 || !op.mailbox.addr) co_await fail(15, here());
  VmxQueuesEmpty::drop();
  if (op.vmx_type > kStoreType)
    place(m.vmx_private_slot[pos], op, c.object, now);
  else
    place(m.vmx_shared_slot[pos], op, c.object, now);
  co_await transfer(ids::await_vmx_issue_inst, c.object);
}

// A rejected operation waits again in the FP/VSX queue's loop; a retry starts
// with a cleared mailbox.
Task<> await_vmx_issue(Ctx c) {
  inst& op = *c.data<inst>();
  if (op.retry_issue != 0)
    if (auto* mail = deref<Mail_tag>(op.mailbox)) mail->go = 0;
  co_await transfer(ids::await_fp_issue_inst, c.object);
}

// The targets' queue deallocation time, and the release of the operation's
// FP/VSX issue position on the first floating-point unit, by an agent on a
// copy of its record that may outlive it.
Task<> clear_vmx_issue_slot(Ctx c) {
  co_await call(ids::set_uq_dealloc_inst, c.object);
  spawn_on_copy(methods::fp_unit::clear_fp_issue_inst, c.agent_data, c.self<mapper>()->cluster[0].fpu);
}

template <class Slot, std::size_t N>
void print_queue(const char* name, const Slot (&q)[N]) {
  std::fprintf(stderr, "vmx %s issue queue at %f\n", name, pass_time());
  for (const Slot& s : q)
    if (s.iid != 0)
      std::fprintf(stderr, "  slot %2d iid %d trace %d vmx_type %d exec %d tstamp %d\n", as_int(s.number),
                   as_int(s.iid), as_int(s.trace_iss), as_int(s.vmx_type), as_int(s.exec), as_int(s.tstamp));
}

void print_order_vmx(Ctx c) {
  const mapper& m = *c.self<mapper>();
  print_queue("shared", m.vmx_shared_slot);
  print_queue("private", m.vmx_private_slot);
}

const bool defined = define_method<&route_vmx_ops>(ids::route_vmx_ops_inst) &&
                     define_method<&await_vmx_issue>(ids::await_vmx_issue_inst) &&
                     define_method<&clear_vmx_issue_slot>(ids::clear_vmx_issue_slot_inst) &&
                     define_method<&print_order_vmx>(ids::print_order_vmx_inst);

}  // namespace
}  // namespace model
