// The queue methods: the dump, the ownership check, the clean-up of the
// streams that track a line, the touch-table clean-ups and the issue gate.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/lsu/streams/streams_fixture.hpp"

namespace streams_test {
namespace {

class QueueTest : public StreamsTest {
 protected:
  // Fills a valid entry whose upper address 0x7 equals the addr_b that the clean-up tests put in
  // the record. The time stamp is 40 + s, so entry 2 prints 42 and entry 4 holds 44. The returned
  // reference lets a caller change one field, such as tag2, to build a near miss.
  model::Tessel_prq_tag& live(int s, std::int64_t line, std::int64_t store) {
    model::Tessel_prq_tag& e = prq(s);
    e.valid = 1;
    e.tstamp = 40 + s;
    e.l_addr = line;
    e.tag2 = 0x7;
    e.store = store;
    return e;
  }
};

int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  // The search resumes one character after a hit, so overlapping matches count as well.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(QueueTest, TheDumpOfAnEmptyQueuePrintsEveryEntryAsInvalid) {
  testing::internal::CaptureStderr();
  run(m::fx_unit::tessel_look_at_prq_inst);
  const std::string out = testing::internal::GetCapturedStderr();
  // With position 0, rfind can match at the very start alone, so this is a starts-with test.
  EXPECT_EQ(out.rfind("     Tessel_prq entries \n", 0), 0u);
  EXPECT_EQ(count_of(out, " valid 0 "), kStreams);
  // One line for the header and one per entry.
  EXPECT_EQ(count_of(out, "\n"), kStreams + 1);
}

TEST_F(QueueTest, TheDumpPrintsAddressesAndStridesInBytes) {
  // The line number is scaled by 128 and printed in hex: 0x123 << 7 is 0x9180. The stride goes by
  // 32 bytes and prints in decimal: 4 * 32 is 128.
  model::Tessel_prq_tag& e = live(2, 0x123, 1);
  e.stride = 4;
  e.parent_trace = 1;
  testing::internal::CaptureStderr();
  run(m::fx_unit::tessel_look_at_prq_inst);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      out.find("   entry  2 valid 1 tstamp       42 addr     9180 dir 0 parent        0 store 1 stride    128 "
               "dcbt 0 protect 0 updating 0 confirms   0 shadow 0 lhs 0 L1t    0 L2t    0 trace    1 lpar    0 \n"),
      std::string::npos)
      << out;
}

TEST_F(QueueTest, OwnershipNeedsTheSameIdAndThread) {
  prq(3).parent_id = 77;
  prq(3).parent_trace = 1;
  rec->stream = 3;
  rec->id = 77;
  struct Case {
    std::int64_t trace;
    bool mine;
  } cases[] = {{1, true}, {0, false}};
  // Counter 80 is not reset between the cases, so the expected count runs on: 0 after the matching
  // thread, 1 after the other.
  std::int64_t lost = 0;
  for (const Case& k : cases) {
    rec->trace = k.trace;
    rec->a = 5;  // the result word stands in the agent, not the scratch
    run(m::fx_unit::check_my_stream_inst);
    if (!k.mine) ++lost;
    EXPECT_EQ(fdcp(80), lost) << k.trace;
  }
}

TEST_F(QueueTest, TheDuplicateCleanUpClearsItsOwnEntryAndEveryDuplicateOnePerScan) {
  live(1, 0x200, 0);
  live(4, 0x200, 1);
  live(6, 0x200, 0).tag2 = 0x8;  // another upper address
  live(7, 0x201, 0);             // another line
  // A mark and its row count are set together, since bad_row_counts compares the two. The mark
  // stands in stream 4's column, so the zero row count below shows that clearing a duplicate
  // empties its touch column too.
  l1->L1_offset[0][4].want = 1;
  l1->L1_line_offsets[0].count = 1;
  rec->stream = 1;  // a load stream matches streams of either kind
  rec->addr = 0x200 << 7;
  rec->addr_b = 0x7;
  rec->access = 1;
  run(m::fx_unit::tessel_clear_duplicate_stream_inst);
  // The record comes back with the number of the duplicate instead of the 1 it went in with.
  EXPECT_EQ(rec->stream, 4);
  EXPECT_EQ(prq(1).valid, 0);
  EXPECT_EQ(prq(4).valid, 0);
  EXPECT_EQ(prq(6).valid, 1);
  EXPECT_EQ(prq(7).valid, 1);
  EXPECT_EQ(fdcp(55), 1);
  EXPECT_EQ(fdcp(56), 1);
  EXPECT_EQ(st->FDCP_count[0].count, 2);  // each cleared stream logged
  EXPECT_EQ(l1->L1_line_offsets[0].count, 0);
  EXPECT_TRUE(bad_row_counts().empty());
  // 44 is 40 + 4 from live(): with four threads the clean-up drops the valid bit and leaves the
  // stamp, otherwise the stamp becomes zero.
  const std::int64_t four_threads_keep_tstamp = CORVANE_THREADS == 4 ? 44 : 0;
  EXPECT_EQ(prq(4).tstamp, four_threads_keep_tstamp);
}

