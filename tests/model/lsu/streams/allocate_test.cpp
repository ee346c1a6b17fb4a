// The stream allocation: the filters of an access (guarded pages, the store
// window, the same-line block, an existing stream), the victim, the page
// check, the ramp, the new stream's fields and first L2 touches, the load's
// watch of its miss, the stream touches, and the refused ramp parameters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/model/lsu/streams/streams_fixture.hpp"

namespace streams_test {
namespace {

// The expected values fork on the thread count of the build. Both flags are false in an
// eight-thread build, so such a build takes the plain else branch of each choice below.
constexpr bool kOneThread = CORVANE_THREADS == 1;
constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr int kHalf = kStreams / 2;
// The low four bits of a line number are its position in a 16-line block, so 0x4a3 lies in the
// block 0x4a0 to 0x4af. Position 3 is inside the range a store may allocate from, which lets the
// store cases vary one condition at a time.
constexpr std::int64_t kLine = 0x4a3;  // line position 3 of its block
constexpr std::int64_t kId = 500;
constexpr int kSlot = 2;

class AllocateTest : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    run_cycles(10);  // the store time limit looks 4 cycles back
  }
  // Fills the record as the tests need it: kind 0 is a store, 1 a load and 2 another reference.
  // Fields not set here, such as part_id, guarded and dcbt, keep their earlier value, so a test
  // that reuses the record must reset them itself.
  void access(std::int64_t kind, std::int64_t line, std::int64_t side = 0) {
    rec->id = kId;
    rec->trace = 0;
    rec->access = kind;
    rec->addr = rec->xaddr_a = line << 7;
    // The upper address part. An entry counts as the same stream or block only if its tag2 equals
    // this, which is why live() stores 0x7 too.
    rec->addr_b = 0x7;
    rec->myside = side;
    rec->lmq_slot = kSlot;
    rec->iaddr = 0x1234;
  }
  // Starts the allocation on the record; returns its first cycle.
  std::int64_t allocate() {
    start_on_record(m::fx_unit::tessel_allocate_stream_inst);
    return static_cast<std::int64_t>(now());
  }
  // Runs an allocation through its claim's wait.
  void allocate_and_wait() {
    allocate();
    // The claim is made in the first cycle and completed at start + 5, so seven cycles, start to
    // start + 6, cover both steps.
    run_cycles(7);
  }
  // Sets up an entry as a running stream. Its parent_id is not touched, so claimed() does not
  // count it, and its low time of 3 makes it older than an entry stamped later.
  model::Tessel_prq_tag& live(int s, std::int64_t line, std::int64_t store) {
    model::Tessel_prq_tag& e = prq(s);
    e.valid = 1;
    e.tstamp = 3;
    e.l_addr = line;
    e.tag2 = 0x7;
    e.store = store;
    return e;
  }
  // The entries that hold a stream of the test's id.
  std::vector<int> claimed() {
    // Entries are found by the id of the record, whether or not they are valid yet. Streams of
    // earlier allocations with the same id would be counted too, so the case loops restart first.
    std::vector<int> s;
    for (int i = 0; i < kStreams; ++i)
      if (prq(i).parent_id == kId) s.push_back(i);
    return s;
  }
  // The victim of side 0 when every entry is free: the highest of its half.
  static constexpr int kFreeVictim = kHalf - 1;
};

TEST_F(AllocateTest, GuardedAccessesAllocateNothing) {
  access(1, kLine);
  rec->guarded = 1;
  allocate_and_wait();
  EXPECT_TRUE(claimed().empty());
  // The recorded calls are the stride and page checks. An empty list shows that the guard ends the
  // allocation before either one.
  EXPECT_TRUE(calls.empty());
}

