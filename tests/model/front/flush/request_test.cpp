// The common flush request: what each reason sets, the completion and dispatch
// holds, the precise restart, the pending flush of delayed flushing, the
// interrupt path with its single token, the close of a flush, the fetch-state
// step of a pending flush and the return-address stack after a flush.
#include <gmock/gmock.h>

#include <iterator>

#include "tests/model/front/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

using testing::HasSubstr;

// Two tests branch on this: the interrupt timing test is skipped in a four-thread build, and the
// link stack test checks a different set of stack fields there.
constexpr bool kFourThreads = CORVANE_THREADS == 4;

class Request : public FlushTest {
 protected:
  // A request of operation `id` with flush point z for the reason.
  inst* request(std::int64_t reason, std::int64_t id = 95, std::int64_t z = 94) {
    // The method is only scheduled here and runs in the next cycle. Tests can therefore still
    // change the returned operation, as the `csi`, `flushed_last_cycle` and `access` cases do, but
    // only before they call run_cycles.
    inst* op = start_op(m::ifetch_unit::handle_flush_inst, id, z);
    op->cmp_slot_match = reason;
    op->gtag = 33;
    op->iaddr = 0x11c;  // word 7 of its 32-byte block
    return op;
  }
  // The argument z is the flush point the reset expects to find. The reset does nothing when the
  // thread's record holds another point by the time it runs.
  inst* reset(std::int64_t z) { return start_op(m::ifetch_unit::reset_flush_inst, 95, z); }
};

TEST_F(Request, EachReasonSetsItsTypeCodeMarksAndDecodeRestart) {
  struct Case {
    std::int64_t reason, type_code, flush_type;
    std::int64_t single_inst;  // decode_single_inst afterwards (it was 7)
    std::int64_t passed_down;  // the reason pass_reason_down saw; -1 not called
    // The expected mark is 120 plus the reason, for example 124 for reason 4. A mark_row of -1
    // equals no row index, so all 16 rows must then stay 0.
    std::int64_t mark_row, mark;
    bool precise;
  };
  // Reason 1 is the one case that keeps the 7 written beforehand, so it leaves decode_single_inst
  // alone. Reason 6 marks row 95 % 16 = 15, taken from the operation id, while reasons 4, 5 and 7
  // mark row 4. Type codes need not equal the reason: 51 becomes 1, and 1 becomes 2.
  const Case cases[] = {
      {51, 1, 5, 1, 1, -1, 0, false},  {1, 2, 1, 7, 1, -1, 0, false}, {0, 0, 1, 0, 0, -1, 0, true},
      {2, 2, 1, 0, 2, -1, 0, true},    {4, 4, 1, 1, -1, 4, 124, false}, {5, 5, 1, 0, -1, 4, 125, true},
      {6, 6, 4, 1, -1, 95 % 16, 126, false}, {7, 7, 1, 0, -1, 4, 127, true}, {8, 8, 1, 1, 8, -1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reason);
    for (Seen& s : seen) s = {};
    // Each case leaves a mark, an open record and fetch_state 6 behind, so all of them are put
    // back before the next request. Otherwise a value from the previous case could satisfy the
    // checks.
    map->cmpl[0] = {};
    record() = {};
    record().decode_single_inst = 7;
    ifu->fetch_state = 0;
    ifu->cosk_precise_flush_xt = 0;
    // The tag is not reset between cases, so it is read before each request and must have grown by
    // exactly one afterwards.
    const std::int64_t btag = ifu->resolve_btag;
    request(k.reason);
    run_cycles(1);
    EXPECT_EQ(ifu->type_of_flush, k.type_code);
    EXPECT_EQ(record().type_of_flush, k.type_code);
    EXPECT_EQ(st->flush_type[0].type, k.flush_type);
    EXPECT_EQ(record().decode_single_inst, k.single_inst);
    EXPECT_EQ(seen[kPassReasonDown].calls, k.passed_down >= 0 ? 1 : 0);
    if (k.passed_down >= 0) EXPECT_EQ(seen[kPassReasonDown].a, k.passed_down);
    for (int row = 0; row < 16; ++row)
      EXPECT_EQ(map->cmpl[0].stall_reason[row].flushed, row == k.mark_row ? k.mark : 0) << row;
    // The stamp was zeroed before the request, so 0 means that no precise restart was recorded.
    // The restart word comes from the address: 0x11c is 28 bytes into its 32-byte block, and 28 /
    // 4 = 7.
    EXPECT_EQ(ifu->cosk_precise_flush_xt, k.precise ? last_cycle() : 0);
    if (k.precise) EXPECT_EQ(ifu->cosk_precise_flush_num, 7);
    // Applied at once: the flush is open at the point and fetch carries it out.
    EXPECT_EQ(record().id, 94);
    EXPECT_EQ(record().on, 1);
    EXPECT_EQ(record().stop_gct_merge, 1);
    EXPECT_EQ(ifu->fetch_state, 6);
    EXPECT_EQ(ifu->stage_state, 1);
    EXPECT_EQ(ifu->resolve_btag, btag + 1);
    EXPECT_EQ(st->flush_ifetching[0].xtime, last_cycle());
    EXPECT_EQ(st->decoder[0].flx_origin_time, last_cycle());
  }
}

