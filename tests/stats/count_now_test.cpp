// Completion counting: every completed instruction of a thread counted once,
// in id order, however the completions come.
#include "decode/adapter/histogram.hpp"
#include "stats/count_now.hpp"
#include "tests/stats/stats_fixture.hpp"

namespace {

constexpr std::uint32_t kAdd = 0x7C642A14;  // add 3,4,5

// Each test counts on a thread of its own: the marks of count_now are never
// reset.
class CountNowTest : public StatsTest {
 protected:
  // Instructions 1 to 99 of the thread: single adds, each writing the
  // register of its id.
  void fill(int thread) {
    for (int k = 1; k < 100; ++k) {
      model::Inst_tag& r = readers[thread].I[k];
      r = {};
      r.opcode = 31;
      r.opcode_ext = 266;
      r.image = kAdd;
      r.expand_seq = r.expand_max = 1;
      r.arch_id = k;
      r.trace = thread;
      r.reg_write_A = k;
      r.reg_write_B = r.reg_write_C = 999999999;
    }
  }
  std::int64_t counted(int thread, int id) const { return stat->REG_WRITE_HISTO[thread][0][id].count; }
  long long operations_counted(int thread) {
    long long arch = 0, expanded = 0, fused[kFusedIndices] = {};
    getHistogram(&arch, &expanded, fused, thread);
    return expanded;
  }
};

TEST_F(CountNowTest, TheFirstCallCountsFromIdOneUpToTheIdGiven) {
  fill(1);
  count_now(5, 1);
  EXPECT_EQ(counted(1, 0), 0);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(counted(1, k), 1) << k;
  EXPECT_EQ(counted(1, 5), 0);
  EXPECT_EQ(operations_counted(1), 4);
  count_now(8, 1);
  EXPECT_EQ(counted(1, 5), 1);
  EXPECT_EQ(counted(1, 7), 1);
  EXPECT_EQ(counted(1, 8), 0);
}

TEST_F(CountNowTest, AnIdAtOrBelowTheMarkCountsNothingAndMovesTheMarkBack) {
  fill(2);
  count_now(6, 2);
  count_now(3, 2);
  EXPECT_EQ(counted(2, 3), 1);
  count_now(5, 2);
  EXPECT_EQ(counted(2, 3), 2);
  EXPECT_EQ(counted(2, 4), 2);
  EXPECT_EQ(counted(2, 5), 1);
}

TEST_F(CountNowTest, AWrongPathIdChangesNothing) {
  fill(3);
  // The first wrong-path id and one above it.
  for (const int id : {800000000, 800000001}) {
    count_now(id, 3);
    EXPECT_EQ(counted(3, 1), 0) << id;
  }
  count_now(3, 3);  // still from id 1
  EXPECT_EQ(counted(3, 1), 1);
  EXPECT_EQ(counted(3, 2), 1);
}

TEST_F(CountNowTest, LaterOperationsOfAnExpansionCountUnderTheFirstsOpcode) {
  fill(4);
  model::Inst_tag* ring = readers[4].I;
  for (int k = 1; k <= 2; ++k) {
    ring[k].expand_type = 2;
    ring[k].expand_seq = k;
    ring[k].expand_max = 2;
    ring[k].arch_id = 1;
  }
  ring[2].image = ring[2].opcode = ring[2].opcode_ext = 0;  // counted as an add all the same
  ring[2].arch_id = 2;
  testing::internal::CaptureStderr();
  count_now(3, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING arch_id 2 != arch_id 1 trace 4 id 3\n");
  EXPECT_EQ(operations_counted(4), 2);
}

}  // namespace