TEST_F(AllocateTest, TheStoreWindow) {
  // Stores are off after a restart, so a case that wants a store to get past that switch turns it
  // on. The two block cases leave it off, yet the first still raises counter 72: the search for a
  // stream in the block does not depend on the switch.
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::int64_t line;
    int counter;  // the FDCP counter of the block, 0 for none
    bool allocates;
  } cases[] = {
      {"stores off", [] {}, kLine, 0, false},
      {"position 0", [this] { st->tessel_prefetch_stores = 1; }, 0x4a0, 71, false},
      {"position 1", [this] { st->tessel_prefetch_stores = 1; }, 0x4a1, 71, false},
      {"position 14", [this] { st->tessel_prefetch_stores = 1; }, 0x4ae, 71, false},
      {"position 15", [this] { st->tessel_prefetch_stores = 1; }, 0x4af, 71, false},
      {"position 2", [this] { st->tessel_prefetch_stores = 1; }, 0x4a2, 0, true},
      {"position 13", [this] { st->tessel_prefetch_stores = 1; }, 0x4ad, 0, true},
      {"last store 1 cycle ago",
       [this] {
         st->tessel_prefetch_stores = 1;
         // The time filter refuses a store 1 or 3 cycles after the last one and lets it through at
         // 4 cycles. An equal time also passes, so the filter is not a plain "less than 4 cycles
         // ago".
         l1->store_perf_alloc_tstamp = static_cast<std::int64_t>(now()) - 1;
       },
       kLine, 70, false},
      {"last store 3 cycles ago",
       [this] {
         st->tessel_prefetch_stores = 1;
         l1->store_perf_alloc_tstamp = static_cast<std::int64_t>(now()) - 3;
       },
       kLine, 70, false},
      {"last store 4 cycles ago",
       [this] {
         st->tessel_prefetch_stores = 1;
         l1->store_perf_alloc_tstamp = static_cast<std::int64_t>(now()) - 4;
       },
       kLine, 0, true},
      {"last store in this cycle",
       [this] {
         st->tessel_prefetch_stores = 1;
         l1->store_perf_alloc_tstamp = static_cast<std::int64_t>(now());
       },
       kLine, 0, true},
      {"a stream in the block", [this] { live(9, 0x4a9, 0); }, kLine, 72, false},
      {"a stream of another upper address in the block", [this] { live(9, 0x4a9, 0).tag2 = 8; }, kLine, 0, false},
  };
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    k.setup();
    access(0, k.line);
    // Counter 0 marks a case without a counter to check, so it is never read.
    const std::int64_t before = k.counter != 0 ? fdcp(k.counter) : 0;
    allocate_and_wait();
    if (k.counter != 0) EXPECT_EQ(fdcp(k.counter), before + 1) << k.what;
    EXPECT_EQ(claimed().empty(), !k.allocates) << k.what;
    if (k.allocates) {
      EXPECT_EQ(prq(claimed()[0]).store, 1) << k.what;
      EXPECT_EQ(fdcp(41), 1) << k.what;
    }
  }
}

TEST_F(AllocateTest, AStoreInAStreamsBlockTurnsItIntoALoadStoreStreamOnce) {
  live(9, 0x4a9, 0);
  for (int i = 1; i <= 2; ++i) {
    access(0, kLine);
    allocate_and_wait();
    EXPECT_EQ(fdcp(72), i);
    // Counter 72 rises for each store that falls into the block, while 69 counts the conversion.
    // The second store finds load_store already set and leaves 69 at 1.
    EXPECT_EQ(fdcp(69), 1);
    EXPECT_EQ(prq(9).load_store, 1);
  }
}

TEST_F(AllocateTest, TheLineOfTheLastAllocationIsBlockedUntilItChanges) {
  l1->alloced_this_cycle_laddr = kLine;
  access(1, kLine);
  allocate_and_wait();
  EXPECT_TRUE(claimed().empty());
  EXPECT_TRUE(calls.empty());  // before the stride check
  // One line further is enough to pass the filter. The filter remembers the accessed line, not the
  // line the new stream starts at, which is one higher.
  access(1, kLine + 1);
  allocate_and_wait();
  EXPECT_EQ(claimed().size(), 1u);
  EXPECT_EQ(l1->alloced_this_cycle_laddr, kLine + 1);
}

TEST_F(AllocateTest, AnExistingStreamOfTheLineEndsTheAllocationByKind) {
  struct Case {
    const char* what;
    std::int64_t access, store, part;
    bool matches;
    int counter;
  } cases[] = {
      {"a load and a load stream", 1, 0, 0, true, 21},
      {"a load and a store stream", 1, 1, 0, false, 0},
      {"a load of another partition", 1, 0, 3, false, 0},
      {"another reference and a load stream", 2, 0, 0, true, 0},
  };
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    // The remainder keeps the index inside a queue of 12 or fewer entries. The entry holds exactly
    // the accessed line, so store flag and partition decide whether it matches.
    live(12 % kStreams, kLine, k.store).ppart_id = k.part;
    access(k.access, kLine);
    allocate_and_wait();
    EXPECT_EQ(claimed().empty(), k.matches) << k.what;
    if (k.counter != 0) EXPECT_EQ(fdcp(k.counter), 1) << k.what;
    // The sum also catches a count in the wrong one of the two counters. The match of another
    // reference ends the allocation without raising either.
    EXPECT_EQ(fdcp(21) + fdcp(42), k.counter != 0 ? 1 : 0) << k.what;
  }
}