TEST_F(Request, CompletionAndDispatchAreHeldAfterTheirDelaysAndAContextSyncFlushHoldsDispatchAtOnce) {
  struct Case {
    std::int64_t reason, completion_after, completion_cycles, dispatch_after;
  };
  // Reason 6 is the context-sync case: its dispatch delay is 0 instead of 1, and completion is
  // held for 4 cycles instead of 5.
  for (const Case& k : {Case{6, 1, 4, 0}, Case{0, 1, 5, 1}, Case{51, 1, 5, 1}}) {
    SCOPED_TRACE(k.reason);
    for (Seen& s : seen) s = {};
    request(k.reason);
    run_cycles(1);
    EXPECT_EQ(seen[kDelayCompletion].cycle, last_cycle()) << "started now";
    EXPECT_EQ(seen[kDelayCompletion].a, k.completion_after);
    EXPECT_EQ(seen[kDelayCompletion].b, k.completion_cycles);
    EXPECT_EQ(seen[kDelayDispatch].a, k.dispatch_after);
    EXPECT_EQ(seen[kDelayDispatch].b, 1);
    EXPECT_EQ(seen[kDelayDispatch].c, 0) << "the operation's thread";
  }
}

TEST_F(Request, ADcbzFlushPastTheOperationRestartsAtTheNextWord) {
  // With z = 96 the flush point lies past operation 95, so the restart moves from word 7 to the
  // next one, which wraps to 0 in the eight-word block. With z = 95 it stays at word 7. The
  // restart id is 95 both times.
  for (auto [z, word] : {std::pair{96, 0}, std::pair{95, 7}}) {
    SCOPED_TRACE(z);
    request(3, 95, z);
    run_cycles(1);
    EXPECT_EQ(ifu->cosk_precise_flush_num, word);
    EXPECT_EQ(ifu->cosk_precise_flush_id, 95);
  }
}

