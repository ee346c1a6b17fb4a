// The four-thread core's data-ERAT update, in every build: the release
// first, the two looks with the busy cycle they set and clear, the write of
// the alternative victim with its protection, and the miss notice.
#include <gtest/gtest.h>

#include <cstdint>

#include "model/nest/translation/erat_protection.hpp"
#include "tests/model/nest/translation/derat_update_fixture.hpp"

namespace translation_test {
namespace {

using NewUpdate = UpdateTest;

constexpr std::int64_t kJump = 20;                // cycle 0 of an update
constexpr std::int64_t kLate = kFour ? 0 : 1;     // the other builds start one cycle later

// The TLB arbiter's look found no entry protected in any row.
void found_no_protection(const model::L1Dcache* dc) {
  for (std::int64_t row = 0; row < kRows; ++row) model::translation::EratProtections::keep(dc, row, 0);
}

// The row's busy cycle (both rows for the one-thread core) is `cycle`, the
// other rows' none.
void expect_busy(const model::L1Dcache& dc, std::int64_t row, std::int64_t cycle) {
  for (std::int64_t k = 0; k < kRows; ++k) {
    const bool marked = k == row || CORVANE_THREADS == 1;
    EXPECT_EQ(dc.erat_directory_update_time[k].xtime, marked ? cycle : 0) << "row " << k;
  }
}

TEST_F(NewUpdate, TheEntryIsReleasedFirstAndAMissingTranslationWrittenAfterTheLooks) {
  model::ref* r = queued(40, CORVANE_THREADS - 1);
  r->trace_grup = kRows - 1;
  const std::int64_t row = row_of(*r), t0 = kJump + kLate;
  dc->erat_dir[row][0][kEntries - 1].last_tstamp = 77;
  for (std::int64_t i = 0; i + 1 < kEntries; ++i) dc->erat_dir[row][0][i].tstamp = 3;
  found_no_protection(dc);
  start_at(kJump, m::L1Dcache::update_d_erat_new_ref, r);
  run_until(t0);
  EXPECT_EQ(st->emq_suspend_busy[1][(t0 + 1) & 15].wake_time, t0 + 1);
  EXPECT_EQ(dc->emq[1].iid, 0) << "released at once";
  EXPECT_EQ(st->last_ld_erat_update_time, t0);
  run_until(t0 + 2);
  expect_busy(*dc, kRows - 1, t0 + 3);
  EXPECT_EQ(valid_entries(row), kEntries - 1);
  run_until(t0 + 3);
  const model::Erat_dir_tag& e = dc->erat_dir[row][0][kEntries - 1];  // the oldest
  EXPECT_EQ(e.tstamp, t0 + 3);
  EXPECT_EQ(e.tag, (r->xaddr_a >> 12) & 0xffff);
  EXPECT_EQ(e.thread_valid, 1);
  EXPECT_EQ(e.last_tstamp, 77) << "not written";
  EXPECT_EQ(e.protect_id, 0);
  EXPECT_TRUE(model::translation::EratProtections::none(dc, kRows)) << "an unprotected write keeps the arbiter's mark";
  EXPECT_EQ(dc->emq[1].in_progress, 1) << "no longer its owner's";
  expect_busy(*dc, kRows - 1, t0 + 3);
  EXPECT_EQ(st->POWER_DERAT_UPDATE[r->trace].count, 1);
}

TEST_F(NewUpdate, ATranslationAlreadyInTheRowIsNotWrittenAndFreesTheBusyCycle) {
  const struct {
    const char* what;
    std::int64_t written_in;  // cycle after whose pass the translation is in the row
    bool owned_again;         // the reference owns its queue entry again at the second look
  } cases[] = {
      {"in the row before the first look", 0, false},
      {"written between the looks", 2, false},
      {"written between the looks, the entry owned again", 2, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    model::ref* r = queued(41, CORVANE_THREADS - 1);
    r->trace_grup = kRows - 1;
    const std::int64_t row = row_of(*r), t0 = kJump + kLate;
    start_at(kJump, m::L1Dcache::update_d_erat_new_ref, r);
    run_until(t0 + k.written_in);
    model::Erat_dir_tag& e = dc->erat_dir[row][0][6];
    e.tag = (r->xaddr_a >> 12) & 0xffff;
    e.segment = r->xaddr_b;
    e.segment2 = r->xaddr_c;
    e.trace_erat = r->trace;
    e.thread_valid = 1;
    e.tstamp = 5;
    if (k.owned_again) dc->emq[1].iid = 41;
    run_until(t0 + 4);
    EXPECT_EQ(valid_entries(row), 1);
    EXPECT_EQ(e.tstamp, 5);
    expect_busy(*dc, kRows - 1, 0);
    EXPECT_EQ(dc->emq[1].emqStatus, k.owned_again ? 10 : 0);
    EXPECT_EQ(dc->emq[1].in_progress, k.owned_again ? 0 : 1);
    EXPECT_EQ(dc->emq[1].iid, 0);
  }
}

TEST_F(NewUpdate, AWriteNextToCompleteIsProtectedAndOutsideTheFourThreadCoreEndsTheLock) {
  const std::int64_t t = CORVANE_THREADS - 1;
  model::ref* r = queued(42, t, 1);
  dc->emq_ntc_only_count[t].count = 8;
  dc->emq[3].locked_tr = t;
  found_no_protection(dc);
  start_at(kJump, m::L1Dcache::update_d_erat_new_ref, r);
  run_until(kJump + kLate + 3);
  const std::int64_t e = written(*r);
  ASSERT_GE(e, 0);
  EXPECT_EQ(dc->erat_dir[row_of(*r)][0][e].protect_id, 42);
  EXPECT_EQ(model::translation::EratProtections::maybe(dc, row_of(*r)), std::uint64_t{1} << e)
      << "the arbiter looks again at the protected entry alone";
  EXPECT_EQ(all_events(0, 19), 1);
  EXPECT_EQ(all_events(0, 17), kFour ? 0 : 1);
  EXPECT_EQ(dc->emq_ntc_only_count[t].count, kFour ? 8 : 0);
  EXPECT_EQ(dc->emq[3].locked_tr, kFour ? t : 1000);
}

TEST_F(NewUpdate, TheMissNoticeOnlyMarksTheRowBusy) {
  model::ref* r = queued(43, CORVANE_THREADS - 1);
  r->trace_grup = kRows - 1;
  start_at(kJump, m::L1Dcache::false_update_d_erat_ref, r);
  run_until(kJump + 6);
  expect_busy(*dc, kRows - 1, kJump + kLate + 3);
  EXPECT_EQ(valid_entries(row_of(*r)), 0);
  EXPECT_EQ(dc->emq[1].iid, 43);
  for (const model::Wake_time_tag& w : st->emq_suspend_busy[1]) EXPECT_EQ(w.wake_time, 0);
}

}  // namespace
}  // namespace translation_test
