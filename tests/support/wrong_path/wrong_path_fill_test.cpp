// The wrong-path fill of a fetch-group half, mode by mode.
#include <cstring>

#include <gtest/gtest.h>

#include "support/wrong_path/filler.hpp"
#include "tests/support/wrong_path/reader_fixture.hpp"

namespace wrong_path_test {
namespace {

class FillTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    group().fetch_addr = 0x10000048;  // block 0x10000040, word 2
  }

  void mode(std::int32_t send_wg_inst) { kernel::run_parameters.send_wg_inst = send_wg_inst; }

  // A loaded window for thread 0 whose slot k holds an instruction at 0x9000 + 4k.
  void load_window() {
    for (int k = 0; k < kRingSize; ++k) {
      model::Inst_tag& w = reader().Iw[k];
      w.iaddr = 0x9000 + 4 * k;
      w.image = 0x7C000000 + k;
    }
    reader().wg_use = 1;
    kernel::run_parameters.match_wg_addr = 1;
  }

  std::int64_t count(int outcome) { return stat->fetch_wg[0][outcome].count; }
};

TEST_F(FillTest, FillerModeNumbersConsecutiveFillersAtBlockAddresses) {
  mode(0);
  kernel::run_parameters.trace_grup_alg = 2;      // group = thread & 1
  kernel::run_parameters.trace_grup_alg_vsx = 4;  // group = thread >> 1
  group(1).fetch_addr = 0x2008;
  group(1).inst[1].id = 41;
  EXPECT_EQ(fill_with_crap(&reader(1), 2, 0, 0.0), 1);
  EXPECT_EQ(group(1).inst[1].id, 41);
  for (int i = 2; i < 8; ++i) {
    const model::Inst_tag& s = group(1).inst[i];
    EXPECT_EQ(s.id, kFirstId + i - 2);
    EXPECT_EQ(s.iaddr, 0x2000 + 4 * i);
    EXPECT_EQ(s.etype, kFillerEtype);
    EXPECT_EQ(s.trace, 1);
    EXPECT_EQ(s.trace_grup, 1);
    EXPECT_EQ(s.trace_grup_vsx, 0);
    EXPECT_EQ(s.reg_read_A, kNoRegister);
  }
  EXPECT_EQ(driver::wrong_guess_marker[1], kFirstId + 6);
  EXPECT_EQ(driver::wrong_guess_marker[0], kFirstId);
  EXPECT_EQ(stat->fetch_wg[1][0].count, 0);  // no address match in this mode
}

TEST_F(FillTest, FillerModeWritesEveryByteOfTheFillerOverADirtySlot) {
  mode(0);
  kernel::run_parameters.trace_grup_alg = 2;
  for (int i = 0; i < 8; ++i) std::memset(&group(1).inst[i], 0xA5, sizeof(model::Inst_tag));
  group(1).fetch_addr = 0x2000;
  driver::wrong_guess_marker[1] = kFirstId + 40;
  fill_with_crap(&reader(1), 5, 0, 0.0);
  const wrong_path::ThreadStamp stamp = wrong_path::thread_stamp(1);
  for (int i = 5; i < 8; ++i) {
    model::Inst_tag expected;
    std::memset(&expected, 0x5A, sizeof expected);
    wrong_path::put_filler(expected, 1);
    expected.id = kFirstId + 40 + i - 5;
    wrong_path::stamp(expected, stamp);
    expected.iaddr = 0x2000 + 4 * i;
    EXPECT_EQ(std::memcmp(&group(1).inst[i], &expected, sizeof expected), 0) << i;
  }
  EXPECT_EQ(group(1).inst[4].id, static_cast<std::int64_t>(0xA5A5A5A5A5A5A5A5u));  // before the half's start
}

// The register fields are written as two runs: exactly the eight, no
// neighbour of either (branch_and_link and reg_read_A_v around the first,
// arch_id and bcp8 around the second).
TEST(Filler, NamesNoRegisterInExactlyTheEightRegisterFields) {
  model::Inst_tag filler;
  std::memset(&filler, 0xA5, sizeof filler);
  wrong_path::put_filler(filler, 3);
  model::Inst_tag expected;
  std::memset(&expected, 0, sizeof expected);
  expected.trace = 3;
  expected.etype = kFillerEtype;
  expected.expand_seq = expected.expand_max = 1;
  expected.norm_store_forward = 1;
  for (std::int64_t model::Inst_tag::*field :
       {&model::Inst_tag::reg_read_A, &model::Inst_tag::reg_read_B, &model::Inst_tag::reg_read_C,
        &model::Inst_tag::reg_read_D, &model::Inst_tag::reg_read_E, &model::Inst_tag::reg_write_A,
        &model::Inst_tag::reg_write_B, &model::Inst_tag::reg_write_C})
    expected.*field = kNoRegister;
  EXPECT_EQ(std::memcmp(&filler, &expected, sizeof expected), 0);
  EXPECT_EQ(filler.branch_and_link, 0);
  EXPECT_EQ(filler.reg_read_A_v, 0);
  EXPECT_EQ(filler.arch_id, 0);
  EXPECT_EQ(filler.bcp8, 0);
}

