// The drain of completed stores: the timeline of one store through the data
// path, its queue, the drain slot and the nest's store port; stores in
// pieces, holds, stores kept from the nest, syncs and store-conditionals on
// their way to their pipes, and the drain's stops.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/fixture/milestones.hpp"
#include "tests/model/nest/store_drain/drain_fixture.hpp"

namespace drain_test {
namespace {

using fixture::Milestones;
using Mark = Milestones::Mark;

// The cycles of one store's timeline, counted from the start of a case. A test with several cases
// adds its own base to them, so that one run of the clock serves the whole table; a case has to be
// over before the next base, since time is not turned back.
constexpr std::int64_t kHand = 10;                   // the store pipe hands the store over
constexpr std::int64_t kQueued = kHand + kDataPath;  // it enters its core store queue
constexpr std::int64_t kDrain = kQueued + 1;         // its first try at the drain slot
// kSync and kNoAck are bits of etype, kLightweight a bit of image. An unacknowledged sync is
// therefore kSync | kNoAck, 0x30000, while a lightweight one keeps etype 0x20000 and differs in
// its image.
constexpr std::int64_t kSync = 0x20000, kNoAck = 0x10000, kLightweight = 0x200000;

class Drain : public DrainTest {
 protected:
  // The base fixture has to be set up first, since st and nest are used here. q_num keeps the L1.5
  // queue's count from before a test's first store, so that a test can check its growth whatever
  // it starts from.
  void SetUp() override {
    DrainTest::SetUp();
    st->scroll_completed_stores = 1;
    q_num = nest->L1_5_store_q_num;
  }
  // The free entries of the L1.5 store queue taken: total, even, odd.
  std::vector<std::int64_t> claimed() const {
    // Capacity less what is still available. The halves are tracked apart from the total: a sync
    // takes one in both, while the total goes up by one or by two, depending on the build. A test
    // that needs the figures of one case alone must refill the three counters or subtract the
    // earlier claims.
    return {kStoreQueue - nest->L1_5_store_q_avail, kStoreQueue / 2 - nest->L1_5_store_q_avail_e,
            kStoreQueue / 2 - nest->L1_5_store_q_avail_o};
  }
  // The stop of a store handed over now, run up to the cycle of its stop.
  void stops(model::inst* op, std::int64_t until, const char* message) {
    // The statement runs in a child process, so the store, the clock and the exit leave the
    // parent's model untouched, and one test can check several stops from the same cycle kHand. A
    // death test matches its message against stderr, hence the redirection before the model
    // prints.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          hand_over_at(kHand, op);
          run_until(until);
        },
        testing::ExitedWithCode(1), message);
  }
  // As an index this is the row behind the threads' own rows, 0 to number_of_traces - 1; it holds
  // the counts of the threads together.
  static std::int64_t all_threads() { return kernel::run_parameters.number_of_traces; }
  std::int64_t q_num = 0;
};