TEST_F(AllocateTest, TheVictimIsTheOldestUnprotectedEntryOfTheSidesHalf) {
  struct Case {
    const char* what;
    std::int64_t side;
    std::function<void()> setup;
    int victim;  // -1: none
  } cases[] = {
      {"all free: the highest of the half", 0, [] {}, kHalf - 1},
      {"the oldest", 1,
       [this] {
         // Entry 2 gets time 4 and the rest of the lower half 9, so entry 2 is the oldest. With
         // four threads side 1 owns the upper half, where all entries are free and the highest
         // wins; in other builds side 1 still uses the lower half and side 2 the upper.
         for (int s = 0; s < kHalf; ++s) live(s, 0x100 + s, 0).tstamp = 9 - (s == 2 ? 5 : 0);
       },
       kFourThreads ? kStreams - 1 : 2},
      {"the other half", kFourThreads ? 1 : 2, [] {}, kStreams - 1},
      {"a free entry before the live ones", 0,
       [this] {
         // The live entries carry time 3 and the freed entry 1 gets time 0, so it is taken
         // although higher entries of the half exist.
         for (int s = 0; s < kHalf; ++s) live(s, 0x100 + s, 0);
         prq(1).valid = 0;
         prq(1).tstamp = 0;
       },
       1},
      {"protected entries are never chosen", 0,
       [this] {
         // Entry 0 is the last choice among equal free entries, since the highest wins. Protecting
         // the others shows that the search passes over them all.
         for (int s = 1; s < kHalf; ++s) prq(s).protect = 1;
       },
       0},
      {"a half all protected", 0,
       [this] {
         for (int s = 0; s < kHalf; ++s) prq(s).protect = 1;
       },
       -1},
  };
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    k.setup();
    access(1, kLine, k.side);
    allocate_and_wait();
    const std::vector<int> s = claimed();
    if (k.victim < 0) {
      EXPECT_TRUE(s.empty()) << k.what;
      // The stride check comes before the victim search and the page check after it, so a failed
      // search leaves one call.
      EXPECT_EQ(calls.size(), 1u) << k.what;  // the stride check only
    } else {
      ASSERT_EQ(s.size(), 1u) << k.what;
      EXPECT_EQ(s[0], k.victim) << k.what;
    }
  }
}

TEST_F(AllocateTest, ALoadStartsAnAscendingLineStream) {
  access(1, kLine);
  rec->part_id = 2;
  const std::int64_t start = allocate();
  // The first cycle makes the stride check and claims the victim. The entry gets its time at once
  // but stays invalid until the wait is over, so a claim must not be read as a running stream.
  run_cycles(1);
  EXPECT_EQ(calls, std::vector<std::string>{"stride:999@" + std::to_string(start)});
  EXPECT_EQ(prq(kFreeVictim).valid, 0);  // claimed, waiting
  EXPECT_EQ(prq(kFreeVictim).tstamp, start);
  run_cycles(6);
  const model::Tessel_prq_tag& e = prq(kFreeVictim);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.stride, 4);
  EXPECT_EQ(e.direction, 1);
  EXPECT_EQ(e.l_addr, kLine + 1);
  EXPECT_EQ(e.xaddr, (kLine + 1) << 7);
  EXPECT_EQ(e.tag2, 0x7);
  EXPECT_EQ(e.ppart_id, 2);
  EXPECT_EQ(e.tstamp, start + 5);
  EXPECT_EQ(e.shadow_open, 1);
  EXPECT_EQ(e.lhs_shadow_open, kFourThreads ? 0 : 1);
  EXPECT_EQ(e.L1_ahead_max, kFourThreads ? 2 : 4);
  // The value equals the low byte of 0x1234 >> 2, which is 0x48d.
  EXPECT_EQ(e.iaddr_hash, 0x8d);
  EXPECT_EQ(e.protect, 0);
  EXPECT_EQ(fdcp(20), 1);
  EXPECT_EQ(fdcp(23), 1);
  EXPECT_EQ(l1->total_transient_allocates, 1);
  // The page check is asked about the stream's first line, 0x4a4 * 128 = 152064, not about the
  // accessed address, and in the cycle that completes the claim.
  EXPECT_EQ(calls.back(), "page:" + std::to_string((kLine + 1) * 128) + "@" + std::to_string(start + 5));
  // Ramp 0 of the shipped file: one L2 touch on the next line.
  EXPECT_EQ(e.ramp_num, 0);
  EXPECT_EQ(st->tessel_count_which_ramp[0].count, 1);
  EXPECT_EQ(l1->L2_offset[0][kFreeVictim].want, 1);
  EXPECT_EQ(l1->L2_line_offsets[0].count, 1);
  EXPECT_EQ(e.lines_asked_for, 1);
  EXPECT_EQ(e.offset, 0);
  EXPECT_EQ(l1->L2_base_addr[kFreeVictim].addr, kLine << 7);
  EXPECT_EQ(l1->L2_base_addr[kFreeVictim].first_L2_pre_num, 1);
  EXPECT_EQ(st->tessel_send_L2_on_allocate, 1);
}

