// The core start-up, run once per thread by the thread's first fetch pass:
// thread 0's pass starts the core's persistent agents of the other units;
// every pass numbers the thread's tables, starts the thread's own agents and
// points the thread at the first instruction of its trace.
#include <cstdio>
#include <type_traits>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/stage/unit_links.hpp"
#include "model/inventory/steps.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::kBuild;

constexpr std::int32_t kNoStat = 127610;

// Every entry of every set gets its position in the set as its number.
template <class Set, std::size_t Sets>
void number_by_position(Set (&table)[Sets]) {
  for (Set& set : table)
    for (std::size_t k = 0; k < std::extent_v<Set>; ++k) set[k].number = static_cast<std::int64_t>(k);
}

// The core-wide agents thread 0 starts, in their order.
void start_core_agents(const ifetch_unit& ifu) {
  spawn(methods::gps::setup_gpsctrlx, ifu.newgps);
  spawn(methods::mapper::route_fx_ops_inst, ifu.cmpl);
  spawn(methods::mapper::route_fp_ops_inst, ifu.cmpl);
  spawn(methods::mapper::route_brcr_ops_inst, ifu.cmpl);
  spawn(methods::L1Dcache::tlb_lookup_scheduler_ref, ifu.dcache);
  spawn(methods::L1Dcache::gps_receive_data_ref, ifu.dcache);
  spawn(methods::mapper::schedule_vmx_ops_inst, ifu.cmpl);
  spawn(methods::mapper::vmx_dispatch_shared_ops_inst, ifu.cmpl);
  spawn(methods::mapper::vmx_dispatch_private_ops_inst, ifu.cmpl);
  spawn(methods::mapper::prefetch_scheduler_inst, ifu.cmpl);
}

// The load-miss queue's entries keep their numbers, the first one per thread
// pinned; the thread's row of the data ERAT and the shared second-level ERAT
// are numbered by position.
void number_data_side(L1Dcache& dc, int t) {
  for (std::int64_t i = 0; i < fetch::kLmq; ++i) {
    dc.LMQ[i].number = i;
    dc.LMQ[i].pinned = i < kBuild.threads ? 1 : 0;
  }
  number_by_position(dc.erat_dir[t]);
  for (auto& rows : dc.erat2_dir) number_by_position(rows);
}

void initialize_ifu(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  if (!ifu.stat_.addr) return kernel::fail_body(15, kNoStat);
  stage::require_unit_links();
  fetch::Unit u(c.object);
  const int t = u.t;
  ifu.fetch_state = 3;
  ifu.resolve_addr = u.tr->starting_addr;
  u.cmpl->complete[t].current_trace = t;
  // The thread's cycles are charged to its CPI stack from the model's start on.
  u.cmpl->complete[t].last_pmu_t = u.st->model_start_t;
  ifu.tr_grup_num = calc_trace_grup_ifu(static_cast<std::uint64_t>(t));
  std::fprintf(stderr, " tr %d tr_grup_num %d t %f \n", t, static_cast<int>(ifu.tr_grup_num), pass_time());

  if (t == 0) {
    gps& nest = *deref<gps>(ifu.newgps);
    nest.L1_5_store_q_avail = kBuild.l15_store_q;
    nest.L1_5_store_q_avail_o = nest.L1_5_store_q_avail_e = kBuild.l15_store_q / 2;
    start_core_agents(ifu);
    L2& slice = *deref<L2>(ifu.gpsctrl);
    ptr_assign(&slice.stat_, header_of(&slice), ifu.stat_.addr, ifu.stat_.hdr);
    number_by_position(u.ic->dir);
    number_by_position(u.ic->ierat_dir);
    number_by_position(u.ic->ierat2_dir);
  }
  static_cast<ctrl*>(user_part(spawn(methods::br_unit::initialize_pattern_cache_ctrl, ifu.bru)))->dummy = t;
  number_by_position(ifu.ierat_dir);
  number_data_side(*u.dcache, t);
  ifu.btac_random_count = 8;
  u.st->pmu_start_time = 1;
  if constexpr (kBuild.threads > 1) u.cmpl->mux_hold = 1;
  u.cmpl->ifetch_number_of_traces = kBuild.threads;
  static_cast<bb*>(user_part(spawn(methods::mapper::initialize_renames_bb, ifu.cmpl)))->trace_if = t;
  if (u.st->cosk_pmu_cpi_stackx != 0) {
    ifu.start_cosk_pmu_cpi_stack = u.st->cosk_pmu_cpi_beginx != 0 ? 0 : 1;
    if (ifu.start_cosk_pmu_cpi_stack == 1) spawn(methods::ifetch_unit::empty_gct_cpi_stack_inst, c.object);
  }
  ifu.icache_sets_2 = kBuild.icache_sets_2;
  ifu.BHT_sets_2 = kBuild.bht_sets_2;
}

const bool defined = define_method<&initialize_ifu>(methods::ifetch_unit::initialize_ifu_ctrl);

}  // namespace
}  // namespace model
