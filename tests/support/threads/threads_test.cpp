#include <gtest/gtest.h>

#include <memory>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/stall_counts.hpp"
#include "model/meta/structure_catalog.hpp"
#include "support/threads/kept_thread_groups.hpp"
#include "support/threads/model_functions.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

TEST(ThreadGroups, Rules) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.gps_number_of_traces = 4;
  struct Case {
    int rule;
    int groups[8];       // calc_trace_grup and calc_trace_grup_vsx of threads 0..7
    int fetch_groups[8];  // calc_trace_grup_ifu
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1, 1, 1}},
      {2, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1}},
      {3, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1}},
      {4, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {7, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    p.trace_grup_alg = p.trace_grup_alg_ifu = p.trace_grup_alg_vsx = c.rule;
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(calc_trace_grup(t), c.groups[t]) << c.rule << " " << t;
      EXPECT_EQ(calc_trace_grup_vsx(t), c.groups[t]) << c.rule << " " << t;
      EXPECT_EQ(calc_trace_grup_ifu(t), c.fetch_groups[t]) << c.rule << " " << t;
    }
  }
  p.gps_number_of_traces = 1;  // rule 1: every thread is at least 1 / 2 = 0
  p.trace_grup_alg = 1;
  EXPECT_EQ(calc_trace_grup(0), 1);
}

// The kept groups follow each of the four parameters they depend on, changed
// one at a time between two reads; threads past the kept ones are worked out.
TEST(ThreadGroups, KeptGroupsFollowEachRule) {
  kernel::RunParameters& p = kernel::run_parameters;
  const kernel::RunParameters saved = p;
  auto expect_kept = [](const char* step) {
    for (std::uint64_t t = 0; t <= thread_groups::kKeptThreads; ++t) {
      const thread_groups::Groups g = thread_groups::of(t);
      EXPECT_EQ(g.grup, calc_trace_grup(t)) << step << " " << t;
      EXPECT_EQ(g.ifu, calc_trace_grup_ifu(t)) << step << " " << t;
      EXPECT_EQ(g.vsx, calc_trace_grup_vsx(t)) << step << " " << t;
    }
  };
  p.gps_number_of_traces = 8;
  p.trace_grup_alg = p.trace_grup_alg_ifu = p.trace_grup_alg_vsx = 1;
  expect_kept("all rule 1");
  p.gps_number_of_traces = 2;  // rule 1 splits the threads elsewhere
  expect_kept("traces");
  p.trace_grup_alg = 4;
  expect_kept("trace_grup_alg");
  p.trace_grup_alg_ifu = 2;
  expect_kept("trace_grup_alg_ifu");
  p.trace_grup_alg_vsx = 3;
  expect_kept("trace_grup_alg_vsx");
  EXPECT_EQ(thread_groups::of(9).grup, 4);  // rule 4 past the kept threads
  p = saved;
}

class StallReason : public ::testing::Test {
 protected:
  // Record r of the entry takes part with first reason `reason`.
  void take_part(int r, int iid, int reason) {
    model::Stall_reason_tag& s = entry_->stall_reason[r];
    s.iid = iid;
    s.ggtag = kTag;
    s.op_num = r;
    entry_->finished[r].done = 1;
    s.why[reason].count = 2;
    marks_ |= std::int64_t{1} << r;  // as the counters' writers mark it
  }
  int choose() { return tell_moi(entry_.get(), 0, &cell_, kTag, &marks_); }
  static constexpr int kTag = 7;
  std::unique_ptr<model::Cmpl_tag> entry_ = std::make_unique<model::Cmpl_tag>();
  std::int64_t cell_ = -1;
  std::int64_t marks_ = 0;  // the entry's stall-row marks
};

TEST_F(StallReason, BandKeepsTheEarlierRecord) {
  take_part(0, 11, 9);
  take_part(1, 12, 15);
  EXPECT_EQ(choose(), 9);
  EXPECT_EQ(cell_, 11);
  EXPECT_EQ(entry_->stall_reason[0].why[9].count, 1);
}