TEST_F(AllocateTest, TheTrackSwitchPrintsTheGivenUpAndTheNewStream) {
  st->tessel_track_prq = 1;  // outside the print window too
  access(1, kLine);
  const std::int64_t start = allocate();
  // The capture must begin before the cycles run, because the first message is printed in the
  // allocation's first cycle and the second at start + 5.
  testing::internal::CaptureStderr();
  run_cycles(7);
  const std::string t = std::to_string(start);
  const std::string at = std::to_string(start + 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PRQ invalidated, stream " + std::to_string(kFreeVictim) + ", id 500 trace 0 EA 0x00000000:00000000 @ t " +
                t + ".000000\nPRQ ALLOCATE - id 500 trace 0, iaddr 1234, daddr 25180, line_addr      4a3, access 1, " +
                "ramp number 0, stream " + std::to_string(kFreeVictim) +
                ", dir 1 stride 128 EA 0x00000007:00025180 @ t " + at + ".000000, state of PRQ after allocate:\n");
}

TEST_F(AllocateTest, TheNextLineInAnotherBlockClosesTheLoadHitStoreShadow) {
  // 0x4af is the last line of its block and the stream starts at 0x4b0, in the next one. With four
  // threads the flag is 0 within a block as well.
  access(1, 0x4af);
  allocate_and_wait();
  EXPECT_EQ(prq(kFreeVictim).lhs_shadow_open, 0);
  EXPECT_EQ(prq(kFreeVictim).l_addr, 0x4b0);
}

TEST_F(AllocateTest, AnotherReferenceKeepsTheEntrysStrideAndDirection) {
  // The victim is known in advance, so its old stride and direction can be planted there. Stride 8
  // is 256 bytes, or two lines, and direction 0 goes down.
  prq(kFreeVictim).stride = 8;
  prq(kFreeVictim).direction = 0;
  access(2, kLine);
  allocate_and_wait();
  const model::Tessel_prq_tag& e = prq(kFreeVictim);
  EXPECT_EQ(e.stride, 8);
  EXPECT_EQ(e.direction, 0);
  EXPECT_EQ(fdcp(22), 1);
  EXPECT_EQ(e.xaddr, ((kLine << 2) - 8) * 32);
  EXPECT_EQ(e.l_addr, ((kLine << 2) - 8) >> 2);
  EXPECT_EQ(e.ramp_num, 0);  // only line streams choose a ramp
  EXPECT_EQ(e.lhs_shadow_open, 0);
  EXPECT_EQ(e.shadow_open, 0);
  EXPECT_TRUE(calls.size() == 1 && calls[0].rfind("page:", 0) == 0);  // no stride check
}

