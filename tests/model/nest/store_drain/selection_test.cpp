// The choice of the store that drains in a cycle from the heads of the core
// store queues (the four-thread build's turns between its thread groups),
// and the removal of a store from its queue.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/fixture/milestones.hpp"
#include "tests/model/nest/store_drain/drain_fixture.hpp"

namespace drain_test {
namespace {

// Fills the heads of the core store queues by hand, calls one method of the drain at a chosen
// cycle and reads the result back from store_selectx, the queues and the counters. The state lives
// in dc, st and nest and is carried from case to case, so cycles only grow within a test and
// counters are compared as differences. The build decides which selection rule is tested: kFour
// skips the two-thread tests, and the two-thread build skips the test of the groups. The last two
// tests call the removal and the store-type check directly.
constexpr std::int64_t kSync = 0x20000, kStore = 0x20;

class Selection : public DrainTest {
 protected:
  // The base set-up has to run first, because the lines after it already use st and the records.
  // The thread count follows the build, 4 or 2.
  void SetUp() override {
    DrainTest::SetUp();
    st->the_real_number_of_traces = kFour ? 4 : 2;
    caller = record<model::inst>();
    caller->id = 77;
  }
  // The selection in cycle `cycle`: the winner's thread, or -1.
  std::int64_t winner_at(std::int64_t cycle) {
    call_at(cycle, m::L1Dcache::select_store_inst, caller);
    const model::Store_selectx_tag& w = dc->store_selectx[0];
    // An iid of 0 in slot 0 means that no store was chosen, so the stores queued here need ids
    // other than 0. A winner must be the entry at the head of the queue that trx names, and slot 1
    // has to stay empty, since one store drains per selection.
    if (w.iid == 0) return -1;
    EXPECT_EQ(w.iid, dc->core_store_q[w.trx].request[0].iid);
    EXPECT_EQ(dc->store_selectx[1].iid, 0);
    return w.trx;
  }
  model::inst* caller = nullptr;
};

// A sync with room goes before any store, and of two such syncs the one with the smaller win_t
// wins. Without one, the stores are tried from the favoured thread on and win_t does not count:
// with thread 1 favoured, its store of win_t 9 beats thread 0's of win_t 1.
TEST_F(Selection, SyncsFirstByLeastRecentDrainThenTheRotationFromTheFavouredThread) {
  if (kFour) GTEST_SKIP() << "the four-thread build takes turns between its groups";
  struct Head {
    std::int64_t etype, win_t;
    bool room;
  };
  // The large win_t values need a comparison in 64 bits. Cut to 32 unsigned bits, 4294967296 would
  // read as 0 and thread 1 would win against 4294967295, where thread 0 is expected.
  const struct {
    const char* name;
    Head t0, t1;
    std::int64_t favored, expected, held;
  } cases[] = {
      {"the sync that drained longer ago", {kSync, 5, true}, {kSync, 9, true}, 0, 0, 0},
      {"equal drains: the higher thread's sync", {kSync, 5, true}, {kSync, 5, true}, 0, 1, 0},
      {"a sync before a store of the favoured thread", {kStore, 1, true}, {kSync, 9, true}, 0, 1, 0},
      {"a sync without room", {kSync, 5, false}, {kStore, 1, true}, 1, 0, 0},
      {"the favoured thread's store", {kStore, 1, true}, {kStore, 9, true}, 1, 1, 0},
      {"from the favoured thread on", {kStore, 9, true}, {kStore, 1, true}, 0, 0, 0},
      {"a store without room is passed over", {kStore, 1, true}, {kStore, 9, false}, 1, 0, 0},
      {"no store with room: counted once", {kStore, 1, false}, {kStore, 9, false}, 0, -1, 1},
      // Drains on both sides of cycle 2^32 still order the syncs.
      {"a sync that drained at 2^32 - 1", {kSync, 4294967295, true}, {kSync, 4294967296, true}, 1, 0, 0},
      {"syncs that drained past 2^32", {kSync, 4294967296, true}, {kSync, 4294967297, true}, 1, 0, 0},
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Head heads[] = {k.t0, k.t1};
    for (std::int64_t t = 0; t < 2; ++t) {
      // Bit 7 of the address picks the interleave: 0x1000 is even and 0x1080 is odd. With
      // L1_5_store_q_avail_o at 0 below, only a head at 0x1080 lacks room.
      const std::int64_t addr = heads[t].room ? 0x1000 : 0x1080;  // the odd interleave is full
      queue(t, {100 + t, 200 + t}, cycle, heads[t].etype, addr);
      dc->core_store_q[t].win_t = heads[t].win_t;
    }
    nest->L1_5_store_q_avail_o = 0;
    dc->favored_thread = k.favored;
    const std::int64_t held = st->rej[62].count;
    EXPECT_EQ(winner_at(cycle), k.expected);
    EXPECT_EQ(st->rej[62].count - held, k.held);
    // The room of thread 1's head is checked in the cases it loses too, so bank_ready tells about
    // room and not about winning.
    EXPECT_EQ(dc->core_store_q[1].bank_ready, heads[1].room ? 1 : 0);
    cycle += 2;
  }
}

// The third argument of queue is the first cycle in which the head may win, one after the cycle it
// entered. A head that is not ready yet is not counted in rej[62], which is for ready stores that
// find no room.
TEST_F(Selection, AHeadIsReadyFromTheCycleAfterItEnteredAndNotWhileItsHeavyweightSyncIsOut) {
  if (kFour) GTEST_SKIP() << "the four-thread build does not look at the sync record";
  queue(0, {100}, 21);
  EXPECT_EQ(winner_at(20), -1) << "entered in cycle 20";
  EXPECT_EQ(st->rej[62].count, 0) << "no ready head";
  EXPECT_EQ(winner_at(21), 0);

  queue(1, {200}, 21);
  dc->favored_thread = 1;
  // A sync record holds the thread's store only once xt is set. With xt 0 the store still wins in
  // cycle 22; with xt 22 it is passed over in cycle 23, and thread 0's store 100, which the
  // selection had left in its queue, wins again.
  dc->hwsync_in_prog[1] = {.iid = 150, .xt = 0};
  EXPECT_EQ(winner_at(22), 1) << "a sync in progress, not yet sent";
  dc->hwsync_in_prog[1].xt = 22;
  EXPECT_EQ(winner_at(23), 0);
  EXPECT_EQ(dc->core_store_q[1].ready_t & 0xffffffff, 999999999) << "a dump prints the low 32 bits";
}

// The hold of a sync lies past every cycle a run reaches: a billion cycles in,
// the thread's stores still wait for their sync.
TEST_F(Selection, AHeavyweightSyncStillHoldsItsStoresPastCycle999999999) {
  if (kFour) GTEST_SKIP() << "the four-thread build does not look at the sync record";
  constexpr std::int64_t kLate = 1000000000;
  queue(1, {200}, kLate);
  dc->favored_thread = 1;
  dc->hwsync_in_prog[1] = {.iid = 150, .xt = kLate + 1};
  // Cycle 1000000005 is already greater than 999999999, the low 32 bits of the hold, so the store
  // waits only because the higher bits of ready_t count as well.
  EXPECT_EQ(winner_at(kLate + 5), -1);
  // Clearing the sync record is enough to release the store at the next selection; the test does
  // not touch ready_t.
  dc->hwsync_in_prog[1] = {};
  EXPECT_EQ(winner_at(kLate + 6), 1);
}

// With seven drains before, thread 1 sends first, the total reaches 8 and the start moves to
// thread 0, whose two stores go next: 1, 0, 0, 1. From zero the total only reaches 4, so thread 1
// empties its queue first: 1, 1, 0, 0.
TEST_F(Selection, TheFavouredThreadMovesOnWhenTheDrainsReachAMultipleOfEight) {
  if (kFour) GTEST_SKIP() << "the favoured thread does not rotate in the four-thread build";
  // Two stores on each of two threads, all queued in cycle 10 + data path;
  // the order of their sends (the announcements of the nest store queue).
  const struct {
    std::int64_t drains_before;
    std::vector<std::int64_t> threads_in_order;
    std::int64_t favored_after;
  } cases[] = {
      {7, {1, 0, 0, 1}, 0},  // the first send is the eighth: the start moves to thread 0
      {0, {1, 1, 0, 0}, 1},
  };
  std::int64_t start = 10;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.drains_before);
    dc->favored_thread = 1;
    dc->total_drains = k.drains_before;
    st->scroll_completed_stores = 1;
    fixture::Milestones marks;
    const auto lost = st->rej[60].count;
    for (std::int64_t n = 0; n < 4; ++n)
      hand_over_at(start, store(start * 10 + n, 0x2000 + 0x40 * n, 8, n % 2, 10 + n));
    run_until(start + kDataPath + 8);
    const std::int64_t first = start + kDataPath + 1;
    for (std::int64_t n = 0; n < 4; ++n) {
      // The announcements sit in a ring of 30 slots indexed by cycle. The second case starts 30
      // cycles later and lands on the same slots, so the check of xt is what tells a new
      // announcement from the old one.
      const model::Store_q_core_tag& sent = nest->store_q_core[(first + n + 2) % 30];
      EXPECT_EQ(sent.xt, first + n + 2);
      // The parity gives the thread: store n belongs to thread n % 2, and both its id, start * 10
      // + n, and its last argument, 10 + n, have that parity.
      EXPECT_EQ(sent.took % 2, k.threads_in_order[n]) << "send " << n;
    }
    EXPECT_EQ(dc->favored_thread, k.favored_after);
    EXPECT_EQ(dc->total_drains, k.drains_before + 4);
    // Stores behind a head count as well: after the first send three stores wait, then two, then
    // one, which makes six.
    EXPECT_EQ(st->rej[60].count - lost, 3 + 2 + 1) << "each waiting store, each cycle it loses";
    run_until(start + 29);
    const auto marked = marks.read();
    EXPECT_EQ(std::count_if(marked.begin(), marked.end(), [](const auto& m) { return m.second == 411; }), 6);
    start += 30;
  }
}

