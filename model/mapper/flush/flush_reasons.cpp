// The reason of a thread's flush request, charged as a completion stall code
// to the completion-table entry of the thread's next older group, or, when
// the thread has none, to the entry of its last completed group or else of
// the group completing now.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kReasonCode = 120;  // stall code = flush reason + this
constexpr int kReasonRecord = 4;           // member record whose `flushed` holds the code

// The thread's valid entry with the largest first id below the limit (the
// higher index on equal ids); -1 for none.
std::int64_t next_older_entry(const mapper& map, std::int64_t thread, std::int64_t limit) {
  std::int64_t j = -1;
  for (std::int64_t e = 0; e < kGctEntries; ++e) {
    const Cmpl_tag& g = map.cmpl[e];
    if (g.trace_cmp != thread || g.valid == 0 || g.iid == 0 || g.iid >= limit) continue;
    if (j < 0 || g.iid >= map.cmpl[j].iid) j = e;
  }
  return j;
}

// The last entry (by index) that holds the group tag among its merged groups;
// -1 for none. Tag 0 names no group: it is the tag of every unused slot.
std::int64_t entry_holding(const mapper& map, std::int64_t gtag) {
  std::int64_t j = -1;
  if (gtag == 0) return j;
  for (std::int64_t e = 0; e < kGctEntries; ++e)
    for (const Gid_tag& g : map.cmpl[e].sub_gid)
      if (g.gid == gtag) j = e;
  return j;
}

// Charges the operation's flush reason below the first id in its x; x ends
// as 1 when a fallback entry took it, 0 when none did.
void charge_reason(mapper& map, inst& op) {
  std::int64_t j = next_older_entry(map, op.trace, op.x);
  if (j < 0) {
    const Thread_complete_tag& done = map.complete[op.trace];
    j = entry_holding(map, done.cmpl_gtag);
    if (j < 0) j = entry_holding(map, done.cur_gtag);
    op.x = j >= 0;
    if (j < 0) return;
  }
  op.j = j;
  map.cmpl[j].stall_reason[kReasonRecord].flushed = op.cmp_slot_match + kReasonCode;
}

// From the first id of the operation's own entry; an operation without an
// entry has no older group of its own, and its reason goes to a fallback.
void pass_reason_down(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const Cmpl_tag* own = gct_entry(map, op);
  op.x = own != nullptr ? own->iid : 0;
  charge_reason(map, op);
}

// From the limit the caller left in x.
void pass_reason_up(Ctx c) {
  charge_reason(*c.self<mapper>(), *c.data<inst>());
}

const bool defined = define_method<&pass_reason_down>(methods::mapper::pass_reason_down_inst) &&
                     define_method<&pass_reason_up>(methods::mapper::pass_reason_up_inst);

}  // namespace
}  // namespace model
