// The store pipe's check after each of its waits: the stage count, the flush
// test, the oldest address-generation id, the all-reject test of the thread
// and the attempt to turn a virtual SRQ tag into a real one.
#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {

using namespace kernel;

void count_last_stage(fx::View& v, StRow row) {
  const std::uint64_t column = (static_cast<std::uint64_t>(v.op->stage) - 1) % kStageColumns;
  ++v.st->POWER_LSU_ST[v.side()][row][column].count;
}

void note_oldest_agen(mapper& map, const inst& op) {
  if (map.oldest_agen_id == 0 || op.id < map.oldest_agen_id) map.oldest_agen_id = op.id;
}

void try_real_srq_tag(Ctx c) {
  const inst& op = *c.data<inst>();
  if (op.uses_a_srq == 1 && op.srq_used > kLastRealSrqTag)
    run_now<methods::mapper::get_real_lrq_srq_inst>(c.self<fx_unit>()->cmpl);
}

MethodId after(Next n) {
  return n == Next::Flushed ? methods::mapper::clear_and_die_inst : methods::mapper::await_fx_issue_inst;
}

bool all_rejected(const fx::View& v) {
  const inst& op = *v.op;
  const Flush_tag& f = v.map->flush[op.trace];
  return v.now() == f.all_reject_time && f.all_reject_id < op.id && op.prefetch == 0;
}

bool cycle_clear(Ctx c, Check k) {
  fx::View v(c);
  inst& op = *v.op;
  ++v.st->POWER_LSU_ST[v.side()][kActive][static_cast<std::uint64_t>(op.stage) % kStageColumns].count;
  ++op.stage;
  if (v.flushed()) return false;
  if (k == Check::Flush) return true;
  note_oldest_agen(*v.map, op);
  if (all_rejected(v)) return false;
  if (k == Check::Full) try_real_srq_tag(c);
  return true;
}

Task<Next> leave_cycle(Ctx c) {
  fx::View v(c);
  if (!v.flushed()) co_return co_await kernel::call<&reject>(c.object, Row::AllReject);
  count_last_stage(v, kFlushed);
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_return Next::Flushed;
}

}  // namespace model::store
