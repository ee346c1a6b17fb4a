// The dispatch-hold flush: the release alone while a redirect is pending, the
// dispatch windows and the completion hold, decode's restart by the size of
// the group, the history snapshot, the hold codes that free the renames
// first, the pending flush of delayed flushing and the close a cycle later.
#include <gmock/gmock.h>

#include "tests/model/front/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

using testing::HasSubstr;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
// One group of the whole core dispatches at a time: a release frees every entry.
constexpr bool kCoreWide = CORVANE_THREADS == 1 || kFourThreads;
// The window holds the first two threads' dispatch; with four and eight, the
// thread's and its vector thread group's.
constexpr bool kGroupWindow = CORVANE_THREADS >= 4;
// The flushed operation takes its thread's mark out of its group record.
constexpr bool kClearsMark = CORVANE_THREADS == 2 || CORVANE_THREADS == 8;

class DispatchHold : public FlushTest {
 protected:
  void SetUp() override {
    FlushTest::SetUp();
    for (auto& s : map->serializer) s.taken = 1;
    record().dispatch_hold = 1;
  }

  // Operation `id` (thread 0) of a group of `arch` instructions held with
  // the code.
  inst* hold(std::int64_t code, std::int64_t id = 60, std::int64_t arch = 3) {
    inst* op = start_op(m::ifetch_unit::flush_on_dispatch_hold_inst, id, 0);
    op->cmp_slot_match = code;
    op->iaddr = 0x118;  // word 6 of its 32-byte block
    op->gtag = 21;
    model::Grup_tag& g = map->grup[0][0];
    g.number_in_group_arch = arch;
    g.has_trace[0].iid = 1;
    ptr_assign(&op->my_grup, header_of(op), &g, header_of(map));
    return op;
  }

  // The serializer of the operation's thread group (0) is free.
  void expect_serializer_released() const {
    EXPECT_EQ(map->serializer[0].taken, 0);
    EXPECT_EQ(map->serializer[1].taken, kCoreWide ? 0 : 1);
  }
};

TEST_F(DispatchHold, APendingRedirectOnlyReleasesTheHoldAndTheSerializer) {
  ifu->fetch_state = 3;
  const auto window = map->block_dispatch[0];
  hold(44);
  run_cycles(3);
  EXPECT_EQ(record().dispatch_hold, 0);
  expect_serializer_released();
  EXPECT_EQ(st->DISPATCH[0][1].count, 0);
  EXPECT_EQ(st->POWER_FLUSH[0][1].count, 0);
  EXPECT_EQ(map->block_dispatch[0].end, window.end);
  EXPECT_EQ(record().on, 0);
  EXPECT_EQ(ifu->fetch_state, 3);
  EXPECT_EQ(seen[kDelayCompletion].calls + seen[kFlushRenames].calls, 0);
}

TEST_F(DispatchHold, TheFlushStartsAtTheOperationHoldsDispatchFiveCyclesAndCompletionTwo) {
  hold(44);
  run_cycles(1);
  const std::int64_t now = last_cycle();
  EXPECT_EQ(record().id, 59);
  EXPECT_EQ(record().on, 1);
  EXPECT_EQ(ifu->fetch_state, 6);
  EXPECT_EQ(ifu->stage_state, 1);
  EXPECT_EQ(ifu->type_of_flush, 44);
  EXPECT_EQ(record().type_of_flush, 0);
  EXPECT_EQ(record().dispatch_hold, 0);
  expect_serializer_released();
  EXPECT_EQ(map->dispatch[0].dispatch_state, 3);
  EXPECT_EQ(st->DISPATCH[0][1].count, 1);
  EXPECT_EQ(st->DISPATCH[model::all_threads_row()][1].count, 1);
  EXPECT_EQ(st->POWER_FLUSH[0][1].count, 1);
  EXPECT_EQ(st->any_flush[now % 20].tstamp, now);
  EXPECT_EQ(st->flush_type[0].type, 2);
  EXPECT_EQ(ifu->decode_break_group_id, 60);
  model::Block_completion_tag& other = kGroupWindow ? map->block_dispatch_grup[0] : map->block_dispatch[1];
  for (const auto* w : {&map->block_dispatch[0], &other}) {
    EXPECT_EQ(w->start, now);
    EXPECT_EQ(w->end, now + 5);
  }
  EXPECT_EQ(seen[kDelayCompletion].a, 0);
  EXPECT_EQ(seen[kDelayCompletion].b, 2);
  EXPECT_EQ(seen[kFlushRenames].calls, 1);
  EXPECT_EQ(seen[kFlushRenames].a, 59) << "after the record is set";
  EXPECT_EQ(map->grup[0][0].has_trace[0].iid, kClearsMark ? 0 : 1);
}

