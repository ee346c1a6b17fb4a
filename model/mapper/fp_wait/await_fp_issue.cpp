// The wait loop of every floating-point, VSX and VMX operation, from its slot
// in the FP queue until it leaves for its pipe or is flushed. Pipes re-enter
// it from its start after a reject; it never returns.
#include <array>
#include <cstdio>
#include <iterator>

#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/fp_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"

namespace model::fp_wait {
namespace {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kShortWrite = 0x800;

// The pipe method of each vmx_type from 1 on; a kind without a pipe has none.
constexpr MethodId kNoPipe{-1};
constexpr std::array<MethodId, 8> kVectorPipes = {
    kNoPipe, methods::vmx_unit::simple_inst, methods::vmx_unit::complex_inst, methods::vmx_unit::float_inst,
    methods::vmx_unit::store_inst, methods::vmx_unit::permute_inst, kNoPipe, methods::vmx_unit::crypto_inst};

// The store's claim on an address-generation slot is released.
void release_agen_claim(const stat_& st, inst& op) {
  auto* claim = static_cast<Issue_srq_tag*>(op.issue_srq_held.addr);
  if (op.id < kFirstWrongPathId && claim != nullptr && (op.access == 2 || op.norm_store_forward > 100) &&
      claim->iid == op.id && claim->ttrace == op.trace) {
    claim->issue_t = 0;
    if (shows(st, st.shl_debug != 0))
      std::fprintf(stderr, "Clear issue_srq by id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), time_now());
  }
}

// The dispatch-cycle wait, the short-write restore and the held SRQ record.
Task<std::int64_t> enter(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  const stat_& st = stat_of(map);
  bool waited = false;
  while (cycle() < cyc(op.cycle_dispatch)) {
    if (shows(st, st.issue_debug != 0))
      std::fprintf(stderr, "LOOP cycle_dispatch IN AWAIT_FP - id %d trace %d cycle_dispatch %d at %f\n", as_int(op.id),
                   as_int(op.trace), as_int(op.cycle_dispatch), time_now());
    count_stall(map, op, 1);
    co_await wait_for(1);
    if (co_await waiting::test_own<&look_flushed>(c, &map, &op)) co_return kFlushed;
    op_milestone(70, op);
    waited = true;
  }
  if (waited) map.fp_slot[op.x].exec = 0;
  if ((op.issue_flag & kShortWrite) != 0) {
    if (op.access == 2 || op.vmx_type == 1 || op.vmx_type == 4 || op.vmx_type == 5)
      co_await call(methods::mapper::restore_written_short_inst, c.object);
    else
      std::fprintf(stderr, "ERROR id %d trace %d not a short vmx type but ((issue_flag & 0x800) == 0x800) %f\n",
                   as_int(op.id), as_int(op.trace), time_now());
    op.issue_flag &= ~kShortWrite;
  }
  release_agen_claim(st, op);
  co_return kGoOn;
}

// Whether the entry steps have a cycle to wait or a call to make; without
// either they are the claim's release alone.
bool entry_waits(const inst& op) { return cycle() < cyc(op.cycle_dispatch) || (op.issue_flag & kShortWrite) != 0; }

// The issue's records before the load-dependence chain's write: the side the
// selector chose, the issue ring, the input-count and readiness counters.
void record_issue(mapper& map, inst& op) {
  stat_& st = stat_of(map);
  const Cycle now = cycle();
  op.myside = map.fp_slot[op.x].side;
  map.iop_issued[op.trace][op.id & 255] = {op.id, word(now)};
  if (map.last_ntf_not_issued[op.trace].iid == op.id) map.last_ntf_not_issued[op.trace].iid = 0;
  Count_tag* const inputs[] = {st.POWER_VSX_0_INPUT_ISS, st.POWER_VSX_1_INPUT_ISS, st.POWER_VSX_2_INPUT_ISS,
                               st.POWER_VSX_3_INPUT_ISS};
  const int k = op.reg_read_A >= kNoRegister   ? 0
                : op.reg_read_B >= kNoRegister ? 1
                : op.reg_read_C >= kNoRegister ? 2
                                               : 3;
  ++inputs[k][op.myside].count;
  ++st.uniq_issue[op.trace].count;
  ++st.any_vmx_issue;
  ++(op.vmx_type == 0 ? map.fp_sources_rdy : map.vx_sources_rdy)[op.myside].count;
  op.u = 0;
  if (shows(st, st.load_chain_debug != 0))
    std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from fp_await at %f\n", as_int(op.id),
                 as_int(op.trace), time_now());
}

Task<> await_fp_issue(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  op.cycle_in_q = 0;
  std::int64_t next = kGoOn;
  if (entry_waits(op))
    next = co_await kernel::call<&enter>(c.object);
  else
    release_agen_claim(stat_of(map), op);
  // Until the operation is selected, takes the bypass or is flushed: the
  // dispatch-bypass window of a first attempt, the retry tests and the swap
  // watch, the reject spin and the queue wait.
  if (next == kGoOn && !kFourThreads && op.retry_issue == 0) next = co_await kernel::call<&bypass_window>(c.object);
  if (next == kGoOn) next = co_await kernel::call<&retry_and_swaps>(c.object);
  if (next == kGoOn && op.retry_issue > 1) next = co_await kernel::call<&reject_spin>(c.object);
  if (next == kGoOn) next = co_await kernel::call<&queue_wait>(c.object);
  if (next == kFlushed) {
    if (op.serialize != 0) --map.serializer_count;
    spawn_on_copy(methods::fp_unit::clear_fp_issue_inst, c.agent_data, map.cluster[op.myside & 3].fpu);
    co_await transfer(methods::mapper::clear_and_die_inst, c.object);
    co_return;
  }
  record_issue(map, op);
  co_await call(methods::mapper::set_dep_load_write_inst, c.object);
  map.cmpl[op.cmpl_index].finished[op.op_number].itime = word(cycle());
  if (op.vmx_type == 0) {
    const stat_& st = stat_of(map);
    if (shows(st, st.issue_debug != 0))
      std::fprintf(stderr, "ISSUE FROM AWAIT_FP - id %d trace %d retry_issue %d at %f\n", as_int(op.id),
                   as_int(op.trace), as_int(op.retry_issue), time_now());
    co_await transfer(op.access == 2 ? methods::fp_unit::lower_store_inst : methods::fp_unit::upper_inst,
                      map.cluster[op.myside & 3].fpu);
    co_return;
  }
  co_await call(methods::mapper::log_fin_tm_inst, c.object);
  const bool piped = op.vmx_type > 0 && op.vmx_type < std::ssize(kVectorPipes) && 
                     kVectorPipes[op.vmx_type].index != kNoPipe.index;
  if (!piped) co_await fail(15, Line{__LINE__});
  co_await transfer(kVectorPipes[op.vmx_type], map.vmxx);
}

const bool defined = define_method<&await_fp_issue>(methods::mapper::await_fp_issue_inst);

}  // namespace
}  // namespace model::fp_wait
