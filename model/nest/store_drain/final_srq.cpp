// The end of a store's SRQ entry: the release signal, the refresh of the
// store's L1 line and, three cycles later in an agent of its own, the
// clearing of the entry; and two directory checks of a store that the model
// does not call.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_drain/drain_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

constexpr std::int64_t kNeuterDelay = 3;
constexpr std::int64_t kMruPairs = 6;  // make_dc_mru's tree bits

Task<bool> final_srq_processing(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  spawn_on_copy(methods::L1Dcache::neuter_srq_inst, c.agent_data, c.object);
  co_await call(methods::mapper::check_stag_bypass_inst, dc.cmpl);
  ++stat_of(dc).DC[3][1].count;
  co_await test(methods::L1Dcache::store_updates_L1D_inst, c.object);
  op.a = 0;
  op.x = std::int64_t{1} << (op.trace % 32);
  if (op.uses_a_srq == 1) co_await test(methods::mapper::track_real_lsrq_inst, dc.cmpl);
  co_return true;
}

// A hit makes the store's way the most recent of its set (the four-thread
// build only stamps it). The ideal L1 holds every line: a store finds its
// line there though no way holds it.
Task<bool> store_updates_L1D(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  const std::int64_t s = l1d::set_of(op.xaddr_a);
  const std::int64_t way = store_way(dc, op);
  if (way < 0) {
    ++stat_of(dc).DC[3][stat_of(dc).inf_DL1 != 0 ? 5 : 6].count;
    co_return true;
  }
  op.repl_slot = way;
  dc.dir[s][way].tstamp = now();
  if (!kFourThreads) {
    op.z = s;
    op.a = way >> 1;
    op.b = kMruPairs;
    op.c = dc.dir_lru[s].bits;
    co_await call(methods::L1Dcache::make_dc_mru_inst, c.object);
    dc.dir_lru[s].bits = op.c;
  }
  ++stat_of(dc).DC[3][5].count;
  co_return true;
}

Task<> neuter_srq(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const stat_& st = stat_of(dc);
  inst& op = *c.data<inst>();
  co_await wait_for(kNeuterDelay);
  if ((st.ltag_debug != 0 || st.issue_debug != 0) && in_print_window(st))
    std::fprintf(stderr, "id %d trace %d neuter SRQ at %f\n", w(op.id), w(op.trace), pass_time());
  LRQ_tag* e = srq_entry(op);
  if (e == nullptr) stop("id %d trace %d neuter SRQ FAIL pointer at %f\n", w(op.id), w(op.trace), pass_time());
  for (std::int64_t* v : {&e->iid, &e->start, &e->end, &e->start0, &e->end0, &e->start1, &e->end1, &e->ea_start,
                          &e->ea_end, &e->ea_start0, &e->ea_end0, &e->ea_start1, &e->ea_end1, &e->barrier,
                          &e->stwcx_pending, &e->dcbzx, &e->load_test_time})
    *v = 0;
  co_await test(methods::mapper::check_srq_wakeup4_inst, dc.cmpl);
}

bool store_checks_L1D(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  if (is_dcbz(op) || is_stwcx(op) || is_sync(op)) return true;
  const std::int64_t way = store_way(dc, op);
  if (way < 0) return false;
  op.repl_slot = way;
  return true;
}

bool store_invalidates_L1D(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  if (const std::int64_t way = store_way(dc, op); way >= 0) {
    Dir4_tag& line = dc.dir[l1d::set_of(op.xaddr_a)][way];
    line.valid = line.tstamp = 0;
  }
  return true;
}

const bool defined = define_method<&final_srq_processing>(methods::L1Dcache::final_srq_processing_inst) &&
                     define_method<&store_updates_L1D>(methods::L1Dcache::store_updates_L1D_inst) &&
                     define_method<&neuter_srq>(methods::L1Dcache::neuter_srq_inst) &&
                     define_method<&store_checks_L1D>(methods::L1Dcache::store_checks_L1D_inst) &&
                     define_method<&store_invalidates_L1D>(methods::L1Dcache::store_invalidates_L1D_inst);

}  // namespace
}  // namespace model
