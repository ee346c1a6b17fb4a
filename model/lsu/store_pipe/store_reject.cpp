// The common reject step of the store pipe: an slbia gives back its TLB
// arbitration token, an operation that came from the LSQA goes back into the
// LSQA wait, any other waits out its reject delay (x cycles) unless a flush
// of its thread ends it first.
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {
namespace {

using namespace kernel;

constexpr std::int64_t kCpiBase = 200;   // the CPI-stack reason of a finished operation
constexpr std::int64_t kCpiRejected = 211;

// An slbia's first reject after it got the token gives the token back.
void drop_tlb_token(fx::View& v) {
  inst& op = *v.op;
  if (op.expand_seq != 1 || op.opcode != 31 || op.opcode_ext != 498 || op.tlb_arb_held.addr == nullptr) return;
  auto* token = static_cast<std::int64_t*>(op.tlb_arb_held.addr);
  if (*token == 0) {
    std::fprintf(stderr, "ERROR: my tlb_arb_held is not longer valid id %d trace %d at %f\n", as_int(op.id),
                 as_int(op.trace), pass_time());
    java_exit(pass_time());
  }
  *token = 0;
  const FatPtr none = deref<L2cache>(v.unit->L2)->tlb_arb_held_null;
  ptr_assign(&op.tlb_arb_held, header_of(&op), none.addr, none.hdr);
  if (v.st->print_emq_status != 0 && in_window(*v.st))
    std::fprintf(stderr, " slbia id %d trace %d drop tlb_arb_held at %f \n", as_int(op.id), as_int(op.trace),
                 pass_time());
}

// The CPI-stack reason of a rejected operation; false for a mode the model
// does not have.
bool charge_cpi_stack(fx::View& v) {
  inst& op = *v.op;
  switch (v.st->cosk_pmu_cpi_stackx) {
    case 0:
      return true;
    case 1:
      if (op.cmpl_r == kCpiBase) op.cmpl_r = kCpiRejected;
      return true;
    case 2:
    case 3:
      if (op.cmpl_r == kCpiBase)
        if (Cmpl_tag* e = gct_entry(*v.map, op)) e->finished[op.op_number].pmu_r = kCpiRejected;
      op.cmpl_r = kCpiBase;
      return true;
    default:
      return false;
  }
}

Task<> store_reject(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  drop_tlb_token(v);
  if (v.map->use_lsqa != 0 && mailbox_go(op) >= kFromLsqa) {
    if ((v.l1->lsqa_debug & 1) != 0 && in_lsqa_window(*v.l1))
      std::fprintf(stderr, " store_reject to await_lsqa_issue id %d tr %d retry_issue %d t %f \n", as_int(op.id),
                   as_int(op.trace), as_int(op.retry_issue), pass_time());
    op.retry_issue = 2;
    co_await transfer(methods::mapper::await_lsqa_issue_inst, map);
  }
  if (!charge_cpi_stack(v)) co_await fail(15, here());
  if (v.st->write_cmpl_trace_mode != 0 && op.id <= kLastTracedId && op.rejected_trans == 0)
    ++v.st->cmpl_trace_info[op.trace][op.arch_id % 600].reject;
  note_oldest_agen(*v.map, op);
  if (op.x == 0) co_return;

  for (;;) {
    co_await wait_for(1);
    if (v.flushed()) {
      v.map->reject[op.trace].on = 0;
      co_await call(methods::mapper::flush_fx_issue_inst, map);
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    }
    note_oldest_agen(*v.map, op);
    co_await kernel::call<&try_real_srq_tag>(c.object);
    if (--op.x == 0) co_return;
  }
}

const bool defined = define_method<&store_reject>(methods::fx_unit::store_reject_inst, 10592);

}  // namespace
}  // namespace model::store