TEST_F(DispatchHold, AFlushStillOpenAfterACycleIsClosedOnlyWhenFetchHasLeftIt) {
  struct Case {
    std::int64_t fetch_state, moved_to;  // moved_to: a newer flush's point, 0 none
    bool closes;
  };
  for (const Case& k : {Case{0, 0, true}, Case{9, 0, true}, Case{6, 0, false}, Case{0, 30, false}}) {
    SCOPED_TRACE(testing::Message() << k.fetch_state << " " << k.moved_to);
    record() = {};
    hold(57);
    run_cycles(1);
    ifu->fetch_state = k.fetch_state;
    if (k.moved_to != 0) record().id = k.moved_to;
    run_cycles(1);
    EXPECT_EQ(record().on, k.closes ? 0 : 1);
    ifu->fetch_state = 0;
  }
}

// With four threads there is no precise restart: the marks are cleared.
TEST_F(DispatchHold, AOneInstructionGroupRestartsSingleInstructionAndAnyOtherPrecisely) {
  for (auto [arch, single] : {std::pair{1, 1}, std::pair{2, 0}}) {
    SCOPED_TRACE(arch);
    record() = {};
    record().si_gtag = 4;
    ifu->cosk_precise_flush_xt = 0;
    ifu->cosk_precise_flush_num = 0;
    ifu->decode_single_inst_group_id = 3;
    hold(44, 60, arch);
    run_cycles(1);
    const bool precise = !single && !kFourThreads;
    EXPECT_EQ(record().decode_single_inst, single);
    EXPECT_EQ(ifu->cosk_precise_flush_xt, precise ? last_cycle() : 0);
    EXPECT_EQ(ifu->cosk_precise_flush_num, precise ? 6 : 0);
    if (precise) EXPECT_EQ(ifu->cosk_precise_flush_id, 60);
    EXPECT_EQ(record().si_gtag, kFourThreads ? 0 : 4);
    EXPECT_EQ(ifu->decode_single_inst_group_id, kFourThreads ? 0 : 3);
    ifu->fetch_state = 0;
    run_cycles(1);
  }
}

TEST_F(DispatchHold, OnlyAnOperationWithoutATracedIdRedirectsFetchToItsAddress) {
  for (auto [id, redirected] : {std::pair<std::int64_t, bool>{0, true}, {799999999, false}, {800000000, true}}) {
    SCOPED_TRACE(id);
    ifu->resolve_addr = 0x9000;
    hold(44, id);
    run_cycles(1);
    EXPECT_EQ(ifu->resolve_addr, redirected ? 0x118 : 0x9000);
    ifu->fetch_state = 0;
    run_cycles(1);
  }
}

