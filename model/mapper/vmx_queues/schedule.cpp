// The VMX queues' scheduler, every cycle: while the shared queue holds
// operations it offers the vector unit the first waiting non-store and then
// the first waiting store of its body (from the far end) and moves the body's
// operations on by four slots where there is room; then the same for the
// permutes of the private queue. At most one operation of each kind is
// selected a cycle; a selected operation's mailbox tells it to go.
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/vmx_queues/vmx_queue.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace vmx_queues;

enum class Pick { non_store, store, any };

bool fits(std::int64_t vmx_type, Pick p) { return p == Pick::any || (p == Pick::store) == (vmx_type == kStoreType); }

// The scheduler's record takes the operation's place for the vector unit's
// issue test (its side stays 0).
template <class Slot>
void take_operation(inst& rec, const Slot& s, Header* owner) {
  rec.id = s.iid;
  rec.gtag = s.gtag;
  rec.trace = s.trace_iss;
  rec.cmpl_index = s.cmpl_index;
  rec.serialize = s.serialize;
  rec.vmx_type = s.vmx_type;
  rec.read_from_unit = s.read_from_unit;
  rec.cycle_dispatched = s.tstamp;
  for (int k = 0; k < 5; ++k) copy_read(rec.read[k], s.read[k], owner);
}

// Offers the body's waiting operations of a kind, far end first, until the
// vector unit takes one.
template <auto Slots>
Task<> pick_one(Ctx c, Pick kind) {
  mapper& m = *c.self<mapper>();
  auto& q = m.*Slots;
  for (auto n = static_cast<std::int64_t>(std::size(q)) - 1; n >= kPositions; --n) {
    if (q[n].iid == 0 || q[n].exec != 0 || !fits(q[n].vmx_type, kind)) continue;
    take_operation(*c.data<inst>(), q[n], c.agent_data);
    if (co_await test(methods::vmx_unit::test_vmx_issue_inst, m.vmxx)) {
      q[n].exec = 1;
      if (auto* mail = deref<Mail_tag>(q[n].mail)) mail->go = 1;
      co_return;
    }
  }
}

// Slot N moves on to N + 4 where that slot is free, from the far end.
template <class Slot, std::size_t N>
void compact(Slot (&q)[N], Header* owner) {
  for (auto n = static_cast<std::int64_t>(N) - 1 - kPositions; n >= kPositions; --n)
    if (q[n].iid != 0 && q[n + kPositions].iid == 0) move_slot(q[n + kPositions], q[n], owner);
}

bool shared_waiting(const mapper& m) {
  std::int64_t n = 0;
  for (const Used_tag& lane : m.vmx_shared_issue_q) n += lane.used;
  return n != 0;
}

Task<> schedule_vmx_ops(Ctx c) {
  mapper& m = *c.self<mapper>();
  VmxQueuesEmpty::drop();
  for (;;) {
    if (VmxQueuesEmpty::known(&m)) {
      co_await wait_for(1);
      continue;
    }
    if (shared_waiting(m)) {
      if (m.vmx_shared_non_stores != 0) co_await kernel::call<&pick_one<&mapper::vmx_shared_slot>>(c.object, Pick::non_store);
      if (m.vmx_shared_stores != 0) co_await kernel::call<&pick_one<&mapper::vmx_shared_slot>>(c.object, Pick::store);
      compact(m.vmx_shared_slot, c.object);
    }
    if (m.vmx_private_permutes != 0) co_await kernel::call<&pick_one<&mapper::vmx_private_slot>>(c.object, Pick::any);
    compact(m.vmx_private_slot, c.object);
    note_if_empty(m);
    co_await wait_for(1);
  }
}

const bool defined = define_method<&schedule_vmx_ops>(methods::mapper::schedule_vmx_ops_inst);

}  // namespace
}  // namespace model
