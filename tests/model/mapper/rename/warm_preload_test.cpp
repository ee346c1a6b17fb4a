// The warm preload of the register cache, for both classes: the way it
// takes, the answers false that change nothing, the rename entry it marks,
// the fill, its debug line and the states it refuses.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

constexpr bool kOne = kThreads == 1;

// The parameter picks the class, true for GPR and false for FPR; the accessors below hide the
// choice, so each test body serves both.
class PreloadTest : public RenameTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    run_cycles(5);  // the preload runs in cycle 5
    gpr = GetParam();
  }

  // Group 3: table half 1 (the one-thread build's single table).
  static constexpr std::int64_t kGroup = kOne ? 0 : 3;
  // Group 3 belongs to the second half of the tables, so a preload that used the group number
  // itself as the index would miss the row checked here.
  static constexpr int kHalf = kOne ? 0 : 1;

  model::MethodId method() const { return gpr ? mm::test_preload_amc_gpr_inst : mm::test_preload_amc_fpr_inst; }
  // Returns the two ways of row 5, the row that preload_op() asks for; both classes use the same
  // way type.
  model::Amc_gpr_tag (&row())[2] { return (gpr ? map_->amc_gpr : map_->amc_fpr)[kHalf][5]; }
  model::Rename_entry_tag& entry(int i) { return gpr ? map_->gpr_rename[kHalf][i] : map_->fpr_rename[kHalf][i]; }
  std::int64_t used() const { return (gpr ? map_->gpr_used : map_->fpr_used)[kHalf].count; }
  int pool_size() const {
    return gpr ? static_cast<int>(std::size(map_->gpr_rename[0])) : static_cast<int>(std::size(map_->fpr_rename[0]));
  }

  // An op of thread 1 (0 in the one-thread build) that preloads register 7
  // into row 5; only its class's group word holds the group.
  model::inst* preload_op() {
    model::inst* op = new_op(kOne ? 0 : 1, 0, 640);
    (gpr ? op->trace_grup : op->trace_grup_vsx) = kGroup;
    op->w = 5;
    op->reg = 7;
    return op;
  }

  bool gpr = true;
};

TEST_P(PreloadTest, BothWaysEmptyFillWayOneBackedByTheFirstUnusedEntry) {
  // Entries 0 and 1 are each ruled out by a different word, valid and staged, which leaves entry 2
  // as the first candidate.
  entry(0).valid = 1;
  entry(1).staged = 1;
  entry(2).ready_time = 1000;  // not ready: still taken
  const std::int64_t t = next_cycle();
  const std::int64_t before = used();
  model::inst* op = preload_op();
  EXPECT_EQ(call_on(op, method()), 1);
  EXPECT_EQ(op->y, 1);
  EXPECT_EQ(op->z, 2);
  const model::Rename_entry_tag& e = entry(2);
  EXPECT_EQ(e.arch_reg, 7);
  EXPECT_EQ(e.valid, 1);
  // No op owns a preloaded value: the entry counts as written and issued but names id 0.
  EXPECT_EQ(e.wid, 0);
  EXPECT_EQ(e.written, 1);
  EXPECT_EQ(e.trace_reg, op->trace);
  EXPECT_EQ(e.mru, 1);
  EXPECT_EQ(e.uq_issued, 1);
  EXPECT_EQ(used(), before + 1);
  const model::Amc_gpr_tag& way = row()[1];
  EXPECT_EQ(way.valid, 1);
  EXPECT_EQ(way.reg_amc, 7);
  EXPECT_EQ(way.trace_amc, op->trace);
  EXPECT_EQ(way.trace_grup_amc, kGroup) << "the group value, not its bit";
  EXPECT_EQ(way.tstamp, t + 1);
  EXPECT_EQ(row()[0].valid, 0);
}

TEST_P(PreloadTest, AnOlderValidWayOrAPoolWithoutAnUnstagedFreeEntryAnswersFalseAndChangesNothing) {
  for (const bool full_pool : {false, true}) {
    SCOPED_TRACE(full_pool ? "every free entry staged" : "older way valid");
    restart();
    if (full_pool) {
      // Odd entries are staged and even ones valid, so both reasons for passing over an entry
      // occur across the whole pool.
      for (int i = 0; i < pool_size(); ++i) (i % 2 ? entry(i).staged : entry(i).valid) = 1;
    } else {
      // The way is chosen by age before its valid word is looked at: way 0, stamp 2, is older and
      // occupied, so the answer is false although way 1 is empty.
      cache(row()[0], 3, 0, 2);
      row()[1].tstamp = 9;  // newer, empty
    }
    const model::Amc_gpr_tag way0 = row()[0], way1 = row()[1];
    const std::int64_t before = used();
    EXPECT_EQ(call_on(preload_op(), method()), 0);
    EXPECT_EQ(row()[0].valid, way0.valid);
    EXPECT_EQ(row()[1].valid, way1.valid);
    EXPECT_EQ(row()[1].tstamp, way1.tstamp);
    EXPECT_EQ(used(), before);
    // The entry a wrong preload would most likely have marked: 1 is staged but not valid, and 0 is
    // the first free one when the pool is empty.
    EXPECT_EQ(entry(full_pool ? 1 : 0).arch_reg, 0);
  }
}

TEST_P(PreloadTest, TheDebugLinePrintsInTheWindowWithItsLevels) {
  struct Levels {
    std::int64_t amc, issue;
    bool printed;
  };
  // Either level is enough by itself, amc_debug from 2 or issue_debug from 6; the first case sits
  // one below both.
  for (const Levels l : {Levels{1, 5, false}, Levels{2, 0, true}, Levels{0, 6, true}}) {
    SCOPED_TRACE("amc_debug " + std::to_string(l.amc) + " issue_debug " + std::to_string(l.issue));
    // The expected line names index 0 and cycle 5, which holds on each pass only from a fresh
    // state: an earlier preload would have used up entry 0.
    restart();
    stat_->scroll_begin2 = 0;
    stat_->scroll_end2 = 1000000;
    stat_->amc_debug = l.amc;
    stat_->issue_debug = l.issue;
    testing::internal::CaptureStderr();
    call_on(preload_op(), method());
    const std::string line = std::string(gpr ? "GPR" : "FPR") + " INIT WARM id 640 trace " + (kOne ? "0" : "1") +
                             " reg 7 index 0 at 5.000000\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kScrollPrints && l.printed ? line : "");
  }
}

TEST_P(PreloadTest, AWayThatIsNeitherValidNorEmptyOrNoWayStopsTheRun) {
  // Both stamps are equal, and a tie goes to way 1, so the bad valid word is put there.
  row()[1].valid = 2;
  call_next_cycle(preload_op(), method());
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
  // The exit happened in the child process of EXPECT_EXIT; here the scheduled call is still
  // pending and the bad way still set, so the state is rebuilt.
  restart();
  // 4294967296 is 2^32. With both stamps that high the search for the oldest way finds none, the
  // second state that must stop the run.
  row()[0].tstamp = row()[1].tstamp = 4294967296;  // both above the search bound
  call_next_cycle(preload_op(), method());
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

INSTANTIATE_TEST_SUITE_P(Classes, PreloadTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Gpr" : "Fpr"; });

}  // namespace
}  // namespace rename_test
