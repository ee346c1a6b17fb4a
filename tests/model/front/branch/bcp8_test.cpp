// Converted bc+8 branches: the check at fetch that keeps a conversion or
// undoes it (four threads: keeps it), the take-back of the skipped
// instruction's predicated form at fetch and at decode, and the history and
// table maintenance at execution.
#include <gmock/gmock.h>

#include "model/front/branch/direction_tables.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using testing::HasSubstr;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kNone = 999999999;
constexpr std::int64_t kBranch = 0x1040;  // slot 0 of its group; the skipped instruction in slot 1
constexpr std::int64_t kBcPlus8 = 0x41850008;
const model::branch::DirectionIndices kIx = model::branch::direction_indices(kBranch, 0);

class Bcp8 : public BranchTest {
 protected:
  // A group of a converted branch (kind `kind`) and its skipped instruction
  // of predicated form `shadow`, ids 100 and 101.
  Decode_buf_save0_tag& converted_group(std::int64_t kind, std::int64_t shadow) {
    Decode_buf_save0_tag& g = group(0, kBranch, 0);
    Inst_tag& b = g.inst[0];
    b.bcp8 = 10;
    b.val2 = kind;
    b.image = kBcPlus8;
    b.slot_0_op = 1;
    Inst_tag& s = g.inst[1];
    s.bcp8 = shadow;
    s.reg_read_A = 5;
    s.reg_read_B = 201;
    s.reg_read_C = 33;
    s.reg_write_A = 33;
    s.expand_type = s.expand_seq = s.expand_max = 2;
    return g;
  }

  // The fetch check of slot p, as the stage's inspection sub-calls it.
  void check(int p) {
    ifu->br_decode_ptr = p;
    sub_call(m::ifetch_unit::check_bcp8_ctrl, ifu, record<model::ctrl>());
  }

  // The direction tables as the fetch check reads them for the branch.
  void tables(std::int64_t local, std::int64_t global, std::int64_t selector) {
    bru->BHT[kIx.b].ctr = local;
    bru->GHT[kIx.g].ctr = global;
    bru->ARB[kIx.a].arb = selector;
  }

  std::int64_t count(std::int64_t kind, int column) const { return st->bcp8[0][kind][column].count; }
};

TEST_F(Bcp8, ABranchTheTablesPredictTakenIsUndoneAndTheNextSkippedInstructionLosesItsAddedSources) {
  Decode_buf_save0_tag& g = converted_group(0, 2);
  tables(1, 0, 0);  // local taken, the selector on the local table
  testing::internal::CaptureStderr();
  check(0);
  const std::string err = testing::internal::GetCapturedStderr();
  check(1);
  if (kFourThreads) {
    EXPECT_EQ(g.inst[0].bcp8, 10);
    EXPECT_EQ(g.inst[1].bcp8, 2);
    EXPECT_EQ(g.inst[1].reg_read_A, 5);
    return;
  }
  EXPECT_EQ(g.inst[0].br_type, 3);
  EXPECT_EQ(g.inst[0].bcp8, 12);
  EXPECT_EQ(g.inst[0].slot_0_op, 0);
  EXPECT_EQ(ifu->undo_bcp8, 100);
  EXPECT_EQ(ifu->current_bcp8, 100);
  EXPECT_EQ(count(0, 4), 1);
  EXPECT_THAT(err, HasSubstr(" bcp8 off    id 100 type ??? 0 "));
  EXPECT_EQ(g.inst[1].bcp8, 0);
  EXPECT_EQ(g.inst[1].reg_read_A, kNone);
  EXPECT_EQ(g.inst[1].reg_read_B, kNone);
  EXPECT_EQ(g.inst[1].reg_read_C, 33);
  EXPECT_EQ(ifu->n, 1);
}