TEST_F(AllocateTest, TheRampFollowsTheLengthOfTheReplacedStream) {
  // Replaced lengths up to 4 give ramp 0, up to 16 ramp 1, up to 64 ramp 2 and longer ones ramp 3.
  // The choice is capped at the last configured ramp: length 65 with 3 ramps gives ramp 2. The
  // offset is one less than the number of first rows.
  struct Case {
    std::int64_t replaced, ramps, ramp, first_rows, offset;
  } cases[] = {{0, 4, 0, 1, 0},  {4, 4, 0, 1, 0},  {5, 4, 1, 2, 1},  {16, 4, 1, 2, 1}, {17, 4, 2, 2, 1},
               {64, 4, 2, 2, 1}, {65, 4, 3, 4, 3}, {65, 1, 0, 1, 0}, {65, 3, 2, 2, 1}};
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    st->prefetch_ramp_cycles = k.ramps;
    prq(kFreeVictim).L1_lines_touched = k.replaced;
    access(1, kLine);
    allocate_and_wait();
    const model::Tessel_prq_tag& e = prq(kFreeVictim);
    EXPECT_EQ(e.ramp_num, k.ramp) << k.replaced << " " << k.ramps;
    EXPECT_EQ(e.L2_lines_touched, k.first_rows) << k.replaced << " " << k.ramps;
    EXPECT_EQ(e.offset, k.offset) << k.replaced << " " << k.ramps;
    // The length is logged and then cleared, so the new stream starts counting at 0.
    EXPECT_EQ(e.L1_lines_touched, 0);
    EXPECT_EQ(st->FDCP_length[0].length, k.replaced);  // the replaced stream logged
  }
}

TEST_F(AllocateTest, ARampWithoutFirstTouchesOnlyCountsItsStep) {
  // With no touches in the first step nothing is queued for the L2 and the send flag stays 0, yet
  // lines_asked_for still advances to 1.
  st->tessel_ramps[0][0][0].count = 0;
  access(1, kLine);
  allocate_and_wait();
  EXPECT_EQ(prq(kFreeVictim).lines_asked_for, 1);
  EXPECT_EQ(l1->L2_line_offsets[0].count, 0);
  EXPECT_EQ(st->tessel_send_L2_on_allocate, 0);
}

TEST_F(AllocateTest, ACrossedPageStopsTheStream) {
  for (std::int64_t answer : {1, 2, 3}) {
    restart();
    run_cycles(10);
    page_answer = answer;
    access(1, kLine);
    allocate_and_wait();
    EXPECT_EQ(fdcp(46), 1);
    EXPECT_EQ(prq(kFreeVictim).valid, 0);
    EXPECT_EQ(fdcp(20), 0);
    // With four threads the stopped entry keeps the time of its claim, seven cycles back;
    // otherwise the time is reset to 0, which makes the entry the oldest again.
    EXPECT_EQ(prq(kFreeVictim).tstamp, kFourThreads ? static_cast<std::int64_t>(now()) - 7 : 0) << answer;
  }
  st->kill_stream_after_page = 0;  // no check: no page call
  // An answer of 2 would stop the stream if the check were made. The access moves on one line so
  // that the filter on the last allocated line cannot end it first.
  page_answer = 2;
  access(1, kLine + 1);
  allocate_and_wait();
  EXPECT_EQ(fdcp(20), 1);
  EXPECT_TRUE(calls.empty() || calls.back().rfind("page:", 0) != 0);
}

TEST_F(AllocateTest, AClaimTakenOverDuringTheWaitIsLeftAlone) {
  access(1, kLine);
  allocate();
  run_cycles(2);
  // Another owner takes the entry in the middle of the wait. At start + 5 the allocation finds a
  // foreign id, counts it in 80 and does not make the entry valid. Counter 20 has risen by then,
  // unlike after a crossed page.
  prq(kFreeVictim).parent_id = 4242;
  run_cycles(5);
  EXPECT_EQ(prq(kFreeVictim).valid, 0);
  EXPECT_EQ(fdcp(80), 1);
  EXPECT_EQ(fdcp(20), 1);
}

class WatchTest : public AllocateTest {
 protected:
  // A load whose miss the nest reports in its watch's `after`th cycle.
  void load_reported(std::int64_t status, int after = 2) {
    access(1, kLine);
    model::LMQ_tag& q = l1->LMQ[kSlot];
    // The watch follows the miss slot only while it holds the load's id, so the id must be in
    // place before the watch begins.
    q.inst_id = kId;
    const std::int64_t start = allocate();
    run_cycles(6 + after - 1);
    q.nest_status = status;
    // The watch's first cycle is start + 6. With after = 2 the report is dated start + 7, which is
    // the next cycle to run at this point.
    q.nest_status_t = start + 5 + after;
    run_cycles(2);
  }
  const model::Tessel_prq_tag& e() { return prq(kFreeVictim); }
};