// The cases share one model at bases 0, 100 and 200, and nothing here gives L1.5 entries back or
// resets the statistics. Some checks therefore expect a running total, a multiple of n, and others
// the difference from a value saved before the hand-over.
TEST_F(Drain, OneStoreFromTheDataPathThroughItsQueueToTheNestPortAndTheFinish) {
  // The ideal L1 holds every line: its store counts as a hit though no way
  // holds the line.
  const struct {
    const char* name;
    bool hit;  // a way holds the line
    bool ideal;
  } cases[] = {{"a store that hits the L1", true, false},
               {"a store that misses it", false, false},
               {"a store to the ideal L1, no way holding its line", false, true}};
  // The latch carries a request from the port to the nest and empties the port, so it has to run
  // before the first store gets there. Tests that start no latch find the request still on the
  // port cycles later.
  latch_from(kHand - 1);
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    st->inf_DL1 = k.ideal ? 1 : 0;
    const bool counted_hit = k.hit || k.ideal;
    const std::int64_t n = base / 100 + 1;  // the cases so far, this one too
    // Base 100 gives 0x1200 + 0x1900 = 0x2b00 and base 200 gives 0x4400. The line numbers, address
    // / 128, are 36, 86 and 136: even in the three cases, so the claims checked below land in the
    // even half and the odd one stays 0.
    const std::int64_t addr = 0x1200 + base * 0x40;  // another line of the same half each case
    model::inst* op = store(500 + base, addr);
    const std::int64_t set = (addr >> 7) & (kSets - 1);
    if (k.hit) line(set, 2, addr);
    // An outstanding miss to the store's address, which the drain has to mark as invalidated
    // though it belongs to another thread. Its age at the drain, base + kDrain less base + 4, adds
    // kDrain - 4 per case to a statistic checked below.
    model::LMQ_tag& miss = dc->LMQ[3];
    miss = {};
    miss.using_ = 1;
    miss.using_time = base + 4;
    miss.trace_lmq = 1;  // of any thread
    miss.miss_addr = addr;
    // The drain samples this level into a statistic once per store; a second sample for the same
    // store would break the check for 6 * n.
    dc->complete[0].r_srq_used = 6;
    const auto lru = dc->dir_lru[set].bits;
    const auto counts = std::vector<std::int64_t>{st->DC[3][1].count, st->DC[3][5].count, st->DC[3][6].count,
                                                  st->POWER_STORE_SEND[1].count, st->POWER_STORE_SEND[18].count};
    Milestones marks;
    hand_over_at(base + kHand, op);

    run_until(base + kQueued);
    const model::Core_store_q_tag& q = dc->core_store_q[0];
    ASSERT_EQ(q.request_num, 1);
    EXPECT_EQ(q.request[0].xt, base + kDrain);
    EXPECT_EQ(q.request[0].iid, op->id);
    EXPECT_EQ(st->OC_to_nest[0][0][0].count, n);

    run_until(base + kDrain);
    EXPECT_EQ(q.request_num, 0);
    EXPECT_EQ(q.win_t, base + kDrain);
    EXPECT_EQ(claimed(), (std::vector<std::int64_t>{n, n, 0}));
    // The request travels in a ring of 30 slots indexed by cycle, under the cycle in which it is
    // due at the port, two after the drain. The slot's own xt tells this lap of the ring from an
    // earlier one.
    EXPECT_EQ(nest->store_q_core[(base + kDrain + 2) % 30].took, op->id);
    EXPECT_EQ(nest->store_q_core[(base + kDrain + 2) % 30].xt, base + kDrain + 2);
    EXPECT_EQ(dc->SRQ[5].in_cache_time, base + kDrain);
    // The L1 write is booked for the cycle after the drain in a ring of 10 slots. The bases are
    // multiples of 10, so the cases share a slot, and the later ones find the first one's stamp
    // there, 100 or 200 cycles old: the comparison with t1 is what shows that no new write was
    // booked. The ideal L1 books none either, as no way holds the line.
    const std::int64_t t1 = base + kDrain + 1;
    if (kFour) {
      EXPECT_EQ(dc->dbankw[t1 % 10].bbusy_time == t1, k.hit);
    } else {
      const model::Dbankwx_tag& write = dc->dbankwx[0][t1 % 10];
      EXPECT_EQ(write.bbusy_time == t1, k.hit);
      if (k.hit) {
        EXPECT_EQ(write.addr, addr);
        EXPECT_EQ(write.addr_end, addr + 7);
        EXPECT_EQ(write.type, 1);
        EXPECT_EQ(write.iid, op->id);
      }
    }

    run_until(base + kDrain + 2);
    EXPECT_EQ(io->L1_5_store_req0.cmd, 4);
    EXPECT_EQ(io->L1_5_store_req0.iid, op->id);
    EXPECT_EQ(io->L1_5_store_req0.addr_end, addr + 7);
    // The record is not cleared between the cases, so an earlier store's request may be the last
    // one in it; the check is that this store's has not come yet.
    EXPECT_TRUE(reached[NestIntake].empty() || reached[NestIntake].back().cycle < base + kDrain);
    run_until(base + kDrain + 3);
    ASSERT_FALSE(reached[NestIntake].empty());
    EXPECT_EQ(reached[NestIntake].back().cycle, base + kDrain + 3) << "the latch's next pass";
    EXPECT_EQ(reached[NestIntake].back().request.addr, addr);
    EXPECT_EQ(reached[NestIntake].back().request.core_id, addr);
    EXPECT_EQ(io->L1_5_store_req0.cmd, 0);
    // The SRQ entry is still held in the cycle the nest takes the request and must be clear one
    // cycle later.
    EXPECT_EQ(dc->SRQ[5].iid, op->id);
    run_until(base + kDrain + 4);
    EXPECT_EQ(dc->SRQ[5].iid + dc->SRQ[5].start + dc->SRQ[5].barrier + dc->SRQ[5].load_test_time, 0)
        << "cleared three cycles after the final processing";

    run_until(base + kDrain + 10);
    EXPECT_FALSE(has_agent(op));
    EXPECT_EQ(st->DC[3][1].count - counts[0], 1);
    EXPECT_EQ(st->DC[3][5].count - counts[1], counted_hit ? 1 : 0);
    EXPECT_EQ(st->DC[3][6].count - counts[2], counted_hit ? 0 : 1);
    EXPECT_EQ(st->POWER_STORE_SEND[1].count - counts[3], counted_hit ? 1 : 0);
    EXPECT_EQ(st->POWER_STORE_SEND[18].count - counts[4], counted_hit ? 1 : 0) << "8 bytes";
    EXPECT_EQ(st->POWER_ST_4B_ACCESS[0].count, 2 * n) << "two words";
    if (k.hit) {
      EXPECT_GT(dc->dir[set][2].tstamp, base + kDrain + 1);
      if (!kFour) EXPECT_NE(dc->dir_lru[set].bits, lru);
    }
    EXPECT_EQ(miss.store_invalidate, 1);
    EXPECT_EQ(st->DC[3][9].count, 6 * n);
    EXPECT_EQ(st->DC[3][10].count, n * (kDrain - 4));
    const std::int64_t v = op->id;
    std::vector<Mark> expected;
    // The order is checked exactly: a write to a way is marked 420 first, then 417, 414 and 418
    // follow in the three cases. The ideal L1 counts as a hit in the statistics but leaves no 420.
    if (k.hit) expected.push_back({v, 420});
    for (std::int64_t code : {417, 414, 418}) expected.push_back({v, code});
    EXPECT_EQ(marks.read(), expected);
    base += 100;
  }
}