TEST_F(Bcp8, TheSelectorChoosesWhichTablesDirectionUndoesTheConversion) {
  if (kFourThreads) GTEST_SKIP() << "no table check with four threads";
  struct Case {
    const char* name;
    std::int64_t local, global, selector;
    bool undone;
  };
  const Case cases[] = {{"local taken", 1, 0, 0, true},
                        {"local not taken, global taken", 0, 1, 0, false},
                        {"global taken", 0, 3, 1, true},
                        {"global not taken, local taken", 3, 0, 3, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    Decode_buf_save0_tag& g = converted_group(4, 1);
    ifu->undo_bcp8 = 7;  // an earlier undo
    tables(k.local, k.global, k.selector);
    check(0);
    check(1);
    EXPECT_EQ(g.inst[0].bcp8, k.undone ? 12 : 10);
    EXPECT_EQ(ifu->undo_bcp8, k.undone ? 100 : 0);
    EXPECT_EQ(count(4, 4), k.undone ? 1 : 0);
    EXPECT_EQ(count(4, 3), k.undone ? 0 : 1);
    // Kind 1 loses sources B and C only after an undo.
    EXPECT_EQ(g.inst[1].bcp8, k.undone ? 0 : 1);
    EXPECT_EQ(g.inst[1].reg_read_B, k.undone ? kNone : 201);
    EXPECT_EQ(g.inst[1].reg_read_C, k.undone ? kNone : 33);
  }
}

TEST_F(Bcp8, APendingCountMarkIsCountedAndClearedWithoutATableCheck) {
  Decode_buf_save0_tag& g = converted_group(4, 4);
  g.inst[0].val1 = 4;
  ifu->undo_bcp8 = 7;
  tables(1, 0, 0);
  check(0);
  EXPECT_EQ(g.inst[0].val1, 0);
  EXPECT_EQ(g.inst[0].bcp8, 10);
  EXPECT_EQ(count(4, 3), 1);
  EXPECT_EQ(ifu->undo_bcp8, 7);
}

TEST_F(Bcp8, KindFiveIsTakenBackOnlyAtDecodeAndKindFourTakesItsTargetFromTheNextRecord) {
  struct Case {
    std::int64_t shadow;
    bool at_fetch;
  };
  for (const Case& k : {Case{5, true}, Case{5, false}, Case{4, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << k.shadow << (k.at_fetch ? " at fetch" : " at decode"));
    restart();
    instance<model::trace_read>("TR")->I[102].reg_read_A = 12;  // the record after the skipped instruction
    Decode_buf_save0_tag& g = converted_group(4, k.shadow);
    Inst_tag& s = g.inst[1];
    ifu->undo_bcp8 = 100;
    if (k.at_fetch) {
      check(1);
    } else {
      auto* d = record<model::ctrl>();
      ptr_assign(&d->inst_2, header_of(d), &s, header_of(ifu));
      testing::internal::CaptureStderr();
      sub_call(m::ifetch_unit::undo_bcp8_shadow_ctrl, ifu, d);
      EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(" undoing shadow id 101 bcp8 5 t "));
    }
    const bool taken_back = !(k.shadow == 5 && k.at_fetch) && !(kFourThreads && k.at_fetch);
    EXPECT_EQ(s.bcp8, taken_back ? 0 : k.shadow);
    EXPECT_EQ(s.expand_max, taken_back ? 1 : 2);
    EXPECT_EQ(s.expand_seq, taken_back ? 1 : 2);
    EXPECT_EQ(s.expand_type, taken_back ? 0 : 2);
    EXPECT_EQ(s.reg_write_A, taken_back ? 12 : 33);
  }
}

// Execution: the branch's record as branch execution or the direction write
// passes it, with the history its fetch saw (all zero).
class Bcp8Execution : public Bcp8 {
 protected:
  model::inst* executed(std::int64_t bcp8, std::int64_t taken) {
    auto* b = record<model::inst>();
    b->id = 100;
    b->iaddr = kBranch;
    b->bcp8 = bcp8;
    b->actually_taken = taken;
    return b;
  }
  model::Bcp8_conf_tag& entry() { return bru->bcp8_conf[(kBranch >> 7) & 0xf][(kBranch >> 4) & 7]; }
  std::int64_t confid(model::inst* b) { return sub_call(m::br_unit::test_bcp8_confid_inst, bru, b); }
};

TEST_F(Bcp8Execution, AConvertedBranchShiftsInWhetherTheTablesWereWrongAndKeepsItsOutcomeInTheLocalEntry) {
  if (kFourThreads) GTEST_SKIP() << "four threads: the count decides";
  struct Case {
    const char* name;
    std::int64_t local, global, selector, taken;
    std::int64_t shifted, local_after;
  };
  const Case cases[] = {{"local right", 2, 0, 0, 1, 0, 2},
                        {"local wrong", 1, 1, 0, 1, 1, 3},
                        {"local right, chosen global wrong", 3, 0, 2, 1, 1, 3},
                        {"not taken, local right", 1, 1, 0, 0, 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    tables(k.local, k.global, k.selector);
    entry().ctr = 1;
    model::inst* b = executed(10, k.taken);
    EXPECT_EQ(confid(b), 1);
    EXPECT_EQ(entry().ctr, 2 + k.shifted);
    EXPECT_EQ(b->w, 1 + k.shifted);  // the count of the history
    EXPECT_EQ(bru->BHT[kIx.b].ctr, k.local_after);
    EXPECT_EQ(bru->GHT[kIx.g].ctr, k.global);
    EXPECT_EQ(bru->ARB[kIx.a].arb, k.selector);
  }
}

TEST_F(Bcp8Execution, AnUndoneBranchRewritesItsThreeEntriesAndEndsItsOrdinaryWrite) {
  if (kFourThreads) GTEST_SKIP() << "four threads: the count decides";
  tables(0xd, 0, 0x17);
  bru->b_ind = kIx.b;
  bru->g_ind = kIx.g;
  bru->a_ind = kIx.a;
  model::inst* b = executed(12, 1);
  b->branch_wrong = 1;
  b->my_BIQ_ggt = 1;
  b->my_BIQ_lgt = 0;
  run_cycles(3);
  EXPECT_EQ(confid(b), 0);
  EXPECT_EQ(entry().ctr, 1);
  EXPECT_EQ(entry().tstamp, last_cycle());
  EXPECT_EQ(entry().iid, 100);
  EXPECT_EQ(entry().addr, kBranch);
  EXPECT_EQ(bru->BHT[kIx.b].ctr, 0xe);                         // bits 2 and 3 kept, bit 0 clear, bit 1 taken
  EXPECT_EQ(bru->ARB[kIx.a].arb, 0x16);                        // & 0x14, bit 1: the global guess was right
  EXPECT_EQ(bru->GHT[kIx.g].ctr, bru->GHT_state[1][0].trans);  // one step toward taken
  // The fetch check then leaves the conversion in place.
  converted_group(0, 2);
  check(0);
  EXPECT_EQ(ifu->decode_buf[0].inst[0].bcp8, 10);
}

TEST_F(Bcp8Execution, WithFourThreadsAHistoryOfAtMostThreeWrongsTrainsTheTablesTheOtherWay) {
  if (!kFourThreads) GTEST_SKIP() << "four-thread rule";
  struct Case {
    std::int64_t history;  // wrong predictions before this one (this one is wrong too)
    std::int64_t local_after, selector_after;
  };
  // Local 1 (its bit 1 says not taken), global 1, selector 2: y = 1 and the
  // global bit right, so the tables were wrong on bit 1 of the local entry.
  for (const Case& k : {Case{2, 0x1, 0x3}, Case{3, 0x3, 0x2}}) {
    SCOPED_TRACE(k.history);
    restart();
    tables(1, 1, 2);
    entry().ctr = (1 << k.history) - 1;
    model::inst* b = executed(10, 1);
    EXPECT_EQ(confid(b), 1);
    EXPECT_EQ(b->w, k.history + 1);
    EXPECT_EQ(bru->BHT[kIx.b].ctr, k.local_after);
    EXPECT_EQ(bru->ARB[kIx.a].arb, k.selector_after);
  }
}

TEST_F(Bcp8Execution, AnOutcomeOtherThanTakenOrNotTakenIsARuntimeError) {
  model::inst* b = executed(10, 2);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        confid(b);
      },
      testing::ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

}  // namespace
}  // namespace branch_test