TEST_F(WatchTest, TheMissReportDecidesTheStreamsTouches) {
  struct Case {
    std::int64_t status;
    std::int64_t no_L2, as_demand, hits, valid;
    int counter;
    bool ends;
  };
  // With fewer or more than four threads, status 1 keeps the stream but stops its L2 touches and
  // makes its L1 touches demands, and status 2 only stops the L2 touches. With four threads,
  // status 1 drops the stream. The last column tells whether the report ends the watch; if not,
  // the record still has its agent.
  const std::vector<Case> cases =
      kFourThreads
          ? std::vector<Case>{{1, 0, 0, 0, 0, 79, true}, {2, 0, 0, 0, 1, 0, true}, {5, 0, 0, 0, 1, 0, false}}
          : std::vector<Case>{{1, 1, 1, 1, 1, 114, true}, {2, 1, 0, 1, 1, 138, true}, {3, 0, 0, 0, 1, 0, true},
                              {6, 0, 0, 0, 1, 0, true},   {8, 0, 0, 0, 1, 0, true},   {0, 0, 0, 0, 1, 0, false},
                              {4, 0, 0, 0, 1, 0, false},  {5, 0, 0, 0, 1, 0, false},  {7, 0, 0, 0, 1, 0, false}};
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    load_reported(k.status);
    EXPECT_EQ(e().no_L2_touch, k.no_L2) << k.status;
    EXPECT_EQ(e().L1_as_demand, k.as_demand) << k.status;
    EXPECT_EQ(e().hit_mode_counter, k.hits) << k.status;
    EXPECT_EQ(e().valid, k.valid) << k.status;
    if (k.counter != 0) EXPECT_EQ(fdcp(k.counter), 1) << k.status;
    EXPECT_EQ(has_agent(rec), !k.ends) << k.status;
  }
}

TEST_F(WatchTest, AHitInTheL2SendsTheOneThreadStreamFarAhead) {
  if (kFourThreads) GTEST_SKIP() << "four threads: status 2 leaves the stream";
  load_reported(2);
  EXPECT_EQ(e().L1_ahead_max, kOneThread ? 8 : 4);
  EXPECT_EQ(fdcp(140), kOneThread ? 1 : 0);
}

TEST_F(WatchTest, AReusedEntryOrALostStreamEndsTheWatchWithoutAChange) {
  access(1, kLine);
  l1->LMQ[kSlot].inst_id = kId;
  allocate();
  run_cycles(8);
  EXPECT_TRUE(has_agent(rec));
  // A different id means the slot now serves another miss, so the watch ends in the next cycle
  // without touching the stream.
  l1->LMQ[kSlot].inst_id = kId + 1;
  run_cycles(1);
  EXPECT_FALSE(has_agent(rec));
  EXPECT_EQ(e().no_L2_touch, 0);
  restart();
  run_cycles(10);
  if (kFourThreads) return;
  access(1, kLine);
  l1->LMQ[kSlot].inst_id = kId;
  const std::int64_t start = allocate();
  run_cycles(7);
  // Status 2 would set no_L2_touch on a stream still owned by this load. With another owner in the
  // entry, the watch counts the loss in 80 and changes nothing.
  prq(kFreeVictim).parent_id = 1;
  l1->LMQ[kSlot].nest_status = 2;
  l1->LMQ[kSlot].nest_status_t = start + 7;
  run_cycles(1);
  EXPECT_FALSE(has_agent(rec));
  EXPECT_EQ(e().no_L2_touch, 0);
  EXPECT_EQ(fdcp(80), 1);
}

TEST_F(WatchTest, TheSchedulersFeedbackReadsTheWatchsFlags) {
  if (kFourThreads) GTEST_SKIP() << "four threads: the stream ends";
  // Status 1 sets both flags, so the scheduler has something to turn back. Counters 139 and 115
  // below count the two reversals.
  load_reported(1);
  start<model::inst>(m::mapper::prefetch_scheduler_inst, instance<model::mapper>("MAP"));
  model::LMQ_tag& q = l1->LMQ[5];
  q.using_ = q.prefetched = 1;
  q.streamm = kFreeVictim;
  q.nest_status = 3;  // a later prefetch of the stream found in the L3 turns both back
  q.nest_status_t = static_cast<std::int64_t>(now()) + 1;
  run_cycles(3);
  EXPECT_EQ(e().no_L2_touch, 0);
  EXPECT_EQ(e().L1_as_demand, 0);
  EXPECT_EQ(fdcp(139), 1);
  EXPECT_EQ(fdcp(115), 1);
}

