// Stage 5 of the store address pipe from the translation on: an slbia asks
// for the TLB arbitration token, a store is translated (a miss rejects it and
// may pin an EMQ entry for a store next to complete) and fills its SRQ
// entry's addresses, the hazards against younger loads follow
// (load_hazards.cpp), then the LSQA doubleword block, the extra load-store
// stage, the slbia's grant or reject, and four more cycles for three special
// operations before the finish.
#include <cstdio>
#include <iterator>

#include "kernel/parm_replace.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/hazards.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/nest/translation/tlb_arbiter.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {
namespace {

using namespace kernel;
using U = std::uint64_t;

constexpr std::int64_t kStoreTranslation = 3;  // prefetch: the translation request kind of a store
constexpr std::int64_t kTranslationMiss = 210;  // cmpl_r and pmu_r of a translation reject
constexpr std::int64_t kRejectStatsRow = 2;
constexpr std::int64_t kEmqWaitHint = 60;
constexpr std::int64_t kTranslationPenalty = 4, kTokenPenalty = 3;
constexpr std::int64_t kPinAt = 8;  // the next-to-complete translation reject that pins an EMQ entry
constexpr std::int64_t kTranslated = 3;  // STORE_STATE column
constexpr U kLongWait = 250;             // LOAD_TRAN_WAIT: the last row counts every longer wait
constexpr std::int64_t kSpecialCycles = 4;
constexpr std::int64_t kHalfPair = 50;  // a draw of 1 in half the cases
constexpr std::int64_t kSplitStoreTag = 2, kSplitStoreWrite = 4;  // lsqa_ls_tag around the early target write
constexpr std::int64_t kTokenPriority = 2;

bool is_slbia(const inst& op) { return op.opcode == 31 && op.opcode_ext == 498 && op.expand_seq == 1; }
bool is_store(const inst& op) { return (op.etype & kEtypeStore) != 0; }
bool takes_four_cycles(const inst& op) {
  return op.opcode == 31 && (op.opcode_ext == 595 || op.opcode_ext == 627 || op.opcode_ext == 659);
}

bool emq_lines(const stat_& st) { return st.print_emq_status != 0 && in_window(st); }

void slbia_line(const fx::View& v, const char* what) {
  if (emq_lines(*v.st))
    std::fprintf(stderr, "slbia id %d trace %d %s at %f\n", as_int(v.op->id), as_int(v.op->trace), what, pass_time());
}

[[noreturn]] void stop(const fx::View& v, const char* what) {
  std::fprintf(stderr, "ERROR: slbia id %d trace %d %s at %f\n", as_int(v.op->id), as_int(v.op->trace), what,
               pass_time());
  java_exit(pass_time());
}

void drop_token_pointer(fx::View& v) {
  const FatPtr none = deref<L2cache>(v.unit->L2)->tlb_arb_held_null;
  ptr_assign(&v.op->tlb_arb_held, header_of(v.op), none.addr, none.hdr);
}

// The slbia's request for the TLB arbitration token, in the first free slot.
void request_token(fx::View& v) {
  inst& op = *v.op;
  if (op.tlb_arb_held.addr != nullptr) stop(v, "already had tlb_arb_held??");
  L2cache& l2 = *deref<L2cache>(v.unit->L2);
  for (op.b = 0; op.b < static_cast<std::int64_t>(std::size(l2.tlb_arb_req)); ++op.b) {
    Tlb_arb_req_tag& r = l2.tlb_arb_req[op.b];
    if (r.valid != 0) continue;
    ptr_assign(&op.tlb_arb_held, header_of(&op), &r, header_of(&l2));
    r.valid = r.type = 1;
    translation::wake_tlb_arbiter();
    r.tstamp = v.now();
    r.priority = kTokenPriority;
    r.iid = op.id;
    r.ttrace = op.trace;
    r.sside = op.myside;
    if (emq_lines(*v.st))
      std::fprintf(stderr, " slbia id %d trace %d make tlb_arb_req t %f \n", as_int(op.id), as_int(op.trace),
                   pass_time());
    return;
  }
  stop(v, "found no free tlb_arb");
}

// The eighth translation reject in a row of the thread's next-to-complete
// store pins an EMQ entry; a store whose own request took its EMQ entry in
// this cycle resets the count and unpins.
Task<> pin_for_next_to_complete(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  auto& dc = v.st->DC_TRANS;
  const std::int64_t all = all_threads_row();
  auto& n = v.l1->emq_ntc_only_count[op.trace].count;
  const auto* emq = static_cast<const Emq_tag*>(op.emq_held.addr);
  if (emq != nullptr && emq->alloc_time == v.now()) {
    if (n > kPinAt - 1) {
      ++dc[op.trace][op.prefetch][17].count;
      ++dc[all][op.prefetch][17].count;
    }
    n = 0;
    co_await call(methods::mapper::unpin_emq_i_inst, v.unit->cmpl);
    co_return;
  }
  if (++n != kPinAt) co_return;
  ++dc[op.trace][op.prefetch][15].count;
  ++dc[all][op.prefetch][15].count;
  co_await call(methods::mapper::pin_emq_i_inst, v.unit->cmpl);
}

Task<Next> translation_miss(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  op.cmpl_r = kTranslationMiss;
  switch (v.st->cosk_pmu_cpi_stackx) {
    case 0:
    case 1: break;
    case 2:
    case 3:
      if (Cmpl_tag* e = gct_entry(*v.map, op)) e->finished[op.op_number].pmu_r = kTranslationMiss;
      break;
    default: co_await fail(15, here());
  }
  ++v.st->REJECT_STATS[kRejectStatsRow][7].count;
  op.rejected_trans2 = 1;
  op_milestone(45, op);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  const auto* mail = static_cast<const Mail_tag*>(op.mailbox.addr);
  const std::int64_t m = mail != nullptr && mail->message != 0 ? 1 : 0;
  const int k = static_cast<int>(op.guarded == 0 ? 25 + m : 29 + m);
  if (op.rejected_trans == 0) ++v.st->rej[k].count;
  ++v.st->rej_a[k].count;
  add_stall(*v.map, op, k, 7);
  if (U(op.state) < std::size(v.st->STORE_STATE)) ++v.st->STORE_STATE[op.state][m + 1].count;
  op.state = m + 1;
  if (!kFourThreads && co_await test(methods::mapper::check_my_ntc_i_inst, v.unit->cmpl))
    co_await kernel::call<&pin_for_next_to_complete>(c.object);
  count_last_stage(v, kRejected);
  ++op.rejected_trans;
  op.y = kEmqWaitHint;
  op.x = kTranslationPenalty;
  if (co_await call(methods::fx_unit::store_reject_inst, c.object) != 1) co_await fail(15, here());
  op.retry_issue_type = 4;
  op.retry_issue = 1;
  co_return Next::Rejected;
}

void note_translated(fx::View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  ++st.POWER_LSU_REJECT[v.side()][8].count;
  const Last_erat_update_tag& last = v.l1->last_erat_update[v.side()];
  if (last.id == op.id && last.trace == op.trace) {
    st.last_st_erat_update_time = v.now();
    if (st.wake_both_emq != 0) st.last_ld_erat_update_time = v.now();
    st.wake_both_emq = 0;
    if (emq_lines(st))
      std::fprintf(stderr, "sent restart sig on reat hit for id %d trace %d time %f \n", as_int(op.id),
                   as_int(op.trace), pass_time());
  }
  op.rejected_trans = 0;
  if (U(op.state) < std::size(st.STORE_STATE)) ++st.STORE_STATE[op.state][kTranslated].count;
  if (st.write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId) {
    auto& src = st.cmpl_trace_info[op.trace][U(op.arch_id) % 600].d_trans_src;
    if (src == 0) src = 1;
  }
}

// The translation wait, the serializer and the stream prefetcher, and the
// store's addresses in its SRQ entry.
void after_translation(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  auto& wait = v.st->LOAD_TRAN_WAIT;
  op.y = v.now() - op.start_wait_time;
  ++wait[U(op.y) < kLongWait ? U(op.y) : kLongWait].count;
  if (op.serialize != 0) --v.map->serializer_count;
  if (v.st->d_prefetch != 0 && v.st->d_prefetch_select == 2 && op.dcbt == 0)
    spawn_on_copy(methods::fx_unit::tessel_update_stream_inst, c.agent_data, c.object);
  op.serialize = 0;
  if ((op.etype & (kEtypeStore | kEtypeSync)) == 0) return;
  auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr);
  if (e == nullptr) {
    std::fprintf(stderr, "ERROR - my cmp_slot disappeared id % d trace %d at time %f\n", as_int(op.id),
                 as_int(op.trace), pass_time());
    java_exit(pass_time());
  }
  e->start = op.addr;
  e->end = op.addr_end;
  e->ea_start = op.xaddr_a;
  e->ea_end = op.xaddr_a + op.addr_end - op.addr;
  e->load_test_time = v.now();
}

