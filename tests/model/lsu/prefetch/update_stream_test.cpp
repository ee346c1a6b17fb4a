// The stream update: the squash at the start, the lookup, the five-cycle
// hold, the advance with its page check, confirmations and their epochs, the
// L1 ramp and the L2 marks, the duplicate clean-up, the shadow rules and the
// miss path into the allocation (a stand-in records it).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "tests/model/lsu/streams/streams_fixture.hpp"

namespace streams_test {
namespace {

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kLine = 0x4a8;  // line position 8 of its block
constexpr std::int64_t kId = 500;
// The epoch test gives streams 0 to 3 confirmations of their own and the duplicate test uses kS +
// 2, so another value must stay clear of those.
constexpr int kS = 5;  // the stream under test

// Records the LMQ slot that the update left in the record and the cycle in which the allocation
// was reached, which lets the miss tests check the choice of entry and the timing with one string.
kernel::Task<> allocation(kernel::Ctx c) {
  calls.push_back("allocate:" + std::to_string(c.data<model::inst>()->lmq_slot) + "@" + std::to_string(model::cycle()));
  co_return;
}

const bool replaced = model::replace_method_for_test<&allocation>(m::fx_unit::tessel_allocate_stream_inst);

class UpdateTest : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    run_cycles(10);
  }
  // Fills the record with an access of the given kind, 1 for a load and 0 for a store. The id and
  // the upper address 0x7 are the ones that live() and own_lmq_entry() use, and a hit or an entry
  // match depends on them.
  void access(std::int64_t kind, std::int64_t line, std::int64_t side = 1) {
    rec->id = kId;
    rec->trace = 0;
    rec->access = kind;
    rec->addr = rec->xaddr_a = (line << 7) | 0x24;
    rec->addr_b = 0x7;
    rec->myside = side;
    rec->iaddr = 0x1234;
    // No real slot has this number. A load that finds its entry gets the slot overwritten, while a
    // store reaches the allocation with -5 still in place.
    rec->lmq_slot = -5;
  }
  // Makes stream s valid and expecting the given line next. The stride counts 32-byte steps, so 4
  // is one line and 8 is two. The returned reference lets a case change further fields before the
  // update starts.
  model::Tessel_prq_tag& live(int s, std::int64_t line, std::int64_t direction = 1, std::int64_t stride = 4) {
    model::Tessel_prq_tag& e = prq(s);
    e.valid = 1;
    e.tstamp = 3;
    e.l_addr = line;
    e.tag2 = 0x7;
    e.stride = stride;
    e.direction = direction;
    e.L1_ahead_max = kFourThreads ? 2 : 4;
    e.lines_asked_for = 1;  // as the allocation leaves it
    return e;
  }
  // Starts the update on the record; returns its first cycle.
  std::int64_t update() {
    start_on_record(m::fx_unit::tessel_update_stream_inst);
    return static_cast<std::int64_t>(now());
  }
  // Runs an update through its hold and advance.
  void update_and_wait() {
    // The advance comes in cycle start + 6, so seven cycles, start to start + 6, are the fewest
    // that show its results.
    update();
    run_cycles(7);
  }
  // The row's count has to rise with the flag, or the later check for bad row counts would fail
  // because of the set-up.
  void mark_l1(int s, int row) {
    l1->L1_offset[row][s].want = 1;
    ++l1->L1_line_offsets[row].count;
  }
  // The rows come out in ascending order, so a case can compare them with a plain list.
  std::vector<int> l1_rows(int s) const {
    std::vector<int> rows;
    for (int r = 0; r < kL1Rows; ++r)
      if (l1->L1_offset[r][s].want != 0) rows.push_back(r);
    return rows;
  }
  // The LMQ entry of the record's miss, allocated in `cycle`.
  void own_lmq_entry(int q, std::int64_t cycle) {
    // Call access() first: the entry takes its miss address from the record. The cases spoil one
    // field at a time to show that the entry is then passed over.
    model::LMQ_tag& e = l1->LMQ[q];
    e.using_ = 1;
    e.using_time = cycle;
    e.tag2 = 0x7;
    e.inst_id = kId;
    // Clears the offset within the line, so 0x25424 becomes 0x25400.
    e.miss_addr = rec->addr & ~std::int64_t{127};
  }
};