TEST_F(Request, AnOperationAtTheThreadsCompletionTagTakesBackTheContextSwitchOfTheGroupBehindIt) {
  struct Case {
    const char* name;
    std::int64_t younger_iid;  // first id of the valid younger entry; 0: none
    std::int64_t own_tag;      // the own entry's sub-group tag
    std::int64_t context_switch;
  };
  // The operation (id 95) flushes from z = 95 on.
  const Case cases[] = {{"the next group", 96, 12, 0},
                        {"a later group", 97, 12, 1},
                        {"no younger group", 0, 12, 1},
                        {"not at the completion tag", 96, 13, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // All entries are cleared because a valid one left by the previous case would still count as
    // the younger group.
    for (auto& e : map->cmpl) e = {};
    map->complete[0].cur_gtag = 12;
    // The tag goes into sub-group slot 3, so a comparison with the first slot alone would miss the
    // match with cur_gtag 12.
    map->cmpl[0].sub_gid[3].gid = k.own_tag;
    if (k.younger_iid != 0) {
      // The younger group sits in entry 5, not next to the operation's entry 0, so it has to be
      // found by its first id and not by its position.
      map->cmpl[5] = {};
      map->cmpl[5].valid = 1;
      map->cmpl[5].iid = k.younger_iid;
    }
    record().context_switch = 1;
    inst* op = request(0, 95, 95);
    op->csi = 1;
    run_cycles(1);
    EXPECT_EQ(record().context_switch, k.context_switch);
  }
}

// Delayed flushing: the request is recorded as pending unless it lies after
// the pending flush (or the one just closed) of the thread.
TEST_F(Request, DelayedFlushingReplacesAPendingFlushAtOrBeforeItsPointAndDropsALaterOne) {
  struct Case {
    const char* name;
    std::int64_t pend_t, pend_reset_in, z;  // pend_reset_t = the request's cycle + pend_reset_in
    bool recorded;
  };
  // The pending point is 100. A request at 100 replaces it and one at 101 is dropped. With pend_t
  // 0 the point still counts while pend_reset_t is later than the request's cycle, so 101 is
  // dropped for an offset of 1 and recorded for an offset of 0.
  const Case cases[] = {
      {"at the pending point", 5, 0, 100, true},
      {"after the pending point", 5, 0, 101, false},
      {"after the point of a flush closed next cycle", 0, 1, 101, false},
      {"after the point of a flush closed now", 0, 0, 101, true},
      {"nothing pending", 0, 0, 500, true},
  };
  map->delayed_flushing = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (Seen& s : seen) s = {};
    record() = {};
    record().pend_t = k.pend_t;
    record().pend_id = 100;
    // next() is the cycle in which the request will run, so the offset is relative to the request
    // and not to the cycle just finished.
    record().pend_reset_t = next() + k.pend_reset_in;
    ifu->fetch_state = 0;
    // No reason used here yields 99, so finding it afterwards shows that a dropped request did not
    // touch the type code.
    ifu->type_of_flush = 99;
    inst* op = request(5, 120, k.z);
    op->flushed_last_cycle = 3;
    run_cycles(1);
    // This field is cleared and stop_gct_merge is set even when the request is dropped, so both
    // happen whatever the comparison with the pending flush decides.
    EXPECT_EQ(op->flushed_last_cycle, 0);
    EXPECT_EQ(record().stop_gct_merge, 1);
    EXPECT_EQ(record().pend_t, k.recorded ? last_cycle() : k.pend_t);
    EXPECT_EQ(record().pend_id, k.recorded ? k.z : 100);
    EXPECT_EQ(record().pend_type_of_flush, k.recorded ? 5 : 0);
    EXPECT_EQ(record().pend_fetch_state, k.recorded ? 6 : 0);
    EXPECT_EQ(ifu->type_of_flush, k.recorded ? 5 : 99);
    EXPECT_EQ(seen[kDelayCompletion].calls, k.recorded ? 1 : 0);
    // Completion applies it: the record and the fetch state stay as they were.
    EXPECT_EQ(record().on, 0);
    EXPECT_EQ(record().id, 0);
    EXPECT_EQ(ifu->fetch_state, 0);
  }
}

TEST_F(Request, TheDelayedLinesNameTheInspectionAndTheDrop) {
  map->delayed_flushing = 1;
  map->delayed_flushing_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  record().pend_t = 5;
  record().pend_id = 100;
  // Point 101 lies after the pending 100, so this request is inspected and then dropped, which
  // produces both lines in a single cycle.
  request(5, 120, 101);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(" handle_flush : inspect flush in progress id 120 trace 0 z 101 pend_id 100 pend_t 5 "));
  EXPECT_THAT(err, HasSubstr(" handle_flush : reject flush in progress id 120 trace 0 z 101 pend_id 100 pend_t 5 type 5 "));
}

// The interrupt path of a finished group: the token, 20 cycles, then the
// whole group is flushed.
class InterruptPath : public Request {
 protected:
  // Operation `id` of a finished group in entry e whose first id is iid.
  inst* finished_request(std::int64_t reason, int e, std::int64_t id, std::int64_t iid) {
    // A nonzero all_finished_xt on the operation's entry selects the interrupt path. The flush
    // point then comes from iid and not from the z passed below.
    map->cmpl[e].iid = iid;
    map->cmpl[e].all_finished_xt = 1;
    inst* op = request(reason, id, id - 1);
    op->cmpl_index = e;
    return op;
  }
};

TEST_F(InterruptPath, OneRequestAtATimeHoldsTheTokenTwentyCyclesThenFlushesItsWholeGroup) {
  if constexpr (kFourThreads) GTEST_SKIP() << "one thread's two requests are enough";
  // Both requests start in cycle c0. The first holds the token until c0 + 20 and the second from
  // then until c0 + 40, so interrupt_queue reads 1 throughout and 0 only at the end.
  const std::int64_t c0 = next();
  finished_request(0, 0, 95, 90);
  // The first flush point will be 90 - 1 = 89. Operation 50 lies before it and so survives to take
  // its turn, whereas an operation after 89 would be flushed while waiting.
  finished_request(7, 1, 50, 48);  // older: not flushed by the first
  run_cycles(1);
  EXPECT_EQ(map->interrupt_queue, 1);
  // Reasons 0 and 7 restart precisely when applied directly. On this path no precise restart is
  // stamped, and decode restarts in single-instruction mode instead.
  EXPECT_EQ(ifu->cosk_precise_flush_xt, 0);
  run_until(c0 + 19);
  EXPECT_EQ(record().on, 0) << "nothing applied before the 20 cycles";
  EXPECT_EQ(seen[kDelayCompletion].calls, 0);
  run_until(c0 + 20);
  EXPECT_EQ(record().id, 89) << "the group's first id - 1";
  EXPECT_EQ(record().on, 1);
  EXPECT_EQ(record().br_gtag, 33);
  EXPECT_EQ(record().decode_single_inst, 1);
  EXPECT_EQ(seen[kDelayCompletion].calls, 1);
  EXPECT_EQ(map->interrupt_queue, 1) << "the second request took the token at once";
  run_until(c0 + 39);
  EXPECT_EQ(record().id, 89);
  run_until(c0 + 40);
  // The second group starts at 48, so the point moves back from 89 to 48 - 1 = 47.
  EXPECT_EQ(record().id, 47);
  EXPECT_EQ(map->interrupt_queue, 0);
}

