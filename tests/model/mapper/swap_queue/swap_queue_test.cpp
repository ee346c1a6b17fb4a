// Swaps on the shipped two-thread core with both threads in thread group 0, so
// that start-up leaves each thread's FPRs 0 to 31 in the SAR: the request is
// made by dispatch's source mapping, and the swap agent is followed cycle by
// cycle through its queue, bank check, bank read and final step, with its
// outcomes (install, hit, duplicate, swap rtag) and its kills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fixture/milestones.hpp"
#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;
using fixture::Milestones;

constexpr std::int64_t kPending = 1000, kCancelled = 1001;
// FPR 5 of thread 0: row 5, SAR bank 5. The row's way 1 holds thread 1's FPR
// 53 since start-up; it is made the least recent way, the victim.
constexpr int kReg = 5, kRow = 5, kBank = 5, kVictimWay = 1, kVictimReg = 53;

class SwapTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    group_rule(0);
    start_up();
    run_cycles(8);
    map_->amc_fpr[0][kRow][0].tstamp = 5;
    map_->amc_fpr[0][kRow][kVictimWay].tstamp = 3;
    for (int i = 0; i < static_cast<int>(std::size(map_->fpr_rename[0])); ++i) {
      const model::Rename_entry_tag& e = map_->fpr_rename[0][i];
      if (e.valid == 1 && e.arch_reg == kVictimReg && e.trace_reg == 1) victim_entry_ = i;
    }
    ASSERT_GE(victim_entry_, 0);
  }

  // Maps FPR `reg` of thread 0 as source 0 of an op, as dispatch does, in the
  // next cycle; the register is only in the SAR, so the op asks for a swap.
  model::inst* request(std::int64_t id = 500, int reg = kReg) {
    model::inst* op = new_op(0, 0, id);
    op->reg = 100 + reg;
    op->j = 0;
    call_next_cycle(op, mm::setup_read_dependency_inst);
    return op;
  }

  static model::Swap_mailbox_tag& mailbox(const model::inst* op) {
    return *static_cast<model::Swap_mailbox_tag*>(op->read[0].swap_box.addr);
  }

  model::Amc_gpr_tag& way(int w) { return map_->amc_fpr[0][kRow][w]; }
  // The ways of its row (thread 0's FPRs below 32 hash to their own number)
  // that hold thread 0's FPR `reg`.
  int ways_holding(int reg) const {
    int n = 0;
    for (const auto& w : map_->amc_fpr[0][reg]) n += w.valid == 1 && w.reg_amc == reg && w.trace_amc == 0;
    return n;
  }
  bool installed(int reg = kReg) const { return ways_holding(reg) == 1; }
  std::int64_t counted(int k) const { return stat_->AMC_stats[0][0][k].count; }
  std::int64_t counted_all(int k) const { return stat_->AMC_stats[0][kThreads][k].count; }

  void debug_on() {
    stat_->amc_debug = 1;
    stat_->scroll_begin2 = 0;
    stat_->scroll_end2 = 1000000;
  }

  // The milestones of op `id` among the swap's own.
  static std::vector<std::int64_t> marks_of(Milestones& marks, std::int64_t id) {
    std::vector<std::int64_t> found;
    for (const auto& [context, value] : marks.read())
      if (context == id && value >= 802 && value <= 839) found.push_back(value);
    return found;
  }

  int victim_entry_ = -1;  // the rename entry that holds the victim's value since start-up
};

