// The branch and CR queue router in its two roles, told apart once by the
// etype of its record: in a dispatched operation's agent it places the
// operation (a branch in the branch queue and on to the branch unit, a CR
// operation in the CR queue and on to its wait); as the core's one queue agent
// (a fresh record, etype 0) it runs the queues once a cycle and selects at
// most one CR operation, oldest first.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/brcr_queue/cr_entry.hpp"
#include "model/mapper/brcr_queue/queue_step.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;

// The cycles between a CR operation's placement and its first selectable cycle.
constexpr std::int64_t kDispatchDelay = kFourThreads ? 0 : 2;
// The CR unit's busy mark after a selection: the issue test refuses while
// now + 2 is below it.
constexpr std::int64_t kCrBusy = 3;

// Takes the next placement index of the dispatching group; -1 when it lies
// outside the queue.
template <int N>
std::int64_t take_index(std::int64_t& start) {
  const std::int64_t z = start--;
  return z >= 0 && z < N ? z : -1;
}

bool issue_debug(const stat_& st) { return st.issue_debug != 0 && in_print_window(st); }

// The queue agent's cycle, on its own record, for ever.
Task<> run_queues(Ctx c) {
  auto& map = *c.self<mapper>();
  auto& st = *deref<stat_>(map.stat_);
  auto& record = *c.data<inst>();
  NoCrEntry::drop();
  for (;;) {
    count_readiness(st);
    count_branch_queue(map, st);
    const int occupied = count_cr_queue(map, st);
    if (occupied < 0) co_await fail(15, here());
    if (occupied > 0 && !cr_unit_blocked(map)) {
      for (int v = kCrEntries - 1; v >= 0; --v) {
        if (!cr_candidate(map.cr_slot[v])) continue;
        load_candidate(record, map.cr_slot[v]);
        if (co_await test(methods::mapper::test_brcr_issue_inst, c.object)) {
          map.cr_slot[v].side = record.myside;
          map.cr_slot[v].exec = 1;
          map.cr_unit_free_time = now() + kCrBusy;
          if (issue_debug(st))
            std::fprintf(stderr, "SCEDH ISSUE CR id %d trace %d side %d at %f\n", static_cast<int>(record.id),
                         static_cast<int>(record.trace), static_cast<int>(record.myside), pass_time());
          break;
        }
        if (issue_debug(st))
          std::fprintf(stderr, "FAIL ISSUE BR id %d trace %d side %d at %f\n", static_cast<int>(record.id),
                       static_cast<int>(record.trace), static_cast<int>(record.myside), pass_time());
      }
    }
    compact_branch_queue(map, st);
    compact_cr_queue(map, st);
    co_await wait_for(1);
  }
}

Task<> route_brcr_ops(Ctx c) {
  if (c.data<inst>()->etype == 0) co_await kernel::call<&run_queues>(c.object);
  auto& map = *c.self<mapper>();
  auto& op = *c.data<inst>();
  if (branch_kind(op)) {
    const std::int64_t z = take_index<kBrEntries>(map.grup_br_issue_q_start);
    if (z < 0) co_await fail(15, here());
    ++deref<stat_>(map.stat_)->POWER_BRQ_TRICKLE[1][z].count;
    ++map.br_issue_q_used;
    Br_slot_tag& e = map.br_slot[z];
    e.iid = op.id;
    e.trace_iss = op.trace;
    e.iiaddr = op.iaddr;
    co_await transfer(methods::br_unit::br_inst, map.bru);
  }
  const std::int64_t t = now();
  op.cycle_dispatch = t + kDispatchDelay;
  const std::int64_t z = take_index<kCrEntries>(map.grup_cr_issue_q_start);
  if (z < 0 || map.cr_slot[z].iid != 0) {
    std::fprintf(stderr, " dispatched cr logical id %d groop_slot %d 1st entry occ.!! time %f\n",
                 static_cast<int>(op.id), static_cast<int>(op.groop_slot), pass_time());
    java_exit(pass_time());
  }
  if (op.serialize != 0) ++map.serializer_count;
  if (op.spr_usage == 2) ++map.dispatch[op.trace].spr_score_board[op.spr_group].count;
  co_await kernel::call<&enter_cr_queue>(c.object, z, t < op.cycle_dispatch ? 1 : 0);
  co_await transfer(methods::mapper::await_cr_issue_inst, c.object);
}

const bool defined = define_method<&route_brcr_ops>(methods::mapper::route_brcr_ops_inst);

}  // namespace
}  // namespace model