TEST_F(InterruptPath, AnUnfinishedGroupOrDelayedFlushingTakesNoInterruptPath) {
  request(0);
  map->cmpl[0].all_finished_xt = 0;
  run_cycles(1);
  EXPECT_EQ(record().id, 94);
  record() = {};
  map->delayed_flushing = 1;
  finished_request(2, 0, 95, 90);
  run_cycles(1);
  // The group is finished, yet the point is the request's own z of 94 and not 89, because delayed
  // flushing records the flush without going through the token.
  EXPECT_EQ(record().pend_id, 94);
  EXPECT_EQ(map->interrupt_queue, 0);
}

TEST_F(InterruptPath, ARequestFlushedWhileItWaitsGivesTheTokenBackAndEndsItsOperation) {
  struct Case {
    std::int64_t reason, access;
    int fx_issue_frees;
  };
  // The issue entry is freed by the flush in every case except reason 7 with access set. The token
  // is returned and the operation ended in all three.
  for (const Case& k : {Case{7, 1, 0}, Case{7, 0, 1}, Case{0, 1, 1}}) {
    SCOPED_TRACE(k.reason * 10 + k.access);
    for (Seen& s : seen) s = {};
    record() = {};
    ifu->fetch_state = 0;
    inst* op = finished_request(k.reason, 0, 95, 90);
    op->access = k.access;
    run_cycles(5);
    EXPECT_EQ(map->interrupt_queue, 1);
    record().on = 1;
    record().id = 80;  // a newer flush covers the operation
    // One cycle is enough: the waiting request notices the newer flush at once and does not sit
    // out its 20 cycles.
    run_cycles(1);
    EXPECT_EQ(map->interrupt_queue, 0);
    EXPECT_EQ(seen[kFlushFxIssue].calls, k.fx_issue_frees);
    EXPECT_EQ(seen[kClearAndDie].calls, 1);
    EXPECT_EQ(seen[kDelayCompletion].calls + seen[kDelayDispatch].calls, 0);
    EXPECT_EQ(record().id, 80);
    EXPECT_EQ(ifu->fetch_state, 0);
    // These cycles run past the point where the request would have been applied, so a late flush
    // would show up as 89 in the record.
    run_cycles(30);
    EXPECT_EQ(record().id, 80);
  }
}

TEST_F(Request, AResetClosesTheFlushOnlyWhenFetchHasLeftItAndTheRecordStillHoldsItsPoint) {
  struct Case {
    std::int64_t fetch_state, record_id, delayed;
    bool closes;
  };
  // Fetch states 6 and 3 mean a flush or redirect is still to be carried out, so the record stays
  // open. A record at 90 belongs to another flush than the reset's 94, and with delayed flushing
  // the reset leaves the record alone.
  const Case cases[] = {{0, 94, 0, true}, {9, 94, 0, true}, {6, 94, 0, false}, {3, 94, 0, false},
                        {0, 90, 0, false}, {0, 94, 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.fetch_state << " " << k.record_id << " " << k.delayed);
    record().on = 1;
    record().id = k.record_id;
    ifu->fetch_state = k.fetch_state;
    map->delayed_flushing = k.delayed;
    reset(94);
    run_cycles(1);
    EXPECT_EQ(record().on, k.closes ? 0 : 1);
    EXPECT_EQ(record().id, k.closes ? 0 : k.record_id);
  }
}

