// The checks around the LMQ match of a load that missed in the L1: first the
// set predictor, whose stale entries may still claim the line for the
// load's thread (they are invalidated and the load is rejected), and after
// the match the late load-hit-store flag of a load with no entry to join.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

constexpr std::int64_t kLateLhs = 0x2000;  // issue_flag: a late load-hit-store was found

Task<Exit> set_predict_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.prefetch != 0)
    co_return co_await kernel::call<&miss::prefetch_reject>(c.object, "Reject due to NTC load rejecting", 77, 251);
  op.load_L1_miss = 0;
  co_return co_await kernel::call<&reject_load>(c.object, RejectKind{28, 41, 41, 904, 7, 0, false}, 4);
}

}  // namespace

Task<Exit> miss::prefetch_reject(Ctx c, const char* what, int counter, std::int64_t milestone) {
  View v(c);
  print_prefetch(v, 3, what);
  ++v.st->FDCP[counter].count;
  prefetch_milestone(milestone, *v.op);
  co_await call(methods::fx_unit::check_prefetch_reject_limit_inst, c.object);
  co_await wait_for(3);
  co_return Exit::PrefetchTop;
}

Task<Exit> miss_path(Ctx c) {
  View v(c);
  if (v.op->not_really_a_load == 0 && co_await test(methods::L1Dcache::check_way_hit_inst, v.unit->dcache))
    co_return co_await kernel::call<&set_predict_reject>(c.object);
  co_return co_await kernel::call<&lmq_match>(c.object);
}

Task<Exit> late_lhs_test(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if ((op.issue_flag & kLateLhs) == 0) co_return co_await kernel::call<&lmq_allocation>(c.object);
  co_return late_lhs_reject(v, "MISS");
}

Exit late_lhs_reject(View& v, const char* where) {
  const inst& op = *v.op;
  if (v.st->issue_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "id %d trace %d late LHS %s going to reject at %f\n", as_int(op.id), as_int(op.trace), where,
                 pass_time());
  v.op->x = 1;
  v.st->tempx = 0;
  return Exit::LhsSameReject;
}

}  // namespace model::load_pipe