bool lsqa_lines(const L1Dcache& l1) { return (l1.lsqa_debug & 2) != 0 && in_lsqa_window(l1); }

// A store whose two doublewords belong to two LSQAs blocks the second one's
// issue in the next cycle in half the cases.
Task<> block_split_doubleword(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  op.pause1 = 0;
  if (v.map->use_lsqa == 0 || v.map->lsqa_dw_misalligned == 0) co_return;
  const auto& lsqa = v.map->addr_to_lsqa[op.trace];
  op.a = lsqa[(U(op.addr) >> 3) & 7].index;
  op.b = lsqa[(U(op.addr_end) >> 3) & 7].index;
  if (op.a == op.b) co_return;
  std::int64_t draw = kHalfPair;
  T_parm_replace(&draw);
  if (draw == 1) {
    auto& ring = v.map->lsqa_block[op.b];
    ring[U(v.now() + 1) % std::size(ring)].xt = v.now() + 1;
  }
  if (lsqa_lines(*v.l1))
    std::fprintf(stderr, " DW misall Store %sid %d tr %d lsqa_ls_tag %d addr %8x dw %d addr_end %8x dw %d t %f \n",
                 draw == 1 ? "BLOCK " : "", as_int(op.id), as_int(op.trace), as_int(op.lsqa_ls_tag),
                 static_cast<unsigned>(op.addr), as_int(op.a), static_cast<unsigned>(op.addr_end), as_int(op.b),
                 pass_time());
  if (op.lsqa_ls_tag == kSplitStoreTag) {
    op.lsqa_ls_tag = kSplitStoreWrite;
    co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
    op.lsqa_ls_tag = kSplitStoreTag;
  }
}