TEST_F(Request, TheSetStateStepAppliesAPendingFlushOrARestartWait) {
  struct Case {
    std::int64_t state;
    std::int64_t spin, btag, addr;
  };
  // State 9 sets spin_wait_time to 10 and the other two keep 77. Only state 3, the redirect, takes
  // over the tag and address carried by the step.
  for (const Case& k : {Case{6, 77, 5, 0x500}, Case{9, 10, 5, 0x500}, Case{3, 77, 41, 0x2000}}) {
    SCOPED_TRACE(k.state);
    ifu->spin_wait_time = 77;
    ifu->resolve_btag = 5;
    ifu->resolve_addr = 0x500;
    ifu->pending_BHT_redirect = 1;
    ifu->stage_state = 0;
    auto* d = start<model::ctrl>(m::ifetch_unit::set_state_ctrl, ifu);
    // The step carries its arguments in generic fields: dummy is the new fetch state, dummy1 the
    // flush type, dummy2 the tag and dummy3 the address.
    d->dummy = k.state;
    d->dummy1 = 56;
    d->dummy2 = 41;
    d->dummy3 = 0x2000;
    d->x = 0;
    run_cycles(1);
    EXPECT_EQ(ifu->fetch_state, k.state);
    EXPECT_EQ(ifu->type_of_flush, 56);
    EXPECT_EQ(ifu->spin_wait_time, k.spin);
    EXPECT_EQ(ifu->resolve_btag, k.btag);
    EXPECT_EQ(ifu->resolve_addr, k.addr);
    EXPECT_EQ(ifu->pending_BHT_redirect, 0);
    EXPECT_EQ(ifu->stage_state, 1);
    EXPECT_EQ(st->flush_ifetching[0].xtime, last_cycle());
    EXPECT_EQ(st->decoder[0].flx_origin_time, last_cycle());
  }
}

TEST_F(Request, TheLinkStackGoesBackToTheOperationsSavedPointer) {
  if constexpr (kFourThreads) {
    struct Case {
      const char* name;
      std::int64_t pending_iid, pending_index;
      std::int64_t valid, top;
    };
    // The operation is 95 and its saved pointer 3. A pending push from 90 is older and stays
    // valid, one from 96 is dropped. The top of stack is the pending 0xaaa only if that push
    // survives and targets index 3; otherwise it is the stored 0x333.
    const Case cases[] = {{"an older pending push at the top", 90, 3, 1, 0xaaa},
                          {"a younger pending push", 96, 3, 0, 0x333},
                          {"an older pending push elsewhere", 90, 4, 1, 0x333}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      ifu->temp_stack_ruvan[0] = {1, k.pending_iid, 0xaaa, k.pending_index};
      ifu->link_stack_ruvan[3].address = 0x333;
      ifu->temp_stack_index = 1;
      ifu->free_stack_index = 6;
      inst* op = start_op(m::ifetch_unit::flush_px_link_stack_inst, 95, 94);
      op->px_ls_index = 3;
      run_cycles(1);
      EXPECT_EQ(ifu->link_stack_index, 3);
      EXPECT_EQ(ifu->free_stack_index, 6);
      EXPECT_EQ(ifu->temp_stack_index, 0);
      EXPECT_EQ(ifu->temp_stack_ruvan[0].valid, k.valid);
      EXPECT_EQ(ifu->top_of_stack_address, k.top);
    }
  } else {
    // The linked stack wraps at its size: 32 entries, 8 with eight threads.
    const auto top = static_cast<std::int64_t>(std::size(ifu->link_stack_cosk)) - 1;
    // The free index is the one after the saved pointer, modulo the stack size. With 32 entries,
    // 31 gives 0, 30 gives 31 and 0 gives 1.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{top, 0}, {top - 1, top}, {0, 1}};
    for (auto [saved, free] : cases) {
      SCOPED_TRACE(saved);
      inst* op = start_op(m::ifetch_unit::flush_px_link_stack_inst, 95, 94);
      op->px_ls_index = saved;
      run_cycles(1);
      EXPECT_EQ(ifu->link_stack_index, saved);
      EXPECT_EQ(ifu->free_stack_index, free);
    }
  }
}

using RequestDeath = Request;

// Each EXPECT_EXIT body runs in a child process, so the mode of 2 never reaches this one. The
// second request uses the valid reason 0, which leaves the mode as the only cause of the stop.
TEST_F(RequestDeath, AReasonOutsideTheTableOrAnUnknownFlushingModeIsRuntimeError15) {
  EXPECT_EXIT(
      {
        request(9);
        run_until_stop(next());
      },
      testing::ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15"));
  EXPECT_EXIT(
      {
        map->delayed_flushing = 2;
        request(0);
        run_until_stop(next());
      },
      testing::ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15"));
}

}  // namespace
}  // namespace flush_test
