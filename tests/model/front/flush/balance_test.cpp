// The balance flush: the flush point just before the thread's oldest group,
// the type code and hold entry by kind, the thread already being flushed, the
// wrong-path oldest group, a kind without a code, delayed flushing, and the
// two balance methods the model never starts.
#include <gmock/gmock.h>

#include "tests/model/front/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

using testing::HasSubstr;

class Balance : public FlushTest {
 protected:
  // The balance flush of thread 0 whose oldest entry starts at `first` with
  // group tag 17, after a miss of the kind.
  inst* balance(std::int64_t kind, std::int64_t first = 120) {
    inst* op = start_op(m::ifetch_unit::flush_to_balance_inst, 300, first);
    op->w = kind;
    op->x = 17;
    op->lmq_num = 9;
    tr->I[first % 2000].arch_id = 88;
    tr->I[first % 2000].iaddr = 0x114;  // word 5 of its 32-byte block
    return op;
  }
};

TEST_F(Balance, TheThreadIsFlushedFromItsOldestGroupOnAndResetACycleLater) {
  map->flush[0].gct_used = 6;
  inst* op = balance(5);
  run_cycles(1);
  const std::int64_t now = last_cycle();
  EXPECT_EQ(record().id, 119) << "the oldest group is flushed too";
  EXPECT_EQ(record().on, 1);
  EXPECT_EQ(record().br_gtag, 17);
  EXPECT_EQ(op->y, 6);
  EXPECT_EQ(op->c, 88);
  EXPECT_EQ(ifu->fetch_state, 6);
  EXPECT_EQ(ifu->cosk_precise_flush_num, 5);
  EXPECT_EQ(ifu->cosk_precise_flush_id, 120);
  EXPECT_EQ(ifu->cosk_precise_flush_xt, now);
  EXPECT_EQ(st->flush_type[0].type, 2);
  EXPECT_EQ(st->POWER_FLUSH[0][0].count, 1);
  EXPECT_EQ(st->POWER_GTAG_FLUSH, 1);
  EXPECT_EQ(st->flush_ifetching[0].xtime, now);
  EXPECT_EQ(seen[kFlushRenames].calls, 1);
  EXPECT_EQ(seen[kFlushRenames].a, 119);
  ifu->fetch_state = 9;  // fetch carried the flush out
  run_cycles(1);
  EXPECT_EQ(record().on, 0);
  EXPECT_EQ(record().id, 0);
}

TEST_F(Balance, ADataMissHoldsOnItsLoadMissEntryAndATranslationMissDoesNot) {
  for (auto [kind, code, hold] : {std::tuple{5, 56, 9}, std::tuple{7, 62, 3}}) {
    SCOPED_TRACE(kind);
    ifu->lmq_hold_num = 3;
    balance(kind);
    run_cycles(2);
    EXPECT_EQ(ifu->type_of_flush, code);
    EXPECT_EQ(ifu->lmq_hold_num, hold);
    ifu->fetch_state = 0;
  }
}

TEST_F(Balance, AThreadWithARedirectOrFlushPendingIsLeftAlone) {
  for (std::int64_t state : {3, 6}) {
    SCOPED_TRACE(state);
    ifu->fetch_state = state;
    ifu->type_of_flush = 8;
    balance(5);
    run_cycles(2);
    EXPECT_EQ(record().on, 0);
    EXPECT_EQ(ifu->type_of_flush, 8);
    EXPECT_EQ(st->POWER_FLUSH[0][0].count, 0);
    EXPECT_EQ(seen[kFlushRenames].calls, 0);
  }
}

TEST_F(Balance, AWrongPathOldestGroupPrintsItsLineAndIsFlushed) {
  st->umapper_debug = 4;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  map->flush[0].gct_used = 6;
  balance(7, 800000005);
  testing::internal::CaptureStderr();
  run_cycles(1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(" balance flush type 7 wrong path trace 0 total gct used 6 t "));
  EXPECT_EQ(record().id, 800000004);
  EXPECT_EQ(record().on, 1);
}

TEST_F(Balance, DelayedFlushingRecordsTheFlushUnlessItComesAfterThePendingOne) {
  map->delayed_flushing = 1;
  for (auto [pend_id, recorded] : {std::pair{119, true}, std::pair{118, false}}) {
    SCOPED_TRACE(pend_id);
    record() = {};
    record().pend_t = 4;
    record().pend_id = pend_id;
    const std::int64_t state = ifu->fetch_state;
    balance(5);
    run_cycles(1);
    EXPECT_EQ(record().pend_t, recorded ? last_cycle() : 4);
    EXPECT_EQ(record().pend_type_of_flush, recorded ? 56 : 0);
    EXPECT_EQ(record().pend_fetch_state, recorded ? 6 : 0);
    EXPECT_EQ(record().on, 0);
    EXPECT_EQ(ifu->fetch_state, state) << "completion applies it";
  }
}

using BalanceDeath = Balance;

TEST_F(BalanceDeath, AKindWithoutACodeStopsWithTheFatalLine) {
  EXPECT_EXIT(
      {
        balance(8);
        run_until_stop(next());
      },
      testing::ExitedWithCode(1), HasSubstr(" flush to w = 8 time "));
}

// The answers of the two methods the model never starts, taken by a harness
// in the place of thread 0's stage agent.
struct Answers {
  std::int64_t other_guy = -1, traces = -1;
};
inline Answers answers;

Task<> ask(Ctx c) {
  answers.other_guy = co_await model::test(m::ifetch_unit::look_at_other_guy_inst, c.object) ? 1 : 0;
  answers.traces = co_await model::call(m::ifetch_unit::how_many_traces_inst, c.object);
}
const bool harness = model::replace_method_for_test<&ask>(m::ifetch_unit::stage_ctrl);

TEST_F(Balance, TheOtherGuyHoldsInstructionsInADecodeStageOrAnOlderValidBuffer) {
  struct Case {
    const char* name;
    std::int64_t stage_used, buf_used;
    std::int64_t valid_back;  // the buffer's valid_time: this many cycles before the one asked; -1: valid_time 0
    std::int64_t answer;
  };
  const Case cases[] = {{"a decode stage", 1, 0, -1, 1},          {"an older valid buffer", 0, 1, 1, 1},
                        {"a buffer valid now", 0, 1, 0, 0},       {"a buffer without a valid time", 0, 1, -1, 0},
                        {"nothing", 0, 0, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& s : ifu->decode_stage) s.used = 0;
    for (auto& b : ifu->decode_buf) b.used = 0;
    ifu->decode_stage[4].used = k.stage_used;
    auto& last = ifu->decode_buf[std::size(ifu->decode_buf) - 1];
    last.used = k.buf_used;
    last.valid_time = k.valid_back < 0 ? 0 : next() - k.valid_back;
    answers = {};
    start<model::ctrl>(m::ifetch_unit::stage_ctrl, ifu);
    run_cycles(1);
    EXPECT_EQ(answers.other_guy, k.answer);
    EXPECT_EQ(answers.traces, CORVANE_THREADS == 2 ? 2 : 1);
  }
}

}  // namespace
}  // namespace flush_test