class StreamTouchTest : public AllocateTest {
 protected:
  // A stream touch of `code` with operand address `addr` on thread `trace`.
  void touch(std::int64_t code, std::int64_t operands, std::int64_t trace) {
    // The line is a placeholder: a stream touch carries its operands in the address field, so addr
    // is overwritten after access() has filled the record.
    access(1, 0);
    rec->addr = operands;
    rec->trace = trace;
    rec->dcbt = code;
    allocate_and_wait();
  }
  static constexpr std::int64_t kPerThread = CORVANE_THREADS == 4 ? 3 : CORVANE_THREADS == 8 ? 2 : 8;
  static constexpr std::int64_t kTrace = kOneThread ? 0 : 1;
  // Each thread owns a run of kPerThread numbers, and the touch names number 3 within it: entry 3
  // with one thread, 3 + 3 = 6 with four, 3 + 2 = 5 with eight.
  static constexpr int kTouched = static_cast<int>(3 + kPerThread * kTrace);
};

TEST_F(StreamTouchTest, AStartClaimsTheNumberedStreamAndProtectsIt) {
  struct Case {
    // Code 4 starts a stream when bit 5 of the operands is set, and bit 6 makes it descend. It
    // then leaves the same v_dcbt as the direct codes, 33 upward and 22 downward.
    std::int64_t code, operands, v_dcbt;
  } cases[] = {{333, 3, 33}, {222, 3, 22}, {4, 3 | 1 << 5, 33}, {4, 3 | 1 << 5 | 1 << 6, 22}};
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    touch(k.code, k.operands, kTrace);
    const model::Tessel_prq_tag& e = prq(kTouched);
    EXPECT_EQ(e.valid, 1) << k.code;
    EXPECT_EQ(e.protect, 1) << k.code;
    EXPECT_EQ(e.v_dcbt, k.v_dcbt) << k.code;
    EXPECT_EQ(fdcp(26), 1) << k.code;
    EXPECT_EQ(st->POWER_DPF[5].count, 1) << k.code;
  }
  access(1, 0x300, kTouched < kHalf ? 0 : kFourThreads ? 1 : 2);  // the touched entry's half
  rec->trace = kTrace;
  for (int s = 0; s < kStreams; ++s) prq(s).tstamp = s == kTouched ? 0 : 50;
  rec->id = kId + 1;
  // access() does not clear the code, so without this the load would be taken as one more stream
  // touch.
  rec->dcbt = 0;
  allocate_and_wait();
  EXPECT_EQ(prq(kTouched).parent_id, kId);  // the oldest, but protected
  int others = 0;
  for (int s = 0; s < kStreams; ++s) others += prq(s).parent_id == kId + 1;
  EXPECT_EQ(others, 1);
}

TEST_F(StreamTouchTest, DescriptionsAndControlsSetTheSoftwareStreamState) {
  // The fields `before` and `direction` are planted in the entry. State 4 is a described start; a
  // description of a stream in state 5, or a go for a stream in state 4, moves on to 12 ascending
  // or 13 descending. None of these steps makes the entry valid.
  struct Case {
    std::int64_t code, operands, before, direction, after;
  } cases[] = {
      {4, 3, 0, 1, 4},            // a start described
      {4, 3, 5, 1, 12},           // ascending
      {4, 3 | 1 << 6, 5, 1, 13},  // descending
      {5, 3, 4, 1, 12},           // go 0, stop 0: the direction of the stream
      {5, 3, 4, 0, 13},
      {5, 3, 7, 1, 7},                          // not described: unchanged
      {5, 3 | 1 << 29, 4, 1, 4},                // stop 1: nothing
      {5, 3 | std::int64_t{1} << 31, 4, 1, 4},  // go 1: nothing
  };
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    prq(kTouched).v_dcbt = k.before;
    prq(kTouched).direction = k.direction;
    touch(k.code, k.operands, kTrace);
    EXPECT_EQ(prq(kTouched).v_dcbt, k.after) << k.code << " " << k.operands;
    EXPECT_EQ(prq(kTouched).valid, 0);
    EXPECT_EQ(fdcp(26), 0);
  }
}