// Threads 0 and 1 form the first group, 2 and 3 the second. The group that did not win last goes
// first, so last winner 0 gives thread 3 and last winner 2 gives thread 1, even where thread 1
// holds a sync.
TEST_F(Selection, TheFourThreadGroupsTakeTurnsByTheLastWinner) {
  if (!kFour) GTEST_SKIP() << "the four-thread rule";
  const struct {
    const char* name;
    std::int64_t t1_etype, t3_win_t, last_winner, expected;
  } cases[] = {
      {"the second group after a first-group winner", kStore, 5, 0, 3},
      {"the first group after a second-group winner", kStore, 5, 2, 1},
      {"a sync has no priority", kSync, 5, 0, 3},
      {"a drain at cycle 2^32 - 1", kStore, 4294967295, 0, 3},
      {"a drain past cycle 2^32", kStore, 4294967296, 0, 3},
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    queue(1, {101}, cycle, k.t1_etype);
    queue(3, {103}, cycle);
    dc->core_store_q[3].win_t = k.t3_win_t;
    dc->last_store_winner = k.last_winner;
    nest->L1_5_store_q_avail = 0;  // room is not looked at
    EXPECT_EQ(winner_at(cycle), k.expected);
    EXPECT_EQ(dc->core_store_q[2].number, 2);
    cycle += 2;
  }
  // Thread 1's queue is emptied so that the first group has nothing to offer. The turn can then
  // not decide, and the equal win_t of threads 2 and 3 shows the tie rule alone.
  for (std::int64_t t : {1, 3}) dc->core_store_q[t].request_num = 0;
  queue(2, {102}, cycle);
  queue(3, {103}, cycle);
  dc->core_store_q[2].win_t = dc->core_store_q[3].win_t = 7;
  EXPECT_EQ(winner_at(cycle), 3) << "in a group, ties go to the higher thread";
}

