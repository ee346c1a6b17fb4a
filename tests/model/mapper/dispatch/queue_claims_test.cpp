// Queue claims at dispatch: the virtual-capacity test, the LRQ and SRQ claims
// with their direct grant and allocation ring, the claims of flushed
// operations, issue-queue places and phantom slots.
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;

// Drives the claims made at dispatch, mostly one model cycle at a time, and checks the counts they
// leave in the totals, in the thread's own records and in the operation. claimant builds an
// operation that makes the given calls, and load adds the load mark; a test presets counters,
// starts operations, runs the cycle and compares. Limits are written in terms of C, G and kLimits
// so that the same cases hold for builds with different thread counts. Operations that end through
// clear_and_die_inst leave their ids in ended, which SetUp empties.
std::vector<std::int64_t> ended;

// Takes the place of the ending agent: it notes the operation's id and finishes at once, so a test
// can count endings without the agent's own work.
Task<> clear_and_die_stand_in(Ctx c) {
  ended.push_back(c.data<inst>()->id);
  co_return;
}

// Initialisation at namespace scope makes the exchange before the tests run, and it holds for the
// whole test program. The variable exists for the sake of the call; its value is not read.
const bool replaced = model::replace_method_for_test<&clear_and_die_stand_in>(m::mapper::clear_and_die_inst);

// Four-thread builds have no allocation ring, so ring checks branch on this or are skipped.
constexpr bool kFour = kThreads == 4;

// The build's capacity C, reservation G and real LRQ entries.
struct Limits {
  // The margin is what the free real entries must exceed before a load gets one directly. With 44
  // entries and a margin of 5, a count of 38 leaves 6 and passes, while 39 leaves 5 and fails.
  std::int64_t capacity, reservation, real_lrq, margin;
};
constexpr Limits kLimits = kThreads == 1   ? Limits{127, 6, 44, 5}
                           : kThreads == 2 ? Limits{254, 6, 44, 5}
                           : kThreads == 4 ? Limits{252, 4, 32, 3}
                                           : Limits{1016, 6, 44, 5};
constexpr std::int64_t C = kLimits.capacity;
constexpr std::int64_t G = kLimits.reservation;

class QueueClaimsTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    // Table-driven tests call SetUp once per case, so ids noted in an earlier case have to go.
    ended.clear();
    run_cycles(3);  // away from cycle 0, which every time stamp starts at
  }
  inst* claimant(std::initializer_list<model::MethodId> calls, std::int64_t id, std::int64_t t = 0) {
    inst* o = op(calls, t);
    o->id = id;
    // The tags follow from the id, so ids within the same ten share a group: 80 and 81 both give
    // gtag 8 and dtag 9.
    o->gtag = id / 10;
    o->dtag = id / 10 + 1;
    o->etype = kLoadStore;
    return o;
  }
  inst* load(std::int64_t id) {
    inst* o = claimant({m::mapper::get_load_store_q_inst}, id);
    o->access = 1;
    return o;
  }
};