TEST_F(UpdateTest, AHitHoldsTheStreamFiveCyclesThenAdvancesIt) {
  live(kS, kLine);
  access(1, kLine);
  const std::int64_t start = update();
  // After two cycles the stream is held but still expects the old line. Five more reach start + 6,
  // when the hold is released and the line moves on.
  run_cycles(2);
  EXPECT_EQ(prq(kS).updating, 1);
  EXPECT_EQ(prq(kS).l_addr, kLine);
  run_cycles(5);
  const model::Tessel_prq_tag& e = prq(kS);
  EXPECT_EQ(e.updating, 0);
  EXPECT_EQ(e.l_addr, kLine + 1);
  // The traced address is cut to a 32-byte boundary before the step is added: 0x25424 becomes
  // 0x25420, and 128 more gives 0x254a0.
  EXPECT_EQ(e.xaddr, ((kLine << 7) | 0x20) + 128);
  EXPECT_EQ(e.tstamp, start + 6);
  EXPECT_EQ(e.stream_confirms, 1);
  EXPECT_EQ(e.transient_confirms, 1);
  EXPECT_EQ(l1->total_transient_confirms, 1);
  EXPECT_EQ(e.last_id, kId);
  EXPECT_EQ(e.side, 1);
  EXPECT_EQ(e.lhs_shadow_open, kFourThreads ? 0 : 1);
  EXPECT_EQ(fdcp(24), 1);
  EXPECT_EQ(st->POWER_DPF[3].count, 1);
  // The page question is about the line being moved to, 0x4a9 * 128 = 152704, and it is put in the
  // cycle of the advance, not at the lookup.
  EXPECT_EQ(calls, std::vector<std::string>{"page:" + std::to_string((kLine + 1) * 128) + "@" +
                                            std::to_string(start + 6)});
  // The record is the access's again, the L2 base the access's line.
  EXPECT_EQ(rec->addr, (kLine << 7) | 0x24);
  EXPECT_EQ(rec->stream, kS);
  // The L2 base stays at the line that was accessed, 0x25400, although the stream already expects
  // the next one.
  EXPECT_EQ(l1->L2_base_addr[kS].addr, kLine << 7);
  EXPECT_EQ(l1->L2_base_addr[kS].first_L2_pre, 0);
  EXPECT_GT(e.L2_lines_touched, 0);
  EXPECT_TRUE(bad_row_counts().empty());
}