TEST_F(QueueTest, AStoreStreamMatchesOnlyStoreStreamsAndNoMatchLeavesTheStream) {
  live(2, 0x300, 1);
  live(3, 0x300, 0);
  rec->stream = 2;
  rec->addr = 0x300 << 7;
  rec->addr_b = 0x7;
  // Access 0 narrows the match to entries with store set, so entry 3 survives although its line
  // and upper address are the same.
  rec->access = 0;
  run(m::fx_unit::tessel_clear_duplicate_stream_inst);
  EXPECT_EQ(rec->stream, 2);
  EXPECT_EQ(prq(2).valid, 0);
  EXPECT_EQ(prq(3).valid, 1);
  rec->addr = 0x301 << 7;
  testing::internal::CaptureStderr();
  run(m::fx_unit::tessel_clear_duplicate_stream_inst);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rec->stream, 2);
  EXPECT_EQ(fdcp(56), 1);
}

TEST_F(QueueTest, TheTouchCleanUpsEmptyOneColumnAndKeepTheRowCounts) {
  // Both streams mark the same rows, so clearing stream 5 has to take a count from 2 to 1; a
  // clean-up that zeroed the row would be noticed.
  for (int s : {2, 5}) {
    for (int r : {0, kL1Rows - 1}) l1->L1_offset[r][s].want = 1;
    for (int r : {3, kL2Rows - 1}) l1->L2_offset[r][s].want = 1;
    l1->L1_base_addr[s].addr = l1->L2_base_addr[s].addr = 0x4000;
  }
  for (int r : {0, kL1Rows - 1}) l1->L1_line_offsets[r].count = 2;
  for (int r : {3, kL2Rows - 1}) l1->L2_line_offsets[r].count = 2;
  rec->stream = 5;
  run(m::fx_unit::tessel_clear_L1_prefetches_inst);
  run(m::fx_unit::tessel_clear_L2_prefetches_inst);
  EXPECT_TRUE(bad_row_counts().empty());
  EXPECT_EQ(l1->L1_line_offsets[kL1Rows - 1].count, 1);
  EXPECT_EQ(l1->L2_line_offsets[3].count, 1);
  EXPECT_EQ(l1->L1_base_addr[5].addr, 0);
  EXPECT_EQ(l1->L2_base_addr[5].addr, 0);
  EXPECT_EQ(l1->L2_base_addr[2].addr, 0x4000);
  EXPECT_EQ(l1->L1_offset[0][2].want, 1);
}

TEST_F(QueueTest, TheIssueGateLetsOnePrefetchThroughACycle) {
  run_cycles(1);  // from cycle 1: cycle 0 is the gate's start value
  // The two agents are alive together and need different stream numbers, hence a second record.
  model::inst* other = kept_record<model::inst>();
  rec->stream = 1;
  other->stream = 2;
  start_on_record(m::fx_unit::tessel_test_prefetch_issue_inst);
  T_inject(other, fxu, model::method_fn(m::fx_unit::tessel_test_prefetch_issue_inst), 1.0);
  run_cycles(1);
  // The field reads 1 in cycle 1 and 2 in cycle 2, so it follows the cycle of the last prefetch
  // let through; a first pass in cycle 0 would look like one already made.
  EXPECT_EQ(l1->prefetches_this_cycle, 1);
  EXPECT_EQ(fdcp(30), 1);  // the second stream waits a cycle
  run_cycles(1);
  EXPECT_EQ(l1->prefetches_this_cycle, 2);
  EXPECT_EQ(prq(1).issue, 0);
  EXPECT_EQ(prq(2).issue, 1);
  run_cycles(1);
  EXPECT_EQ(prq(2).issue, 0);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
}

}  // namespace
}  // namespace streams_test
