// The branch-target-calculation stage on hand-built fetch groups: queue
// entries for the branches (the per-cycle and in-flight limits, a full
// queue), the redirect of a predicted-taken branch with its cache-line-buffer
// charges, the predicted targets the entries keep, the end-of-trace rule,
// the decode hand-over and the occupancy statistics; and the small methods
// of the stage.
#include <gmock/gmock.h>

#include "tests/model/front/branch/biq_busy_check.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using testing::ExitedWithCode;

// Tests drive the stage in two ways. Either start_stage() and run_cycles() run it as an agent, or
// sub_call() runs one of its methods alone on a prepared group. For the agent, the group,
// number_brs and the in-flight counts must be in place before run_cycles(2), since the second of
// those cycles is the one that takes the group. Tests with branches set number_brs by hand to the
// number they put in the group.
class Btcalc : public BranchTest {
 protected:
  // Starts the stage agent in cycle 0; that cycle only records the
  // statistics, so a group ready from cycle 1 is taken in cycle 1.
  model::ctrl* start_stage() { return start<model::ctrl>(m::ifetch_unit::btcalc_ctrl, ifu); }

  // The current group of the stage, ready for it.
  Decode_buf_save0_tag& ready_group(std::int64_t fetch_addr, std::int64_t duble) {
    Decode_buf_save0_tag& g = group(0, fetch_addr, duble);
    g.btcalc_valid_time = 1;
    g.quartets_used = 2;
    return g;
  }

  // The entries in use; the mask of taken entries agrees with them.
  int used_entries() const {
    // Tests that mark entries by hand go through set_biq_used() rather than writing the used
    // field, so that the mask checked here stays in step.
    EXPECT_TRUE(model::branch::biq_mask_agrees(*ifu));
    int n = 0;
    for (const auto& q : ifu->BIQ) n += q.used == 1;
    return n;
  }
};

// Twelve branches need two passes. Cycle 1 hands out tags 1 to 10, which leaves alloc_btag at 11
// and 12 - 10 = 2 branches to do. The hold and state 1 keep the group in the stage, and
// bbr_decode_ptr 10 is the slot where cycle 2 resumes. Only after that second pass does
// btcalc_count move on.
TEST_F(Btcalc, GivesAtMostTenEntriesACycleAndResumesAfterTheTenth) {
  Decode_buf_save0_tag& g = ready_group(0x1000, 1);
  for (int p = 0; p < 12; ++p) branch(g, p, 2, 0);
  ifu->number_brs = 12;
  start_stage();
  run_cycles(2);
  EXPECT_EQ(used_entries(), 10);
  EXPECT_EQ(ifu->alloc_btag, 11);
  EXPECT_EQ(ifu->number_brs, 2);
  EXPECT_EQ(ifu->btcalc_clb_hold, 1);
  EXPECT_EQ(ifu->btcalc_state, 1);
  EXPECT_EQ(ifu->bbr_decode_ptr, 10);
  EXPECT_EQ(g.inst[9].btag, 10);
  EXPECT_EQ(g.valid_time, 3);  // decode may take it two cycles after the stage
  run_cycles(1);
  EXPECT_EQ(used_entries(), 12);
  EXPECT_EQ(g.inst[10].btag, 11);
  EXPECT_EQ(ifu->btcalc_clb_hold, 0);
  EXPECT_EQ(ifu->btcalc_state, 0);
  EXPECT_EQ(ifu->btcalc_count, 1);
}

// One branch against the in-flight counts. link_ctr and and_link are the counts before the cycle,
// taken says whether the branch gets its entry, and reason is the stall code expected in the
// agent's u. The reason is compared only when the branch stalls, so it is a plain 0 in the other
// rows.
struct LimitCase {
  std::int64_t type, links, link_ctr, and_link;
  bool taken;
  std::int64_t reason;
};

// googletest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of LimitCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LimitCase& k, std::ostream* os) { *os << "type " << k.type << " link " << k.links; }