// The row counted is the wait plus 9: a wait of 40 goes to row 49, 41 to row 50 and 0 to row 9.
// Row 51 counts the removals and row 52 adds up the same sums.
TEST_F(Selection, TheRemovalClosesTheGapAndCountsTheWait) {
  const struct {
    const char* name;
    std::int64_t entries, index, wait, row;
  } cases[] = {
      {"entry 0 of three", 3, 0, 40, 49},
      {"the last entry", 1, 0, 41, 50},
      {"the middle entry", 3, 1, 0, 9},
  };
  std::int64_t cycle = 100;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::int64_t> ids;
    for (std::int64_t e = 0; e < k.entries; ++e) ids.push_back(300 + e);
    // The ready cycle is one after the entry, hence the + 1: for a wait of 40 at cycle 100 the
    // store is ready from 61 and entered in 60.
    queue(0, ids, cycle - k.wait + 1, kSync);
    dc->core_store_q[0].sync_t = 9;
    const auto before = st->store_write_t[k.row].count, count = st->store_write_t[51].count;
    const auto total = st->store_write_t[52].count;
    caller->trace = 0;
    // The same field carries the index in and the number of entries left out, so it has to be set
    // again before each call.
    caller->x = k.index;
    call_at(cycle, m::L1Dcache::delete_x_from_q_inst, caller);
    const model::Core_store_q_tag& q = dc->core_store_q[0];
    EXPECT_EQ(q.request_num, k.entries - 1);
    EXPECT_EQ(caller->x, k.entries - 1);
    for (std::int64_t e = 0, id = 300; e < q.request_num; ++e, ++id) {
      // Steps over the removed id: taking entry 1 out of 300, 301, 302 must leave 300 and 302, in
      // that order.
      if (id == 300 + k.index) ++id;
      EXPECT_EQ(q.request[e].iid, id);
    }
    EXPECT_EQ(q.request[q.request_num].iid, 0) << "the place left over";
    EXPECT_EQ(st->store_write_t[k.row].count - before, 1);
    EXPECT_EQ(st->store_write_t[51].count - count, 1);
    EXPECT_EQ(st->store_write_t[52].count - total, k.wait + 9);
    EXPECT_EQ(q.sync_t, 0) << "a sync leaves";
    cycle += 50;
  }
}