TEST_F(SwapTest, AnUnopposedSwapChecksAfterItsQueueReadsFourCyclesLaterAndInstallsInTheNext) {
  Milestones marks;
  const std::int64_t t0 = next_cycle();
  model::inst* op = request();
  run_cycles(1);
  ASSERT_EQ(op->read[0].swap_requested, 1);
  ASSERT_EQ(map_->swap_queue_used[0].used, 1);
  const std::int64_t T = t0 + 5;  // 4 cycles of queue, the reservation, its check
  const int a = victim_entry_;
  run_until(T - 1);
  EXPECT_EQ(map_->swap_queue_used[0].used, 1);
  EXPECT_EQ(map_->swap_queue_sync[0].sync, 1) << "the reservation stage is held";
  run_until(T);
  EXPECT_EQ(map_->swap_queue_used[0].used, 0);
  EXPECT_EQ(map_->swap_queue_sync[0].sync, 0);
  run_until(T + 3);
  EXPECT_NE(map_->fpr_sar_bank_used[kBank][(T + 4) & 15].xtime_read, T + 4);
  run_until(T + 4);
  EXPECT_EQ(map_->fpr_sar_bank_used[kBank][(T + 4) & 15].xtime_read, T + 4);
  EXPECT_EQ(map_->vrf_swap, 1);
  EXPECT_FALSE(installed());
  EXPECT_EQ(mailbox(op).new_index, kPending);
  run_until(T + 5);

  // The victim's value went to its SAR entry; its rename entry holds FPR 5.
  const model::Rename_entry_tag& out = map_->fpr_sar[1][kVictimReg];
  EXPECT_EQ(out.arch_reg, kVictimReg);
  EXPECT_EQ(out.trace_reg, 1);
  EXPECT_EQ(out.stop_dealloc, 1);
  EXPECT_EQ(out.not_in_amc, 1);
  EXPECT_EQ(map_->fpr_arch[1][kVictimReg].index, 100000);
  const model::Rename_entry_tag& in = map_->fpr_rename[0][a];
  EXPECT_EQ(in.arch_reg, kReg);
  EXPECT_EQ(in.trace_reg, 0);
  EXPECT_EQ(in.number, a);
  EXPECT_EQ(in.not_in_amc, 0);
  EXPECT_EQ(in.stop_dealloc, 0);
  EXPECT_EQ(in.locked, T + 9);
  const model::Amc_gpr_tag& w = way(kVictimWay);
  EXPECT_EQ(w.reg_amc, kReg);
  EXPECT_EQ(w.trace_amc, 0);
  EXPECT_EQ(w.tstamp, T + 5);
  EXPECT_EQ(w.locked, T + 9);
  EXPECT_EQ(w.usage, 1);
  EXPECT_EQ(map_->swap_duplicate[0][1][kReg].xtime, T + 9);
  EXPECT_EQ(map_->swap_duplicate[0][1][kReg].index, a);
  EXPECT_EQ(mailbox(op).new_index, a);
  EXPECT_EQ(mailbox(op).new_index_time, T + 8);
  EXPECT_EQ(counted(1), 1) << "an FPR swap started";
  EXPECT_EQ(counted_all(1), 1);
  EXPECT_EQ(counted(8), 1) << "its victim's bank write passed";
  EXPECT_EQ(agents_with_data(model::inst::kTypeId), 0) << "the swap ended";
  if (kScrollPrints) EXPECT_THAT(marks_of(marks, 500), testing::ElementsAre(802, 833));
}

TEST_F(SwapTest, TheLinesOfASwapNameItsStagesAndCycles) {
  if (!kScrollPrints) GTEST_SKIP() << "debug lines";
  debug_on();
  const std::int64_t t0 = next_cycle();
  request();
  testing::internal::CaptureStderr();
  run_cycles(11);
  const std::string err = testing::internal::GetCapturedStderr();
  const auto at = [](std::int64_t c) { return " at " + std::to_string(c) + ".000000\n"; };
  const std::int64_t T = t0 + 5;
  for (const std::string& line : {"In swap queue - id 500 -trace 0 trace_grup 0 reg 5" + at(t0),
                                  "ORDER in swap queue y 1000 - id 500 -trace 0 trace_grup 0 reg 5" + at(t0 + 1),
                                  "RESERVED FPR BANK fpr_sar_bank_read[5][" + std::to_string(T + 1) +
                                      "] - id 500 -trace 0 reg 5" + at(T - 1),
                                  "COUNT OUT swap queue count - id 500 -trace 0 trace_grup 0 reg 5 x 4" + at(T),
                                  "PASS SAR READ BANK sar_bank_used[5][" + std::to_string(T + 4) +
                                      "] - id 500 -trace 0 reg 5" + at(T + 4),
                                  "CASTOUT AMC fpr - id 500 -trace 0 reg 5 SWAP_STATUS 10 both" + at(T + 5),
                                  "CMPL swap queue FPR - id 500 -trace 0 reg 5 amc_gpr[5][1] new_index " +
                                      std::to_string(victim_entry_) + at(T + 5)})
    EXPECT_NE(err.find(line), std::string::npos) << line;
}

