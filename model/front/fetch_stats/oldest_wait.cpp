// The hang report's view of a hung thread's oldest operation: the agents that
// carry it and where each one waits, read from the kernel's schedule lists.
#include "model/front/fetch_stats/oldest_wait.hpp"

#include <cmath>
#include <cstdio>

#include "kernel/list_end.hpp"
#include "kernel/parms/name_tables.hpp"
#include "kernel/registry.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model {
namespace {

constexpr int kShownCallers = 3;  // frames below the waiting one
constexpr int kShownAgents = 4;

// The operation or group an agent carries for the thread.
struct Carried {
  bool found = false;
  bool group = false;
  std::int64_t id = 0;
  std::int64_t image = 0;
  std::int64_t dispatched = 0;  // its cycle, 0 before dispatch
  std::int64_t issued = 0;      // its cycle, 0 before issue
  std::int64_t lmq_entry = -1;  // the load-miss queue entry of a miss it waits for, or -1
};

// A finished operation that waits for its group's completion is left out:
// the group's completion agent shows that wait. The core's own agents carry
// operation records too: id 0 before their first operation, afterwards the id
// (without its image) or the dispatch time of the last operation they passed
// on, without ever entering an issue queue themselves. An operation between
// dispatch and its queue is left out with them; its group's completion agent,
// there from dispatch, stands for it. A group record without a dispatch time
// is the core's too.
Carried carried(const Agent& a, std::int64_t thread) {
  if (!a.data) return {};
  if (a.data->type == kernel::type_id::inst) {
    const inst& op = *static_cast<const inst*>(user_part(a.data));
    const bool passed_on = op.cycle_dispatched != 0 && op.cycle_dispatch == 0;
    const bool finished = op.cycle_dispatched != 0 && op.cmpl_index == kNoGctEntry;
    if (op.trace == thread && op.id > 0 && op.image != 0 && !passed_on && !finished)
      return {true, false, op.id, op.image, op.cycle_dispatched, op.cycle_issue,
              op.lmq_slot_held.addr != nullptr ? op.lmq_num : -1};
  } else if (a.data->type == kernel::type_id::bb) {
    const bb& g = *static_cast<const bb*>(user_part(a.data));
    if (g.trace == thread && g.dispatch_t != 0) return {true, true, g.id, 0, g.dispatch_t, 0};
  }
  return {};
}

template <class F>
void for_each_agent(F&& visit) {
  for (int l = 0; l < kernel::schedule_list_count(); ++l) kernel::for_each_agent_of(l, visit);
}

void print_frame(std::FILE* f, const Frame& frame) {
  const char* method = kernel::method_name_of(frame.method);
  const char* unit = frame.object ? kernel::structure_name(user_part(frame.object)) : nullptr;
  std::fprintf(f, "%s", method ? method : "an inner step");
  if (unit) std::fprintf(f, " on %s", unit);
  const std::int32_t line = frame.resume_point < 0 ? -frame.resume_point : frame.resume_point;
  if (line > 0) std::fprintf(f, " at line %d", static_cast<int>(line));
}

// How the agent's top frame waits.
const char* kind_of_wait(const Agent& a) {
  if (a.sleep_link) return "asleep until woken";
  if (a.top->body.test) return "until its condition holds";
  if (a.top->resume_point < 0) return "in a call";
  return "for a time";
}

void print_agent(std::FILE* f, std::int64_t thread, const Agent& a, const Carried& c) {
  std::fprintf(f, "OLDEST of THREAD %d: %s id %lld", static_cast<int>(thread), c.group ? "group" : "operation",
               static_cast<long long>(c.id));
  if (!c.group) std::fprintf(f, " image %08llX", static_cast<unsigned long long>(c.image) & 0xFFFFFFFFull);
  if (c.dispatched == 0) std::fprintf(f, " (not dispatched");
  else std::fprintf(f, " (dispatched at %lld", static_cast<long long>(c.dispatched));
  if (c.issued != 0) std::fprintf(f, ", issued at %lld", static_cast<long long>(c.issued));
  if (c.lmq_entry >= 0) std::fprintf(f, ", a data-cache miss in LMQ entry %lld", static_cast<long long>(c.lmq_entry));
  std::fprintf(f, ")");
  std::fprintf(f, " waits in ");
  print_frame(f, *a.top);
  std::fprintf(f, " (%s", kind_of_wait(a));
  if (!a.sleep_link && !std::isinf(a.execute_at_time)) std::fprintf(f, ", next at %.0f", a.execute_at_time);
  std::fprintf(f, ")");
  int shown = 0;
  for (const Frame* caller = a.top->caller; caller && shown < kShownCallers; caller = caller->caller, ++shown) {
    std::fprintf(f, shown == 0 ? ", called from " : ", from ");
    print_frame(f, *caller);
  }
  std::fprintf(f, "\n");
}

}  // namespace

void print_oldest_wait(std::FILE* f, std::int64_t thread, std::int64_t last_cmpl_id) {
  // Past the last completed group, whose agent may still watch the empty
  // completion table; wrong paths carry ids above every trace id.
  std::int64_t oldest[2] = {kFirstWrongPathId, kFirstWrongPathId};  // group, operation
  for_each_agent([&](const Agent& a) {
    const Carried c = carried(a, thread);
    std::int64_t& o = oldest[c.group ? 0 : 1];
    if (c.found && c.id > last_cmpl_id && c.id < o) o = c.id;
  });
  if (oldest[0] == kFirstWrongPathId && oldest[1] == kFirstWrongPathId) {
    std::fprintf(f, "OLDEST of THREAD %d: no operation after id %lld has an agent: they are all still in fetch\n",
                 static_cast<int>(thread), static_cast<long long>(last_cmpl_id));
    return;
  }
  // The oldest group first, then the oldest operation not finished.
  for (const bool group : {true, false}) {
    int shown = 0;
    for_each_agent([&](const Agent& a) {
      const Carried c = carried(a, thread);
      if (c.found && c.group == group && c.id == oldest[group ? 0 : 1] && shown++ < kShownAgents)
        print_agent(f, thread, a, c);
    });
  }
}

}  // namespace model