// Eight bytes starting four before a block boundary: addr to addr + 3 drain first, addr + 4 to
// addr + 7 one cycle later. Each piece claims its own L1.5 entry and makes its own request, while
// the count of split stores, DC[3][2], goes up once, with the first piece.
TEST_F(Drain, AStoreAcrossABlockBoundaryDrainsInTwoPiecesInTwoCycles) {
  const std::int64_t addr = 0x1000 + 3 * kBlock - 4;
  model::inst* op = store(600, addr);
  latch_from(kHand);
  hand_over_at(kHand, op);
  run_until(kDrain);
  EXPECT_EQ(st->DC[3][2].count, 1);
  EXPECT_EQ(dc->core_store_q[0].request_num, 1) << "the store keeps its entry for its second piece";
  EXPECT_EQ(claimed()[0], 1);
  run_until(kDrain + 1);
  EXPECT_EQ(dc->core_store_q[0].request_num, 0);
  EXPECT_EQ(claimed()[0], 2);
  EXPECT_EQ(nest->L1_5_store_q_num - q_num, 2);
  run_until(kDrain + 4);
  ASSERT_EQ(reached[NestIntake].size(), 2u);
  EXPECT_EQ(reached[NestIntake][0].cycle, kDrain + 3);
  EXPECT_EQ(reached[NestIntake][0].request.addr, addr);
  EXPECT_EQ(reached[NestIntake][0].request.addr_end, addr + 3);
  EXPECT_EQ(reached[NestIntake][1].cycle, kDrain + 4);
  EXPECT_EQ(reached[NestIntake][1].request.addr, addr + 4);
  EXPECT_EQ(reached[NestIntake][1].request.addr_end, addr + 7);
  EXPECT_EQ(st->DC[3][2].count, 1);
}

TEST_F(Drain, AStoreIsHeldForTheCycleOfAHold) {
  const struct {
    const char* name;
    std::function<void(std::int64_t)> hold;  // for the cycle given, none for 0
    std::int64_t row, milestone;
  } cases[] = {
      {"a dcbi return", [this](std::int64_t t) { dc->dcbi_block_store_t = t; }, 61, 413},
      {"an icbi return", [this](std::int64_t t) { dc->icbi_block_store_t = t; }, 61, 413},
      {"a line written back", [this](std::int64_t t) { dc->dbankwc[t % 10].bbusy_time = t; }, 61, 412},
      {"the nest's holdoff", [this](std::int64_t t) { io->dstore_holdoff = t != 0 ? 1 : 0; }, 62, 413},
      {"no room in the store's interleave (the four-thread build: in the store queue)",
       [this](std::int64_t t) {
         (kFour ? nest->L1_5_store_q_avail : nest->L1_5_store_q_avail_e) = t != 0  ? 0
                                                                           : kFour ? kStoreQueue
                                                                                   : kStoreQueue / 2;
       },
       62, 413},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Milestones marks;
    model::inst* op = store(700 + base, 0x1000);
    const auto held = st->rej[k.row].count;
    // The first three holds name a cycle; the last two are in force from here until hold(0). Both
    // kinds come to one rejection, since the store makes no try before base + kDrain.
    k.hold(base + kDrain);
    hand_over_at(base + kHand, op);
    run_until(base + kDrain);
    EXPECT_EQ(st->rej[k.row].count - held, 1);
    EXPECT_EQ(dc->core_store_q[0].request_num, 1);
    // For the line written back this writes slot 0, whichever slot was stamped. The old stamp
    // names a cycle that is now over, so it does not hold the next try.
    k.hold(0);
    run_until(base + kDrain + 1);
    EXPECT_EQ(dc->core_store_q[0].request_num, 0) << "drains in the next cycle";
    EXPECT_EQ(dc->core_store_q[0].win_t, base + kDrain + 1);
    run_until(base + kDrain + 12);
    const std::vector<Mark> marked = marks.read();
    ASSERT_FALSE(marked.empty());
    EXPECT_EQ(marked[0], (Mark{700 + base, k.milestone}));
    base += 40;
  }
}

