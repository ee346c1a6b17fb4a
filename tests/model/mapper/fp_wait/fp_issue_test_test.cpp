// The FP issue test and the readiness probe on selector-style copies of
// queued operations, with a stand-in for the source test.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

struct Sources {
  bool ready = true;
  std::int64_t x = 0;  // the class a failure leaves
  int asked = 0;
};
// Shared by the replacement source test and the fixture, which resets it before each test. The
// asked count shows whether the issue test got as far as the sources.
Sources sources;

// Writes x only on failure, as the class is what the caller reads to choose a stall counter. On
// success x keeps what the issue test put there.
bool sources_stand_in(kernel::Ctx c) {
  ++sources.asked;
  if (!sources.ready) c.data<model::inst>()->x = sources.x;
  return sources.ready;
}
int vector_tests = 0;
// Always passes, so the count, not the result, tells whether the vector test was asked.
bool vector_test_stand_in(kernel::Ctx) {
  ++vector_tests;
  return true;
}

const bool replaced = model::replace_method_for_test<&sources_stand_in>(m::mapper::get_sources_inst) &&
                      model::replace_method_for_test<&vector_test_stand_in>(m::vmx_unit::test_vmx_issue_inst);

class FpIssueTest : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    sources = Sources{};
    vector_tests = 0;
    op = new_op();
    op->cmpl_index = 3;
    op->myside = 1;
    op->cycle_dispatched = 10;
    // The group's gid equals the thread's cur_gtag, so the serialisation rule's head condition
    // holds unless a test moves cur_gtag.
    map->cmpl[3].sub_gid[0].gid = 40;
    map->complete[0].cur_gtag = 40;  // next to complete
  }
  bool passes_at(std::int64_t cycle) { return call_at(cycle, m::mapper::test_fp_issue_inst, op) == 1; }
  bool probe_at(std::int64_t cycle) { return call_at(cycle, m::mapper::test_fp_ready_inst, op) == 1; }
  std::int64_t stall(int k) const { return map->cmpl[3].stall_reason[op->id % 16].why[k].count; }
  // Sums all the reasons, so a count that lands under an unexpected one is noticed as well.
  std::int64_t stalls() const {
    std::int64_t n = 0;
    for (const auto& w : map->cmpl[3].stall_reason[op->id % 16].why) n += w.count;
    return n;
  }
  void clear_stalls() {
    for (auto& w : map->cmpl[3].stall_reason[op->id % 16].why) w.count = 0;
  }
  model::inst* op = nullptr;
};

TEST_F(FpIssueTest, APipeFreeWithinTwoCyclesIsFreeALaterOneOnlyInAnOpenCycleOfItsLongOperation) {
  // Entries are indexed by cycles since the long operation's issue. At t = 104 the divide was
  // issued in 99 and the pipe frees at 107: too late by itself, but entry 5 is open, so the
  // operation passes.
  map->fdivide_intv[5].open = 1;
  map->fdivide_intv[32].open = 1;
  // Entry 5 is open for the divide and closed here, so the kind 18 case would pass if it were
  // looked up in the divide's table.
  map->fsqrts_intv[5].open = 0;
  struct Case {
    const char* what;
    std::int64_t free_in, kind, issued_ago, complex;
    bool passes;
  };
  const Case cases[] = {
      {"free at now + 2", 2, 0, 0, 0, true},
      {"free at now + 3", 3, 0, 0, 0, false},
      {"open cycle of a divide", 3, 10, 5, 0, true},
      {"closed cycle of a divide", 3, 10, 6, 0, false},
      {"last entry of the table", 3, 10, 32, 0, true},
      {"past the table's end", 3, 10, 33, 0, false},
      {"before the long operation's issue", 3, 10, -5, 0, false},
      {"complex operation in an open cycle", 3, 10, 5, 11, false},
      {"closed table of another kind", 3, 18, 5, 0, false},
  };
  std::int64_t t = 100;
  for (const Case& k : cases) {
    // The cases share one operation and therefore one row of counters. Without this, stall(4)
    // would carry over from earlier cases.
    clear_stalls();
    model::Fp_unit_tag& pipe = map->fp_unit[1];
    pipe.free_time = t + k.free_in;
    pipe.issue_type = k.kind;
    pipe.issue_time = t - k.issued_ago;
    op->complex = k.complex;
    EXPECT_EQ(passes_at(t), k.passes) << k.what;
    EXPECT_EQ(stall(4), k.passes ? 0 : 1) << k.what;
    t += 2;
  }
}

