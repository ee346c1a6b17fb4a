// An operation that needs no execution unit: it finishes four cycles after
// dispatch, waits for its group to complete, writes its completion-trace
// record and ends; a flush that covers it ends it through the common end.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr int kFinishDelay = 4;

Task<> noop_complete(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  auto* st = deref<stat_>(map->stat_);
  const Flush_tag& flush = map->flush[op->trace];

  for (int k = 0; k < kFinishDelay; ++k) {
    co_await wait_for(1);
    if (flush_covers(flush, op->id)) co_await transfer(methods::mapper::clear_and_die_inst, c.object);
  }

  const auto now = static_cast<std::int64_t>(cycle());
  if (Cmpl_tag* e = gct_entry(*map, *op)) e->finished[op->op_number].ftime = now;
  mark_member_finished(*map, *op, now);
  if (flush_covers(flush, op->id)) co_await transfer(methods::mapper::clear_and_die_inst, c.object);

  do {
    co_await wait_for_group(*map, *op);
    if (flush_covers(flush, op->id)) co_await transfer(methods::mapper::clear_and_die_inst, c.object);
  } while (static_cast<std::uint64_t>(op->gtag) > static_cast<std::uint64_t>(map->complete[op->trace].cmpl_gtag));

  if (op->csi != 0) ++map->flush[op->trace].context_switch;
  free_mailbox(*op);
  count_out_of_flight(*st, *op);
  write_op_cmpl_trace(*st, *op);
  op_milestone(20, *op);
  op_destroy_end(*op);
  co_await end_agent();
}

const bool defined = define_method<&noop_complete>(methods::mapper::noop_complete_inst);

}  // namespace
}  // namespace model