// A store finding its thread's 64 places taken waits at the end of its data
// path, one cycle at a time, and takes the place the queue's next removal
// frees; a flush meanwhile ends it without touching the queue. With 63
// places taken it enters at once.
TEST_F(Drain, AStoreWaitsOnItsDataPathWhileItsQueueIsFull) {
  model::mapper* map = instance<model::mapper>("MAP");
  const struct {
    const char* name;
    std::int64_t queued;
    std::int64_t freed;   // the cycle the test frees the last place; 0: never
    bool flushed;         // a flush overtakes it while it waits
    std::int64_t enters;  // the cycle it takes its place; 0: never
  } cases[] = {
      {"room for one more", 63, 0, false, kQueued},
      {"a full queue, a place freed later", 64, kQueued + 5, false, kQueued + 6},
      {"a full queue, flushed while it waits", 64, 0, true, 0},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    model::Core_store_q_tag& q = dc->core_store_q[0];
    // The fillers have to outstay the loop, which expects the count to hold still; their last
    // argument lies far beyond the cycles run here. With 63 of them the store takes the last
    // place, index 63.
    queue(0, std::vector<std::int64_t>(k.queued, 99), 1000000);
    model::inst* op = store(800 + base, 0x1000);
    model::LRQ_tag* srq = &dc->SRQ[5];
    hand_over_at(base + kHand, op);
    const std::int64_t last = base + kQueued + 8;
    for (std::int64_t cycle = base + kQueued; cycle <= last; ++cycle) {
      run_until(cycle);
      // The test frees the place after cycle kQueued + 5 has run, so the waiting store finds it at
      // its next look, in kQueued + 6. Its first drain try moves along with it, to one cycle after
      // the actual entry.
      const bool entered = k.enters != 0 && cycle >= base + k.enters;
      EXPECT_EQ(q.request_num, entered ? 64 : k.queued) << "cycle " << cycle - base;
      EXPECT_EQ(q.request[63].iid, entered ? 800 + base : k.queued == 64 ? 99 : 0) << "cycle " << cycle - base;
      if (entered) EXPECT_EQ(q.request[63].xt, base + k.enters + 1);
      if (k.freed != 0 && cycle == base + k.freed) {
        // A removal by hand: the place is blanked and the count lowered together. Being the last
        // place, it leaves no gap to close.
        q.request[63] = {};
        q.request_num = 63;
      }
      // The flush carries the id just below the store's, 999 for store 1000 at base 200, so the
      // store is younger than the flush point and ends. It is raised after three cycles of
      // waiting, and the queue must go on showing its 64 fillers.
      if (k.flushed && cycle == base + kQueued + 2) map->flush[0] = {.id = 800 + base - 1, .on = 1};
    }
    if (k.flushed) EXPECT_EQ(srq->iid, 0) << "the flush gave back its SRQ entry";
    // Both are put back so that the next case starts without a flush and with an empty queue; the
    // first case leaves 64 entries behind.
    map->flush[0] = {};
    q = {};
    base += 100;
  }
}

// With stores to the nest switched off, a plain store still leaves its queue and gives back its
// SRQ entry, without a claim or a request. A sync still claims its entries, writes the port (7
// heavyweight, 6 lightweight) and reaches its pipe. The last case gets the plain store's result
// with the switch on, through opcode_ext 9999.
TEST_F(Drain, StoresKeptFromTheNestStillFinishAndSyncsStillReachIt) {
  const struct {
    const char* name;
    std::int64_t to_nest, etype, image, opcode_ext, port_cmd, claimed;
  } cases[] = {
      {"a store without stores to the nest", 0, 0x20, 0, 0, 0, 0},
      {"a heavyweight sync without stores to the nest", 0, kSync, 0, 0, 7, kFour ? 1 : 2},
      {"a lightweight sync without stores to the nest", 0, kSync, kLightweight, 0, 6, kFour ? 1 : 2},
      {"a store that never goes to the nest", 1, 0x20, 0, 9999, 0, 0},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    st->store_goes_to_gps = k.to_nest;
    model::inst* op = store(900 + base, 0x1000);
    op->etype = k.etype;
    op->image = k.image;
    op->opcode_ext = k.opcode_ext;
    const auto taken = claimed()[0], finals = st->DC[3][1].count, drains = dc->total_drains;
    reached[SyncPipe].clear();
    hand_over_at(base + kHand, op);
    run_until(base + kDrain + 10);
    EXPECT_EQ(claimed()[0] - taken, k.claimed);
    EXPECT_EQ(io->L1_5_store_req0.cmd, k.port_cmd);
    // No latch runs in this test, so the request stays on the port; without this reset the next
    // case would start with the sync's command still there.
    io->L1_5_store_req0.cmd = 0;
    EXPECT_EQ(dc->core_store_q[0].request_num, 0);
    const bool sync = k.etype == kSync;
    // The syncs raise total_drains; a store kept from the nest finishes without being counted
    // there.
    EXPECT_EQ(dc->total_drains - drains, sync ? 1 : 0);
    EXPECT_EQ(reached[SyncPipe].size(), sync ? 1u : 0u);
    EXPECT_EQ(st->DC[3][1].count - finals, sync ? 0 : 1) << "a plain store releases its SRQ entry";
    if (!sync) EXPECT_EQ(dc->SRQ[5].iid, 0);
    base += 40;
  }
}

