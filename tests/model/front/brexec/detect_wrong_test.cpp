// Misprediction detection, run as the branch unit runs it (a sub-call on the
// branch's fetch unit): the comparison with the BIQ entry, the redirect of a
// mispredicted branch, the delayed-flush rule, the hedged-branch stops; and
// the two queries nothing calls (the BIQ direction, the BTAC candidates).
#include <gmock/gmock.h>

#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr std::int64_t kBtag = 5;

class DetectWrong : public BrcrTest {
 protected:
  // A branch at 0x1000 with its traced outcome and the BIQ entry's
  // prediction (direction and next fetch address).
  inst* branch(std::int64_t id, std::int64_t type, std::int64_t taken, std::int64_t target, std::int64_t guess,
               std::int64_t predicted_next) {
    auto* b = record<inst>();
    b->id = id;
    b->br_type = type;
    b->iaddr = 0x1000;
    b->actually_taken = taken;
    b->target_addr = target;
    b->btag = kBtag;
    b->branch_wrong = 7;  // left alone unless the branch raises a flush
    model::My_BIQ_tag& e = ifu->BIQ[kBtag];
    e = {};
    e.id = id;
    e.guess_taken = guess;
    e.target_addr = predicted_next;
    e.decode_time = 33;
    return b;
  }

  void detect(inst* b) { sub_call(m::ifetch_unit::detect_br_wrong_inst, ifu, b); }
};

TEST_F(DetectWrong, ARightNotTakenBranchComparesTheFallThroughAddress) {
  run_cycles(3);
  inst* b = branch(20, 3, 0, 0x3000, 0, 0x1004);
  detect(b);
  EXPECT_EQ(ifu->resolve_addr, 0x1004);
  EXPECT_EQ(b->z, 1);
  EXPECT_EQ(b->state, 3);
  EXPECT_EQ(b->branch_wrong, 7);
  EXPECT_EQ(b->access, 33);
  EXPECT_EQ(b->my_BIQ.id, 20);
  EXPECT_EQ(ifu->BIQ[kBtag].resolved_t, 3);
  EXPECT_EQ(seen[kFlushAndCorrect].calls, 0);
  // Predicted to the taken target instead: the next address is wrong.
  inst* w = branch(21, 3, 0, 0x3000, 0, 0x3000);
  detect(w);
  EXPECT_EQ(w->state, 1);
  EXPECT_EQ(w->branch_wrong, 1);
  EXPECT_EQ(seen[kFlushAndCorrect].calls, 1);
}

// The branch's BIQ entry is its tag modulo the queue: 80 entries, 32 with
// four threads, so tag 85 names entry 5 or entry 21.
TEST_F(DetectWrong, TheBranchReadsTheBiqEntryOfItsTagModuloTheQueue) {
  const std::int64_t entry = CORVANE_THREADS == 4 ? 21 : 5;
  run_cycles(4);
  inst* b = branch(20, 3, 0, 0x3000, 0, 0x1004);
  const model::My_BIQ_tag prediction = ifu->BIQ[kBtag];
  ifu->BIQ[kBtag] = {};
  ifu->BIQ[entry] = prediction;
  b->btag = 85;
  detect(b);
  EXPECT_EQ(b->my_BIQ.id, 20);
  EXPECT_EQ(b->z, 1);
  EXPECT_EQ(ifu->BIQ[entry].resolved_t, 4);
}

TEST_F(DetectWrong, AMispredictedBranchRedirectsItsThreadAndBecomesTheLastOperationOfItsGroup) {
  map->wg_flushed_br = 1;
  ifu->fetch_state = 0;
  inst* b = branch(20, 3, 1, 0x3000, 0, 0x1004);
  b->cmpl_sub_index = 2;
  detect(b);
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(ifu->fetch_state, 3);
  EXPECT_EQ(ifu->stage_state, 1);
  EXPECT_EQ(ifu->resolve_btag, kBtag);
  EXPECT_EQ(ifu->resolve_taken, 1);
  EXPECT_EQ(ifu->resolve_addr, 0x3000);
  EXPECT_EQ(map->cmpl[0].stall_reason[20 % 16].flushed, 3 + 108);
  EXPECT_EQ(map->cmpl[0].sub_grup[2].last_int_op_id, 20);
  EXPECT_EQ(map->cmpl[0].last_int_op_id, 20);
  EXPECT_EQ(seen[kFlushAndCorrect].calls, 1);
  EXPECT_EQ(map->wg_flushed_br, 0);
}

TEST_F(DetectWrong, AKindSixBranchWithAWrongUpperTargetPartIsMispredicted) {
  inst* b = branch(20, 6, 1, 0x3000, 1, 0x3000);
  b->target_addr_up = 8;
  ifu->BIQ[kBtag].target_addr_up = 7;
  detect(b);
  EXPECT_EQ(b->branch_wrong, 1);
  EXPECT_EQ(b->a, 7);
  EXPECT_EQ(b->state, 3);  // the comparison of the low address and the direction
  // Kind 3 has no upper part to compare.
  inst* c = branch(21, 3, 1, 0x3000, 1, 0x3000);
  c->target_addr_up = 8;
  detect(c);
  EXPECT_EQ(c->branch_wrong, 7);
}

