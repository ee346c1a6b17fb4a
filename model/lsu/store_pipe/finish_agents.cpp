// The agents that finish a store's work outside its pipe: a store whose data
// went into another store's merge entry waits for that entry to reach the
// nest (or, when a flush takes the owner back, ends with it or goes to the
// drain alone), the register dependencies of a finished store are released
// three cycles later, and an slbia clears its thread's ERATs.
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/mapper/sdq/flushed_store.hpp"
#include "model/nest/l1d/l1d_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {
namespace {

using namespace kernel;

constexpr std::int64_t kStoreLsqaTag = 2;
constexpr std::int64_t kDependencyDelay = 3;
constexpr std::int64_t kEratClearDelay = 5;

// Whether the flush that took back the owner (id a of thread b) of the op's
// merge entry takes back the op too: a younger store of the owner's thread,
// whose flush point still stands (its flush may be over by the cycle the op
// finds the entry freed), or one its own thread's flush overtakes now.
bool taken_back_with_owner(const mapper& m, const stat_& st, const inst& op) {
  return (op.trace == op.b && static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(m.flush[op.trace].id)) ||
         sdq::overtaken(m, st, op);
}

// Entered with a := the merge entry owner's id, b := its thread and x := the
// entry's index.
Task<> also_store_data_to_nest(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const Lsqa_store_merge_tag& entry = v.l1->lsqa_store_merge[op.x];
  for (;;) {
    if (entry.iid != op.a || entry.trx != op.b) {
      // Freed while still open: a flush took the owner back on its way to
      // the nest (a delayed flush moved back to the start of a cracked or
      // microcoded instruction whose first groups had completed). A store
      // that the flush takes back too ends as its owner did; a store of
      // another thread goes to the store drain on its own, as one that never
      // merged.
      if (entry.iid == 0 && entry.signal == 0) {
        if (taken_back_with_owner(*v.map, *v.st, op)) {
          sdq::count_lwsync_flush(*v.st, op);
          sdq::give_back_entries(*v.l1, *v.st, op);
          co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
        }
        op.a = l1d::set_of(op.xaddr_a);
        op.b = l1d::tag_of(op.addr);
        co_await transfer(methods::L1Dcache::store_data_to_L1_new_inst, v.unit->dcache);
      }
      std::fprintf(stderr, " lsqa_store_merge[x] disappeared ! id %d tr %d owner id %d tr %d x %d t %f \n",
                   as_int(op.id), as_int(op.trace), as_int(op.a), as_int(op.b), as_int(op.x), pass_time());
      spawn_on_copy(methods::mapper::look_at_lsqa_store_merge_inst, c.agent_data, v.unit->cmpl);
      co_await wait_for(1);
      java_exit(pass_time());
    }
    if (entry.signal != 0) break;
    co_await wait_for(1);
  }
  if (op.lsqa_ls_tag == kStoreLsqaTag) spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, v.unit->cmpl);
  co_await call(methods::L1Dcache::final_srq_processing_inst, v.unit->dcache);
  op.a = mailbox_go(op);
  if ((v.l1->lsqa_debug & 16) != 0 && in_lsqa_window(*v.l1))
    std::fprintf(stderr, " store END OF MERGED STORE id %d trace %d side %d go %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(op.a), pass_time());
  if (v.st->scroll_completed_stores != 0) op_destroy_end(op);
  co_await end_agent();
}

Task<> lsu_complete_dependency(Ctx c) {
  const FatPtr map = c.self<fx_unit>()->cmpl;
  if (!kFourThreads) co_await call(methods::mapper::check_false_casout_inst, map);
  co_await wait_for(kDependencyDelay);
  if (!kFourThreads) co_await call(methods::mapper::update_amc_inst, map);
  co_await call(methods::mapper::complete_dependency_inst, map);
}

Task<> clear_erats(Ctx c) {
  const fx_unit& unit = *c.self<fx_unit>();
  co_await wait_for(kEratClearDelay);
  co_await call(methods::ifetch_unit::clear_thread_ierat_inst, unit.traces[c.data<inst>()->trace].ifu);
  co_await call(methods::L1Dcache::clear_derat_inst, unit.dcache);
}

const bool defined =
    define_method<&also_store_data_to_nest>(methods::fx_unit::also_store_data_to_nest_inst) &&
    define_method<&lsu_complete_dependency>(methods::fx_unit::lsu_complete_dependency_inst) &&
    define_method<&clear_erats>(methods::fx_unit::clear_erats_inst);

}  // namespace
}  // namespace model::store