TEST_F(Drain, TheDrainClosesTheStoresMergeEntryAndFreesItTwoCyclesLater) {
  // A store kept from the nest closes and frees its entry with the timing of
  // one sent there; left open, its merged stores never finished.
  const struct {
    const char* name;
    std::int64_t to_nest;
  } cases[] = {{"a store sent to the nest, which hands its merged stores over", 1},
               {"a store kept from the nest", 0}};
  dc->lsqa_store_merge_q = 2;
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    st->store_goes_to_gps = k.to_nest;
    const std::int64_t id = 1500 + base;
    model::Lsqa_store_merge_tag& entry = dc->lsqa_store_merge[3];
    // Three stores that together cover 0x1000 to 0x100f: the entry's own eight bytes and two
    // merged stores of four. The entry starts open, with signal 0, so the cycle found there later
    // comes from the drain.
    entry = {.iid = id, .trx = 0, .addrr = 0x1000, .addrr_end = 0x1007};
    entry.add_stores[0] = {.iid = id + 1, .addrr = 0x1008, .addrr_end = 0x100b};
    entry.add_stores[1] = {.iid = id + 2, .addrr = 0x100c, .addrr_end = 0x100f};
    // The nest keeps the merged stores handed over in the first case. The array has to be empty
    // again for the second case to show that nothing is handed over.
    for (auto& s : nest->add_stores) s = {};
    const auto winner = dc->last_store_winner_id;
    model::inst* op = store(id, 0x1000);
    hand_over_at(base + kHand, op);
    run_until(base + kDrain);
    EXPECT_EQ(dc->core_store_q[0].request_num, 0);
    EXPECT_EQ(entry.signal, base + kDrain) << "the merged stores may finish";
    if (k.to_nest != 0) {
      EXPECT_EQ(nest->store_to_nest_id, id);
      EXPECT_EQ(nest->store_to_nest_trace, 0);
      EXPECT_EQ(dc->last_store_winner_id, id);
    } else {
      EXPECT_EQ(dc->last_store_winner_id, winner) << "no winner of the drain slot";
    }
    run_until(base + kDrain + 1);
    EXPECT_EQ(entry.iid, id) << "held while the merged stores look for the close";
    run_until(base + kDrain + 2);
    EXPECT_EQ(entry.iid, 0) << "free for the next completed store";
    EXPECT_EQ(nest->add_stores[0].iid, k.to_nest != 0 ? id + 1 : 0);
    EXPECT_EQ(nest->add_stores[1].addrr_end, k.to_nest != 0 ? 0x100f : 0);
    EXPECT_EQ(nest->add_stores[2].iid, 0);
    base += 40;
  }
}