// The hit line's gate is the track switch, or print level 1 inside the print
// window; the builds without scroll prints keep the line under that whole gate.
TEST_F(UpdateTest, TheHitLineFollowsTheTrackSwitchOrTheLevelInsideTheWindow) {
  const std::string hit = "PRQ HIT - load id 500 trace 0 iaddr 1234 hit on laddr      4a8 in tessel_prq stream 5 EA "
                          "0x00000007:00025424 at t ";
  struct Case {
    const char* what;
    std::int64_t track, level, window_shift;  // window_shift: the window's end relative to the hit's cycle
    bool printed;
  } cases[] = {
      {"track, outside the window", 1, 0, -1, true},
      {"level 1, the window ends at the hit", 0, 1, 0, true},
      {"level 1, the window ends before the hit", 0, 1, -1, false},
      {"neither", 0, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    st->tessel_track_prq = k.track;
    st->tessel_print_prq = k.level;
    st->scroll_begin2 = 0;
    live(kS, kLine);
    access(1, kLine);
    const std::int64_t start = update();
    // The window's end depends on the start cycle, so it is set once the update has started and
    // before the hit prints at start + 6. A shift of 0 still prints, so the end cycle belongs to
    // the window.
    st->scroll_end2 = start + 6 + k.window_shift;
    testing::internal::CaptureStderr();
    run_cycles(7);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = hit + std::to_string(start + 6) + ".000000, state of PRQ after update:\n";
    // With the track switch alone the hit line is the entire output. At print level 1 more text
    // surrounds it, so there the test searches for the line.
    if (k.printed && k.level == 0) {
      EXPECT_EQ(err, line);
    } else if (k.printed) {
      EXPECT_NE(err.find(line), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("PRQ HIT"), std::string::npos) << err;
    }
  }
}

// Each case changes one thing about the stream, the record or the switches. A stride of 8 moves
// the stream from 0x4a8 to 0x4aa, as 8 / 4 is two lines; a load on a store stream or on one that
// is being updated leaves it where it was.
TEST_F(UpdateTest, WhatAnAccessDoesToAStreamOfItsLine) {
  struct Case {
    const char* what;
    std::int64_t kind;
    std::function<void(model::Tessel_prq_tag&)> setup;
    std::int64_t line_after;  // kLine: not advanced
    std::vector<int> counters;  // the FDCP counters that move by one
  } cases[] = {
      {"a load on an upward stream", 1, [](model::Tessel_prq_tag&) {}, kLine + 1, {24}},
      {"a load on a downward stream", 1, [](model::Tessel_prq_tag& e) { e.direction = 0; }, kLine - 1, {25}},
      {"a store with stores off", 0, [](model::Tessel_prq_tag&) {}, kLine, {69}},
      {"a store with stores on", 0, [this](model::Tessel_prq_tag&) { st->tessel_prefetch_stores = 1; }, kLine + 1,
       {43}},
      {"another access kind", 2, [](model::Tessel_prq_tag&) {}, kLine + 1, {}},
      {"a load on a store stream", 1, [](model::Tessel_prq_tag& e) { e.store = 1; }, kLine, {}},
      {"a load on an updating stream", 1, [](model::Tessel_prq_tag& e) { e.updating = 1; }, kLine, {}},
      {"another upper address", 1, [](model::Tessel_prq_tag& e) { e.tag2 = 8; }, kLine, {}},
      {"another partition", 1, [](model::Tessel_prq_tag& e) { e.ppart_id = 3; }, kFourThreads ? kLine + 1 : kLine,
       kFourThreads ? std::vector<int>{24} : std::vector<int>{}},
      {"a load-reserve", 1, [this](model::Tessel_prq_tag&) { rec->lwarx = 1; }, kLine, {}},
      {"a stride-N stream", 1, [](model::Tessel_prq_tag& e) { e.stride = 8; }, kLine + 2, {24, 98}},
  };
  for (const Case& k : cases) {
    restart();
    access(k.kind, kLine);
    model::Tessel_prq_tag& e = live(kS, kLine);
    // The setup comes last because it may change the record as well as the stream: the
    // load-reserve case sets a flag in the record that access() has filled.
    k.setup(e);
    testing::internal::CaptureStderr();
    update_and_wait();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.l_addr, k.line_after) << k.what;
    auto moved = [&k](int c) { return std::find(k.counters.begin(), k.counters.end(), c) != k.counters.end(); };
    // Counters that a case doesn't list are checked too and must stay at zero, so a hit booked
    // under the wrong kind or direction shows up.
    for (int c : {24, 25, 43, 69, 98}) EXPECT_EQ(fdcp(c), moved(c) ? 1 : 0) << k.what << " FDCP " << c;
    EXPECT_EQ(e.load_store, moved(69) ? 1 : 0) << k.what;
    // The other access kind gets a message, yet the table shows that it still advances the stream.
    EXPECT_EQ(err.find("store data to tessel_update_stream? id 500 trace 0") != std::string::npos, k.kind == 2)
        << k.what;
  }
}