class BtcalcLimits : public Btcalc, public testing::WithParamInterface<LimitCase> {};

// The count in number_br_link_ctr holds back types above 3, and the one in number_br_and_link
// holds back branches that link. A branch of neither kind passes even with both counts at 36.
TEST_P(BtcalcLimits, StallOnlyTheirOwnKind) {
  const LimitCase& k = GetParam();
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  branch(g, 0, k.type, 0).branch_and_link = k.links;
  ifu->number_brs = 1;
  ifu->number_br_link_ctr = k.link_ctr;
  ifu->number_br_and_link = k.and_link;
  model::ctrl* d = start_stage();
  // The stall codes include 0, so the field starts at -1 to tell a written code from an untouched
  // one.
  d->u = -1;
  run_cycles(2);
  EXPECT_EQ(used_entries(), k.taken ? 1 : 0);
  EXPECT_EQ(ifu->btcalc_clb_hold, k.taken ? 0 : 1);
  if (!k.taken) EXPECT_EQ(d->u, k.reason);
  // The comparison adds 1 only for an accepted branch of a type above 3. For example, type 6 goes
  // from 35 to 36, while type 3 with a link leaves the count at 36.
  EXPECT_EQ(ifu->number_br_link_ctr, k.link_ctr + (k.taken && k.type > 3));
}

// The rows sit on both sides of the limit: 36 stalls the matching kind, 35 still lets one in. The
// last row is a linking branch that passes although the other kind's count is full.
INSTANTIATE_TEST_SUITE_P(Cases, BtcalcLimits,
                         testing::Values(LimitCase{4, 0, 36, 0, false, 1}, LimitCase{7, 0, 36, 0, false, 1},
                                         LimitCase{2, 0, 36, 36, true, 0}, LimitCase{2, 1, 0, 36, false, 2},
                                         LimitCase{6, 0, 35, 35, true, 0}, LimitCase{3, 1, 36, 0, true, 0}));

class BtcalcNearLimit : public Btcalc, public testing::WithParamInterface<std::int64_t> {};

