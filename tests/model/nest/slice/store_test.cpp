// Stores through the slice model, from the store slot of core 0 with the
// intakes and both store processes running: the upper pipe, gathers and free
// buffers, the credits and store completions, the Issue limit, the overruns,
// the unload through the arbiters to its RCQ entry, the hit putaway, the
// store miss with its castout, syncs and store-conditionals; the echo, the
// shared turnstyle and the 512-byte serialisation started directly. After
// each scenario no request is left and every buffer and RCQ entry is free.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::ExitedWithCode;

constexpr std::int64_t kLine = 0x1200;  // a slice-0 line of set 0x12

// A pulse of a core's slice info or store completion, by name.
struct Pulse {
  std::int64_t cycle;
  std::string kind;
  bool operator==(const Pulse&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pulse& p) { return os << p.kind << "@" << p.cycle; }

class Store : public SliceModelTest {
 protected:
  // The slice model started in cycle 1: the intakes and the store processes
  // run every cycle from 2.
  void SetUp() override {
    SliceModelTest::SetUp();
    start_at(1, m::L2::process_L2ctrl, l2);
    run_until(1);
    k = cpu[0];
    s = slices[0];
    q = &s->core[0];
  }
  void TearDown() override {
    if (!HasFailure() && check_leaks) expect_no_leak();
    SliceModelTest::TearDown();
  }
  // Puts a store of the command and address in core 0's store slot for the
  // intake's activation in cycle t.
  void store_at(std::int64_t t, std::int64_t cmd, std::int64_t addr, std::int64_t Haddr = 0) {
    run_until(t - 1);
    k->store_req.cmd = cmd;
    k->store_req.addr = addr;
    k->store_req.Haddr = Haddr;
  }
  // A line of slice 0 in way w of its set, with the state and stamp.
  void line(std::int64_t addr, std::int64_t w, std::int64_t status, std::int64_t tstamp = 0) {
    s->dir[0][(addr >> 8) & 0x3FF][w] = {.status = status, .tag_addr = addr, .tag_Haddr = 0, .tstamp = tstamp};
  }
  // Runs to cycle `until`, logging core 0's pulses of slice 0 each cycle.
  std::vector<Pulse> watch(std::int64_t until) {
    std::vector<Pulse> log;
    const model::Slice_info_tag& i = k->slice_info[0];
    for (std::int64_t t = last_cycle() + 1; t <= until; ++t) {
      run_until(t);
      if (i.new_store) log.push_back({t, "new_store"});
      if (i.upper_grant) log.push_back({t, "upper_grant"});
      if (i.lower_gath) log.push_back({t, "lower_gath"});
      if (i.lower_pop) log.push_back({t, "lower_pop"});
      if (k->dstore_cmpl) log.push_back({t, "dstore_cmpl"});
    }
    return log;
  }
  void expect_no_leak() {
    run_until(last_cycle() + 120);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
    for (model::slice* sl : slices) {
      for (const model::Rcq_tag& e : sl->rcq) EXPECT_EQ(e.used, 0);
      EXPECT_EQ(sl->rcq_store_count, 0);
      for (const model::Core_tag& c : sl->core) {
        for (const model::Stq_tag& b : c.stq) EXPECT_EQ(b.used, 0);
        EXPECT_EQ(c.store_outstanding_for_sync, 0);
        EXPECT_EQ(c.stq_num_dstore, 0);
        EXPECT_EQ(c.stq_num_bufs_used, 0);
        EXPECT_EQ(c.stq_num_bufs_dumping, 0);
        EXPECT_EQ(c.stq_nonspec_unload_seq, 0);
        EXPECT_EQ(c.stq_spec_unload_seq, 0);
        EXPECT_EQ(c.boost_store_pri, 0);
      }
    }
  }
  model::core* k = nullptr;
  model::slice* s = nullptr;
  model::Core_tag* q = nullptr;
  bool check_leaks = true;
};

// A store that enters the L2 in cycle 10: new_store at 12, into the slice at
// 14 (primary bypass), issued at 15, placed in buffer 0 at 16; the store
// process starts its unload at 17, which takes RCQ entry 4 at 24; the buffer
// is free at 27, the lower pop pulses at 28; the putaway, started at 25,
// releases the entry at 33 and leaves the line modified.
TEST_F(Store, AHitGoesFromTheSlotThroughItsBufferToThePutaway) {
  line(kLine, 3, 2);
  store_at(10, 5, kLine + 0x28);
  EXPECT_EQ(watch(16), (std::vector<Pulse>{{12, "new_store"}, {16, "upper_grant"}}));
  const model::Stq_tag& b = q->stq[0];
  EXPECT_EQ(b.used, 1);
  EXPECT_EQ(b.alloc_tstamp, 16);
  EXPECT_EQ(b.stq_addr, kLine + 0x28);
  EXPECT_EQ(b.stq_addr_set, 0x12);
  EXPECT_EQ(b.gathering, 1);
  EXPECT_EQ(q->stq_num_dstore, 1);
  EXPECT_EQ(q->stq_num_dstore_delayed, 1);
  EXPECT_EQ(q->store_outstanding_for_sync, 1);
  EXPECT_EQ(q->sstat_store.primary_bypass[0].count, 1);
  EXPECT_EQ(q->sstat_store.sb_miss, 1);
  EXPECT_EQ(watch(29), (std::vector<Pulse>{{17, "dstore_cmpl"}, {28, "lower_pop"}}));
  EXPECT_EQ(s->rcq[4].alloc_time, 24);
  EXPECT_EQ(s->rcq[4].for_store, 1);
  EXPECT_EQ(b.used, 0);
  EXPECT_EQ(q->stq_num_dstore_delayed, 0);
  EXPECT_EQ(q->sstat_store.SB_free_age[11].count, 1);  // taken at 16, freed at 27
  EXPECT_EQ(s->rcq[4].used, 1);
  run_until(32);
  EXPECT_EQ(s->rcq[4].used, 1);
  run_until(33);
  EXPECT_EQ(s->rcq[4].used, 0);
  EXPECT_EQ(q->store_outstanding_for_sync, 0);
  EXPECT_EQ(s->sstat.fetch_L2[3][1].tot_rcq_busy_time, 9);
  EXPECT_EQ(s->sstat.L2_util[5].tot_cycles, 2);
  EXPECT_EQ(s->sstat.L2_util[6].tot_cycles, 2);
  EXPECT_EQ(s->dir[0][0x12][3].status, 4);
  EXPECT_EQ(k->sstat_store.src[1].count, 1);
}

// With every RCQ entry busy the unload waits for a free one and then takes
// it (the hit above takes entry 4 at 24 when the queue is free).
TEST_F(Store, AnUnloadWaitsForAFreeRcqEntry) {
  line(kLine, 3, 2);
  for (model::Rcq_tag& e : s->rcq) e.used = 1;
  store_at(10, 5, kLine + 0x28);
  run_until(40);
  for (const model::Rcq_tag& e : s->rcq) EXPECT_EQ(e.for_store, 0);
  for (model::Rcq_tag& e : s->rcq) e.used = 0;
  run_until(60);
  std::int64_t taken = -1;
  for (const model::Rcq_tag& e : s->rcq)
    if (e.for_store == 1) taken = e.alloc_time;
  EXPECT_GT(taken, 40);
  EXPECT_EQ(q->stq[0].used, 0);
}

// A second store of the block gathers into the first one's buffer (its
// lower credit two cycles on), a store of the line's other half takes a
// buffer of its own, and a store-conditional of the block marks the
// gathering buffer but never merges. The unloads then take turns at the RCQ
// (one set: each waits for the entry of the one before).
TEST_F(Store, AStoreOfAnOpenBlockGathersAndOthersTakeFreeBuffers) {
  line(kLine, 0, 2);
  store_at(10, 5, kLine);
  store_at(11, 5, kLine + 0x10);
  store_at(12, 5, kLine + 0x40);
  store_at(13, 1002, kLine + 0x08);
  EXPECT_EQ(watch(18), (std::vector<Pulse>{{13, "new_store"},
                                           {14, "new_store"},
                                           {15, "new_store"},
                                           {16, "upper_grant"},
                                           {17, "upper_grant"},
                                           {17, "dstore_cmpl"},
                                           {18, "upper_grant"},
                                           {18, "dstore_cmpl"}}));
  run_until(19);
  EXPECT_EQ(q->stq[0].used, 3);  // the first store, the gathered one and the conditional's mark
  EXPECT_EQ(q->stq[0].tstamp, 19);
  EXPECT_EQ(q->stq[1].stq_addr, kLine + 0x40);
  EXPECT_EQ(q->stq[1].alloc_tstamp, 18);
  EXPECT_EQ(q->stq[2].stq_stcx, 1);
  EXPECT_EQ(q->stq[2].alloc_tstamp, 19);
  EXPECT_EQ(q->sstat_store.sb_miss, 3);
  EXPECT_EQ(q->stq_num_dstore, 3);
  EXPECT_EQ(q->store_outstanding_for_sync, 3);
  EXPECT_EQ(q->prev_stq_slot, 2);
  run_until(20);
  EXPECT_EQ(k->slice_info[0].lower_gath, 1);  // the gathered store's, spawned at 17
  run_until(200);
  EXPECT_EQ(k->sstat_store.src[1].count, 3);
  EXPECT_EQ(k->gps_ready_for_store, 1);
  EXPECT_EQ(k->sstat_store.stcx_count, 1);
}

// Issue waits while eight lower credits are delayed and passes in the cycle
// the count comes down to seven. Behind the waiting store the next one takes
// the secondary bypass into stpipeA and the third the slow path, which stops
// in stpipe4.
TEST_F(Store, EightDelayedStoresMakeIssueWait) {
  s->L2_infinite = 1;
  q->stq_num_dstore_delayed = 8;
  store_at(10, 5, kLine);
  store_at(11, 5, kLine + 0x40);
  store_at(12, 5, kLine + 0x400);
  run_until(19);
  EXPECT_EQ(q->stpipeB, 1);
  EXPECT_EQ(q->stpipeA, 2);
  EXPECT_EQ(q->stpipe4, 3);
  EXPECT_EQ(q->stpipe1 + q->stpipe2 + q->stpipe3, 0);
  const model::Sstat_store2_tag& st = q->sstat_store;
  EXPECT_EQ(st.primary_bypass[0].count, 1);
  EXPECT_EQ(st.secondary_bypass[0].count, 1);
  EXPECT_EQ(st.slow_path[0].count, 1);
  EXPECT_EQ(q->stq_num_dstore, 0);
  q->stq_num_dstore_delayed = 7;
  EXPECT_EQ(watch(21), (std::vector<Pulse>{{21, "upper_grant"}}));
  EXPECT_EQ(q->stpipeB, 2);
  EXPECT_EQ(q->stq_num_dstore, 1);
  run_until(120);
  EXPECT_EQ(q->stq_num_dstore_delayed, 7);
  EXPECT_EQ(k->sstat_store.src[1].count, 3);
}

// A store that finds the first stage taken is dropped with the upper credit
// only; one that finds no free buffer after Issue is dropped with both; a
// dropped store-conditional is answered 7 cycles after its drop.
TEST_F(Store, ADroppedStoreCountsItsOverrunAndGetsItsCredits) {
  struct Case {
    std::string name;
    std::int64_t cmd;
    bool upper;  // the first stage is taken; else every buffer
    std::vector<Pulse> pulses;
    std::int64_t answered;  // cycle gps_ready_for_store rises, 0 for none
  };
  for (const Case& c : {Case{"upper", 5, true, {{12, "new_store"}, {15, "upper_grant"}, {16, "dstore_cmpl"}}, 0},
                        Case{"lower store-conditional", 1002, false,
                             {{12, "new_store"}, {16, "upper_grant"}, {17, "dstore_cmpl"}, {20, "lower_gath"}}, 24}}) {
    SCOPED_TRACE(c.name);
    if (c.name != "upper") restart();
    if (c.upper)
      q->stpipe1 = 99;
    else
      for (model::Stq_tag& b : q->stq) b = {.dumping = 1, .used = 1};
    store_at(10, c.cmd, kLine);
    std::vector<Pulse> pulses = watch(21);
    EXPECT_EQ(pulses, c.pulses);
    EXPECT_EQ(q->sstat_store.upper_overrun, c.upper ? 1 : 0);
    EXPECT_EQ(q->sstat_store.lower_overrun, c.upper ? 0 : 1);
    EXPECT_EQ(q->store_outstanding_for_sync, 0);
    EXPECT_EQ(q->stq_num_dstore, 0);
    run_until(30);
    EXPECT_EQ(k->gps_ready_for_store, c.answered ? 1 : 0);
    if (c.answered) EXPECT_EQ(k->sstat_store.hist_stcx[c.answered - 10].count, 1);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
    q->stpipe1 = 0;
    for (model::Stq_tag& b : q->stq) b = {};
  }
}

// A miss whose victim is modified casts it out; the store's half is put away
// at db_64 (source 4: the draw at 24 plus 32 - 6), the other at db_128, and
// the line is installed modified with the other half's address. A zeroing
// store needs no fetch bus and counts under source 0.
TEST_F(Store, AStoreMissFetchesCastsOutAndInstallsTheLineModified) {
  struct Case {
    std::string name;
    std::int64_t cmd, source, installed;
  };
  for (const Case& c : {Case{"modified victim", 5, 4, 24 + 30}, Case{"zeroing store", 1003, 0, 24}}) {
    SCOPED_TRACE(c.name);
    if (c.cmd != 5) restart();
    out->HOVL_fetch_bus_busy_time = 5;
    constexpr std::int64_t kVictim = kLine + 0x40000 * 9;
    for (std::int64_t w = 0; w < 8; ++w) line(kLine + 0x40000 * (w + 1), w, 2, 100);
    line(kVictim, 6, 4, 50);  // the oldest way, modified
    store_at(10, c.cmd, kLine + 0x48);
    run_until(c.installed - 1);
    EXPECT_NE(s->dir[0][0x12][6].tag_addr, kLine + 0x00);
    run_until(c.installed);
    const model::Dir_tag& d = s->dir[0][0x12][6];
    EXPECT_EQ(d.status, 4);
    EXPECT_EQ(d.tag_addr, kLine + 0x00);
    EXPECT_EQ(d.tstamp, c.installed);
    EXPECT_EQ(s->HOVL_fetch_bus_avail_time, c.cmd == 5 ? 29 : 0);
    EXPECT_EQ(s->rcq[4].castout_line, kVictim >> 7);
    EXPECT_EQ(q->sstat_store.L2_miss, 1);
    EXPECT_EQ(k->sstat_store.src[c.source].count, 1);
    run_until(c.installed + 60);
    EXPECT_EQ(s->sstat.L2_util[3].tot_cycles, 4);  // both castout accesses
    EXPECT_EQ(s->sstat.L2_util[4].tot_cycles, 2);  // the other half
    EXPECT_EQ(s->sstat.L2_util[6].tot_cycles, 2);  // the store's half
    EXPECT_EQ(s->rcq[4].used, 0);
    EXPECT_EQ(s->rcq[4].castout_count, 0);
    EXPECT_EQ(q->store_outstanding_for_sync, 0);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
  }
}

// A sync is answered L2_sync_delay (0: 50) cycles after the core's stores
// left both slices, at the earliest six cycles after its start; the drain
// goes into hist_sync_drain.
TEST_F(Store, ASyncIsAnsweredOnlyAfterTheCoresStoresLeftBothSlices) {
  struct Case {
    std::string name;
    std::int64_t delay;
    bool store;  // a store of slice 1 ahead of the sync
    std::int64_t answered, drain;
  };
  for (const Case& c : {Case{"nothing outstanding", 0, false, 11 + 56, 0}, Case{"delay 1", 1, false, 11 + 7, 0},
                        Case{"a store ahead", 1, true, 0, 0}}) {
    SCOPED_TRACE(c.name);
    if (c.name != "nothing outstanding") restart();
    l2->L2_sync_delay = c.delay;
    if (c.store) {
      slices[1]->dir[0][0x12][0] = {.status = 2, .tag_addr = kLine + 0x80};
      store_at(10, 5, kLine + 0x80);
    }
    store_at(11, 1001, 0);
    run_until(12);
    EXPECT_EQ(slices[0]->core[0].boost_store_pri, 1);
    EXPECT_EQ(slices[1]->core[0].boost_store_pri, 1);
    std::int64_t answered = 0, drained = 0;
    bool entered = false;
    for (std::int64_t t = 13; t <= 80 && answered == 0; ++t) {
      run_until(t);
      if (k->gps_ready_for_store) answered = t;
      const std::int64_t left = slices[1]->core[0].store_outstanding_for_sync;
      entered = entered || left != 0;
      if (entered && drained == 0 && left == 0) drained = t;
    }
    const model::Sstat_store_tag& st = k->sstat_store;
    if (!c.store) {
      EXPECT_EQ(answered, c.answered);
      EXPECT_EQ(st.hist_sync_drain[0].count, 1);
    } else {
      // the store leaves slice 1 when its putaway releases the RCQ entry;
      // the sync sees it in the next cycle at the latest
      EXPECT_GE(drained, 33);
      EXPECT_LE(answered, drained + 2);
      EXPECT_GE(answered, drained + 1);
      EXPECT_EQ(st.sync_drain_cycles, answered - 1 - 17);
      EXPECT_EQ(st.hist_sync_drain[answered - 1 - 17].count, 1);
    }
    EXPECT_EQ(st.sync_drain_count, 1);
    EXPECT_EQ(slices[0]->core[0].boost_store_pri, 0);
  }
}

// A store-conditional that hits is answered L2_stcx_delay (0: 7) cycles after
// its RCQ entry (24), with its latency from its entry into the L2 (10).
TEST_F(Store, AStoreConditionalIsAnsweredAfterItsDelay) {
  for (std::int64_t delay : {0, 3}) {
    SCOPED_TRACE(delay);
    if (delay) restart();
    l2->L2_stcx_delay = delay;
    line(kLine, 0, 2);
    store_at(10, 1002, kLine);
    const std::int64_t answer = 24 + (delay ? delay : 7);
    run_until(answer - 1);
    EXPECT_EQ(k->gps_ready_for_store, 0);
    run_until(answer);
    EXPECT_EQ(k->gps_ready_for_store, 1);
    EXPECT_EQ(k->sstat_store.stcx_cycles, answer - 10);
    EXPECT_EQ(k->sstat_store.hist_stcx[answer - 10].count, 1);
    EXPECT_EQ(q->sstat_store.primary_bypass[1].count, 1);
    run_until(answer + 40);
  }
}

// The echo makes a store of core 0 one of core 1 to the next high address;
// a store of core 1 has no next core.
TEST_F(Store, TheEchoServesOnlyStoresOfCoreZero) {
  model::req* r = start<model::req>(m::slice::echo_dstore_req, s);
  *r = {.cmd = 5, .addr = kLine, .Haddr = 3};
  run_until(last_cycle() + 6);
  const model::Core_tag& c1 = s->core[1];
  EXPECT_EQ(c1.store_outstanding_for_sync, 1);
  EXPECT_EQ(c1.st_addr_cmp[1].tag_Haddr, 4);
  EXPECT_EQ(cpu[1]->sstat_store.stcx_start_time, 0);
  run_until(last_cycle() + 4);
  EXPECT_EQ(c1.stq[0].echoed_L2, 1);
  EXPECT_EQ(c1.stq[0].tag_Haddr, 4);
  model::req* other = start<model::req>(m::slice::echo_dstore_req, s);
  *other = {.cmd = 5, .addr = kLine, .seq = 9, .core_id = 1};
  check_leaks = false;
  EXPECT_EXIT(run_until_stop(last_cycle() + 2), ExitedWithCode(1),
              "ERROR: the slice L2 model cannot echo store 9 of core 1; only a store of core 0 has a next core");
}

// An unload that wins the L2 arbiter while it is neither the core's
// non-speculative nor its speculative unload ends the process with status
// 111.
TEST_F(Store, AnUnloadOfNoRoleEndsTheProcess) {
  q->stq[5] = {.stq_addr = 0xABCD1200, .used = 1, .stq_seq = 7};
  q->stq_nonspec_unload_seq = 6;  // the store process leaves the core alone
  model::req* r = start<model::req>(m::slice::dstore_merge_read_req, s);
  *r = {.i = 0, .j = 5};
  check_leaks = false;
  EXPECT_EXIT(run_until_stop(last_cycle() + 8), ExitedWithCode(111), "seq7, addrABCD1200, STQ unload FATAL ERROR!!!");
  restart();
}

// One caller a cycle passes the turnstyle; the serialisation waits for an
// entry of another line of the 512-byte block, in either slice, and not for
// one of its own line.
TEST_F(Store, TheTurnstyleAndThe512ByteSerialisation) {
  const std::int64_t t = last_cycle() + 1;
  start<model::req>(m::L2::shared_store_turnstyle_req, l2);
  start<model::req>(m::L2::shared_store_turnstyle_req, l2);
  run_until(t);
  EXPECT_EQ(agents_with_data(model::req::kTypeId), 1);
  run_until(t + 1);
  EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
  EXPECT_EQ(l2->stq_shared_turnstyle, t + 1);
  struct Case {
    std::string name;
    std::int64_t held;  // the address of slice 1's busy entry 2
    bool waits;
  };
  for (const Case& c : {Case{"another line", kLine + 0x80, true}, Case{"its own line", kLine + 0x40, false},
                        Case{"another block", kLine + 0x200, false}}) {
    SCOPED_TRACE(c.name);
    slices[1]->rcq[2] = {.used = 1, .alloc_time = 5, .rcq_addr = c.held};
    model::req* r = start<model::req>(m::L2::dclaim_serialize_512_req, l2);
    r->addr = kLine;
    run_until(last_cycle() + 3);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), c.waits ? 1 : 0);
    slices[1]->rcq[2].alloc_time = 40;  // taken again for the same line: found again
    run_until(last_cycle() + 2);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), c.waits ? 1 : 0);
    slices[1]->rcq[2].used = 0;
    run_until(last_cycle() + 2);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
    slices[1]->rcq[2] = {};
  }
}