TEST_F(SwapTest, TwoSwapsOfOneGroupPassTheirChecksOneAfterTheOther) {
  const std::int64_t t0 = next_cycle();
  model::inst* first = request(500, 5);
  model::inst* second = request(501, 6);
  run_cycles(1);
  ASSERT_EQ(map_->swap_queue_used[0].used, 2);
  std::vector<std::int64_t> checks;  // the cycles in which the count fell
  for (std::int64_t c = t0 + 1, used = 2; c <= t0 + 20; ++c) {
    run_until(c);
    for (; used > map_->swap_queue_used[0].used; --used) checks.push_back(c);
  }
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0], t0 + 5);
  EXPECT_GE(checks[1], checks[0] + 1);
  EXPECT_EQ(mailbox(first).new_index_time, checks[0] + 8);
  EXPECT_EQ(mailbox(second).new_index_time, checks[1] + 8);
  EXPECT_TRUE(installed(5));
  EXPECT_TRUE(installed(6));
}

TEST_F(SwapTest, ASwapWhoseSlotTheOtherGroupSquashesReservesAgainInTheSameCycle) {
  Milestones marks;
  debug_on();
  const std::int64_t t0 = next_cycle();
  model::inst* op = request();
  run_until(t0 + 4);
  model::Gpr_sar_bank_read_tag& slot = map_->fpr_sar_bank_read[kBank][(t0 + 6) & 15];
  ASSERT_EQ(slot.iid, 500);
  slot = {t0 + 6, 900, 1, 1};
  testing::internal::CaptureStderr();
  run_until(t0 + 5);
  const std::string err = testing::internal::GetCapturedStderr();
  const model::Gpr_sar_bank_read_tag& again = map_->fpr_sar_bank_read[kBank][(t0 + 7) & 15];
  EXPECT_EQ(again.xtime_read, t0 + 7);
  EXPECT_EQ(again.iid, 500);
  EXPECT_EQ(map_->swap_queue_used[0].used, 1);
  run_until(t0 + 6);
  EXPECT_EQ(map_->swap_queue_used[0].used, 0) << "the check a cycle later holds";
  run_until(t0 + 11);
  EXPECT_EQ(mailbox(op).new_index_time, t0 + 14);
  if (kScrollPrints) {
    EXPECT_NE(err.find("WAIT swap queue BANK - id 500 -trace 0 trace_grup 0 reg 5 at " + std::to_string(t0 + 5)),
              std::string::npos);
    EXPECT_THAT(marks_of(marks, 500), testing::ElementsAre(838, 802, 833));
  }
}

// The record of an earlier swap of the register, valid through `until`
// (relative to the check), as it stands when the swap reaches its bank read.
struct Record {
  std::int64_t until;
  std::int64_t status;
  bool read_skipped;
  std::int64_t answer;  // -1: the swap's own install
};

class SwapRecordTest : public SwapTest, public testing::WithParamInterface<Record> {};

