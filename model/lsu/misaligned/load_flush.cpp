// The flush of a misaligned load, by its reason x: 0 an L1 hit, 1 and 2 an
// L1 and LMQ miss without and with a nest request, 3 a translation miss, 4 a
// refused second access of a line-crossing load, 12 and 13 from the data
// return of a missed load. The load gives back what it holds, is marked for
// re-expansion and flushes its thread.
#include <type_traits>

#include "model/inventory/steps.hpp"
#include "model/lsu/misaligned/misaligned.hpp"

namespace model::misaligned {
namespace {

using namespace kernel;

constexpr std::int64_t kTranslationMiss = 3;
constexpr std::int64_t kNestRequest = 2;
constexpr std::int64_t kLastPipeReason = 10;  // above: a reason of the data return
constexpr std::int64_t kAllFlushes = 5, kLoadFlushes = 7;
constexpr std::int64_t kFlushedState = 4;
constexpr std::int64_t kFlushColumn = 6;  // LHS, DC
constexpr auto kStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);
constexpr auto kPrefetchKinds = static_cast<std::int64_t>(std::extent_v<decltype(stat_::DC)>);

// A load waiting on an LMQ entry leaves it.
void leave_lmq_entry(View& v) {
  auto* e = static_cast<LMQ_tag*>(v.op->lmq_slot_held.addr);
  if (e == nullptr || --e->load_count != 0) return;
  --v.l1->load_q_used_miss;
  --v.map->dispatch[v.op->trace].load_q_used_miss;
}

Task<> flush_load(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const std::int64_t reason = op.x;
  if (reason != kTranslationMiss && reason <= kLastPipeReason)
    if (auto* slot = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) slot->iid = 0;
  if (reason == kNestRequest) {
    leave_lmq_entry(v);
    co_await call(methods::fx_unit::check_auto_generate_inst, c.object);
    op.x = kNestRequest;
  }
  if (reason == 0) ++v.st->POWER_DCACHE[v.side()][1].count;
  count(v, reason);
  count(v, kAllFlushes);
  count(v, kLoadFlushes);
  if (reason <= kLastPipeReason) {
    co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
    if constexpr (kFourThreads) spawn_on_copy(methods::fx_unit::cancel_load_inst, c.agent_data, c.object);
  } else {
    spawn_on_copy(methods::mapper::clear_ntf_issue_hold_inst, c.agent_data, v.unit->cmpl);
    if (op.serialize != 0) --v.map->serializer_count;
  }
  if (Inst_tag* r = marked_record(v, Access::Load)) r->expand_moi = length(op);
  if (op.state >= 0 && op.state < kStates) ++v.st->LOAD_STATE[op.state][kFlushedState].count;
  op.state = kFlushedState;
  ++v.st->LHS[kFlushColumn].count;
  if (op.prefetch >= 0 && op.prefetch < kPrefetchKinds) ++v.st->DC[op.prefetch][kFlushColumn].count;
  co_await kernel::call<&flush_thread_and_end>(c.object, Access::Load);
}

const bool defined = define_method<&flush_load>(methods::fx_unit::flush_misalligned_load_inst);

}  // namespace
}  // namespace model::misaligned