// The store process's flags at its activation in cycle 30: loads yield to
// stores while a core has more than two stores below its upper pipe, and the
// RCQ returns get priority once an entry has been held over 130 cycles.
TEST_F(Store, TheStoreProcessFlagsStoresFirstAndOldRcqEntries) {
  struct Case {
    std::int64_t dstore, age;
    bool reduce, high;
  };
  for (const Case& c : {Case{2, 130, false, false}, Case{3, 131, true, true}}) {
    SCOPED_TRACE(c.dstore);
    if (c.dstore != 2) restart();
    run_until(29);
    s->core[1].stq_num_dstore = c.dstore;
    s->rcq[2] = {.used = 1, .alloc_time = 30 - c.age};
    run_until(30);
    EXPECT_EQ(s->reduce_load_L2arb_pri, c.reduce ? 1 : 0);
    EXPECT_EQ(s->rcq_high_pri_pending, c.high ? 1 : 0);
    EXPECT_EQ(slices[1]->rcq_high_pri_pending, 0);
    s->core[1].stq_num_dstore = 0;
    s->rcq[2] = {};
    run_until(31);
    EXPECT_EQ(s->reduce_load_L2arb_pri, 0);
    EXPECT_EQ(s->rcq_high_pri_pending, 0);
  }
}

}  // namespace
}  // namespace slice_test