TEST_F(FpIssueTest, OnlyTheOperationsOwnSideIsLookedAt) {
  // The operation is on side 1, so a pipe busy until 1000 on side 0 must not hold it.
  map->fp_unit[0].free_time = 1000;
  EXPECT_TRUE(passes_at(50));
}

TEST_F(FpIssueTest, AStoresAddressPartnerHoldsItUntilItsStoreQueueEntryIsRealAndOldEnough) {
  op->access = 2;
  // The partner is sought one id back, so 101 pairs with the entry of id 100.
  op->id = 101;
  model::Fx_slot_tag& partner = fx_entry(*map, 0, 7);
  partner.iid = 100;
  partner.trace_iss = 0;
  partner.srq_used = 3;
  const std::int64_t age = kFour ? 2 : 4;
  // The entry must be older than the bound, not just as old. With a bound of 4, time 45 passes at
  // cycle 50, being 5 cycles old, while time 56 fails at cycle 60.
  partner.srq_used_time = 50 - age - 1;
  EXPECT_TRUE(passes_at(50));
  // The test leaves the partner's position in the queue half, 7, in x.
  EXPECT_EQ(op->x, 7);
  partner.srq_used_time = 60 - age;
  EXPECT_FALSE(passes_at(60));
  EXPECT_EQ(stall(84), 1);
  // Time 0 takes the age rule out of play, so the refusal at 70 can only come from the entry
  // number.
  partner.srq_used_time = 0;
  partner.srq_used = kFour ? 33 : 41;  // not a real entry
  EXPECT_FALSE(passes_at(70));
  partner.iid = 50;  // no partner in the queue
  EXPECT_TRUE(passes_at(80));
}

TEST_F(FpIssueTest, TheThirdPieceOfAQuadStoreLooksForItsPartnerTwoIdsBack) {
  if (kFour) GTEST_SKIP() << "the four-thread core looks one id back only";
  op->access = 2;
  // Piece 3 looks for 102 - 2 = 100, which is the entry filled in below. Any other piece looks for
  // 101, finds nothing and isn't held.
  op->id = 102;
  op->expand_seq = 3;
  op->opcode = 62;
  op->opcode_ext = 2;
  fx_entry(*map, 0, 4) = {};
  fx_entry(*map, 0, 4).iid = 100;
  fx_entry(*map, 0, 4).srq_used_time = 48;  // too young
  EXPECT_FALSE(passes_at(50));
  op->expand_seq = 2;  // another piece: one id back, and there is none
  EXPECT_TRUE(passes_at(51));
}

TEST_F(FpIssueTest, TheHoldOfAnotherOperationFailsFirstAndTheOperationThatHoldsItPasses) {
  map->block_issue_id = 100;
  // The id matches and only the thread differs, so both must be compared for the operation to
  // count as the holder.
  map->block_issue_trace = 1;  // another thread's operation 100
  // The pipe is made busy too. That stall 4 stays 0 and the sources aren't asked shows the hold is
  // tested before either.
  map->fp_unit[1].free_time = 1000;
  EXPECT_FALSE(passes_at(50));
  EXPECT_EQ(stall(33), 1);
  EXPECT_EQ(stall(4), 0);
  EXPECT_EQ(sources.asked, 0);
  map->block_issue_trace = 0;
  map->fp_unit[1].free_time = 0;
  EXPECT_TRUE(passes_at(51));
}

