// The wrong-guess windows: the empty state, saving the ring and loading the
// windows.
#include <gtest/gtest.h>

#include <cstring>

#include "support/wrong_path/filler.hpp"
#include "tests/support/wrong_path/reader_fixture.hpp"

namespace wrong_path_test {
namespace {

using WindowsTest = ReaderTest;

TEST_F(WindowsTest, EmptyWindowRecordsAreFillersOfTheThread) {
  kernel::run_parameters.wg_refresh_time = 40;
  kernel::run_parameters.wg_use_time = 70;
  model::trace_read& r = reader(1);
  r.wg_use = 1;
  r.Iw[7].id = 5;
  r.Iw[7].iaddr = 0x1234;
  r.Iw[7].reg_read_C = 3;
  r.Iw[7].lwarx = 2;
  r.Iw[7].actually_taken = 1;

  initialize_with_crap(&r);

  EXPECT_EQ(r.wg_refresh_time, 40);
  EXPECT_EQ(r.wg_use_time, 70);
  EXPECT_EQ(r.wg_use, 0);
  for (const model::Inst_tag& w : {r.Iw[0], r.Iw[7], r.Iw[kRingSize - 1]}) {
    EXPECT_EQ(w.trace, 1);
    EXPECT_EQ(w.etype, kFillerEtype);
    EXPECT_EQ(w.expand_seq, 1);
    EXPECT_EQ(w.expand_max, 1);
    EXPECT_EQ(w.norm_store_forward, 1);
    EXPECT_EQ(w.reg_read_C, kNoRegister);
    EXPECT_EQ(w.reg_write_C, kNoRegister);
    EXPECT_EQ(w.id, 0);
    EXPECT_EQ(w.lwarx, 0);
    EXPECT_EQ(w.actually_taken, 0);
  }
  EXPECT_EQ(r.Iw[7].iaddr, 0x1234);  // not part of the empty state
}

// The filler is written, not copied from the start-up's record: over any
// old bytes it must give exactly a window record as the empty state leaves a
// fresh reader's, and the start-up's blank record is thread 0's filler.
TEST_F(WindowsTest, FillerOverOldBytesIsTheEmptyWindowRecord) {
  for (int t = 0; t < kThreads; ++t) {
    model::Inst_tag slot;
    std::memset(&slot, 0xA5, sizeof slot);
    wrong_path::put_filler(slot, t);
    EXPECT_EQ(std::memcmp(&slot, &reader(t).Iw[3], sizeof slot), 0) << t;
  }
  model::Inst_tag blank;
  std::memset(&blank, 0x5A, sizeof blank);
  wrong_path::put_filler(blank, 0);
  EXPECT_EQ(std::memcmp(&blank, &driver::blank_wrong_path, sizeof blank), 0);
}

// A ring that starts inside a cracked instruction and ends inside another,
// with one member out of sequence in between.
TEST_F(WindowsTest, SavedBufferHoldsOnlyCompleteExpansions) {
  model::trace_read& r = reader(1);
  for (int n = 0; n < kRingSize; ++n) put(1, n, 0x1000 + 4 * n);
  put(1, 0, 0x100, 2, 3);
  put(1, 1, 0x104, 3, 3);
  put(1, 2, 0x108, 1, 2);
  put(1, 3, 0x10C, 2, 2);
  put(1, 10, 0x200, 2, 2);   // a second member with no first
  put(1, 1998, 0x300, 1, 3);
  put(1, 1999, 0x304, 2, 3);

  fill_wg_inst_buffer(&r);

  const model::Inst_tag* saved = wrong_guess_buffer(1);
  for (int k : {0, 1, 10, 1998, 1999}) {
    EXPECT_EQ(saved[k].etype, kFillerEtype) << k;
    EXPECT_EQ(saved[k].trace, 1) << k;
    EXPECT_EQ(saved[k].iaddr, 0) << k;  // the filler's, not the ring's
  }
  for (int k : {2, 3, 9, 11, 1997}) EXPECT_EQ(std::memcmp(&saved[k], &r.I[k], sizeof(model::Inst_tag)), 0) << k;
}

TEST_F(WindowsTest, WindowLoadsFromTheThreadsOwnBuffer) {
  for (int n = 0; n < kRingSize; ++n) put(1, n, 0x4000 + 4 * n);
  fill_wg_inst_buffer(&reader(1));
  fill_wg_inst_trace(&reader(1), 0);
  EXPECT_EQ(std::memcmp(reader(1).Iw, wrong_guess_buffer(1), sizeof(reader(1).Iw)), 0);
  EXPECT_EQ(reader(0).Iw[5].iaddr, 0);
}

TEST_F(WindowsTest, ThreadZeroLoadsItsBufferIntoTheMatchedThreads) {
  kernel::run_parameters.match_wg_addr = 5;  // more than the threads there are
  kernel::run_parameters.wg_interval_time = 100;
  kernel::run_parameters.trace_grup_alg = 2;  // group = thread & 1
  for (int n = 0; n < kRingSize; ++n) put(0, n, 0x8000 + 4 * n);
  fill_wg_inst_buffer(&reader(0));
  reader(0).wg_use_time = 500;
  reader(1).wg_use_time = 20;
  driver::wrong_guess_marker[1] = kFirstId + 77;

  fill_wg_inst_trace_from0(1, 0);  // only thread 0 loads
  EXPECT_EQ(reader(1).Iw[5].iaddr, 0);
  EXPECT_EQ(reader(1).wg_use, 0);

  fill_wg_inst_trace_from0(0, 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(reader(t).Iw[5].iaddr, 0x8000 + 20);
    EXPECT_EQ(reader(t).Iw[5].trace, t);
    EXPECT_EQ(reader(t).Iw[5].trace_grup, t);
    EXPECT_EQ(reader(t).wg_use, 1);
    EXPECT_EQ(driver::wrong_guess_marker[t], kFirstId);
  }
  EXPECT_EQ(reader(0).wg_use_time, 600);
  EXPECT_EQ(reader(1).wg_use_time, 700);
}

TEST_F(WindowsTest, CrWriteDrawFollowsTheRatio) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(calc_wg_cr_write(3, 3), 1);
  int ones = 0;
  for (int i = 0; i < 2000; ++i) ones += calc_wg_cr_write(0, 7);  // 0.1 when a count is 0
  EXPECT_GT(ones, 120);
  EXPECT_LT(ones, 280);
}

}  // namespace
}  // namespace wrong_path_test