TEST_P(SwapRecordTest, AValidRecordSkipsTheBankReadAndAtTheFinalStepAnswersForTheSwap) {
  const Record& r = GetParam();
  const std::int64_t t0 = next_cycle();
  model::inst* op = request();
  const std::int64_t T = t0 + 5;
  map_->swap_duplicate[0][1][kReg] = {T + r.until, r.status, 77};
  run_until(T + 5);
  EXPECT_EQ(map_->fpr_sar_bank_used[kBank][(T + 4) & 15].xtime_read == T + 4, !r.read_skipped);
  EXPECT_EQ(map_->vrf_swap, r.read_skipped ? 0 : 1);
  EXPECT_EQ(installed(), r.answer < 0);
  EXPECT_EQ(mailbox(op).new_index, r.answer < 0 ? victim_entry_ : r.answer);
  EXPECT_EQ(mailbox(op).new_index_time, T + 8);
  // The report's "swap dup pass ANY" (74) and "swap dup fail ANY" (73).
  EXPECT_EQ(counted(74), r.answer >= 0 && r.status == 1 ? 1 : 0);
  EXPECT_EQ(counted(73), r.status == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, SwapRecordTest,
                         testing::Values(Record{3, 1, false, -1},          // over before the bank read
                                         Record{4, 1, true, -1},           // over before the final step
                                         Record{5, 1, true, 77},           // a duplicate that passed
                                         Record{5, 0, true, kCancelled}));  // a duplicate that failed

TEST_F(SwapTest, ASecondSwapOfTheRegisterAnswersWithTheFirstOnesEntry) {
  model::inst* first = request(500);
  run_cycles(1);
  model::inst* second = request(501);
  run_cycles(20);
  ASSERT_EQ(second->read[0].swap_requested, 1);
  EXPECT_EQ(mailbox(second).new_index, mailbox(first).new_index);
  EXPECT_GE(mailbox(second).new_index_time, mailbox(first).new_index_time + 1) << "its check a cycle later at least";
  EXPECT_EQ(counted(74), 1) << "a duplicate that passed";
  EXPECT_EQ(ways_holding(kReg), 1) << "installed once";
}

struct Hit {
  std::int64_t id;
  bool with_entries;
  int answer;  // an entry of the table below; -1: none
};

class SwapHitTest : public SwapTest, public testing::WithParamInterface<Hit> {};

TEST_P(SwapHitTest, ARegisterFoundInTheCacheAnswersWithTheEntryThatHoldsIt) {
  const Hit& h = GetParam();
  const std::int64_t t0 = next_cycle();
  model::inst* op = request(h.id);
  run_cycles(1);
  const std::int64_t T = t0 + 5;
  // Free entries of the pool take the register's values: wid 10, 20, 20
  // (the later index wins the tie) and 600 (younger than op 500).
  std::vector<int> entries;
  for (int i = 0; i < static_cast<int>(std::size(map_->fpr_rename[0])) && entries.size() < 4; ++i)
    if (map_->fpr_rename[0][i].valid == 0) entries.push_back(i);
  if (h.with_entries) {
    const std::int64_t wids[] = {10, 20, 20, 600};
    for (int k = 0; k < 4; ++k) hold_value(map_->fpr_rename[0][entries[k]], kReg, 0, wids[k]);
  }
  cache(way(0), kReg, 0, 2);
  run_until(T + 5);
  const std::int64_t expected = h.answer < 0 ? kPending : entries[h.answer];
  EXPECT_EQ(mailbox(op).new_index, expected);
  EXPECT_EQ(mailbox(op).new_index_time, h.answer < 0 ? 0 : T + 8);
  EXPECT_EQ(map_->swap_duplicate[0][1][kReg].xtime, h.answer < 0 ? 0 : T + 9);
  EXPECT_EQ(way(0).tstamp, T + 5);
  EXPECT_EQ(way(kVictimWay).reg_amc, kVictimReg) << "no victim";
  EXPECT_EQ(counted(4), 1);
}

INSTANTIATE_TEST_SUITE_P(Holders, SwapHitTest,
                         testing::Values(Hit{500, true, 2},         // the youngest older, the later on a tie
                                         Hit{800000001, true, 0},   // past the traced ids: the oldest
                                         Hit{500, false, -1}));     // none: no answer

struct Rtag {
  const char* name;
  bool empty_way;     // else a valid victim whose rename entry is gone
  bool rtag_ready;
};

class SwapRtagTest : public SwapTest, public testing::WithParamInterface<Rtag> {};

TEST_P(SwapRtagTest, AVictimWithoutItsRenameEntryTakesTheSwapRtag) {
  const Rtag& r = GetParam();
  // A swap in the queue's recent past keeps the group's rtag filled.
  if (r.rtag_ready)
    for (auto& u : map_->swap_queue_used_delay[0]) u.used = 1;
  const std::int64_t t0 = next_cycle();
  model::inst* op = request();
  const std::int64_t T = t0 + 5;
  if (r.empty_way)
    way(kVictimWay).valid = 0;
  else
    map_->fpr_rename[0][victim_entry_].valid = 0;
  run_until(T + 4);
  const std::int64_t rtag = map_->fpr_swap_rtag[0].index;
  ASSERT_EQ(rtag != 1000, r.rtag_ready);
  run_until(T + 5);
  EXPECT_EQ(map_->fpr_swap_rtag[0].index, 1000);
  EXPECT_EQ(map_->fpr_swap_rtag[0].fill_time, T + 11);
  if (r.rtag_ready) {
    EXPECT_EQ(mailbox(op).new_index, rtag);
    EXPECT_EQ(map_->fpr_rename[0][rtag].arch_reg, kReg);
    EXPECT_TRUE(installed());
    EXPECT_EQ(map_->fpr_sar[1][kVictimReg].not_in_amc, 1) << "the way's last register lives in the SAR";
    EXPECT_EQ(map_->fpr_arch[1][kVictimReg].index, 100000);
  } else {
    EXPECT_EQ(mailbox(op).new_index, kCancelled);
    EXPECT_EQ(counted(54), 1);
    EXPECT_FALSE(installed());
  }
  EXPECT_EQ(mailbox(op).new_index_time, T + 8);
}

INSTANTIATE_TEST_SUITE_P(Victims, SwapRtagTest,
                         testing::Values(Rtag{"NoRename", false, true}, Rtag{"NoRenameNoRtag", false, false},
                                         Rtag{"EmptyWay", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A conflict set up for the swap's cycles (T its check); `reason` 0: none,
// the swap installs.
struct Conflict {
  const char* name;
  std::function<void(model::mapper&, std::int64_t T)> set_up;
  int reason;
  int milestone;
};

class SwapKillTest : public SwapTest, public testing::WithParamInterface<Conflict> {};

TEST_P(SwapKillTest, AConflictCancelsTheSwapWithItsReason) {
  const Conflict& k = GetParam();
  Milestones marks;
  const std::int64_t t0 = next_cycle();
  model::inst* op = request();
  const std::int64_t T = t0 + 5;
  k.set_up(*map_, T);
  run_until(T + 5);
  const std::vector<std::int64_t> swap_marks = marks_of(marks, 500);
  EXPECT_EQ(agents_with_data(model::inst::kTypeId), 0);
  EXPECT_EQ(mailbox(op).new_index_time, T + 8);
  if (k.reason == 0) {
    EXPECT_TRUE(installed());
    return;
  }
  EXPECT_EQ(mailbox(op).new_index, kCancelled);
  EXPECT_FALSE(installed());
  EXPECT_EQ(counted(k.reason), 1);
  EXPECT_EQ(counted_all(k.reason), 1);
  if (kScrollPrints) {
    ASSERT_FALSE(swap_marks.empty());
    EXPECT_EQ(swap_marks.back(), k.milestone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conflicts, SwapKillTest,
    testing::Values(
        Conflict{"ReadPortTaken", [](model::mapper& m, std::int64_t T) {
                   m.fpr_sar_bank_used[kBank][(T + 4) & 15].xtime_read = T + 4;
                 }, 6, 805},
        Conflict{"ReadPortSixteenCyclesBefore", [](model::mapper& m, std::int64_t T) {
                   m.fpr_sar_bank_used[kBank][(T + 4) & 15].xtime_read = T - 12;
                 }, 0, 0},
        Conflict{"CastoutQueued", [](model::mapper& m, std::int64_t) {
                   m.castout_queue[3] = {77, 0, kReg, 1, 0, 0};
                 }, 51, 809},
        Conflict{"CastoutOfTheGprTwin", [](model::mapper& m, std::int64_t) {
                   m.castout_queue[3] = {77, 0, kReg, 0, 0, 0};
                 }, 0, 0},
        Conflict{"RowBusy", [](model::mapper& m, std::int64_t T) {
                   m.amc_row_busy_fpr[0][kRow][(T + 5) & 15] = {T + 5, 2};
                 }, 56, 829},
        Conflict{"RowUsedOnce", [](model::mapper& m, std::int64_t T) {
                   m.amc_row_busy_fpr[0][kRow][(T + 5) & 15] = {T + 5, 1};
                 }, 0, 0},
        Conflict{"VictimLocked", [](model::mapper& m, std::int64_t T) {
                   m.amc_fpr[0][kRow][kVictimWay].locked = T + 5;
                 }, 72, 834},
        Conflict{"VictimUnlockedThisCycle", [](model::mapper& m, std::int64_t T) {
                   m.amc_fpr[0][kRow][kVictimWay].locked = T + 4;
                 }, 0, 0},
        // FPR 53 of the swap's thread 0 hashes to row 21: bank 5.
        Conflict{"VictimWritePortTaken", [](model::mapper& m, std::int64_t T) {
                   m.fpr_sar_bank_used[kBank][(T + 5) & 15].xtime_write = T + 5;
                 }, 6, 805}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwapTest, AVictimBankFailureRecordsTheFailureForTheNextSwapOfTheRegister) {
  const std::int64_t t0 = next_cycle();
  request(500);
  const std::int64_t T = t0 + 5;
  map_->fpr_sar_bank_used[kBank][(T + 5) & 15].xtime_write = T + 5;
  run_cycles(1);
  model::inst* second = request(501);
  run_until(T + 5);
  EXPECT_EQ(map_->swap_duplicate[0][1][kReg].xtime, T + 9);
  EXPECT_EQ(map_->swap_duplicate[0][1][kReg].status, 0);
  run_until(T + 7);
  EXPECT_EQ(mailbox(second).new_index, kCancelled);
  EXPECT_EQ(counted(73), 1) << "a duplicate that failed";
  EXPECT_FALSE(installed());
}

struct Gone {
  const char* name;
  std::int64_t owner;  // the mailbox's iid once the requester has left
};

class SwapGoneTest : public SwapTest, public testing::WithParamInterface<Gone> {};

TEST_P(SwapGoneTest, ARequesterThatLeftGetsNoAnswerButTheValueIsInstalled) {
  const std::int64_t t0 = next_cycle();
  model::inst* op = request();
  run_cycles(1);
  mailbox(op).iid = GetParam().owner;
  run_until(t0 + 10);
  EXPECT_TRUE(installed());
  EXPECT_EQ(mailbox(op).new_index, kPending);
  EXPECT_EQ(mailbox(op).new_index_time, 0);
  EXPECT_EQ(mailbox(op).iid, GetParam().owner);
}

INSTANTIATE_TEST_SUITE_P(Requesters, SwapGoneTest,
                         testing::Values(Gone{"Freed", 0}, Gone{"Reused", 612}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwapTest, ADualIssueOpLogsItsSwapAndLearnsItsEnd) {
  for (auto& e : map_->swap_dual_issue) e.tstamp = 5;
  map_->swap_dual_issue[4] = {500, 0, 9, 0, 3};  // the op's earlier swap: cleared
  map_->swap_dual_issue[10].tstamp = map_->swap_dual_issue[20].tstamp = 0;
  const std::int64_t t0 = next_cycle();
  model::inst* op = new_op(0, 0, 500);
  op->reg = 100 + kReg;
  op->access = 2;
  op->arch_id = 9;
  call_next_cycle(op, mm::setup_read_dependency_inst);
  run_cycles(1);
  const model::Swap_dual_issue_tag& e = map_->swap_dual_issue[20];  // the least recent, the later on ties
  EXPECT_EQ(e.iid, 500);
  EXPECT_EQ(e.aarch_id, 9);
  EXPECT_EQ(e.tstamp, t0);
  EXPECT_EQ(e.new_index_time, 0);
  EXPECT_EQ(map_->swap_dual_issue[4].iid, 0);
  EXPECT_EQ(map_->swap_dual_issue[4].tstamp, 0);
  run_until(t0 + 10);
  EXPECT_EQ(e.new_index_time, t0 + 13);
}

TEST_F(SwapTest, ASarEntryOfAnotherThreadStopsTheRunAtTheFinalStep) {
  request();
  run_cycles(1);
  map_->fpr_sar[0][kReg].trace_reg = 1;
  EXPECT_EXIT(run_cycles(12), testing::ExitedWithCode(1),
              "ERROR: id 500 trace 0 trace_grup 0 doing swap and found fpr_sar.trace_reg != trace at [0-9.]+\n"
              "reg = 5 fpr_sar.reg = 5 trace = 0 fpr_sar.trace_reg = 1\n");
}

}  // namespace
}  // namespace rename_test