TEST_F(FillTest, CounterRestartsOncePastItsTop) {
  mode(0);
  driver::wrong_guess_marker[0] = 999000001;
  fill_with_crap(&reader(), 6, 0, 0.0);
  EXPECT_EQ(group().inst[6].id, kFirstId);
  EXPECT_EQ(group().inst[7].id, kFirstId + 1);
}

TEST_F(FillTest, HalfShapesAndTheIdsOfUnusedSlots) {
  mode(0);
  struct Case {
    int g, h, duble;
    std::int64_t fetch_addr;
    int filled_from, filled_to;  // slots written as fillers, inclusive
    int stamped_to;              // further slots that get the counter as id
  };
  const Case cases[] = {
      {4, 0, 0, 0x100, 0, 3, 7},      // a small group also marks slots 4 to 7
      {8, 8, 2, 0x100, 8, 7, 15},     // duble 2 at a block start: nothing filled
      {8, 8, 2, 0x10C, 8, 10, 15},    // duble 2 at word 3: slots 8 to 10
      {8, 8, 3, 0x100, 8, 11, 15},    // duble 3: half a group
      {8, 8, 1, 0x100, 8, 15, 15},    // duble 1: a whole second half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "g " << c.g << " duble " << c.duble << " addr " << c.fetch_addr);
    kernel::run_parameters.insts_per_fetch_group = c.g;
    group() = model::Decode_buf_save0_tag{};
    group().fetch_addr = c.fetch_addr;
    group().duble = c.duble;
    driver::wrong_guess_marker[0] = kFirstId;
    fill_with_crap(&reader(), 0, c.h, 0.0);
    const std::int32_t after = driver::wrong_guess_marker[0];
    EXPECT_EQ(after, kFirstId + (c.filled_to - c.filled_from + 1));
    for (int i = c.filled_from; i <= c.filled_to; ++i) EXPECT_EQ(group().inst[i].etype, kFillerEtype) << i;
    for (int i = c.filled_to + 1; i <= c.stamped_to; ++i) {
      EXPECT_EQ(group().inst[i].id, after) << i;
      EXPECT_EQ(group().inst[i].etype, 0) << i;
    }
  }
}

TEST_F(FillTest, WindowModeCopiesFromTheCountersSlotAndNumbersPassedMembers) {
  mode(1);
  load_window();
  reader().Iw[5].expand_seq = 2;  // a member the fill steps over
  driver::wrong_guess_marker[0] = kFirstId + 3;       // window slot 3; no record at the target address
  fill_with_crap(&reader(), 5, 0, 0.0);

  EXPECT_EQ(count(0), 1);
  EXPECT_EQ(stat->fetch_wg[0][3].count, 0);
  EXPECT_EQ(group().inst[5].image, reader().Iw[3].image);
  EXPECT_EQ(group().inst[5].id, kFirstId + 3);
  EXPECT_EQ(group().inst[5].iaddr, 0x10000040 + 20);  // the block's address, not the window's
  EXPECT_EQ(group().inst[6].image, reader().Iw[4].image);
  EXPECT_EQ(reader().Iw[5].id, kFirstId + 5);  // numbered as it was passed
  EXPECT_EQ(group().inst[7].image, reader().Iw[6].image);
  EXPECT_EQ(group().inst[7].id, kFirstId + 6);
  EXPECT_EQ(driver::wrong_guess_marker[0], kFirstId + 7);
}

TEST_F(FillTest, AddressMatchMovesTheCounterForwardOnly) {
  mode(1);
  load_window();
  const std::int64_t target = 0x10000040 + 4 * 6;
  reader().Iw[10].iaddr = target;  // before the counter's slot 1500

  driver::wrong_guess_marker[0] = kFirstId + 1500;
  fill_with_crap(&reader(), 6, 0, 0.0);
  EXPECT_EQ(count(2), 1);
  EXPECT_EQ(stat->fetch_wg[0][3].count, 2);
  EXPECT_EQ(group().inst[6].image, reader().Iw[10].image);
  EXPECT_EQ(group().inst[6].id, kFirstId + 1500 + (2000 - 1490));

  driver::wrong_guess_marker[0] = kFirstId + 10;  // the counter's slot holds the target
  fill_with_crap(&reader(), 6, 0, 0.0);
  EXPECT_EQ(count(1), 1);
  EXPECT_EQ(stat->fetch_wg[0][3].count, 1);
  EXPECT_EQ(group().inst[6].id, kFirstId + 10);
}

