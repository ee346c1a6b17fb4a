// The wait of one CR operation in its CR entry: it makes the entry selectable
// once the dispatch cycle has come (again at once after a reject), reports
// ready sources, watches for a flush and for the end of its source swaps, and
// hands the operation to the CR unit when the queue agent has selected the
// entry. An operation whose entry the CR unit already released (a reject from
// the finish step on) first takes the lowest empty entry again.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/brcr_queue/cr_entry.hpp"
#include "model/mapper/operands/swap_answers.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;

constexpr std::int64_t kBeforeDispatchMark = 70;
constexpr std::int64_t kBeforeDispatchWait = 1;

// The operation's entry, its index left in `x`, or the stop with the message `lost`.
Cr_slot_tag& entry_or_stop(mapper& map, inst& op, const char* lost) {
  Cr_slot_tag* e = find_cr_entry(map, op);
  if (e == nullptr) {
    std::fprintf(stderr, lost, static_cast<int>(op.id));
    java_exit(pass_time());
  }
  op.x = e - map.cr_slot;
  return *e;
}
constexpr const char* kLostWaiting = "cr 3 issue slot dispeared %d\n";
constexpr const char* kLostRetrying = "cr 2 issue slot dispeared %d\n";

// The lowest empty CR entry, or -1 when the queue has none.
std::int64_t lowest_empty_entry(const mapper& map) {
  for (int z = 0; z < kCrEntries; ++z)
    if (map.cr_slot[z].iid == 0) return z;
  return -1;
}

// A cycle before the dispatch cycle: the debug line and the wait reason.
void before_dispatch(mapper& map, const stat_& st, const inst& op) {
  if (in_print_window(st) && st.issue_debug != 0)
    std::fprintf(stderr, "LOOP cycle_dispatch IN AWAIT_CR - id %d trace %d cycle_dispatch %d at %f\n",
                 static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<int>(op.cycle_dispatch),
                 pass_time());
  charge(map, op, kBeforeDispatchWait);
}

// A flushed operation gives back what its placement counted and ends;
// `holds_entry` false after a release by the CR unit.
Task<> leave_flushed(Ctx c, bool holds_entry) {
  auto& map = *c.self<mapper>();
  const auto& op = *c.data<inst>();
  if (holds_entry) co_await call(methods::br_unit::clear_brcr_issue_inst, map.bru);
  if (op.spr_usage == 2) spawn_on_copy(methods::mapper::clear_spr_write_inst, c.agent_data, c.object);
  if (op.serialize != 0) --map.serializer_count;
  co_await transfer(methods::mapper::clear_and_die_inst, c.object);
}

Task<> await_cr_issue(Ctx c) {
  auto& map = *c.self<mapper>();
  auto& st = *deref<stat_>(map.stat_);
  auto& op = *c.data<inst>();
  op.cycle_in_q = 0;
  if (op.x == kEntryReleased) {
    std::int64_t z = lowest_empty_entry(map);
    while (z < 0) {
      co_await wait_for(1);
      if (flushed(map, op)) co_await kernel::transfer<&leave_flushed>(c.object, false);
      z = lowest_empty_entry(map);
    }
    co_await kernel::call<&enter_cr_queue>(c.object, z, 0);
  }
  Cr_slot_tag* e = nullptr;
  for (;;) {
    if (now() < op.cycle_dispatch) {
      do {
        before_dispatch(map, st, op);
        co_await wait_for(1);
        e = &entry_or_stop(map, op, kLostWaiting);
        if (flushed(map, op)) co_await kernel::transfer<&leave_flushed>(c.object, true);
        op_milestone(kBeforeDispatchMark, op);
      } while (now() < op.cycle_dispatch);
      e->exec = 0;
    }
    if (op.retry_issue != 0) {
      e = &entry_or_stop(map, op, kLostRetrying);
      e->exec = 0;
      e->tstamp_retry = now();
    }
    co_await wait_for(1);
    e = &entry_or_stop(map, op, kLostWaiting);
    if (flushed(map, op)) co_await kernel::transfer<&leave_flushed>(c.object, true);
    if (!kFourThreads && !operands::take_swap_answers(map, op, e->read, "CR")) co_await fail(15, Line{__LINE__});
    if (e->exec == 1) break;
    if (co_await test(methods::mapper::get_sources_inst, c.object)) ++st.cr_ready_in_queue;
  }
  op.myside = e->side;
  map.iop_issued[op.trace][op.id % 256] = {op.id, now()};
  ++st.cr_ready_in_queue;
  op.u = 0;
  if (in_print_window(st) && st.load_chain_debug != 0)
    std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from cr_await at %f\n",
                 static_cast<int>(op.id), static_cast<int>(op.trace), pass_time());
  co_await call(methods::mapper::set_dep_load_write_inst, c.object);
  if (in_print_window(st) && st.issue_debug != 0)
    std::fprintf(stderr, "LOOPISSUE from AWAIT_CR - id %d trace %d myside %d at %f\n", static_cast<int>(op.id),
                 static_cast<int>(op.trace), static_cast<int>(op.myside), pass_time());
  co_await transfer(methods::br_unit::cr_inst, map.bru);
}

const bool defined = define_method<&await_cr_issue>(methods::mapper::await_cr_issue_inst);

}  // namespace
}  // namespace model