// The slbia's grant: the ERATs are cleared on a copy and the token given back;
// without it the slbia is rejected and asks again at its next pass.
Task<Next> take_grant(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  if (!is_slbia(op)) co_return Next::Go;
  auto* r = static_cast<Tlb_arb_req_tag*>(op.tlb_arb_held.addr);
  if (r == nullptr) stop(v, "has no tlb_arb_held??");
  const bool granted = r->go != 0;
  slbia_line(v, granted ? "got tlb_arb" : "reject");
  if (granted) spawn_on_copy(methods::fx_unit::clear_erats_inst, c.agent_data, c.object);
  r->valid = 0;
  r->go = 0;
  drop_token_pointer(v);
  if (granted) co_return Next::Go;
  count_last_stage(v, kRejected);
  op.y = kEmqWaitHint;
  op.x = kTokenPenalty;
  if (co_await call(methods::fx_unit::store_reject_inst, c.object) != 1) co_await fail(15, here());
  op.retry_issue_type = 4;
  op.retry_issue = 1;
  co_return Next::Rejected;
}

// A wait of one cycle with the flush check, then the slbia's grant when
// `grant`.
Task<Next> stage_cycle(Ctx c, bool grant) {
  co_await wait_for(1);
  if (!co_await kernel::call<&cycle_clear>(c.object, Check::Flush))
    co_return co_await kernel::call<&leave_cycle>(c.object);
  if (!grant) co_return Next::Go;
  co_return co_await kernel::call<&take_grant>(c.object);
}

// The four cycles of the special operations, each after a flush test
// without a stage count.
Task<Next> special_cycles(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  for (op.x = kSpecialCycles; op.x != 0; --op.x) {
    if (v.flushed()) {
      count_last_stage(v, kFlushed);
      co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
      co_return Next::Flushed;
    }
    co_await wait_for(1);
  }
  co_return Next::Go;
}

}  // namespace

Task<> translate_and_check(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  op.x = 0;
  if (is_slbia(op)) request_token(v);
  if (v.st->s_translate != 0 && is_store(op)) {
    op.prefetch = kStoreTranslation;
    if (!co_await test(methods::L1Dcache::translate_inst, v.unit->dcache))
      co_await transfer(after(co_await kernel::call<&translation_miss>(c.object)), map);
    note_translated(v);
  }
  after_translation(c);
  co_await kernel::call<&check_load_hazards>(c.object);
  co_await kernel::call<&block_split_doubleword>(c.object);

  const bool extra_stage = v.st->extra_lsu_load_stage != 0;
  if (extra_stage) {
    const Next n = co_await kernel::call<&stage_cycle>(c.object, true);
    if (n != Next::Go) co_await transfer(after(n), map);
  }
  op.x = 0;
  const Next n = co_await kernel::call<&stage_cycle>(c.object, !extra_stage);
  if (n != Next::Go) co_await transfer(after(n), map);
  if (takes_four_cycles(op)) {
    const Next m = co_await kernel::call<&special_cycles>(c.object);
    if (m != Next::Go) co_await transfer(after(m), map);
  }
  co_await kernel::transfer<&finish_store>(c.object);
}

}  // namespace model::store