TEST_F(StallReason, HigherReasonWinsEitherOrder) {
  take_part(0, 11, 9);
  take_part(1, 12, 20);
  EXPECT_EQ(choose(), 20);
  EXPECT_EQ(cell_, 12);
  entry_ = std::make_unique<model::Cmpl_tag>();
  marks_ = 0;
  take_part(0, 11, 20);
  take_part(1, 12, 9);
  EXPECT_EQ(choose(), 20);
  EXPECT_EQ(cell_, 11);
}

TEST_F(StallReason, NothingChosenLeavesTheCell) {
  take_part(0, 11, 0);       // reason 0 is never chosen
  take_part(1, 12, 30);
  entry_->stall_reason[1].ggtag = kTag + 1;  // another group
  take_part(20, 13, 40);     // beyond the first 16 records
  EXPECT_EQ(choose(), 0);
  EXPECT_EQ(cell_, -1);
}

// The row is tested in blocks: a first counter at a block's edge, in the
// last block or past the blocks is found, a later one does not hide it, and
// an empty row takes no part. With the baseline build and, on a host with
// 32-byte vector stores, the wide one.
TEST_F(StallReason, TheFirstCounterSetIsFoundAnywhereInTheRow) {
  const struct {
    int first, later;  // later -1: none
  } cases[] = {{1, 2},   {7, 8},   {8, 97},  {15, 16}, {23, 24}, {40, 41}, {55, 56},
               {71, 72}, {87, 88}, {95, 96}, {96, 97}, {97, -1}};
  for (const bool wide : {false, true}) {
    if (wide && !host_has_wide_stores()) continue;
    SCOPED_TRACE(wide ? "wide" : "baseline");
    wide_record_writers = wide;
    for (const auto& k : cases) {
      entry_ = std::make_unique<model::Cmpl_tag>();
      marks_ = 0;
      take_part(0, 11, k.first);
      if (k.later >= 0) entry_->stall_reason[0].why[k.later].count = 1;
      take_part(1, 12, 0);
      entry_->stall_reason[1].why[0].count = 0;  // a row without a counter set
      EXPECT_EQ(choose(), k.first) << k.first;
      EXPECT_EQ(cell_, 11) << k.first;
      EXPECT_EQ(entry_->stall_reason[0].why[k.first].count, 1) << k.first;
    }
  }
  wide_record_writers = host_has_wide_stores();
}

// With marks (eight threads) the search passes over a record without its
// mark and takes the mark off a record taking part that it finds empty, but
// not off another group's; the other builds test every record and leave the
// marks alone. Without marks every build tests every record.
TEST_F(StallReason, MarkedRecordsTakePart) {
  take_part(3, 11, 9);
  take_part(5, 12, 30);
  marks_ = std::int64_t{1} << 3;  // record 5 without its mark
  EXPECT_EQ(tell_moi(entry_.get(), 0, &cell_, kTag), 30);
  EXPECT_EQ(cell_, 12);
  EXPECT_EQ(choose(), model::kStallRowMarks ? 9 : 30);
  take_part(7, 13, 0);
  entry_->stall_reason[7].ggtag = kTag + 1;
  entry_->stall_reason[7].why[0].count = 0;
  entry_->stall_reason[3].why[9].count = entry_->stall_reason[5].why[30].count = 0;
  EXPECT_EQ(choose(), 0);
  const std::int64_t kept = std::int64_t{1} << 7 | (model::kStallRowMarks ? 0 : std::int64_t{1} << 3);
  EXPECT_EQ(marks_, kept);
}

TEST_F(StallReason, FlushedMode) {
  EXPECT_EQ(tell_moi(entry_.get(), 1, &cell_, kTag), 100);
  entry_->stall_reason[3].flushed = 5;
  entry_->stall_reason[4].flushed = 6;
  EXPECT_EQ(tell_moi(entry_.get(), 1, &cell_, kTag), 5);
}

