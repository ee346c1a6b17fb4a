// The end of a cancelled swap and the end time of a swap in the dual-issue
// table, which the issue logic of dual-issue ops waits for.
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/swap_queue/swap_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace swap_queue;
namespace mm = methods::mapper;

constexpr std::int64_t kCounters = std::extent_v<decltype(stat_::AMC_stats), 2>;

// Cancels the swap with milestone `x` and reason `y` (an `AMC_stats`
// counter): the requester's mailbox, when still its own, says cancelled; a
// swap agent (`reject_me` 0) ends here.
Task<> kill_swap(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = rename::stat_of(&m);
  if (own_mailbox(*op) != nullptr && swap_class(*op) < 0) co_await unhandled_value();
  answer(*op, kCancelled);
  co_await call(mm::swap_dual_set_inst, c.object);
  if (op->y < 0 || op->y >= kCounters) co_await unhandled_value();
  rename::count_event(st.AMC_stats, op->trace_grup, op->trace, static_cast<int>(op->y));
  print_gated(st, "KILL SWAP - id %d -trace %d reg %d at %f\n", as_int(op->id), as_int(op->trace), as_int(op->reg));
  op_milestone(op->x, *op);
  if (op->reject_me == 0) co_await end_agent();
}

// Stamps the answer time on the op's latest entry of the dual-issue table.
void swap_dual_set(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  if (!dual_issue_kind(*op)) return;
  int latest = -1;
  std::uint64_t stamp = 0;
  for (int i = 0; i < static_cast<int>(std::size(m.swap_dual_issue)); ++i) {
    const Swap_dual_issue_tag& e = m.swap_dual_issue[i];
    if (e.ttrace != op->trace || e.iid != op->id || static_cast<std::uint64_t>(e.tstamp) < stamp) continue;
    stamp = static_cast<std::uint64_t>(e.tstamp);
    latest = i;
  }
  if (latest < 0) return;
  if (swap_class(*op) < 0) {
    fail_unhandled();
    return;
  }
  m.swap_dual_issue[latest].new_index_time = answer_time(*op);
  print_gated(rename::stat_of(&m), "kill set free time swap_dual_issue[%d] id %d -trace %d trace_grup %d reg %d at %f\n",
              latest, as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->reg));
}

const bool defined =
    define_method<&kill_swap>(mm::kill_swap_inst) && define_method<&swap_dual_set>(mm::swap_dual_set_inst);

}  // namespace
}  // namespace model
