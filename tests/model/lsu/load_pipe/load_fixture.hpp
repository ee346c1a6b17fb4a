// Tests of the load pipe and the load reject on the fx-pipe fixture with the
// real load pipe: a load is issued to side 0 by hand in cycle kIssue, and
// recording stand-ins take the place of the other units' methods it calls.
#pragma once

#define FX_FIXTURE_REAL_LOAD_PIPE
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace load_test {

using fx_test::calls;
using fx_test::kIssue;
using fx_test::results;
namespace m = model::methods;

inline constexpr bool kFour = CORVANE_THREADS == 4;
inline constexpr std::int64_t kExecute = kIssue + (kFour ? 2 : 3);  // cycle C with no extra cycles
inline constexpr std::int64_t kCacheAccess = kExecute + 1;          // cycle E

enum Callee {
  CheckLoadDep, CheckDelay5, ToLsqa, AwaitLsqa, GetLsqaLrq, GetRealLrq, LmqHold, EmqHold, PsTag,
  ReserveLmq, Translate, Misaligned, Ntc, PinEmq, UnpinEmq, WaySelect, OtherReady, FalseForward, LhsSameReject,
  Forward, MakeMru, BlockLoad, PrefetchHit, Complete, WayHit, RejectLimit, AllocateStream, JumpL2, Trailer,
  WantsComing, UpdateStream, kCallees
};

inline std::array<fx_test::Calls, kCallees> more;
inline std::array<std::int64_t, kCallees> answers;
inline std::vector<std::int64_t> lmq_wakes;  // cycles in which the LMQ hold sees a wake-up; the last ends it
inline std::int64_t ps_tag = 0;             // the pseudo tag the directory hands back
inline std::int64_t mru_bits = 0;           // the replacement bits the MRU update hands back in c

template <Callee K>
void note_call(const model::inst& op) {
  fx_test::Calls& r = more[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.x = op.x;
  r.z = op.z;
}

// Plain: it takes the place of methods that plain bodies run by id too.
template <Callee K>
std::int64_t plain_stand_in(kernel::Ctx c) {
  note_call<K>(*c.data<model::inst>());
  return answers[K];
}

template <Callee K>
kernel::Task<std::int64_t> stand_in(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  note_call<K>(*op);
  if constexpr (K == AwaitLsqa || K == LhsSameReject || K == PrefetchHit || K == Complete || K == JumpL2 ||
                K == WantsComing || K == UpdateStream)
    co_await kernel::end_agent();
  if constexpr (K == MakeMru) {  // the order in c; the other parameter words left spoilt
    op->c = mru_bits;
    op->a = op->b = op->z = -1;
  }
  if constexpr (K == PsTag) op->v = ps_tag;
  if constexpr (K == FalseForward)  // the real check leaves its store search's bound in tempy
    model::deref<model::stat_>(c.self<model::fx_unit>()->stat_)->tempy = 400;
  if constexpr (K == LmqHold) {
    for (std::size_t i = 0; i < lmq_wakes.size(); ++i)
      if (lmq_wakes[i] == more[K].cycle) {
        if (i + 1 == lmq_wakes.size()) op->lmq_hold = 0;
        co_return 0;
      }
    co_return 1;
  }
  co_return answers[K];
}

inline const bool stand_ins =
    model::replace_method_for_test<&stand_in<CheckLoadDep>>(m::mapper::check_load_dep_inst) &&
    model::replace_method_for_test<&stand_in<CheckDelay5>>(m::mapper::check_delay5_ntf_inst) &&
    model::replace_method_for_test<&stand_in<ToLsqa>>(m::mapper::transfer_to_lsqa_inst) &&
    model::replace_method_for_test<&stand_in<AwaitLsqa>>(m::mapper::await_lsqa_issue_inst) &&
    model::replace_method_for_test<&stand_in<GetLsqaLrq>>(m::mapper::get_lsqa_lrq_inst) &&
    model::replace_method_for_test<&plain_stand_in<GetRealLrq>>(m::mapper::get_real_lrq_srq_inst) &&
    model::replace_method_for_test<&stand_in<LmqHold>>(m::mapper::check_lmq_hold_inst) &&
    model::replace_method_for_test<&stand_in<EmqHold>>(m::mapper::check_emq_hold_inst) &&
    model::replace_method_for_test<&stand_in<PsTag>>(m::L1Dcache::get_ps_tag_inst) &&
    model::replace_method_for_test<&stand_in<ReserveLmq>>(kFour ? m::fx_unit::reserve_lmq_slot_inst
                                                                : m::L1Dcache::cosk_reserve_lmq_slot_inst) &&
    model::replace_method_for_test<&stand_in<Translate>>(m::L1Dcache::translate_inst) &&
    model::replace_method_for_test<&stand_in<Misaligned>>(m::fx_unit::check_misalligned_load_inst) &&
    model::replace_method_for_test<&stand_in<Ntc>>(m::mapper::check_my_ntc_i_inst) &&
    model::replace_method_for_test<&stand_in<PinEmq>>(m::mapper::pin_emq_i_inst) &&
    model::replace_method_for_test<&stand_in<UnpinEmq>>(m::mapper::unpin_emq_i_inst) &&
    model::replace_method_for_test<&stand_in<WaySelect>>(m::L1Dcache::check_way_select_inst) &&
    model::replace_method_for_test<&stand_in<OtherReady>>(m::fx_unit::check_lhs_hit_other_rdy_inst) &&
    model::replace_method_for_test<&stand_in<FalseForward>>(m::fx_unit::check_false_forward_block_inst) &&
    model::replace_method_for_test<&stand_in<LhsSameReject>>(m::fx_unit::lhs_same_reject_inst) &&
    model::replace_method_for_test<&stand_in<Forward>>(m::fx_unit::load_store_forward_inst) &&
    model::replace_method_for_test<&stand_in<MakeMru>>(m::L1Dcache::make_dc_mru_inst) &&
    model::replace_method_for_test<&stand_in<BlockLoad>>(m::L1Dcache::check_block_load_inst) &&
    model::replace_method_for_test<&stand_in<PrefetchHit>>(m::fx_unit::prefetch_hit_L1_inst) &&
    model::replace_method_for_test<&stand_in<WayHit>>(m::L1Dcache::check_way_hit_inst) &&
    model::replace_method_for_test<&stand_in<AllocateStream>>(m::fx_unit::tessel_allocate_stream_inst) &&
    model::replace_method_for_test<&stand_in<JumpL2>>(m::mapper::jump_to_L2_request_inst) &&
    model::replace_method_for_test<&stand_in<UpdateStream>>(m::fx_unit::tessel_update_stream_inst)
#ifndef LOAD_FIXTURE_REAL_REJECT_LIMIT
    && model::replace_method_for_test<&stand_in<RejectLimit>>(m::fx_unit::check_prefetch_reject_limit_inst)
#endif
#ifndef LOAD_FIXTURE_REAL_MISS_WAIT
    && model::replace_method_for_test<&stand_in<Trailer>>(m::fx_unit::load_miss_trailer_inst) &&
    model::replace_method_for_test<&stand_in<WantsComing>>(m::fx_unit::load_wants_coming_inst)
#endif
#ifndef LOAD_FIXTURE_REAL_LOAD_COMPLETE
    && model::replace_method_for_test<&stand_in<Complete>>(m::fx_unit::load_complete_inst)
#endif
    ;

class LoadTest : public fx_test::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    more = {};
    answers.fill(1);
    answers[WayHit] = 0;  // no stale set-predictor entry
    lmq_wakes.clear();
    ps_tag = 0;
    mru_bits = 0;
  }

  // The cycle in which the load finished its hit finish (-1: never).
  static std::int64_t completed_at() { return more[Complete].count == 0 ? -1 : more[Complete].cycle; }

  // A demand load of thread 0 with id 500 on side 0 (GCT entry 3, member 2,
  // dispatched two cycles before), entering the method in cycle kIssue; its
  // record stays readable after its agent ends.
  model::inst& load(model::MethodId method = m::fx_unit::lsu_load_inst) {
    model::inst& op = record();
    T_inject(&op, fxu, model::method_fn(method), 1.0);
    op.id = 500;
    op.access = 1;
    op.cycle_dispatched = kIssue - 2;
    op.cmpl_index = 3;
    op.op_number = 2;
    op.lrq_used = 10;
    op.addr = op.addr_end = 0x1000;
    op.reg_write_A = op.reg_write_B = op.reg_write_C = 999999999;
    op.gtag = 40;
    op.expand_seq = op.expand_max = 1;
    model::Cmpl_tag& e = map->cmpl[3];  // what the end of a flushed load gives back
    e.count[0].count = 1;
    e.finished[2].done = 500;
    e.grp_number[0].number_in_group = e.grp_number[0].number_in_group_arch = 1;
    e.grp_number[0].number_arch = e.grp_number[0].slots_used = 1;
    return op;
  }

  // The load refers to LRQ entry 5, which names it.
  model::LRQ_tag& hold_lrq_entry(model::inst& op) {
    model::LRQ_tag& e = l1->LRQ[5];
    e.iid = op.id;
    ptr_assign(&op.cmp_slot_held, header_of(&op), &e, header_of(l1));
    return e;
  }

  // The load's issue record, with a go value.
  void give_mailbox(model::inst& op, std::int64_t go) {
    st->mail[7].go = go;
    ptr_assign(&op.mailbox, header_of(&op), &st->mail[7], header_of(st));
  }

  std::int64_t rejects(int row) const { return st->REJECT_STATS[2][row].count; }
  // The cycle in which the issue queue got the load back (-1: never).
  static std::int64_t back_at() { return calls[fx_test::AwaitIssue].cycle; }
};

}  // namespace load_test