TEST_F(DetectWrong, InDelayedModeABranchYoungerThanThePendingFlushIsSuppressedButKeepsItsRealState) {
  map->delayed_flushing = 1;
  model::Flush_tag& f = map->flush[0];
  f.pend_t = 4;
  f.pend_id = 40;
  // Predicted not taken to the next instruction, taken to the next instruction.
  inst* young = branch(45, 3, 1, 0x1004, 0, 0x1004);
  detect(young);
  EXPECT_EQ(young->z, 1);
  EXPECT_EQ(young->state, 2);
  EXPECT_EQ(young->branch_wrong, 7);
  EXPECT_EQ(f.pend_id, 40);
  EXPECT_EQ(seen[kFlushAndCorrect].calls, 0);
  inst* old = branch(30, 3, 1, 0x3000, 0, 0x1004);
  detect(old);
  EXPECT_EQ(old->z, 0);
  EXPECT_EQ(f.pend_id, 30);
  EXPECT_EQ(f.pend_t, last_cycle());
  EXPECT_EQ(f.pend_fetch_state, 3);
  EXPECT_EQ(f.pend_resolve_btag, kBtag);
  EXPECT_EQ(f.pend_resolve_addr, 0x3000);
  EXPECT_EQ(seen[kFlushAndCorrect].calls, 1);  // the redirect still happens now
}

TEST_F(DetectWrong, AConvertedBranchIsNeitherComparedNorReleased) {
  inst* b = branch(20, 2, 1, 0x1008, 0, 0x1004);
  b->bcp8 = 10;
  b->state = 9;
  detect(b);
  EXPECT_EQ(b->branch_wrong, 0);
  EXPECT_EQ(b->state, 9);
  EXPECT_EQ(ifu->BIQ[kBtag].resolved_t, 0);
  EXPECT_EQ(seen[kFlushAndCorrect].calls, 0);
}

TEST_F(DetectWrong, ARightTakenReturnMarksItsLinkStackEntryUsedWhenSearchedForTargets) {
  bru->search_ls_for_tgt = 2;
  inst* b = branch(20, 4, 1, 0x3000, 1, 0x3000);
  b->px_ls_index = 6;
  detect(b);
  EXPECT_EQ(ifu->link_stack_cosk[6 % std::extent_v<decltype(ifu->link_stack_cosk)>].used, 1);
}

TEST_F(DetectWrong, AHedgedBranchFreesItsHedgeFetchersAndStopsTheRunWhenWrongOrNotOnThreadZero) {
  map->control_ifetcher[1] = {1, 5, 20, 0, 0, 0, 0, 0, 1};  // go, clbs, iid ... number
  inst* b = branch(20, 3, 1, 0x3000, 1, 0x3000);
  b->br_hedge = 2;
  detect(b);
  EXPECT_EQ(map->control_ifetcher[1].iid, 0);
  EXPECT_EQ(map->control_ifetcher[1].go, 3);
  EXPECT_EQ(map->control_ifetcher[1].clbs, 0);
  EXPECT_EQ(map->control_ifetcher[0].clbs, 10000000);
  inst* wrong = branch(21, 3, 1, 0x3000, 0, 0x1004);
  wrong->br_hedge = 1;
  EXPECT_EXIT(detect(wrong), ExitedWithCode(1), HasSubstr(" id 21 hedge 1 at unit wrong ? t "));
  inst* other = branch(22, 3, 1, 0x3000, 1, 0x3000);
  other->br_hedge = 1;
  other->trace = 1;
  EXPECT_EXIT(detect(other), ExitedWithCode(1), HasSubstr(" id 22 tr 1 hedge at unit t "));
}

TEST_F(DetectWrong, ABranchAtTheWatchedAddressPrintsItsPredictionBits) {
  bru->track_br_addr = 0x1000;
  inst* b = branch(20, 3, 1, 0x3000, 1, 0x3000);
  b->guess_info.bht_bits = 3;
  b->flush_info.gclock = 6;
  b->flush_info.ghist[2].pat = 0xab;
  testing::internal::CaptureStderr();
  detect(b);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr(" br execute id 20 tr 0 iaddr     1000  Cor 1 taken 1 guess 1  bht 3 ght 0 arb 0 "));
  EXPECT_EQ(bru->global_history_vector, 0xab);
}

TEST_F(DetectWrong, ADirectionOtherThanTakenOrNotIsARuntimeError) {
  inst* b = branch(20, 3, 2, 0x3000, 1, 0x3000);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        detect(b);
      },
      ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(DetectWrong, TheBiqDirectionQueryAnswersThePrediction) {
  inst* b = branch(20, 3, 1, 0x3000, 1, 0x3000);
  EXPECT_EQ(sub_call(m::ifetch_unit::ask_if_branch_pred_inst, ifu, b), 1);
  ifu->BIQ[kBtag].guess_taken = 0;
  EXPECT_EQ(sub_call(m::ifetch_unit::ask_if_branch_pred_inst, ifu, b), 0);
}

TEST_F(DetectWrong, TheCandidateTableTrustsATargetSeenThreeTimesRunning) {
  inst* b = branch(20, 3, 1, 0x3000, 1, 0x3000);
  b->my_BIQ = ifu->BIQ[kBtag];
  b->my_BIQ.ifar_address = 0x1000;
  for (int seen_times = 1; seen_times <= 4; ++seen_times)
    EXPECT_EQ(sub_call(m::ifetch_unit::candidate_buffer_inst, ifu, b), seen_times >= 3 ? 1 : 0) << seen_times;
  b->target_addr = 0x4000;  // a new target starts over
  EXPECT_EQ(sub_call(m::ifetch_unit::candidate_buffer_inst, ifu, b), 0);
  b->my_BIQ.guess_taken = 0;
  EXPECT_EQ(sub_call(m::ifetch_unit::candidate_buffer_inst, ifu, b), 0);
}

}  // namespace
}  // namespace brcr_test