// With the count at 34, one branch enters and brings it to 35. Of three branches, two remain and
// the group is held. A lone branch completes the group instead, so btcalc_count advances.
TEST_P(BtcalcNearLimit, AllowsOneBranchACycleWhenMoreRemain) {
  const std::int64_t remaining = GetParam();
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  for (int p = 0; p < remaining; ++p) branch(g, p, 5, 0);
  ifu->number_brs = remaining;
  ifu->number_br_link_ctr = 34;
  start_stage();
  run_cycles(2);
  EXPECT_EQ(used_entries(), 1);
  EXPECT_EQ(ifu->number_br_link_ctr, 35);
  // The lone branch leaves number_brs at 1: the expected value is not lowered when the last branch
  // finishes the group.
  EXPECT_EQ(ifu->number_brs, remaining == 1 ? 1 : 2);
  EXPECT_EQ(ifu->btcalc_clb_hold, remaining == 1 ? 0 : 1);
  EXPECT_EQ(ifu->btcalc_count, remaining == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(BranchesInTheGroup, BtcalcNearLimit, testing::Values(3, 1));

TEST_F(Btcalc, AUsedEntryAtTheTagStallsTheScan) {
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  branch(g, 0, 2, 0);
  ifu->number_brs = 1;
  // alloc_btag starts at 1, so this occupies exactly the entry that the scan wants next. The id 55
  // set below shows whether the stage overwrites it.
  model::branch::set_biq_used(*ifu, 1, 1);
  ifu->BIQ[1].id = 55;
  model::ctrl* d = start_stage();
  d->u = -1;
  run_cycles(2);
  EXPECT_EQ(ifu->BIQ[1].id, 55);
  EXPECT_EQ(ifu->alloc_btag, 1);
  EXPECT_EQ(ifu->btcalc_clb_hold, 1);
  // Code 0 is the stall on an occupied entry, as distinct from 1 and 2 for the in-flight limits.
  EXPECT_EQ(d->u, 0);
  model::branch::set_biq_used(*ifu, 1, 0);  // released by branch execution
  run_cycles(1);
  EXPECT_EQ(ifu->BIQ[1].id, g.inst[0].id);
  EXPECT_EQ(used_entries(), 1);
  EXPECT_EQ(ifu->btcalc_clb_hold, 0);
}

// The branch in slot 5 lies in the first eight slots, so the second sector is dropped and duble
// falls from 1 to 0. The group's bht fields, the branch's own guess and the pending flag all
// describe the same redirect to 0x4000.
TEST_F(Btcalc, ARedirectInTheFirstSectorOfATwoSectorGroupChargesTheGatedSlot) {
  Decode_buf_save0_tag& g = ready_group(0x1000, 1);
  Inst_tag& br = branch(g, 5, 3, 1, 0x4000);
  br.bht_redirect = 1;
  br.guess_info.guess_taken = 1;
  br.guess_info.target_addr = 0x4000;
  g.bht_redirected = 1;
  g.bht_br_decode_ptr = 5;
  g.bht_type = 3;
  g.bht_resolve_taken = 1;
  g.bht_resolve_addr = 0x4000;
  // The stage consumes this flag and clears it. A redirected group that arrives without it ends
  // the run, as the next test shows.
  ifu->pending_BHT_redirect = 1;
  ifu->number_brs = 1;
  ifu->clb_power_gating = 1;
  bru->ifu_fetch = 1;
  bru->br_in_first_clb = 1;
  bru->br_in_first_clb_gate = 3;
  start_stage();
  run_cycles(2);
  // The gate of 3 counts only with one or two threads, giving slot 1 + 1 + 3 = 5. With more
  // threads the charge lands in slot 2.
  const int gated = CORVANE_THREADS <= 2 ? 1 + 1 + 3 : 1 + 1;  // cycle 1 + br_in_first_clb + gate
  EXPECT_EQ(ifu->ifu_clb[gated].br_corr, 2);
  EXPECT_EQ(g.duble, 0);
  EXPECT_EQ(ifu->fetch_state, 4);
  EXPECT_EQ(ifu->stage_state, 1);
  EXPECT_EQ(ifu->pending_BHT_redirect, 0);
  EXPECT_EQ(ifu->bht_specs.resolve_addr, 0x4000);
  EXPECT_EQ(map->flush[0].id, br.id);
  EXPECT_EQ(map->flush[0].on, 1);
  EXPECT_EQ(map->bht_flush, 1);
  EXPECT_EQ(st->decoder[0].bht_redirect_time, 1);
  EXPECT_EQ(ifu->BIQ[1].guess_taken, 1);
  EXPECT_EQ(ifu->BIQ[1].target_addr, 0x4000);
  EXPECT_EQ(ifu->btcalc_count, 1);  // the redirecting branch ends the group
  EXPECT_EQ(ifu->dec_clb_count, 2);
}

// The message carries time 1 because the group is examined in cycle 1. EXPECT_EXIT runs the
// statement in a child process and matches its standard error.
TEST_F(Btcalc, ARedirectWithoutAPendingOneStopsTheRun) {
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  g.bht_redirected = 1;
  start_stage();
  EXPECT_EXIT(run_cycles(2), ExitedWithCode(1), "^ BHT redirect without pend t 1.000000 \n");
}

// guess_info says taken here, but bht_redirect is left clear, and the entry follows the latter.
// Slot 2 is at 0x1008, so the predicted target is 0x100c, while the real target 0x7000 is kept
// separately in actual_target_addr.
TEST_F(Btcalc, ABranchNotGuessedTakenFallsThroughWhateverItsOutcome) {
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  Inst_tag& br = branch(g, 2, 3, 1, 0x7000);
  br.guess_info.guess_taken = 1;
  br.br_confidence = 1;
  ifu->number_brs = 1;
  start_stage();
  run_cycles(2);
  const model::My_BIQ_tag& q = ifu->BIQ[1];
  EXPECT_EQ(q.guess_taken, 0);
  EXPECT_EQ(q.target_addr, br.iaddr + 4);
  EXPECT_EQ(q.actual_target_addr, 0x7000);
  EXPECT_EQ(q.br_confidence_t, 3);
  EXPECT_EQ(bru->shared_biqs[1].count, 1);
  EXPECT_EQ(bru->shared_biqs[4].count, 1);
}

class BtcalcCountRegister : public Btcalc, public testing::WithParamInterface<std::int64_t> {};

// The upper word of the guess starts at a wrong 7, and the branch's own upper address equals the
// real target's, 0x42. Code 3 copies it over the 7, which makes the prediction right. Code 4
// stores it only in target_addr1_up, so the 7 stays wrong. With four threads neither code copies
// anything.
TEST_P(BtcalcCountRegister, TakesTheBranchsUpperAddressForItsCountCacheTarget) {
  const std::int64_t code = GetParam();
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  Inst_tag& br = branch(g, 2, 6, 1, 0x5000);
  br.bht_redirect = 1;
  br.update_cnt_cache = code;
  br.iaddr_d = 0x42;
  br.target_addr_up = 0x42;
  br.guess_info.guess_taken = 1;
  br.guess_info.target_addr = 0x5000;
  br.guess_info.target_addr_up = 7;
  ifu->bht_specs.resolve_addr = 0x5000;
  ifu->number_brs = 1;
  start_stage();
  run_cycles(2);
  const bool upper = CORVANE_THREADS != 4;
  const bool code3 = upper && code == 3;
  EXPECT_EQ(br.guess_info.target_addr1_up, upper ? 0x42 : 0);
  EXPECT_EQ(br.guess_info.target_addr_up, code3 ? 0x42 : 7);
  EXPECT_EQ(ifu->BIQ[1].target_addr_up, code3 ? 0x42 : 7);
  // A right low target with a wrong upper word: the redirect address is dropped.
  EXPECT_EQ(ifu->bht_specs.resolve_addr, code3 ? 0x5000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, BtcalcCountRegister, testing::Values(3, 4));

// Slot 3 carries the arch_id 77 that kill_on waits for, which raises restart to 1 and keeps
// btcalc_count at 0. Clearing the arch_id afterwards does not free the group, so the hold rests on
// the recorded state and not on a fresh match.
TEST_F(Btcalc, TheEndOfTraceRuleHoldsTheGroupOfTheLastInstruction) {
  Decode_buf_save0_tag& g = ready_group(0x1000, 0);
  g.inst[3].arch_id = 77;
  st->end_of_trace_option2 = 1;
  st->kill_on[0].count = 77;
  start_stage();
  run_cycles(2);
  EXPECT_EQ(st->kill_on[0].restart, 1);
  EXPECT_EQ(ifu->btcalc_count, 0);
  g.inst[3].arch_id = 0;
  run_cycles(3);
  EXPECT_EQ(ifu->btcalc_count, 0);
  st->decoder[0].clb_count = 5;
  // At restart 3 the next cycle of the stage zeroes the decoder's clb_count, which was set to 5 so
  // that the reset is visible.
  st->kill_on[0].restart = 3;
  run_cycles(1);
  EXPECT_EQ(st->decoder[0].clb_count, 0);
}

// Each statistic is a histogram bucket that gains one per cycle. The expected 3 is therefore the
// number of cycles run, cycle 0 included, and not the three entries in use.
TEST_F(Btcalc, CountsTheQueueOccupancyEveryCycle) {
  for (int n : {2, 5, 6}) model::branch::set_biq_used(*ifu, n, 1);
  ifu->BIQ[6].br_confidence = 1;
  ifu->BIQ[7].br_confidence = 1;  // free
  bru->tage_biq[0] = {9, 0, 0};
  bru->tage_biq[3] = {10, 0, 0};
  bru->tage_biq[4] = {11, 1, 0};
  start_stage();
  run_cycles(3);
  EXPECT_EQ(st->BIQ[0][0][2].count, 3);
  EXPECT_EQ(st->BIQ[1][0][1].count, 3);
  EXPECT_EQ(st->BIQ[2][0][0].count, 3);
  EXPECT_EQ(st->BIQ[3][0][2].count, 3);
  EXPECT_EQ(st->BIQ[4][0][3].count, 3);
  EXPECT_EQ(st->biq_count[0].count, 3);
}

// With four threads the short hand-over needs decode_count equal to btcalc_count and no ghost
// access in this cycle. Either obstacle alone costs a third cycle and clears idu_bypassed. With
// other thread counts it is two cycles in all three cases.
TEST_F(Btcalc, TheDecodeHandOverTakesTwoCyclesOrThreeWithFourThreads) {
  struct {
    std::int64_t decode_count;
    bool ghost_busy;
    std::int64_t ready, bypassed;
  } cases[] = {{0, false, 2, 2}, {0, true, 3, 0}, {1, false, 3, 0}};
  for (const auto& k : cases) {
    Decode_buf_save0_tag& g = group(0, 0x1008, 0);
    ifu->decode_count = k.decode_count;
    ifu->btcalc_count = 0;
    const std::int64_t t = static_cast<std::int64_t>(now());  // the cycle of the call
    // The ring slot counts as busy only if its stamp is the current cycle. t + 10 falls in the
    // same slot but names another cycle, so it reads as free.
    ifu->ghost_quad[t % 10].xt = k.ghost_busy ? t : t + 10;
    // The 4 is neither of the possible results, 0 and 2, so the check proves that the method wrote
    // the field.
    g.idu_bypassed = 4;
    sub_call(m::ifetch_unit::advance_to_decode_ctrl, ifu, record<model::ctrl>());
    const bool four = CORVANE_THREADS == 4;
    EXPECT_EQ(g.valid_time, last_cycle() + (four ? k.ready : 2));
    EXPECT_EQ(g.idu_bypassed, four ? k.bypassed : 0);
    // The fetch address 0x1008 is two instructions past the quad-word boundary, hence slot 2.
    EXPECT_EQ(ifu->bbr_decode_ptr, 2);
  }
}

// Fetch starts in slot 2 and the taken branch is in slot 4, so only slots 2 to 4 get the time. For
// the cracked instruction the trace ring is stamped too, one record per id.
TEST_F(Btcalc, StampsTheInstructionBufferTimeUpToTheFirstTakenBranch) {
  Decode_buf_save0_tag& g = group(0, 0x1008, 0);
  auto* ring = instance<model::trace_read>("TR");
  g.inst[3].expand_max = 3;  // a cracked instruction: ids 103 to 105
  // The cracked instruction uses up ids 103 to 105, so the next slot has to move to 106 to keep
  // the ids distinct.
  g.inst[4].id = 106;
  branch(g, 4, 2, 1);
  sub_call(m::ifetch_unit::assign_clb_valid_times_ctrl, ifu, record<model::ctrl>());
  const std::int64_t ready = last_cycle() + 1;
  EXPECT_EQ(g.inst[1].cycle_ibuf, 0);  // before the fetch slot
  EXPECT_EQ(g.inst[2].cycle_ibuf, ready);
  EXPECT_EQ(g.inst[4].cycle_ibuf, ready);
  EXPECT_EQ(g.inst[5].cycle_ibuf, 0);  // after the taken branch
  for (int id : {103, 104, 105}) EXPECT_EQ(ring->I[id].cycle_ibuf, ready) << id;
  // Id 102 was stamped in the group, but it is not cracked, and its ring record stays untouched.
  EXPECT_EQ(ring->I[102].cycle_ibuf, 0);
}

// quartets is the count before the cut, slot is the branch position given through br_decode_ptr,
// and left is the count that should remain.
struct QuartetCase {
  std::int64_t quartets, duble, fetch_addr, slot, left;
};

// Quad words hold four slots. In a group of four, slot 11 is in the third, so 3 remain. In a group
// of three the count begins at slot 4, so slot 11 leaves 2. A slot before the start, such as 2 in
// the group fetched from 0x1010, leaves the count as it was.
TEST_F(Btcalc, ACutGroupKeepsTheQuadWordsUpToItsBranch) {
  const QuartetCase cases[] = {
      {1, 0, 0x1000, 7, 1},  {2, 0, 0x1000, 3, 1}, {2, 0, 0x1000, 4, 2}, {2, 2, 0x1010, 7, 1},  {2, 2, 0x1010, 8, 2},
      {2, 2, 0x1010, 2, 2},  {2, 3, 0x1000, 7, 1}, {2, 3, 0x1000, 8, 2}, {3, 1, 0x1000, 7, 1},  {3, 1, 0x1000, 11, 2},
      {3, 1, 0x1000, 12, 3}, {4, 1, 0x1000, 3, 1}, {4, 1, 0x1000, 4, 2}, {4, 1, 0x1000, 11, 3}, {4, 1, 0x1000, 12, 4},
  };
  for (const QuartetCase& k : cases) {
    Decode_buf_save0_tag& g = group(0, k.fetch_addr, k.duble);
    g.quartets_used = k.quartets;
    ifu->br_decode_ptr = k.slot;
    sub_call(m::ifetch_unit::update_buf_quartets_ctrl, ifu, record<model::ctrl>());
    EXPECT_EQ(g.quartets_used, k.left) << k.quartets << " quartets, duble " << k.duble << ", slot " << k.slot;
  }
}

// A count of 5 ends the run with the dump, whose id 102 and address 1008 belong to slot 2. The
// buffer index is computed from the array's size, so the expected text follows a change of that
// size.
TEST_F(Btcalc, AnUnexpectedQuartetCountStopsTheRunWithItsDump) {
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  g.quartets_used = 5;
  g.stager_valid_time = 12;
  ifu->br_decode_ptr = 2;
  ifu->stager_count = 31;
  EXPECT_EXIT(sub_call(m::ifetch_unit::update_buf_quartets_ctrl, ifu, record<model::ctrl>()), ExitedWithCode(1),
              "^ update_buf_quartets 5 id 102 addr     1008 t 0.000000 \n backward_br 0 end 0 hold_ifar 0 \n"
              " btcalc_decode_buf use 0 validt 12 stager_count " +
                  std::to_string(31 % std::size(ifu->decode_buf)) + " \n");
  // Two quartets are accepted with duble 0, 2 or 3, but not with 1. This stop reports on standard
  // output, which dup2 redirects to the standard error that EXPECT_EXIT reads. The earlier exit
  // happened in a child process, so the group can be reused here.
  g.quartets_used = 2;
  g.duble = 1;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        sub_call(m::ifetch_unit::update_buf_quartets_ctrl, ifu, record<model::ctrl>());
      },
      ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

// The agent starts in cycle 0 and leaves the counts alone there. In cycle 1 it subtracts its ctr
// and link fields: 10 - 3 = 7 and 5 - 2 = 3.
TEST_F(Btcalc, DeferredCountsAreReleasedOneCycleLater) {
  ifu->number_br_link_ctr = 10;
  ifu->number_br_and_link = 5;
  model::ctrl* d = start<model::ctrl>(m::ifetch_unit::biq_ext_clear_on_bru_ctrl, ifu);
  d->ctr = 3;
  d->link = 2;
  run_cycles(1);
  EXPECT_EQ(ifu->number_br_link_ctr, 10);
  run_cycles(1);
  EXPECT_EQ(ifu->number_br_link_ctr, 7);
  EXPECT_EQ(ifu->number_br_and_link, 3);
}

}  // namespace
}  // namespace branch_test