TEST_F(Drain, SyncsAndStoreConditionalsReachTheirPipesWithTheirDelays) {
  // The figures are total, even, odd. In the four-thread build a sync adds one to the total and
  // one to both halves; elsewhere the total is the sum of the halves, 2. A store-conditional to
  // 0x1000 takes one even entry.
  const std::vector<std::int64_t> sync_claim =
      kFour ? std::vector<std::int64_t>{1, 1, 1} : std::vector<std::int64_t>{2, 1, 1};
  const std::vector<std::int64_t> none = {0, 0, 0};
  const struct {
    const char* name;
    std::int64_t etype, image, stwcx, sync_delay, stwcx_delay;
    Callee pipe;
    // x is the value the operation brings to its pipe, -1 where it is not checked. A fixed delay
    // sends the operation there one cycle after the drain, without a claim or a port request. The
    // acknowledged lightweight sync goes its usual way with x 2 whatever the delay, and the
    // unacknowledged syncs get x 0.
    std::int64_t pipe_delay, x, port_cmd;  // the pipe reached this many cycles after the drain
    std::vector<std::int64_t> claimed;
  } cases[] = {
      {"a heavyweight sync", kSync, 0, 0, 0, 0, SyncPipe, 0, -1, 7, sync_claim},
      {"a lightweight sync", kSync, kLightweight, 0, 0, 0, SyncPipe, 0, 2, 6, sync_claim},
      {"a sync the nest does not acknowledge", kSync | kNoAck, 0, 0, 0, 0, SyncPipe, 0, 0, 0, none},
      {"a heavyweight sync with a fixed delay", kSync, 0, 0, 5, 0, SyncPipe, 1, 5, 0, none},
      {"a lightweight sync ignores the delay", kSync, kLightweight, 0, 5, 0, SyncPipe, 0, 2, 6, sync_claim},
      {"an unacknowledged sync with a fixed delay", kSync | kNoAck, 0, 0, 5, 0, SyncPipe, 1, 0, 0, none},
      {"a store-conditional", 0x20, 0, 1, 0, 0, StwcxPipe, 0, -1, 2, {1, 1, 0}},
      {"a store-conditional with a fixed delay", 0x20, 0, 1, 0, 4, StwcxPipe, 1, 4, 0, none},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& r : reached) r.clear();
    // Refilling the counters lets claimed() be compared directly with the figures of one case.
    nest->L1_5_store_q_avail = kStoreQueue;
    nest->L1_5_store_q_avail_e = nest->L1_5_store_q_avail_o = kStoreQueue / 2;
    io->L1_5_store_req0.cmd = 0;
    // A nonzero start makes the reset to 0 visible when the operation is sent.
    io->gps_sync[0].done = io->gps_stwcx[0].done = 9;
    st->sync_completion_delay = k.sync_delay;
    st->stwcx_completion_delay = k.stwcx_delay;
    const auto handed = st->DC[3][k.pipe == SyncPipe ? 3 : 4].count, finals = st->DC[3][1].count;
    const auto sent = st->stwcx_pass[0][4].count, all_sent = st->stwcx_pass[all_threads()][4].count;
    model::inst* op = store(1000 + base, 0x1000);
    op->etype = k.etype;
    op->image = k.image;
    op->store_agen_for_stwcx = k.stwcx;
    op->x = -1;
    // A miss entry for the same address in LMQ place kEntries - 1, so the search has to go that
    // far. The store-conditional with a fixed delay invalidates it and leaves mark 415; the one
    // sent to the nest does neither.
    model::LMQ_tag& reserved = dc->LMQ[kEntries - 1];
    reserved = {};
    reserved.using_ = 1;
    reserved.miss_addr = 0x1000;
    // The entry bears the operation's id and starts with xt 0. It gets the drain cycle when the
    // operation goes to the port, the store-conditional included, and keeps 0 when it does not.
    dc->hwsync_in_prog[0] = {.iid = op->id};
    Milestones marks;
    hand_over_at(base + kHand, op);
    run_until(base + kDrain + 4);
    const std::vector<Mark> marked = marks.read();
    const bool lost = std::find(marked.begin(), marked.end(), Mark{op->id, 415}) != marked.end();
    EXPECT_EQ(lost, k.pipe == StwcxPipe && k.stwcx_delay != 0);
    ASSERT_EQ(reached[k.pipe].size(), 1u);
    EXPECT_EQ(reached[k.pipe][0].cycle, base + kDrain + k.pipe_delay);
    if (k.x >= 0) EXPECT_EQ(reached[k.pipe][0].op.x, k.x);
    EXPECT_EQ(claimed(), k.claimed);
    EXPECT_EQ(io->L1_5_store_req0.cmd, k.port_cmd);
    EXPECT_EQ(dc->core_store_q[0].request_num, 0);
    EXPECT_EQ(st->DC[3][k.pipe == SyncPipe ? 3 : 4].count - handed, 1);
    EXPECT_EQ(st->DC[3][1].count - finals, 0) << "the pipe releases the SRQ entry";
    if (k.port_cmd == 7) EXPECT_EQ(io->gps_sync[0].done, 0);
    EXPECT_EQ(dc->hwsync_in_prog[0].xt, k.port_cmd != 0 ? base + kDrain : 0) << "stamped when sent";
    EXPECT_EQ(dc->last_store_winner_id, 0) << "no plain store";
    if (k.pipe == StwcxPipe) {
      EXPECT_EQ(reserved.store_invalidate, k.stwcx_delay != 0 ? 1 : 0) << "the thread's reservation is lost";
      // A store-conditional sent to the nest counts in its thread's row and in the row for the
      // threads together; the one with a fixed delay counts in neither.
      const std::int64_t counted = k.port_cmd != 0 ? 1 : 0;
      EXPECT_EQ(st->stwcx_pass[0][4].count - sent, counted);
      EXPECT_EQ(st->stwcx_pass[all_threads()][4].count - all_sent, counted);
      if (counted != 0) EXPECT_EQ(io->gps_stwcx[0].done, 0);
    }
    base += 40;
  }
}