TEST_F(FillTest, MatchedWindowModeNeedsALoadedWindowAndAMatch) {
  mode(3);
  load_window();
  reader().wg_use = 0;
  fill_with_crap(&reader(), 6, 0, 0.0);
  EXPECT_EQ(group().inst[6].etype, kFillerEtype);
  EXPECT_EQ(count(0), 0);  // no match attempted

  reader().wg_use = 1;
  fill_with_crap(&reader(), 6, 0, 0.0);  // no window slot holds the target
  EXPECT_EQ(count(0), 1);
  EXPECT_EQ(group().inst[6].etype, kFillerEtype);
  EXPECT_EQ(group().inst[7].etype, kFillerEtype);
}

TEST_F(FillTest, MatchedWindowModeStopsCopyingAfterATakenSingleBranch) {
  mode(3);
  load_window();
  reader().Iw[20].iaddr = 0x10000040 + 4 * 4;
  make_branch(reader().Iw[21], true);
  driver::wrong_guess_marker[0] = kFirstId + 20;
  fill_with_crap(&reader(), 4, 0, 0.0);

  EXPECT_EQ(group().inst[4].image, reader().Iw[20].image);
  EXPECT_EQ(group().inst[5].image, reader().Iw[21].image);  // the branch itself is copied
  EXPECT_EQ(group().inst[6].etype, kFillerEtype);
  EXPECT_EQ(group().inst[7].etype, kFillerEtype);
  EXPECT_EQ(group().inst[7].id, kFirstId + 23);
}

TEST_F(FillTest, MatchedWindowModeCopiesPastATakenBranchOfAnExpansion) {
  mode(3);
  load_window();
  reader().Iw[20].iaddr = 0x10000040 + 4 * 5;
  make_branch(reader().Iw[20], true);
  reader().Iw[20].expand_max = 2;  // first of two members, expand_type 0
  reader().Iw[21].expand_seq = 2;
  reader().Iw[21].expand_max = 2;
  driver::wrong_guess_marker[0] = kFirstId + 20;
  fill_with_crap(&reader(), 5, 0, 0.0);

  EXPECT_EQ(group().inst[5].image, reader().Iw[20].image);
  EXPECT_EQ(group().inst[6].image, reader().Iw[22].image);
  EXPECT_EQ(group().inst[7].image, reader().Iw[23].image);
}

TEST_F(FillTest, TraceAheadModeCopiesTheRingBeyondTheFetchPoint) {
  mode(2);
  reader().wg_index = 2000;  // not far enough into the trace yet
  fill_with_crap(&reader(), 7, 0, 0.0);
  EXPECT_EQ(group().inst[7].etype, kFillerEtype);

  for (std::int64_t n = 2100; n < 2110; ++n) put(0, n, 0x5000 + 4 * n).image = static_cast<std::int64_t>(n);
  put(0, 2101, 0x5004, 2, 2);
  reader().wg_index = 2101;
  last_fetched_id = 2103;
  fill_with_crap(&reader(), 5, 0, 0.0);

  EXPECT_EQ(group().inst[5].image, 2102);  // 2101 is a second member
  EXPECT_EQ(group().inst[5].id, kFirstId + 2102);
  EXPECT_EQ(group().inst[5].val1, 0);  // behind the last fetched record
  EXPECT_EQ(group().inst[6].image, 2103);
  EXPECT_EQ(group().inst[6].val1, 9);
  EXPECT_EQ(group().inst[7].image, 2104);
  EXPECT_EQ(group().inst[7].iaddr, 0x10000040 + 28);
  EXPECT_EQ(reader().wg_index, 2105);
  EXPECT_EQ(driver::wrong_guess_marker[0], kFirstId + 2105);
}

TEST_F(FillTest, OtherModesOnlyStampThreadAndAddress) {
  mode(7);
  group().inst[6].image = 0x1234;
  group().inst[6].id = 17;
  fill_with_crap(&reader(), 6, 0, 0.0);
  EXPECT_EQ(group().inst[6].image, 0x1234);
  EXPECT_EQ(group().inst[6].id, 17);
  EXPECT_EQ(group().inst[6].iaddr, 0x10000040 + 24);
  EXPECT_EQ(driver::wrong_guess_marker[0], kFirstId);
}

}  // namespace
}  // namespace wrong_path_test