TEST_F(UpdateTest, AStoreMarksTheLoadStreamLoadStoreOnlyOnce) {
  live(kS, kLine);
  // The second store finds the stream already marked, so the counter stays at 1. Neither store
  // moves the stream, as prefetching for stores is off.
  for (int i = 0; i < 2; ++i) {
    access(0, kLine);
    update_and_wait();
  }
  EXPECT_EQ(fdcp(69), 1);
  EXPECT_EQ(prq(kS).load_store, 1);
  EXPECT_EQ(prq(kS).l_addr, kLine);
}

// The squash needs two things: side 0 or 2, and a load that entered the pipe in the very cycle the
// update starts. One cycle earlier or later doesn't count, and the four-thread core has no such
// squash.
TEST_F(UpdateTest, ALoadOfTheNeighbouringSideInThePrefetchPipeSquashesSides0And2) {
  struct Case {
    std::int64_t side;
    std::int64_t entry_cycle;  // of load_going_to_prq, relative to the start
    bool squashed;
  } cases[] = {
      {0, 0, !kFourThreads}, {2, 0, !kFourThreads}, {1, 0, false}, {3, 0, false}, {0, -1, false}, {2, 1, false},
  };
  for (const Case& k : cases) {
    restart();
    live(kS, kLine);
    access(1, kLine, k.side);
    const std::int64_t start = static_cast<std::int64_t>(now());
    // All entries get the same cycle, so the case doesn't depend on which of them the access's
    // side looks at.
    for (model::Load_going_to_prq_tag& g : l1->load_going_to_prq) g.xtime = start + k.entry_cycle;
    update_and_wait();
    EXPECT_EQ(fdcp(119), k.squashed ? 1 : 0) << k.side << " " << k.entry_cycle;
    EXPECT_EQ(prq(kS).l_addr, k.squashed ? kLine : kLine + 1) << k.side << " " << k.entry_cycle;
  }
}

TEST_F(UpdateTest, AStreamRemovedDuringTheHoldEndsTheUpdate) {
  live(kS, kLine);
  access(1, kLine);
  update();
  run_cycles(3);
  // The stream goes away halfway through the hold. The update must look at it again before the
  // advance; it then counts the loss in FDCP 57 and neither moves the line nor adds a
  // confirmation.
  prq(kS).valid = 0;
  run_cycles(4);
  EXPECT_EQ(fdcp(57), 1);
  EXPECT_EQ(prq(kS).l_addr, kLine);
  EXPECT_EQ(prq(kS).stream_confirms, 0);
}

// Answers 0 and 1 let the stream go on, 2 and 3 remove it. With both kill switches off the
// question isn't asked, so even an answer of 2 has no effect.
TEST_F(UpdateTest, AnAdvanceIntoAnotherPageOrBlockRemovesTheStream) {
  struct Case {
    std::int64_t answer, kill_page, kill_4k;
    bool asked, removed;
  } cases[] = {
      {0, 1, 0, true, false}, {1, 1, 0, true, false}, {2, 1, 0, true, true},
      {3, 0, 1, true, true},  {2, 0, 0, false, false},
  };
  for (const Case& k : cases) {
    restart();
    page_answer = k.answer;
    st->kill_stream_after_page = k.kill_page;
    st->kill_stream_after_4k = k.kill_4k;
    // The mark gives the removal something to clear: a wanted touch must not outlive its stream.
    mark_l1(kS, 2);
    live(kS, kLine).stream_confirms = 1;
    access(1, kLine);
    update_and_wait();
    EXPECT_EQ(calls.size(), k.asked ? 1u : 0u) << k.answer;
    EXPECT_EQ(prq(kS).valid, k.removed ? 0 : 1) << k.answer;
    EXPECT_EQ(fdcp(58), k.removed ? 1 : 0) << k.answer;
    EXPECT_EQ(prq(kS).l_addr, k.removed ? kLine : kLine + 1) << k.answer;
    if (k.removed) EXPECT_TRUE(l1_rows(kS).empty()) << k.answer;
  }
}