TEST_F(FpIssueTest, ASerialisedOperationWaitsForItsGroupAtTheHeadAndTheGapAfterTheLastCompletion) {
  op->serialize = 1;
  // The gap must be exceeded: 30 + 6 = 36 still fails, and 37 is the first cycle that passes.
  map->complete[0].last_cmpl_time = 30;  // long after dispatch: gap 6
  EXPECT_FALSE(passes_at(36));
  EXPECT_EQ(stall(33), 1);
  EXPECT_TRUE(passes_at(37));
  map->complete[0].cur_gtag = 39;  // its group is not at the head
  EXPECT_FALSE(passes_at(60));
}

TEST_F(FpIssueTest, ASerialisedOperationOfAThreadWithoutCompletionsIssuesOnceItsGroupIsAtTheHead) {
  op->serialize = 1;
  op->cycle_dispatched = 500;
  // The bound comes to -492, so any cycle satisfies it and only the position of the group still
  // matters.
  map->complete[0].last_cmpl_time = 0;  // bound 0 - 500 + 8 below zero
  EXPECT_TRUE(passes_at(501));
  map->complete[0].cur_gtag = 39;
  EXPECT_FALSE(passes_at(502));
}

TEST_F(FpIssueTest, SourcesThatAreNotReadyCountOnlyInProbeMode) {
  sources.ready = false;
  sources.x = 1;
  EXPECT_FALSE(passes_at(50));
  EXPECT_EQ(stalls(), 0);
  if (kFour) {
    EXPECT_FALSE(probe_at(51));
    EXPECT_EQ(stalls(), 0) << "the four-thread probe records nothing";
    return;
  }
  EXPECT_FALSE(probe_at(51));
  // The counter is the failure class plus 7: class 1 goes to 8, and class 4, once the mark of
  // 100000000 is taken off, goes to 11. Class 95 would give 102, past the last counter, and must
  // not be written.
  EXPECT_EQ(stall(8), 1);
  sources.x = 100000000 + 4;  // the source test's mark is taken off
  EXPECT_FALSE(probe_at(52));
  EXPECT_EQ(stall(11), 1);
  sources.x = 95;  // beyond the counters: counted nowhere
  EXPECT_FALSE(probe_at(53));
  EXPECT_EQ(stalls(), 2);
  // The flag is in the map and would outlast the call, so a probe must not leave it set, even when
  // it fails.
  EXPECT_EQ(map->check_fx_ready_on, 0);
}

TEST_F(FpIssueTest, InProbeModeABusyPipeDoesNotEndTheTestTheSourcesAndThePartnerAreStillExamined) {
  if (kFour) GTEST_SKIP() << "the four-thread probe asks only the serialisation rule and the sources";
  map->fp_unit[1].free_time = 1000;
  EXPECT_TRUE(probe_at(50));
  EXPECT_EQ(stall(4), 0);
  op->access = 2;
  // The partner has id 99, one below the operation's 100, and its entry is 2 cycles old at 51, too
  // young to pass. The busy pipe still adds nothing to stall 4.
  fx_entry(*map, 0, 9).iid = 99;
  fx_entry(*map, 0, 9).srq_used_time = 49;
  EXPECT_FALSE(probe_at(51));
  EXPECT_EQ(stall(84), 1);
}

TEST_F(FpIssueTest, TheProbeOfAVectorOperationAsksTheVectorTest) {
  op->vmx_type = 3;
  EXPECT_TRUE(probe_at(50));
  EXPECT_EQ(vector_tests, kFour ? 0 : 1);
  EXPECT_EQ(sources.asked, kFour ? 1 : 0);
}

TEST_F(FpIssueTest, AnUnknownSerialisationValueIsARuntimeError) {
  op->serialize = 2;
  // The error text has to be on standard error to be matched, hence the redirection inside the
  // child process.
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        passes_at(50);
      },
      "RUNTIME_CODE_ERROR");
}

}  // namespace
}  // namespace operands_test