TEST(SmallFunctions, FoldedTag) {
  EXPECT_EQ(get_folded_tag(0b1011, 1, 4), 3);
  EXPECT_EQ(get_folded_tag(0b1011, 2, 4), 1);
  EXPECT_EQ(get_folded_tag(0b1011, 1, 0), 0);
  EXPECT_EQ(get_folded_tag(0b110101, 4, 5), 0b0101 ^ 0b11);  // the last chunk is taken whole
  EXPECT_EQ(get_folded_tag(0b1011, 0, 4), 0);
}

TEST(SmallFunctions, LogBase2) {
  const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {255, 7},
                                                 {256, 8}, {65535, 15}, {65536, 16}, {0xFFFFFFFF, 31}};
  for (const auto& [n, log] : cases) EXPECT_EQ(log_base2(n), log) << n;
}

TEST(SmallFunctions, Carries) {
  int c32 = -1, c48 = -1, c16 = -1;
  // base 0x0000FFFF'FFFFFFF0 + 0x10: carries out of bits 31 and 47.
  get_carrys(0x00000000, 0x00010000, 0x10, 0, 0, &c32, &c48, &c16);
  EXPECT_EQ(c32, 1);
  EXPECT_EQ(c48, 1);
  EXPECT_EQ(c16, 0);  // bits 32 to 47: 0xFFFF + 0
  get_carrys(0x00000000, 0x00010000, 0x10, 0, 1, &c32, &c48, &c16);
  EXPECT_EQ(c16, 1);  // the carry-in flag reaches 2^16
  get_carrys(0x1000, 0, 0x10, 0, 0, &c32, &c48, &c16);
  EXPECT_EQ(c32, 0);
  EXPECT_EQ(c48, 0);
  EXPECT_EQ(c16, 0);
  get_carrys(0x1000, 0, 0x10, 0, 1, &c32, &c48, &c16);
  EXPECT_EQ(c16, 0);
}

class WithStat : public ::testing::Test {
 protected:
  void SetUp() override { driver::stat_object = stat_.get(); }
  std::unique_ptr<model::stat_> stat_ = std::make_unique<model::stat_>();
};

TEST_F(WithStat, LogRegsCountsRegistersBelow200) {
  model::Inst_tag r{};
  r.trace = 1;
  r.reg_write_A = 5;
  r.reg_write_B = 105;
  r.reg_write_C = 200;
  log_regs(&r);
  EXPECT_EQ(stat_->REG_WRITE_HISTO[1][0][5].count, 1);
  EXPECT_EQ(stat_->REG_WRITE_HISTO[1][1][5].count, 1);
  r.reg_write_A = 999999999;
  r.reg_write_B = 5;
  log_regs(&r);
  EXPECT_EQ(stat_->REG_WRITE_HISTO[1][0][5].count, 2);
}

TEST_F(WithStat, TlbStatsAccumulates) {
  driver::completed_copy = 3;
  EXPECT_EQ(tlb_stats(0), 1);
  driver::completed_copy = 4;
  tlb_stats(0);
  EXPECT_EQ(tlb_access_totals().count, 2);
  EXPECT_FLOAT_EQ(tlb_access_totals().sum, 7.0f);
  EXPECT_FLOAT_EQ(tlb_access_totals().sum_of_squares, 25.0f);
}

TEST_F(WithStat, AlignmentPassesAndFails) {
  model::stat_& s = *stat_;
  s.alignment_test1 = s.alignment_test2 = s.alignment_test3 = 123456789;
  s.alignment_test4 = s.alignment_test5 = s.alignment_test6 = 123456789;
  test_alignment();
  s.alignment_test2 = 5;
  s.alignment_test6 = 0;
  EXPECT_EXIT(test_alignment(), ::testing::ExitedWithCode(1),
              "ERROR stat structure in T code and C mismatch, value 2/5\n"
              "ERROR stat structure in T code and C mismatch, value 6/0\n");
}

}  // namespace