TEST_F(UpdateTest, TheSixtyFourthConfirmationClosesAnEpoch) {
  // Starting from 62 the update makes 63 confirmations and the epoch stays open. Starting from 63
  // it makes 64, which closes it and sets the totals back to zero.
  for (const std::int64_t before : {62, 63}) {
    restart();
    l1->total_transient_confirms = before;
    // 640 allocations over 64 confirmations give the ratio 10, which is also the index of the
    // FDCP_alloc_ratio counter that moves.
    l1->total_transient_allocates = 640;
    // Streams 0 to 2 have four confirmations in this epoch and count as concurrent. Stream 3 with
    // three and the updated stream with one fall short, hence a result of 3.
    for (int s : {0, 1, 2}) prq(s).transient_confirms = 4;
    prq(3).transient_confirms = 3;
    live(kS, kLine);
    access(1, kLine);
    update_and_wait();
    const bool closed = before == 63;
    EXPECT_EQ(l1->total_transient_confirms, closed ? 0 : before + 1);
    EXPECT_EQ(l1->total_transient_allocates, closed ? 0 : 640);
    EXPECT_EQ(st->FDCP_alloc_ratio[10].count, closed ? 1 : 0);
    EXPECT_EQ(l1->current_allocate_confirm_ratio, closed ? 10 : 0);
    EXPECT_EQ(l1->current_concurrent_streams, closed ? 3 : 0);
    EXPECT_EQ(st->FDCP_concurrent[3].count, closed ? 1 : 0);
    EXPECT_EQ(prq(0).transient_confirms, closed ? 0 : 4);
  }
}

