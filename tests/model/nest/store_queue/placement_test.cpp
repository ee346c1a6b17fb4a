// Stores arriving at the L1.5 store queue: merged into an open entry of their
// block, joined to their line's open group, merged late into a closed entry,
// or opening a group; the closing rules of the other store kind and of syncs,
// store-conditionals, data-cache-block-zero requests, the choice of a free
// entry, the store-prefetch copy, the credit return and the trace lines.
#include "kernel/parms/run_parameters.hpp"
#include "tests/model/nest/store_queue/store_queue_fixture.hpp"

namespace nest_test {
namespace {

using model::l15::kGroupEntries;
using model::l15::kNever;

// What becomes of the second store. Merged uses the first store's entry; Member takes an entry of
// its own under the group's id; NewGroup opens a group and leaves the first one open; ClosesFirst
// opens a group and closes the first.
enum class Placed { Merged, Member, NewGroup, ClosesFirst };

TEST_F(StoreQueueTest, ASecondStoreIsMergedJoinedOrOpensAGroup) {
  // A store left at its defaults goes to 0x1000 from thread 0. Each case sends two stores one
  // cycle apart and names the place of the second.
  struct Case {
    const char* what;
    Store first, second;
    // With four threads an entry covers 32 bytes of the line. A store to 0x1020 then no longer
    // fits the entry of 0x1000 and joins the group as a member instead of merging.
    Placed placed, placed_four_threads;
  } cases[] = {
      {"the same block", {}, {.addr = 0x1010}, Placed::Merged, Placed::Merged},
      {"the same block, odd interleave", {.addr = 0x1080}, {.addr = 0x1090}, Placed::Merged, Placed::Merged},
      {"the other 32-byte sector of the block", {}, {.addr = 0x1020}, Placed::Merged, Placed::Member},
      {"the other half of the line", {}, {.addr = 0x1040}, Placed::Member, Placed::Member},
      {"another thread", {}, {.addr = 0x1010, .thread = 1}, Placed::NewGroup, Placed::NewGroup},
      {"another line", {}, {.addr = 0x1100}, Placed::NewGroup, Placed::NewGroup},
      {"a quadword store on a line of stores", {}, {.cmd = 5, .addr = 0x1010, .bytes = 16}, Placed::ClosesFirst,
       Placed::ClosesFirst},
      {"a store on a line of quadword stores", {.cmd = 5, .bytes = 16}, {.addr = 0x1010}, Placed::ClosesFirst,
       Placed::ClosesFirst},
      {"a quadword store in a group of quadword stores", {.cmd = 5, .bytes = 16}, {.cmd = 5, .addr = 0x1010, .bytes = 16},
       Placed::Merged, Placed::Merged},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty();
    const Placed placed = kFourThreads ? c.placed_four_threads : c.placed;
    arrive(t, c.first);
    const int first = entry_at(c.first.addr);
    ASSERT_GE(first, 0);
    // Read before the second store arrives, since the cases below compare its id with this one.
    const std::int64_t group = entry(first).request_id;
    // Set after the first arrival, so that whatever changes the number later comes from the second
    // store.
    g->L1_5_store_q_num = 5;
    // These counters are not reset between cases, so the checks use differences. The gathered
    // count covers merges and joins alike; the groups count covers a newly opened group.
    const std::int64_t merges = power(11), joins = power(12), gathered = out->RUVAN_GPS_REJ[1][7].count,
                       groups = out->RUVAN_GPS_REJ[0][7].count;
    arrive(t + 1, c.second);
    // Address bits 5 and 6 give the 32-byte sector within the 128-byte line: 0x1010 is in sector
    // 0, 0x1020 in sector 1 and 0x1040 in sector 2.
    const int sector = static_cast<int>((c.second.addr >> 5) & 3);
    const bool same_sector = sector == ((c.first.addr >> 5) & 3);
    EXPECT_EQ(in_use(), placed == Placed::Merged ? 1 : 2);
    EXPECT_EQ(power(11) - merges, placed == Placed::Merged ? 1 : 0);
    EXPECT_EQ(power(12) - joins, placed == Placed::Member ? 1 : 0);
    EXPECT_EQ(out->RUVAN_GPS_REJ[1][7].count - gathered, placed == Placed::Merged || placed == Placed::Member ? 1 : 0);
    EXPECT_EQ(out->RUVAN_GPS_REJ[0][7].count - groups,
              placed == Placed::NewGroup || placed == Placed::ClosesFirst ? 1 : 0);
    switch (placed) {
      case Placed::Merged:
        // The count holds the stores merged in, without the one that opened the entry.
        EXPECT_EQ(entry(first).count, 1);
        // A sector counts its stores. For 0x1000 and 0x1010 sector 0 reaches 2; for 0x1020 sector
        // 1 gets its first.
        EXPECT_EQ(entry(first).sector[sector].ok, same_sector ? 2 : 1);
        EXPECT_EQ(entry(first).ready_time, static_cast<std::int64_t>(t + 1));
        break;
      case Placed::Member: {
        const Request_tag& member = entry(entry_at(c.second.addr));
        EXPECT_EQ(member.state, 1);
        EXPECT_EQ(member.master, 0);
        EXPECT_EQ(member.request_id, group);
        // The number is the master's entry plus one, so a member in any entry points back to the
        // head of its group.
        EXPECT_EQ(member.stq_id, first + 1);
        EXPECT_EQ(member.iid, static_cast<std::int64_t>(500 + t)) << "the group's instruction";
        EXPECT_EQ(member.sector[sector].ok, 1);
        EXPECT_EQ(entry(first).ready_time, static_cast<std::int64_t>(t + 1)) << "the group is refreshed";
        break;
      }
      case Placed::NewGroup:
      case Placed::ClosesFirst: {
        const int second = entry_at(c.second.addr, c.second.thread);
        ASSERT_GE(second, 0);
        EXPECT_EQ(entry(second).master, 1);
        EXPECT_EQ(entry(second).state, 0);
        EXPECT_NE(entry(second).request_id, group);
        // A group's first entry points at itself, again one above its index.
        EXPECT_EQ(entry(second).stq_id, second + 1);
        EXPECT_EQ(entry(first).state, placed == Placed::ClosesFirst ? 5 : 0);
        // Closing makes the first group ready one cycle after the second store's arrival at t + 1.
        // A new group that does not close it leaves its ready time at its own arrival, t.
        EXPECT_EQ(entry(first).ready_time, static_cast<std::int64_t>(placed == Placed::ClosesFirst ? t + 2 : t));
        break;
      }
    }
    run_through(t + 2);
    // The second store came at t + 1 and its credit needs two cycles, so it must not show at t + 2
    // yet.
    EXPECT_EQ(g->L1_5_store_q_num, 5) << "nothing back yet";
    run_through(t + 3);
    // Only a merge gives its credit back, since it took up no entry; a member or a new group holds
    // its entry until the drop.
    const bool back = placed == Placed::Merged;
    EXPECT_EQ(g->L1_5_store_q_num, back ? 4 : 5);
    EXPECT_EQ(g->L1_5_store_q_reld, back ? 1 : 0);
    // The side is chosen by the parity of the entry merged into, not by the address.
    EXPECT_EQ(g->L1_5_store_q_reld_o, back && first % 2 == 1 ? 1 : 0);
    EXPECT_EQ(g->L1_5_store_q_reld_e, back && first % 2 == 0 ? 1 : 0);
    t += 20;
  }
}

TEST_F(StoreQueueTest, TheLatchPlacesPort0FirstSoPort1SeesItsEntry) {
  // Both ports are filled for the same cycle, which arrivals sent one by one would not test.
  run_at(10, {m::copy_clear_core_io_gpsctrlx}, [this] {
    for (model::L1_5_store_req_tag* p : {&k->L1_5_store_req0, &k->L1_5_store_req1}) {
      *p = {};
      p->cmd = 4;
      p->Haddr = 1;
      p->addr_end = 0x1007;
    }
    // Port 0 brings bytes 0 to 7 and port 1 bytes 8 to 15 of one block. In the other order the
    // entry would carry instruction 2.
    k->L1_5_store_req0.addr = 0x1000;
    k->L1_5_store_req0.iid = 1;
    k->L1_5_store_req1.addr = 0x1008;
    k->L1_5_store_req1.addr_end = 0x100f;
    k->L1_5_store_req1.iid = 2;
  });
  ASSERT_EQ(in_use(), 1);
  const int e = entry_at(0x1000);
  EXPECT_EQ(entry(e).iid, 1);
  EXPECT_EQ(entry(e).count, 1);
  // Byte 15 belongs to port 1's store, so this shows that it reached the shared entry's map.
  EXPECT_EQ(g->L1_5_store_q_map[e][15].byte, 1);
}

TEST_F(StoreQueueTest, GroupIdsComeFromTheCounterOrTheCiu) {
  g->gps_scroll_id = 40;
  arrive(10, {});
  arrive(11, {.addr = 0x1010});
  // The first store takes 40 and raises the counter to 41; the merged one raises it to 42 although
  // its number ends up on no entry. Ids in the queue may therefore have gaps.
  EXPECT_EQ(entry(entry_at(0x1000)).request_id, 40);
  EXPECT_EQ(g->gps_scroll_id, 42) << "raised for the merged store too";
  // A store that already has an id from the CIU queue keeps it and leaves the counter alone, so
  // the id it was ordered by there still holds here.
  arrive(12, {.addr = 0x2000, .from_ciu = 77});
  EXPECT_EQ(entry(entry_at(0x2000)).request_id, 77);
  EXPECT_EQ(g->gps_scroll_id, 42);
  // The port's request is cleared once placed, or it would be taken a second time.
  EXPECT_EQ(k->L1_5_store_req.cmd, 0);
}

TEST_F(StoreQueueTest, StoresCountTheirDoublewordHalves) {
  // Bit 3 of the address picks the half: 0x1000 counts as low, 0x1008 as high. The quadword store,
  // command 5, counts in both whatever its address, and the sync, command 6, in neither.
  struct Case {
    std::int64_t cmd, addr, bytes, low, high;
  } cases[] = {{4, 0x1000, 8, 1, 0}, {4, 0x1008, 8, 0, 1}, {5, 0x1004, 8, 1, 1}, {6, 0x1000, 8, 0, 0}};
  Cycle t = 10;
  for (const Case& c : cases) {
    empty();
    const std::int64_t low = power(24), high = power(25);
    // The cycle is raised before it is used, so the first store arrives at 12 and the others two
    // cycles apart.
    arrive(t += 2, {.cmd = c.cmd, .addr = c.addr, .bytes = c.bytes});
    EXPECT_EQ(power(24) - low, c.low) << c.addr;
    EXPECT_EQ(power(25) - high, c.high) << c.addr;
  }
}

TEST_F(StoreQueueTest, ASyncClosesOpenEntriesOfItsThreadOrOfAllThreads) {
  Cycle t = 10;
  // With 0 a sync closes the open entries of all threads; with 1 it leaves those of other threads
  // open.
  for (const std::int64_t optimize : {0, 1}) {
    SCOPED_TRACE(optimize);
    empty();
    g->sync_optimize = optimize;
    arrive(t, {.addr = 0x1000, .thread = 0});
    arrive(t + 1, {.addr = 0x2000, .thread = 1});
    arrive(t + 2, {.cmd = 7, .addr = 0x3000, .thread = 0});
    const Request_tag& own = entry(entry_at(0x1000, 0));
    const Request_tag& other = entry(entry_at(0x2000, 1));
    EXPECT_EQ(own.state, 5);
    // Entries closed by a sync are ready in the sync's arrival cycle, t + 2, without the one-cycle
    // delay seen when a store of the other kind closes a group.
    EXPECT_EQ(own.ready_time, static_cast<std::int64_t>(t + 2));
    EXPECT_EQ(other.state, optimize == 0 ? 5 : 0);
    const int sync = entry_at(0x3000);
    EXPECT_EQ(entry(sync).sub_cmd, 7);
    EXPECT_EQ(entry(sync).state, 0);
    EXPECT_EQ(entry(sync).master, 1);
    // The sync arrived at t + 2, so it becomes ready eight cycles after its arrival.
    EXPECT_EQ(entry(sync).ready_time, static_cast<std::int64_t>(t + 10));
    EXPECT_EQ(entry(sync).birth_t, 0);
    // Command 6 is handled as a sync like command 7. It has the address and thread of the first,
    // which would let an ordinary store merge.
    arrive(t + 3, {.cmd = 6, .addr = 0x3000, .thread = 0});
    EXPECT_EQ(entry(sync).state, 5) << "a second sync closes the first";
    // Being closed overrides the eight-cycle wait: the first sync is now ready at t + 3, ahead of
    // its earlier t + 10.
    EXPECT_EQ(entry(sync).ready_time, static_cast<std::int64_t>(t + 3));
    EXPECT_EQ(in_use(), 4) << "syncs never share an entry";
    t += 20;
  }
}

TEST_F(StoreQueueTest, StoreConditionalsAndDataCacheBlockZerosOpenTheirOwnEntries) {
  // The reply is built up from parts: 1 as the base, 2 more when the fast path is taken, 8 more
  // when a queued sync is passed, so 1 + 2 + 8 = 11. A sync that is not passed takes the reply
  // back to 1, but the encounter is counted all the same.
  struct Case {
    const char* what;
    std::int64_t fast_path, vs_sync;
    bool sync_queued;
    std::int64_t reply;
    bool waits_for_fast_path, counted;
  } cases[] = {
      {"fast path off", 0, 1, true, 1, false, false},
      {"fast path, no sync", 1, 1, false, 3, true, false},
      {"fast path, a sync queued", 1, 1, true, 11, true, true},
      {"fast path, a sync queued, not granted", 1, 0, true, 1, false, true},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty();
    g->stwcx_fast_path = c.fast_path;
    g->fast_stwcx_vs_sync = c.vs_sync;
    g->sync_optimize = 1;
    if (c.sync_queued) arrive(t, {.cmd = 7, .addr = 0x3000});
    // Each event goes to the thread's row and to the row for all threads; both are read so that
    // one missing update shows.
    const std::int64_t counted = out->stwcx_pass[0][9].count;
    const std::int64_t counted_all = out->stwcx_pass[model::all_threads_row()][9].count;
    arrive(t + 1, {.cmd = 2, .addr = 0x1000});
    const Request_tag& e = entry(entry_at(0x1000));
    // State 4 and master 2 set a store-conditional apart from stores (state 0, master 1) and
    // members (state 1, master 0).
    EXPECT_EQ(e.state, 4);
    EXPECT_EQ(e.master, 2);
    EXPECT_EQ(e.reply, c.reply);
    // kNever parks the entry, as its ready time is to be set by something other than the passing
    // of cycles. Without the fast path it is ready one cycle after its arrival at t + 1.
    EXPECT_EQ(e.ready_time, c.waits_for_fast_path ? kNever : static_cast<std::int64_t>(t + 2));
    EXPECT_EQ(out->stwcx_pass[0][9].count - counted, c.counted ? 1 : 0);
    EXPECT_EQ(out->stwcx_pass[model::all_threads_row()][9].count - counted_all, c.counted ? 1 : 0);
    t += 10;
  }
  // A sync of another thread is not looked at with sync_optimize 1.
  empty();
  g->fast_stwcx_vs_sync = 1;
  arrive(t, {.cmd = 7, .addr = 0x3000, .thread = 1});
  arrive(t + 1, {.cmd = 2, .addr = 0x1000});
  // The fast path is still on from the last case. Had the sync of thread 1 been looked at, the
  // reply would be 11.
  EXPECT_EQ(entry(entry_at(0x1000)).reply, 3);
  // A data-cache-block-zero is closed at once; a store to its block opens a
  // group of its own, and so does a second store-conditional.
  empty();
  arrive(t + 2, {.cmd = 3, .addr = 0x2000, .bytes = 128});
  const Request_tag& zero = entry(entry_at(0x2000));
  EXPECT_EQ(zero.dcbz, 1);
  EXPECT_EQ(zero.state, 5);
  EXPECT_EQ(zero.ready_time, static_cast<std::int64_t>(t + 3));
  // The last byte of the block is marked, so the 128-byte request has filled its entry's map up to
  // the end.
  EXPECT_EQ(g->L1_5_store_q_map[entry_at(0x2000)][model::store_queue::kBlockBytes - 1].byte, 1);
  arrive(t + 3, {.addr = 0x2000});
  arrive(t + 4, {.cmd = 2, .addr = 0x1000});
  arrive(t + 5, {.cmd = 2, .addr = 0x1000});
  // The zero request, the store to its block and the two store-conditionals each hold an entry;
  // none merged despite equal addresses.
  EXPECT_EQ(in_use(), 4);
}

TEST_F(StoreQueueTest, AClosedEntryTakesALateStoreOnlyUnderItsSignalRule) {
  // The expected results are for fewer than four threads; with four, a late store opens a new
  // entry in each case.
  struct Case {
    const char* what;
    bool merged_before;
    // Cycles between the group's signal and the late store. More than 4 allows the merge. At 3 or
    // 4 the store is refused and the signal becomes 2, a mark that refuses later stores as well.
    std::int64_t signal_age;  // -1: the group's signal is 2
    std::int64_t open_on_line;  // the port command of an open entry of the thread on the line, 0 none
    bool merged;
    std::int64_t signal_after;  // -1: unchanged
  } cases[] = {
      {"no merged store in the group", false, 9, 0, false, -1},
      {"3 cycles after the signal", true, 3, 0, false, 2},
      {"4 cycles after the signal", true, 4, 0, false, 2},
      {"5 cycles after the signal", true, 5, 0, true, -1},
      {"signal 2", true, -1, 0, false, -1},
      {"an open group of the thread on the line", true, 9, 4, false, -1},
      {"an open sync of the thread on the line", true, 9, 7, false, -1},
  };
  Cycle t = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty();
    arrive(t, {});
    // This merge is the condition under test: without it even a signal 9 cycles old does not let
    // the late store in.
    if (c.merged_before) arrive(t + 1, {.addr = 0x1010});
    // A member in the other half gives the group two entries, needed to check that a changed
    // signal reaches all of them.
    arrive(t + 2, {.addr = 0x1040});
    const int x = entry_at(0x1000);
    const std::int64_t group = entry(x).request_id;
    for (Request_tag& e : g->L1_5_store_q)
      if (e.request_id == group) {
        e.state = 5;
        // The late store arrives at t + 10, so age 5 means a signal at t + 5.
        e.signal_t = c.signal_age < 0 ? 2 : static_cast<std::int64_t>(t + 10) - c.signal_age;
      }
    if (c.open_on_line != 0) {
      // The open entry is written by hand, because a real arrival on this line could change the
      // group prepared above. Its sub_cmd holds the port command, which makes it a store or a
      // sync.
      Request_tag& open = entry(kStoreQueue - 2);
      open = request(4, 99, 0x1060);
      open.Haddr = 1;
      open.sub_cmd = c.open_on_line;
      open.master = 1;
    }
    const int before = in_use();
    const std::int64_t count = entry(x).count;
    const std::int64_t signal = entry(x).signal_t;
    run_through(t + 9);  // the earlier merge's credit is back
    g->L1_5_store_q_num = 5;
    arrive(t + 10, {.addr = 0x1008});
    const bool merged = c.merged && !kFourThreads;
    EXPECT_EQ(in_use(), merged ? before : before + 1);
    EXPECT_EQ(entry(x).count, count) << "a late merge leaves the count";
    EXPECT_EQ(entry(x).state, 5);
    // With four threads the signal is not checked, as late merging does not apply there.
    if (!kFourThreads) {
      EXPECT_EQ(entry(x).signal_t, c.signal_after < 0 ? signal : c.signal_after);
      EXPECT_EQ(entry(entry_at(0x1040)).signal_t, entry(x).signal_t) << "the whole group";
    }
    run_through(t + 12);
    // The credit of a late merge takes the usual two cycles from the arrival at t + 10.
    EXPECT_EQ(g->L1_5_store_q_num, merged ? 4 : 5);
    t += 30;
  }
}

TEST_F(StoreQueueTest, ANewEntryComesFromTheNextGroupNumberWithAFreeEntryOfTheInterleave) {
  // The search starts at group number 3, wraps to 0 and finds a free entry in group 1, whose first
  // index is kGroupEntries. The next search starts behind it, at 2.
  g->next_stq_grup = 3;
  for (Request_tag& e : g->L1_5_store_q)
    if ((e.number == 3 || e.number == 0) && (kFourThreads || e.number1 % 2 == 0)) e.cmd = 4;
  arrive(10, {.addr = 0x1000, .thread = 0});
  EXPECT_EQ(entry_at(0x1000), kGroupEntries);
  EXPECT_EQ(g->next_stq_grup, 2);
  arrive(11, {.addr = 0x1010});
  EXPECT_EQ(g->next_stq_grup, 2) << "a merge takes no entry";
  if (!kFourThreads) {
    // Bit 7 of 0x2080 selects the odd interleave, so the first entry of group 2 is passed over and
    // the second one, 2 * kGroupEntries + 1, is taken.
    arrive(12, {.addr = 0x2080});
    EXPECT_EQ(entry_at(0x2080), 2 * kGroupEntries + 1) << "an odd entry for the odd interleave";
  }
}

TEST_F(StoreQueueTest, NoFreeEntryOfTheInterleaveStopsTheRun) {
  // With fewer than four threads the odd entries stay free, yet an even-interleave store may not
  // use them and the run still stops.
  for (Request_tag& e : g->L1_5_store_q)
    if (kFourThreads || e.number1 % 2 == 0) e.cmd = 4;
  EXPECT_EXIT(arrive(10, {}), testing::ExitedWithCode(1), " cant get stq \\? id [0-9-]+ t 10.000000 ");
}

TEST_F(StoreQueueTest, ANewStoreLineGetsAStorePrefetchCopyWhileTheGateIsOpen) {
  struct Case {
    const char* what;
    // The restart age is how many cycles before the store's arrival the restart time lies. A shut
    // gate opens again when prefetches are in flight and the age is at least 1; age 0 or nothing
    // in flight leaves it shut.
    std::int64_t cmd, on, prefetching, restart_age;
    bool closed_group, copied;
    std::int64_t on_after;
  } cases[] = {
      {"gate open", 4, 1, 0, 0, false, true, 1},
      {"gate open, a closed group of the line on its way", 4, 1, 0, 0, true, false, 1},
      {"a quadword store", 5, 1, 0, 0, false, true, 1},
      {"a sync", 7, 1, 0, 0, false, false, 1},
      {"gate shut, restart passed", 4, 0, 2, 1, false, true, 1},
      {"gate shut, restart now", 4, 0, 2, 0, false, false, 0},
      {"gate shut, nothing in flight", 4, 0, 0, 1, false, false, 0},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty();
    // Copies from the case before would otherwise be taken for new ones, as the check looks just
    // at cmd.
    for (Request_tag& p : g->L1_5_store_q_pre) p.cmd = 0;
    if (c.closed_group) {
      arrive(t, {.addr = 0x1040, .thread = 1});
      // State 3 stands for a group that has left the open states, which is what suppresses the
      // copy for a new group on the same line.
      entry(entry_at(0x1040, 1)).state = 3;
    }
    // Set after the other thread's store has arrived, so that the store under test meets exactly
    // these gate values.
    g->store_L2_prefetch_on = c.on;
    g->store_L2_prefetching = c.prefetching;
    g->store_L2_prefetch_restart = static_cast<std::int64_t>(t + 1) - c.restart_age;
    arrive(t + 1, {.cmd = c.cmd, .addr = 0x1000});
    const int y = entry_at(0x1000);
    // The copy sits at the same index as the entry it was made from, so the two can be matched
    // without a search.
    const Request_tag& pre = g->L1_5_store_q_pre[y];
    EXPECT_EQ(pre.cmd != 0, c.copied);
    EXPECT_EQ(g->store_L2_prefetch_on, c.on_after);
    if (c.copied) {
      // Master 3 tells a copy from the other kinds of entry, and state 5 means it starts out
      // closed, so no store can gather into it.
      EXPECT_EQ(pre.master, 3);
      EXPECT_EQ(pre.state, 5);
      EXPECT_EQ(pre.imfo, 0);
      EXPECT_EQ(pre.ready_time, static_cast<std::int64_t>(t + 1));
      EXPECT_EQ(pre.birth_t, static_cast<std::int64_t>(t + 1));
      // The copy shares the id and group number of its original; it does not draw a number of its
      // own.
      EXPECT_EQ(pre.request_id, entry(y).request_id);
      EXPECT_EQ(pre.number, entry(y).number);
    }
    t += 10;
  }
}

TEST_F(StoreQueueTest, MergesAndJoinsWriteTheirCompletionTraceLines) {
  kernel::run_parameters.write_cmpl_trace = 1;
  kernel::run_parameters.stdout_cmpl_trace = 1;
  out->cmpl_trace_stores_mode = 1;
  // The store that opens the group arrives before the capture starts, so the expected text holds
  // the lines of the other two alone.
  arrive(10, {});
  testing::internal::CaptureStdout();
  arrive(11, {.addr = 0x1010});
  arrive(12, {.addr = 0x1040});
  const std::string lines = testing::internal::GetCapturedStdout();
  // Instruction ids are 500 plus the arrival cycle: 511 and 512 are the arriving stores and 510 is
  // the one that opened the group. A join is written with the same word as a merge.
  EXPECT_EQ(lines,
            "CmPlTrAcE -> STORE_MERGE id       511 thread  0 with id       510 thread  0 at          11\n"
            "CmPlTrAcE -> STORE_MERGE id       512 thread  0 with id       510 thread  0 at          12\n");
}

TEST_F(StoreQueueTest, ValuesNoRuleHandlesAreRuntimeErrors) {
  struct Case {
    const char* what;
    // Called inside the EXPECT_EXIT statement, so the bad value is set in the child process and
    // does not reach the next case.
    std::function<void()> set;
    Store store;
  } cases[] = {
      {"port command 1", [] {}, {.cmd = 1}},
      {"sync_optimize 2 at a sync", [this] { g->sync_optimize = 2; }, {.cmd = 6}},
      {"store_L2_prefetch_on 2", [this] { g->store_L2_prefetch_on = 2; }, {}},
      {"fast_stwcx_vs_sync 2 behind a sync",
       [this] {
         g->stwcx_fast_path = 1;
         g->fast_stwcx_vs_sync = 2;
         // The sync is put in by hand, since the value of fast_stwcx_vs_sync matters just when the
         // store-conditional finds one queued.
         entry(5) = request(4, 3, 0x3000);
         entry(5).sub_cmd = 7;
       },
       {.cmd = 2}},
  };
  for (const Case& c : cases) {
    // Redirecting comes first in the expression: the error code is looked for on stderr, where
    // EXPECT_EXIT reads.
    EXPECT_EXIT((stdout_to_stderr(), c.set(), arrive(10, c.store)), testing::ExitedWithCode(1), "code 15") << c.what;
  }
}

}  // namespace
}  // namespace nest_test