// A fixed delay changes the way to the pipe, so the freeing of the merge entry is checked on both
// ways. The exact cycle is left open: the entry must be free by kDrain + 4.
TEST_F(Drain, SyncsAndStoreConditionalsFreeTheirMergeEntriesWithOrWithoutAFixedDelay) {
  dc->lsqa_store_merge_q = 1;
  const struct {
    const char* name;
    std::int64_t etype, image, stwcx, sync_delay, stwcx_delay;
    Callee pipe;
  } cases[] = {
      {"a heavyweight sync sent to the nest", kSync, 0, 0, 0, 0, SyncPipe},
      {"a heavyweight sync with a fixed delay", kSync, 0, 0, 3, 0, SyncPipe},
      {"a lightweight sync beside a fixed delay", kSync, kLightweight, 0, 3, 0, SyncPipe},
      {"a store-conditional sent to the nest", 0x20, 0, 1, 0, 0, StwcxPipe},
      {"a store-conditional with a fixed delay", 0x20, 0, 1, 0, 3, StwcxPipe},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& r : reached) r.clear();
    nest->L1_5_store_q_avail = kStoreQueue;
    nest->L1_5_store_q_avail_e = nest->L1_5_store_q_avail_o = kStoreQueue / 2;
    st->sync_completion_delay = k.sync_delay;
    st->stwcx_completion_delay = k.stwcx_delay;
    model::inst* op = store(1200 + base, 0x1000);
    op->etype = k.etype;
    op->image = k.image;
    op->store_agen_for_stwcx = k.stwcx;
    // The store pipe opened the operation's entry closed: nothing merges into it.
    model::Lsqa_store_merge_tag& entry = dc->lsqa_store_merge[2];
    // signal is already set at the hand-over, so the drain has to free an entry that it did not
    // close itself.
    entry = {.iid = op->id, .trx = 0, .addrr = 0x1000, .addrr_end = 0x1007, .signal = base + kHand};
    hand_over_at(base + kHand, op);
    run_until(base + kDrain + 4);
    ASSERT_EQ(reached[k.pipe].size(), 1u);
    EXPECT_EQ(entry.iid, 0) << "the entry is free for the next completed store";
    base += 40;
  }
}

TEST_F(Drain, TheFourThreadQuadwordPairDrainsAsItsSecondOperation) {
  if (!kFour) GTEST_SKIP() << "the four-thread build's split quadword store";
  const struct {
    // Offsets count from 0x1000. The second operation at 0x1018 starts at 0x18 and becomes 0x10,
    // so its SRQ entry covers the pair, 0x10 to 0x1f. At 0x1008 the start stays 8 and the end is
    // 0xf, yet the port still gets the pair's first byte, 0x1000.
    std::int64_t second, start_after;            // the second operation's address; its SRQ start after entry
  } cases[] = {{0x1018, 0x10}, {0x1008, 0x08}};  // a start above 8 is lowered by 8, a start of 8 stays
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.second);
    Milestones marks;
    // The two halves hold SRQ entries 6 and 5. The first ends in the hand-over cycle and gives
    // back 6; the second lives on with 5 and makes one 16-byte request, command 5 where an 8-byte
    // store has 4.
    model::inst* first = store(1400 + base, k.second - 8, 8, 0, 6);
    model::inst* second = store(1401 + base, k.second, 8, 0, 5);
    for (model::inst* op : {first, second}) {
      op->opcode = 62;
      op->opcode_ext = 2;
      op->expand_seq = op == first ? 1 : 3;
      op->expand_max = 4;
      hand_over_at(base + kHand, op);
    }
    run_until(base + kHand);
    EXPECT_FALSE(has_agent(first));
    EXPECT_EQ(dc->SRQ[6].iid, 0);
    EXPECT_EQ(dc->SRQ[5].start, k.start_after);
    EXPECT_EQ(dc->SRQ[5].ea_start, k.start_after);
    EXPECT_EQ(dc->SRQ[5].end, k.second + 7 - 0x1000) << "the end stays";
    run_until(base + kDrain + 2);
    EXPECT_EQ(io->L1_5_store_req0.cmd, 5);
    EXPECT_EQ(io->L1_5_store_req0.addr, k.second - 8) << "the pair's first byte";
    EXPECT_EQ(io->L1_5_store_req0.addr_end, k.second + 7);
    run_until(base + kDrain + 12);
    const std::vector<Mark> marked = marks.read();
    ASSERT_FALSE(marked.empty());
    // The first operation ended at the hand-over, so its 418 comes before the marks of the second
    // one's drain.
    EXPECT_EQ(marked[0], (Mark{first->id, 418}));
    base += 40;
  }
}

// The trace feed's one-store form of a quadword store (super_stores: one
// address and one data operation for both doublewords) has no second
// operation to drain it: it drains as a store of its own, in every build.
TEST_F(Drain, AQuadwordStoreOfOneStoreDrainsAsItsOwnOperation) {
  model::inst* op = store(1450, 0x1010, 16, 0, 6);
  op->opcode = 62;
  op->opcode_ext = 2;
  // The pair's first operation is 1 of 4 with eight bytes and ends at its entry. This one is 1 of
  // 2 and carries the 16 bytes itself, so it has to stay, or the store would not drain at all.
  op->expand_seq = 1;
  op->expand_max = 2;
  hand_over_at(kHand, op);
  run_until(kHand);
  EXPECT_TRUE(has_agent(op));
  EXPECT_EQ(dc->SRQ[6].iid, op->id);
  EXPECT_EQ(dc->SRQ[6].start, 0x10) << "its start is its own";
  run_until(kDrain + 2);
  EXPECT_EQ(io->L1_5_store_req0.cmd, 5);
  EXPECT_EQ(io->L1_5_store_req0.iid, op->id);
  EXPECT_EQ(io->L1_5_store_req0.addr_end, 0x101f);
}