// Opcode 62 alone does not decide: extension 0 is a doubleword store and plain, extension 2 is a
// quadword store and not. The record is reused, so a case sets all five fields to leave nothing of
// the one before.
TEST_F(Selection, APlainStoreIsNoSyncStoreConditionalQuadwordStoreOrDcbz) {
  const struct {
    const char* name;
    std::int64_t etype, stwcx, opcode, opcode_ext, dcbz, plain;
  } cases[] = {
      {"a store", kStore, 0, 36, 0, 0, 1},
      {"a sync", kSync, 0, 31, 598, 0, 0},
      {"a store-conditional", kStore, 1, 31, 150, 0, 0},
      {"a quadword store", kStore, 0, 62, 2, 0, 0},
      {"a doubleword store of the same opcode", kStore, 0, 62, 0, 0, 1},
      {"a dcbz", kStore, 0, 31, 1014, 1, 0},
  };
  std::int64_t cycle = 10;
  for (const auto& k : cases) {
    caller->etype = k.etype;
    caller->store_agen_for_stwcx = k.stwcx;
    caller->opcode = k.opcode;
    caller->opcode_ext = k.opcode_ext;
    caller->dcbz = k.dcbz;
    EXPECT_EQ(call_at(cycle++, m::L1Dcache::check_store_type_inst, caller), k.plain) << k.name;
  }
}

}  // namespace
}  // namespace drain_test