TEST_F(DispatchHold, TheHistoryAndLinkStackComeBackFromTheOperationsSnapshot) {
  inst* op = hold(44);
  op->flush_info.gclock = 2;
  for (int k = 0; k < 4; ++k) op->flush_info.ghist[k].pat = 100 + k;
  op->flush_info.global_pattern = 0x55;
  op->flush_info.compress_flag = 1;
  op->flush_info.no_br_counter = 4;
  op->pad_ghv = 7;
  op->pad_ghv_val = 8;
  op->px_ls_index = 5;
  const std::int64_t btag = ifu->resolve_btag;
  run_cycles(1);
  const std::int64_t now = last_cycle();
  // The snapshot's slot gclock goes to the next cycle's slot, and so on round.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ifu->ghist[(now + k) % 4].pat, 100 + (2 + k - 1) % 4) << k;
  EXPECT_EQ(ifu->global_pattern, 0x55);
  EXPECT_EQ(ifu->compress_flag, 1);
  EXPECT_EQ(ifu->no_br_counter, 4);
  EXPECT_EQ(ifu->pad_ghv_cosk, 7);
  EXPECT_EQ(ifu->pad_ghv_cosk_val, 8);
  EXPECT_EQ(ifu->link_stack_index, 5);
  EXPECT_EQ(ifu->resolve_btag, btag + 1);
}

TEST_F(DispatchHold, TheCodesAboveFourHundredFreeTheRenamesTwiceAndTakeTheirTypeCode) {
  struct Case {
    std::int64_t code, type_code;
    int renames;
  };
  for (const Case& k : {Case{611, 61, 2}, Case{411, 41, 2}, Case{555, 55, 2}, Case{599, 59, 2}, Case{61, 61, 1},
                        Case{46, 46, 1}}) {
    SCOPED_TRACE(k.code);
    for (Seen& s : seen) s = {};
    record() = {};
    hold(k.code);
    run_cycles(1);
    EXPECT_EQ(ifu->type_of_flush, k.type_code);
    EXPECT_EQ(seen[kFlushRenames].calls, k.renames);
    ifu->fetch_state = 0;
    run_cycles(1);
  }
}

TEST_F(DispatchHold, DelayedFlushingDropsAFlushAfterThePendingOneOnceItsCountsAreTaken) {
  map->delayed_flushing = 1;
  struct Case {
    std::int64_t pend_t, pend_id;
    bool recorded;
  };
  for (const Case& k : {Case{5, 58, false}, Case{5, 59, true}, Case{0, 10, true}}) {
    SCOPED_TRACE(testing::Message() << k.pend_t << " " << k.pend_id);
    for (Seen& s : seen) s = {};
    record() = {};
    record().pend_t = k.pend_t;
    record().pend_id = k.pend_id;
    const std::int64_t flushed = st->DISPATCH[0][1].count;
    hold(57);
    run_cycles(1);
    EXPECT_EQ(st->DISPATCH[0][1].count, flushed + 1);
    EXPECT_EQ(record().pend_t, k.recorded ? last_cycle() : k.pend_t);
    EXPECT_EQ(record().pend_id, k.recorded ? 59 : k.pend_id);
    EXPECT_EQ(record().pend_type_of_flush, k.recorded ? 57 : 0);
    EXPECT_EQ(seen[kDelayCompletion].calls, k.recorded ? 1 : 0);
    EXPECT_EQ(record().on, 0);
    EXPECT_EQ(seen[kFlushRenames].calls, 0);
  }
}

TEST_F(DispatchHold, TheDispatchFlushLineFollowsItsDebugBit) {
  for (auto [bits, printed] : {std::pair{16, true}, std::pair{8, false}}) {
    st->flush_debug = bits;
    hold(44);
    testing::internal::CaptureStderr();
    run_cycles(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("FLUSH -- DISPATCH flush - id 60 trace 0 at ") != std::string::npos, printed) << bits;
    ifu->fetch_state = 0;
    run_cycles(1);
  }
}

using DispatchHoldDeath = DispatchHold;

TEST_F(DispatchHoldDeath, AHoldCodeOutsideTheTableIsRuntimeError15) {
  EXPECT_EXIT(
      {
        hold(47);
        run_until_stop(next());
      },
      testing::ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15"));
}

}  // namespace
}  // namespace flush_test