TEST_F(StreamTouchTest, AStreamNumberBeyondTheQueueStopsTheRun) {
  const std::int64_t trace = CORVANE_THREADS - 1;                          // the last thread
  // Chosen so that kPerThread * trace + id is exactly kStreams, the first number past the queue.
  const std::int64_t id = kOneThread ? 0 : kStreams - kPerThread * trace;  // just past the last entry
  access(1, 0);
  rec->addr = kOneThread ? 15 : id;
  rec->trace = trace;
  rec->dcbt = 333;
  if (kOneThread) {  // ID 15 is the last entry: a stream
    allocate_and_wait();
    EXPECT_EQ(prq(15).valid, 1);
    return;
  }
  allocate();
  // The statement runs in a child process, so the stop ends the child and not the test program.
  // The allocation is started before it, and one cycle is enough to reach the check.
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now()) + 1), testing::ExitedWithCode(1),
              "ERROR in dcbt id 500 trace " + std::to_string(trace) + ", stream_id " + std::to_string(kStreams) +
                  " is too big at ");
}

TEST_F(StreamTouchTest, AnUnknownCodeStopsTheRun) {
  access(1, 0);
  rec->dcbt = 7;
  allocate();
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now()) + 1), testing::ExitedWithCode(1),
              "BAD dcbt value id 500 dcbt 7 time ");
}

TEST_F(AllocateTest, UnsafeRampParametersAreRefused) {
  // The messages are patterns that may match anywhere in the error output, so a leading part is
  // enough.
  struct Case {
    const char* what;
    std::function<void()> setup;
    const char* message;
  } cases[] = {
      {"no ramps", [this] { st->prefetch_ramp_cycles = 0; },
       "ERROR: prefetch_ramp_cycles 0 names no ramp: it must lie in 1 to 10"},
      {"eleven ramps", [this] { st->prefetch_ramp_cycles = 11; }, "ERROR: prefetch_ramp_cycles 11 names no ramp"},
      {"20 steps", [this] { st->tessel_ramp_cycles[0].count = 20; },
       "ERROR: ramp 0 has 20 ramp cycles in tessel_ramp_cycles; a ramp has 0 to 19"},
      {"beyond row 27",
       [this] {
         st->tessel_ramp_cycles[0].count = 2;
         st->tessel_ramps[0][0][0].count = 14;
         // The second step begins on the last row of the first, row 13, so 16 touches would reach
         // row 28, one past the end.
         st->tessel_ramps[0][0][1].count = 16;
       },
       "ERROR: ramp 0 of tessel_ramps places L2 touches outside the 28 rows"},
      {"a first step without ramp steps",
       [this] {
         st->tessel_ramp_cycles[0].count = 0;
         st->tessel_ramps[0][0][0].count = 2;
       },
       "ERROR: ramp 0 of tessel_ramps places L2 touches outside"},
  };
  for (const Case& k : cases) {
    restart();
    run_cycles(10);
    k.setup();
    access(1, kLine);
    allocate();
    // The ramp is examined when the claim completes at start + 5, so the limit must lie beyond
    // that cycle.
    EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now()) + 6), testing::ExitedWithCode(1), k.message) << k.what;
  }
}

TEST_F(AllocateTest, TheDeepestSafeRampIsKept) {
  st->tessel_ramp_cycles[0].count = 2;
  st->tessel_ramps[0][0][0].count = 14;  // rows 0 to 13, then 13 to 27: the steady state at row 27
  st->tessel_ramps[0][0][1].count = 15;
  access(1, kLine);
  allocate_and_wait();
  EXPECT_EQ(prq(kFreeVictim).valid, 1);
}

TEST_F(AllocateTest, ALoadIsInstalledIntoTheDeltaTableOnlyWhenItIsOn) {
  for (const std::int64_t on : {0, 1}) {
    restart();
    run_cycles(10);
    st->use_delta_table = on;
    access(1, kLine);
    allocate();
    // One cycle is enough: the load enters the table in the allocation's first cycle, before the
    // wait. The switch value doubles as the expected result, as the head moves from 0 to 1 when
    // entry 0 is filled.
    run_cycles(1);
    EXPECT_EQ(l1->delta_head, on) << on;
    EXPECT_EQ(l1->delta_table[0].valid, on) << on;
  }
}

}  // namespace
}  // namespace streams_test