// An advance first shifts the stream's marks down by one row, as the base has moved one line. In
// the steady state with a maximum of 4, rows 0 to 3 become 0 to 2 and row 3 is marked anew. A
// stream that is 5 ahead has rows 1 to 4, which become 0 to 3, so nothing is added and the step
// counts as skipped.
TEST_F(UpdateTest, TheL1MarksOfALoadStream) {
  struct Case {
    const char* what;
    std::function<void(model::Tessel_prq_tag&)> setup;
    std::vector<int> rows_after;
    std::int64_t ahead_after, touched_added, created, skipped;
  } cases[] = {
      {"a long stream ramps and enters the steady state",
       [](model::Tessel_prq_tag& e) {
         e.L1_ahead_max = 4;
         e.L1_lines_touched = 8;
       },
       {0, 1, 2, 3}, 4, 5, 5, 0},
      {"the steady state marks its far row",
       [this](model::Tessel_prq_tag& e) {
         e.L1_ahead_max = e.L1_ahead = 4;
         e.L1_lines_touched = 8;
         for (int r : {0, 1, 2, 3}) mark_l1(kS, r);
       },
       {0, 1, 2, 3}, 4, 1, 1, 0},
      {"a stream ahead of its maximum stalls",
       [this](model::Tessel_prq_tag& e) {
         e.L1_ahead_max = 4;
         e.L1_ahead = 5;
         e.L1_lines_touched = 8;
         for (int r : {1, 2, 3, 4}) mark_l1(kS, r);
       },
       {0, 1, 2, 3}, 4, 0, 0, 1},
      {"a ramp with marks left gives one back first",
       [this](model::Tessel_prq_tag& e) {
         e.L1_ahead_max = 4;
         e.L1_ahead = 2;
         e.L1_lines_touched = 8;
         mark_l1(kS, 2);
       },
       {0, 1, 2, 3}, 4, 4, 4, 0},
      {"a short stream marks row 0", [](model::Tessel_prq_tag& e) { e.L1_lines_touched = 3; }, {0}, 0, 1, 1, 0},
      {"a short stream ahead waits",
       [](model::Tessel_prq_tag& e) {
         e.L1_lines_touched = 3;
         e.L1_ahead = 2;
       },
       {}, 1, 0, 0, 1},
      {"a locked stream marks row 0",
       [](model::Tessel_prq_tag& e) {
         e.L1_lines_touched = 8;
         e.lock_L1_ahead = 1;
       },
       {0}, 0, 1, 1, 0},
      {"a stream seen once", [](model::Tessel_prq_tag& e) { e.stream_confirms = 0; }, kFourThreads ? std::vector<int>{0} : std::vector<int>{}, 0,
       kFourThreads ? 1 : 0, kFourThreads ? 1 : 0, 0},
      {"a store stream", [](model::Tessel_prq_tag& e) { e.store = 1; }, {}, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    restart();
    st->tessel_prefetch_stores = 1;
    model::Tessel_prq_tag& e = live(kS, kLine);
    e.stream_confirms = 1;
    k.setup(e);
    // A store stream is hit by a store, as a load would pass it by, and the switch for store
    // prefetching set above is needed for that hit to advance it.
    access(e.store == 1 ? 0 : 1, kLine);
    const std::int64_t touched = e.L1_lines_touched;
    update_and_wait();
    EXPECT_EQ(l1_rows(kS), k.rows_after) << k.what;
    EXPECT_EQ(e.L1_ahead, k.ahead_after) << k.what;
    // The cases start with different numbers of touched lines, so the test compares the increase
    // and not the total.
    EXPECT_EQ(e.L1_lines_touched - touched, k.touched_added) << k.what;
    EXPECT_EQ(fdcp(27), k.created) << k.what;
    EXPECT_EQ(fdcp(111), k.skipped) << k.what;
    EXPECT_TRUE(bad_row_counts().empty()) << k.what;
  }
}

TEST_F(UpdateTest, TheRampsMarksAreCountedAsRampMarks) {
  model::Tessel_prq_tag& e = live(kS, kLine);
  e.stream_confirms = 1;
  e.L1_ahead_max = 4;
  e.L1_lines_touched = 8;
  access(1, kLine);
  update_and_wait();
  // Five marks are made in this update: the ramp's four, in rows 0 to 3, and one by the steady
  // state, which refills row 3 after the shift. FDCP 112 counts the first four.
  EXPECT_EQ(fdcp(112), 4);
  EXPECT_EQ(fdcp(40), 1);  // the steady state's shift drops row 0
}

// In the first case the lone mark in row 4 shifts down to row 3, exactly the row that the steady
// state wants to mark for a maximum of 4. In the second, the maximum of 9 is above the limit of 8.
TEST_F(UpdateTest, ATakenFarRowOrATooDeepMaximumStopsTheRun) {
  struct Case {
    const char* what;
    std::int64_t max, ahead;
    const char* message;
  } cases[] = {
      {"taken row", 4, 4, "ERROR: L1_touch offset taken\\? id 500 trace 0 offset 3 at"},
      {"maximum 9", 9, 0, "tessel_ahead_L1 and tessel_ahead_L1_L3_contained > 8 not supoorted"},
  };
  for (const Case& k : cases) {
    restart();
    model::Tessel_prq_tag& e = live(kS, kLine);
    e.stream_confirms = 1;
    e.L1_ahead_max = k.max;
    e.L1_ahead = k.ahead;
    e.L1_lines_touched = 8;
    mark_l1(kS, 4);
    access(1, kLine);
    const std::int64_t start = update();
    // The run that stops happens in a child process, so the test itself lives on and can restart
    // for the next case. The message is a regular expression, which is why the question mark is
    // escaped.
    EXPECT_EXIT(run_until_stop(start + 6), testing::ExitedWithCode(1), k.message) << k.what;
  }
}

// Both streams expect the accessed line. One survives and advances; the other is removed, and FDCP
// 55 counts that one removal.
TEST_F(UpdateTest, TheUpdateClearsTheStreamsThatDuplicateTheAccessesLine) {
  live(kS, kLine);
  live(kS + 2, kLine);
  access(1, kLine);
  update_and_wait();
  EXPECT_EQ(prq(kS).valid, 1);
  EXPECT_EQ(prq(kS + 2).valid, 0);
  EXPECT_EQ(fdcp(55), 1);
}

// A shadow rule lets an access near the expected line still hit the stream. In rule 1 a downward
// stream expects 0x4a8 and the load comes at 0x4aa: the stream turns upward and expects 0x4ab, one
// line past the access. In rule 7 the stride of 8 is two lines, so an access at 0x4a7 leads on to
// 0x4a5.
TEST_F(UpdateTest, TheShadowRules) {
  struct Case {
    const char* what;
    std::int64_t shadow, direction, stride, confirms;
    std::int64_t line;     // the stream's expected line
    std::int64_t access;   // the access's line
    bool four_thread;      // the rule exists in the four-thread core
    // The rule's own counter; 0 marks a case in which no rule may apply. From 0x441 to 0x43f the
    // access crosses 0x440, a multiple of 64, and rule 2 doesn't apply. Crossing 0x4a0, which
    // isn't one, is still allowed.
    int counter;
    std::int64_t direction_after, line_after, shadow_after, hits;
  } cases[] = {
      {"1: a young downward stream hit two above", 1, 0, 4, 0, kLine, kLine + 2, true, 94, 1, kLine + 3, 3, 1},
      {"2: a young upward stream hit two below", 1, 1, 4, 0, kLine, kLine - 2, true, 95, 0, kLine - 3, 2, 1},
      {"3: turned down, hit three above", 2, 0, 4, 1, kLine, kLine + 3, false, 93, 1, kLine + 4, 0, 1},
      {"4: turned up, hit three below", 3, 1, 4, 1, kLine, kLine - 3, false, 96, 0, kLine - 4, 0, 1},
      {"5: fuzzy one-line, downward", 6, 0, 4, 3, kLine, kLine - 1, false, 130, 0, kLine - 2, 6, 2},
      {"6: fuzzy one-line, upward", 6, 1, 4, 3, kLine, kLine + 1, false, 130, 1, kLine + 2, 6, 2},
      {"7: fuzzy stride-N, downward", 6, 0, 8, 3, kLine, kLine - 1, false, 131, 0, kLine - 3, 6, 1},
      {"8: fuzzy stride-N, upward", 6, 1, 8, 3, kLine, kLine + 1, false, 131, 1, kLine + 3, 6, 1},
      {"2 across a group of 64", 1, 1, 4, 0, 0x441, 0x43f, false, 0, 1, 0x441, 1, 0},
      {"2 across a block", 1, 1, 4, 0, 0x4a1, 0x49f, false, 95, 0, 0x49e, 2, 1},
      {"6 across a block", 6, 1, 4, 3, 0x4af, 0x4b0, false, 0, 1, 0x4af, 6, 0},
  };
  for (const Case& k : cases) {
    restart();
    model::Tessel_prq_tag& e = live(kS, k.line, k.direction, k.stride);
    e.shadow_open = k.shadow;
    e.stream_confirms = k.confirms;
    // The 7 is a marker: the rules for shadow values 1 to 3 set the index back to 0, while the
    // fuzzy rules for value 6 leave it alone.
    e.index = 7;
    access(1, k.access);
    update_and_wait();
    const bool applies = k.counter != 0 && (!kFourThreads || k.four_thread);
    EXPECT_EQ(e.direction, applies ? k.direction_after : k.direction) << k.what;
    EXPECT_EQ(e.l_addr, applies ? k.line_after : k.line) << k.what;
    // In the four-thread core a rule that applies closes the shadow, so a second turn can't follow
    // from it. In the other build the state moves on, for example from 1 to 3 in rule 1.
    EXPECT_EQ(e.shadow_open, applies ? (kFourThreads ? 0 : k.shadow_after) : k.shadow) << k.what;
    if (k.counter != 0) EXPECT_EQ(fdcp(k.counter), applies ? 1 : 0) << k.what;
    EXPECT_EQ(fdcp(k.direction_after == 1 ? 24 : 25), applies ? k.hits : 0) << k.what;
    // A stream that has turned once gives back one confirmation before the new hit adds its own,
    // so rules 3 and 4 go from 1 to 0 and back to 1. The other rules simply add one.
    EXPECT_EQ(e.stream_confirms, applies ? k.confirms - (k.shadow == 2 || k.shadow == 3) + 1 : k.confirms) << k.what;
    EXPECT_EQ(e.index, applies && k.shadow < 6 ? 0 : 7) << k.what;
    EXPECT_EQ(e.reramp_full, 0) << k.what;  // the L2 marks of the advance fill the column again
  }
}

TEST_F(UpdateTest, TheMissPathContinuesAsTheAllocation) {
  struct Case {
    const char* what;
    std::int64_t kind;
    // The entry's age is measured against the cycle of the miss, so the setup gets that cycle. An
    // entry three cycles old is still accepted and one four cycles old is not.
    std::function<void(std::int64_t)> setup;  // with the update's miss cycle
    std::string continuation;                 // "" for none, else the stand-in's record
  } cases[] = {
      {"a load without its LMQ entry", 1, [](std::int64_t) {}, ""},
      {"a load with its LMQ entry", 1, [this](std::int64_t t) { own_lmq_entry(6, t); }, "allocate:6"},
      {"an entry allocated three cycles before", 1, [this](std::int64_t t) { own_lmq_entry(6, t - 3); },
       "allocate:6"},
      {"an entry allocated four cycles before", 1, [this](std::int64_t t) { own_lmq_entry(6, t - 4); }, ""},
      {"an entry of another load", 1,
       [this](std::int64_t t) {
         own_lmq_entry(6, t);
         l1->LMQ[6].inst_id = kId + 1;
       },
       ""},
      {"an entry a prefetch allocated", 1,
       [this](std::int64_t t) {
         own_lmq_entry(6, t);
         l1->LMQ[6].prefetch_alloced = 1;
       },
       ""},
      // The four-thread build has eight entries only: nothing to find there.
      {"an entry beyond the eighth", 1,
       [this](std::int64_t t) {
         if (!kFourThreads) own_lmq_entry(9, t);
       },
       kFourThreads ? "" : "allocate:9"},
      {"a store", 0, [](std::int64_t) {}, "allocate:-5"},
      {"the line an upward stream just left",
       1,
       [this](std::int64_t t) {
         own_lmq_entry(6, t);
         // The stream now expects the line above and its shadow still covers the one it left.
         // Outside the four-thread core a further load of that line is absorbed, counted in FDCP
         // 105, and starts no allocation although its LMQ entry is there.
         live(kS, kLine + 1).lhs_shadow_open = 1;
       },
       kFourThreads ? "allocate:6" : ""},
      {"the line a downward stream just left",
       1,
       [this](std::int64_t t) {
         own_lmq_entry(6, t);
         live(kS, kLine - 1, 0).lhs_shadow_open = 1;
       },
       kFourThreads ? "allocate:6" : ""},
  };
  for (const Case& k : cases) {
    restart();
    access(k.kind, kLine);
    const std::int64_t start = static_cast<std::int64_t>(now());
    // The lookup misses one cycle after the start, so start + 1 is both the time the setup works
    // from and the cycle expected in the allocation's record.
    k.setup(start + 1);
    update_and_wait();
    const std::vector<std::string> want =
        k.continuation.empty() ? std::vector<std::string>{}
                               : std::vector<std::string>{k.continuation + "@" + std::to_string(start + 1)};
    EXPECT_EQ(calls, want) << k.what;
    // The expectation is taken from the case's text: the words "just left" select the cases in
    // which FDCP 105 must move, so rewording those descriptions changes what is tested.
    const bool lhs = std::string(k.what).find("just left") != std::string::npos && !kFourThreads;
    EXPECT_EQ(fdcp(105), lhs ? 1 : 0) << k.what;
  }
}

}  // namespace
}  // namespace streams_test
