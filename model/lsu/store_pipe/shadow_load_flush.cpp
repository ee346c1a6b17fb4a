// The flush of a shadow load, a load that dispatch turned into a register
// move from an older store, when the store's data are missing from the store
// data queue: the load gives up its LRQ entry and its instruction (or group)
// is flushed and fetched again. Nothing in the model finds such a load yet,
// so nothing starts this method.
#include <cstdio>
#include <iterator>

#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/hazards.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {
namespace {

using namespace kernel;
using U = std::uint64_t;

constexpr std::int64_t kFlushedState = 4;
constexpr int kFlushColumn = 2;
constexpr std::int64_t kMilestone = 300;

Task<> flush_shadow_load(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  if (U(op.state) < std::size(st.LOAD_STATE)) ++st.LOAD_STATE[op.state][kFlushedState].count;
  op.state = kFlushedState;
  if (U(op.prefetch) < std::size(st.DC)) ++st.DC[op.prefetch][6].count;
  if (auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) e->iid = 0;
  count_flush(v, kFlushColumn);
  if (op.expand_type == 1) {
    op.z = op.id - op.expand_seq;
  } else {
    const Cmpl_tag* e = gct_entry(*v.map, op);
    op.z = (e != nullptr ? e->iid : 0) - 1;
  }
  v.map->flush[op.trace].br_gtag = op.gtag;
  if ((st.flush_debug & 4) != 0)
    std::fprintf(stderr, "FLUSH -- LOAD flush, shadow load miss SDQ - id %d trace %d flush id %d at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.z), pass_time());
  if (in_print_window(st) && (st.gct_debug > 1 || st.issue_debug != 0 || st.shl_debug != 0))
    std::fprintf(stderr, "id %d trace %d load_checks missed SDQ, shadow_load FLUSH at %f\n", as_int(op.id),
                 as_int(op.trace), pass_time());
  op.cmp_slot_match = 0;
  co_await kernel::call<&request_flush>(c.object);
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  if (kFourThreads) spawn_on_copy(methods::fx_unit::cancel_load_inst, c.agent_data, c.object);
  op_milestone(kMilestone, op);
  co_await kernel::call<&end_after_flush>(c.object);
}

const bool defined = define_method<&flush_shadow_load>(methods::fx_unit::flush_shadow_load_inst);

}  // namespace
}  // namespace model::store