TEST_F(QueueClaimsTest, OneActiveThreadHasTheWholeCapacityAndTheTotals) {
  struct Case {
    const char* what;
    std::int64_t store_q_used, load_q_used, c;
    bool may_dispatch;
  };
  // Dispatching (c 1): room = C - G - count; it must reach 2G.
  const Case cases[] = {
      {"room 2G", C - 3 * G, 0, 1, true},
      {"SRQ room below 2G", C - 3 * G + 1, 0, 1, false},
      {"LRQ room below 2G", 0, C - 3 * G + 1, 1, false},
      {"a reject needs only G", C - 2 * G + 1, 0, 0, true},
      {"a reject below G", C - G + 1, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    map_->ifetch_number_of_traces = 1;
    dc_->store_q_used = k.store_q_used;
    dc_->load_q_used = k.load_q_used;
    dc_->complete[0].srq_used = map_->flush[0].lrq_used = C;  // the thread's own counts do not count
    inst* o = claimant({m::mapper::test_virtual_hold_inst}, 10);
    o->c = k.c;
    run_cycles(1);
    EXPECT_EQ(answer(o), k.may_dispatch ? 1 : 0);
    EXPECT_EQ(o->x, C);
  }
}

TEST_F(QueueClaimsTest, TwoActiveThreadsShareTheCapacityAndUseTheirOwnCounts) {
  if (kThreads == 1) GTEST_SKIP() << "one thread";
  map_->ifetch_number_of_traces = 2;
  // Full totals would hold both operations, so the dispatch granted to thread 0 shows that they
  // are not consulted while two threads are active.
  dc_->store_q_used = dc_->load_q_used = C;
  // With C 254 and G 6 the thread's share is 127, and a count of 110 leaves 11 where 12 are
  // needed.
  dc_->complete[1].srq_used = C / 2 - 3 * G + 1;  // a short SRQ holds before the LRQ is looked at
  map_->flush[1].lrq_used = C;
  inst* short_srq = claimant({m::mapper::test_virtual_hold_inst}, 10, 1);
  short_srq->c = 1;
  inst* thread0 = claimant({m::mapper::test_virtual_hold_inst}, 20, 0);
  thread0->c = 1;
  run_cycles(1);
  EXPECT_EQ(answer(short_srq), 0);
  EXPECT_EQ(short_srq->x, C / 2);
  EXPECT_EQ(short_srq->y, C / 2 - 3 * G + 1);
  EXPECT_EQ(answer(thread0), 1);
}

TEST_F(QueueClaimsTest, GroupsOfTheLastCyclesReserveWhatTheyMayStillClaim) {
  map_->ifetch_number_of_traces = 1;
  struct Case {
    const char* what;
    std::int64_t st_count, count;
    bool may_dispatch;
  };
  // One recent group (a = 2 with the dispatching one): room must reach 3G.
  const Case cases[] = {
      {"a group whose stores fill its reservation adds nothing", G, C - G - 3 * G, true},
      {"... but still counts", G, C - G - 3 * G + 1, false},
      {"a group without stores reserves G", 0, C - 2 * G - 3 * G, true},
      {"... and holds below", 0, C - 2 * G - 3 * G + 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    map_->ifetch_number_of_traces = 1;
    // The table is indexed by the cycle modulo 8 and the entry carries its own cycle. SetUp has
    // already run three cycles, so the previous cycle is not negative.
    map_->last_dsp[0][(next_cycle() - 1) % 8] = {G, k.st_count, next_cycle() - 1};
    dc_->store_q_used = k.count;
    inst* o = claimant({m::mapper::test_virtual_hold_inst}, 10);
    o->c = 1;
    run_cycles(1);
    EXPECT_EQ(answer(o), k.may_dispatch ? 1 : 0);
    EXPECT_EQ(o->a, 2);
  }
}

TEST_F(QueueClaimsTest, ALoadGetsARealEntryOnlyWhileTheQueueIsPlainlyFree) {
  const std::int64_t R = kLimits.real_lrq;
  struct Case {
    const char* what;
    std::int64_t init, used_before, head;  // the ring's tail stays at 5
    bool real;
  };
  // In the third row the real entries are all counted, so the new claim would exceed them by one.
  // In the last row head 2 and tail 5 mean waiting requests, which a new load may not overtake;
  // the four-thread build ignores the ring and grants.
  const Case cases[] = {
      {"more than the margin free", R - kLimits.margin - 1, 3, 5, true},
      {"exactly the margin free", R - kLimits.margin, 3, 5, false},
      {"the new count above the real entries", 0, R, 5, false},
      {"ring traffic pending", 0, 3, 2, kFour},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    dc_->load_q_used_init = k.init;
    dc_->load_q_used = k.used_before;
    map_->lrq_alloc_head = k.head;
    map_->lrq_alloc_tail = 5;
    inst* o = load(70);
    run_cycles(1);
    // The virtual counts rise whether or not a real entry is granted.
    EXPECT_EQ(dc_->load_q_used, k.used_before + 1);
    EXPECT_EQ(map_->flush[0].lrq_used, 1);
    if (k.real) {
      EXPECT_EQ(o->lrq_used, k.used_before + 1);
      EXPECT_EQ(dc_->r_load_q_used, 1);
      EXPECT_EQ(map_->flush[0].r_lrq_used, 1);
    } else if (kFour) {
      // One more than the number of real entries marks a load that holds none.
      EXPECT_EQ(o->lrq_used, R + 1);
      EXPECT_EQ(map_->last_virtual_lrq[0].iid, 70);
    } else {
      // Values from 10000 up name a place in the ring: 10000 plus the tail at the time of the
      // claim, which was 5.
      EXPECT_EQ(o->lrq_used, 10005);
      EXPECT_EQ(map_->lrq_alloc_queue[5].iid, 70);
      EXPECT_EQ(map_->lrq_alloc_queue[5].ggtag, o->dtag);
      EXPECT_EQ(map_->lrq_alloc_tail, 6);
      EXPECT_EQ(dc_->r_load_q_used, 0);
    }
    EXPECT_EQ(map_->lj_load_q_used, 0);
  }
}

TEST_F(QueueClaimsTest, TheRingWrapsToItsFirstEntry) {
  if (kFour) GTEST_SKIP() << "no ring with four threads";
  const std::int64_t last = std::size(map_->lrq_alloc_queue) - 1;
  // Equal head and tail mean an empty ring, placed so that the first claim takes the last entry
  // and the second has to wrap.
  map_->lrq_alloc_head = map_->lrq_alloc_tail = last;
  // Uses up the 44 real entries of the builds that have a ring, so both loads are sent to it.
  dc_->load_q_used_init = 44;
  inst* a = load(80);
  inst* b = load(81);
  run_cycles(1);
  EXPECT_EQ(a->lrq_used, 10000 + last);
  EXPECT_EQ(b->lrq_used, 10000);
  EXPECT_EQ(map_->lrq_alloc_tail, 1);
  EXPECT_EQ(map_->last_virtual_lrq[0].iid, 80);  // the oldest of the cycle
}

TEST_F(QueueClaimsTest, AStoreClaimsTheSrqAndLearnsTheYoungestLoad) {
  map_->complete[0].older_load_id = 65;
  map_->complete[0].older_load_gtag = 6;
  inst* s = claimant({m::mapper::get_load_store_q_inst}, 90);
  s->uses_a_srq = 1;
  // Started after the store and so run after it: the store still reads 65 as the youngest load,
  // then this load reads 90 as the older store and replaces 65 with 91.
  inst* l = load(91);
  inst* other = claimant({m::mapper::get_load_store_q_inst}, 92);
  run_cycles(1);
  EXPECT_EQ(dc_->store_q_used, 1);
  EXPECT_EQ(dc_->complete[0].srq_used, 1);
  EXPECT_EQ(s->srq_used, 1);
  EXPECT_EQ(dc_->r_store_q_used, 1);
  EXPECT_EQ(s->older_id, 65);
  EXPECT_EQ(s->older_gtag, 6);
  EXPECT_EQ(l->older_id, 90);
  EXPECT_EQ(map_->complete[0].older_load_id, 91);
  // With neither access nor uses_a_srq set the operation claims nothing. Both fields are
  // non-negative counts, so one sum covers both queues.
  EXPECT_EQ(other->srq_used + other->lrq_used, 0);
}

TEST_F(QueueClaimsTest, AnOpBehindAnOpenFlushGivesBackItsPlaceAndEnds) {
  struct Case {
    const char* what;
    std::int64_t id, etype, access;
    bool flushed, keeps_fx_place;
  };
  // The operation at the flush point survives and larger ids go. Id 0 is flushed as well, although
  // it is below 50.
  const Case cases[] = {
      {"at the flush point", 50, kLoadStore, 1, false, false},
      {"younger", 51, kLoadStore, 1, true, false},
      {"id 0", 0, kLoadStore, 1, true, false},
      {"floating-point store data", 52, 0x20000000, 2, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    map_->flush[0].on = 1;
    map_->flush[0].id = 50;
    // Presets, here and below, what a flushed operation has to give back. Starting at 4 makes a
    // single returned place visible as 3.
    map_->fx_issue_q = map_->flush[0].fx_issue_q = 4;
    map_->serializer[0].taken = 1;
    map_->lj_load_q_used = 1;
    inst* o = claimant({m::mapper::get_load_store_q_inst}, k.id);
    o->etype = k.etype;
    o->access = k.access;
    run_cycles(1);
    EXPECT_EQ(ended.size(), k.flushed ? 1u : 0u);
    EXPECT_EQ(dc_->load_q_used, k.flushed ? 0 : 1);
    // The survivor makes its claim and gives nothing back, so the checks below do not apply to it.
    if (!k.flushed) continue;
    // Floating-point store data gives back no fixed-point place, so both counts stay at 4 for it.
    EXPECT_EQ(map_->fx_issue_q, k.keeps_fx_place ? 4 : 3);
    EXPECT_EQ(map_->flush[0].fx_issue_q, k.keeps_fx_place ? 4 : 3);
    EXPECT_EQ(map_->serializer[0].taken, 0);
    EXPECT_EQ(map_->lj_load_q_used, 0);
  }
}

TEST_F(QueueClaimsTest, AFullVirtualQueueAndAnOccupiedRingEntryStopTheRun) {
  struct Case {
    std::string line;
    bool store, overflow;
  };
  const Case cases[] = {
      {" lrq logjam \\?\n id 60 tr 0 load_q_used " + std::to_string(C) + " t [0-9]+\\.000000", false, false},
      {" srq logjam \\? id 60 used " + std::to_string(C) + " max " + std::to_string(C) + " time [0-9]+\\.000000", true, false},
      {"ERROR overflow lrq_alloc_queue - id 60 trace 0 lrq_alloc_tail 0 found iid 7 ttrace 1 go 0 tstamp 3 at "
       "[0-9]+\\.000000",
       false, true},
      {"ERROR overflow srq_alloc_queue - id 60 trace 0 srq_alloc_tail 0 found iid 7 ttrace 1 go 0 tstamp 3 at "
       "[0-9]+\\.000000",
       true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    if (kFour && k.overflow) continue;
    SetUp();
    inst* o = claimant({m::mapper::get_load_store_q_inst}, 60);
    o->access = k.store ? 0 : 1;
    o->uses_a_srq = k.store ? 1 : 0;
    // The entry at the tail already carries iid 7, which makes it occupied. The count of 100
    // exceeds the real entries, so the claim is not granted directly and has to go to the ring.
    if (k.overflow) {
      (k.store ? map_->srq_alloc_queue : map_->lrq_alloc_queue)[0] = {7, 1, 0, 0, 0, 3};
      (k.store ? dc_->store_q_used_init : dc_->load_q_used_init) = 100;
    } else {
      (k.store ? dc_->store_q_used : dc_->load_q_used) = C;
    }
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), k.line);
  }
}

TEST_F(QueueClaimsTest, IssueQueuePlacesAndPhantomSlots) {
  // A store's address part makes the call but gets no place in the queue, so fx_issue_q ends at 1
  // for the two callers.
  inst* address = claimant({m::mapper::get_fx_issue_q_inst}, 10);
  address->etype = 0x80000020;
  inst* fx = claimant({m::mapper::get_fx_issue_q_inst, m::mapper::get_fp_issue_q_inst}, 11);
  model::Grup_tag& g = map_->grup[0][0];
  // Three used slots with three outcomes: slot 0 has no queue entry and becomes a phantom, slot 1
  // has one and does not, and slot 2 is a phantom from the start.
  g.fx_issue[0].slot = g.fx_issue[1].slot = g.fx_issue[2].slot = 1;
  g.fx_issue[2].phantom = 1;
  g.fp_issue[3].slot = 1;
  fx_entry(*map_, 1, 2).iid = 5;  // mirrors fixed-point slot 1
  map_->fp_slot[0].iid = 6;     // mirrors floating-point slot 3
  inst* rejected = claimant({m::mapper::assign_phantoms_inst}, 12);
  // Ties the operation to the record set up above, so that its slots are the ones examined.
  in_group(rejected, g);
  run_cycles(1);
  EXPECT_EQ(address->want_issue_q, 0);
  EXPECT_EQ(fx->want_issue_q, 1);
  EXPECT_EQ(map_->fx_issue_q, 1);
  EXPECT_EQ(map_->flush[0].fx_issue_q, 1);
  EXPECT_EQ(map_->fp_issue_q, 1);
  EXPECT_EQ(g.fx_issue[0].phantom, 1);
  EXPECT_EQ(g.fx_issue[1].phantom, 0);
  EXPECT_EQ(g.fx_issue[3].phantom, 0);  // not used
  EXPECT_EQ(g.fp_issue[3].phantom, 0);
  EXPECT_EQ(rejected->x, 1);
}

}  // namespace
}  // namespace dispatch_test