// The pair's first operation ends at its entry with no queue entry to leave:
// an LSQA store entry it still holds is given back there, one it gave back at
// the early release is not given back again.
TEST_F(Drain, TheFourThreadQuadwordPairsFirstOperationGivesBackItsLsqaEntryAtEntry) {
  if (!kFour) GTEST_SKIP() << "the four-thread build's split quadword store";
  const struct {
    const char* name;
    std::int64_t tag;
    std::size_t drops;
  } cases[] = {
      {"no LSQA entry", 0, 0},
      {"holding its store entry", 2, 1},
      {"released early", 3, 0},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    reached[DropLsqaTag].clear();
    model::inst* first = store(1500 + base, 0x1000, 8, 0, 6);
    first->opcode = 62;
    first->opcode_ext = 2;
    first->expand_seq = 1;
    first->expand_max = 4;
    first->lsqa_ls_tag = k.tag;
    hand_over_at(base + kHand, first);
    run_until(base + kHand + 1);
    EXPECT_FALSE(has_agent(first));
    ASSERT_EQ(reached[DropLsqaTag].size(), k.drops);
    // The loop checks the one drop of the second case and has nothing to do in the others. The tag
    // must still read 2 at the drop, so it may not be cleared beforehand.
    for (const Reached& r : reached[DropLsqaTag]) {
      EXPECT_EQ(r.cycle, base + kHand);
      EXPECT_EQ(r.op.id, first->id);
      EXPECT_EQ(r.op.lsqa_ls_tag, 2);
    }
    base += 40;
  }
}

TEST_F(Drain, AFastPathStoreConditionalWritesTheSecondPortAtOnce) {
  // On this path the request is on the second port in the drain cycle itself, two cycles sooner
  // than a plain store reaches the first port, which stays empty.
  nest->stwcx_fast_path = 2;
  model::inst* op = store(1100, 0x1000);
  op->store_agen_for_stwcx = 1;
  hand_over_at(kHand, op);
  run_until(kDrain);
  EXPECT_EQ(io->L1_5_store_req1.cmd, 2);
  EXPECT_EQ(io->L1_5_store_req1.iid, 1100);
  EXPECT_EQ(io->L1_5_store_req0.cmd, 0);
}

TEST_F(Drain, TheLsqaTagDecidesTheFinish) {
  const struct {
    const char* name;
    // With tags 0 and 2 the store's agent does the final processing and clears the SRQ entry; tag
    // 2 also gives one LSQA entry back. With tag 3 the agent still ends, but it counts no finish
    // and leaves the SRQ entry alone.
    std::int64_t tag, finals, drops;
    bool cleared;
  } cases[] = {
      {"no tag", 0, 1, 0, true},
      {"a store tag given back by its own agent", 2, 1, 1, true},
      {"a store already finished", 3, 0, 0, false},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    model::inst* op = store(1200 + base, 0x1000);
    op->lsqa_ls_tag = k.tag;
    const auto finals = st->DC[3][1].count;
    const auto drops = reached[DropLsqaTag].size();
    hand_over_at(base + kHand, op);
    run_until(base + kDrain + 8);
    EXPECT_FALSE(has_agent(op));
    EXPECT_EQ(st->DC[3][1].count - finals, k.finals);
    EXPECT_EQ(reached[DropLsqaTag].size() - drops, static_cast<std::size_t>(k.drops));
    EXPECT_EQ(dc->SRQ[5].iid == 0, k.cleared);
    base += 40;
  }
}

// The stores run in child processes, so the parent's clock stays put and a stop is not affected by
// the one before. What the test sets in the model before a stop does carry over to the later ones.
TEST_F(Drain, StopsOfTheDrain) {
  model::inst* tagged = store(1300, 0x1000);
  tagged->lsqa_ls_tag = 5;
  // `go` shows what the queue removal left: the store's etype.
  stops(tagged, kDrain, " No lsqa_ls_tag store !! id 1300 tr 0 go 32 tag 5 t [0-9.]* FATAL");

  // The bad SRQ index shows when the entry is to be released, which comes after the drain, so this
  // run goes on to kDrain + 5.
  stops(store(1301, 0x1000, 8, 0, -1), kDrain + 5, "id 1301 trace 0 neuter SRQ FAIL pointer at");

  if (!kFour) {
    // One entry would do for a plain store but not for a sync, which takes two in this build. The
    // four-thread build takes one, so the case is left out there.
    nest->L1_5_store_q_avail = 1;
    model::inst* sync = store(1302, 0x1000);
    sync->etype = kSync;
    stops(sync, kDrain, " sync uses 2 fail id 1302 tr 0 t ");
  }

  // A holdoff of 1 makes a store wait, as in the test of the holds; 2 ends the run.
  io->dstore_holdoff = 2;
  stops(store(1303, 0x1000), kDrain, "RUNTIME_CODE_ERROR");
}

}  // namespace
}  // namespace drain_test
