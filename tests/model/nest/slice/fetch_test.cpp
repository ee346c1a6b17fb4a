// A fetch through the slice model, from the intake of core 0 to its core's
// return records: the four sectors of a hit on the coming bus and the data
// bus, the load queue, the pre-arbiter's order, the data-fetch holdoff, the
// front end's drop of a cancelled fetch, the RCQ high-priority flag and the
// RCQ return path, castouts and putaways, the one-thread build's duplicate
// instruction fetch, and the refusals. After each scenario no request or
// arbiter agent is left and every RCQ entry is free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::ExitedWithCode;

const bool stand_ins = record_starts_of<m::slice::process_dstore_L2ctrl, m::slice::handle_fetch_miss_req>();

// A pulse of a return record: the announcement ("coming") or the delivery
// ("valid") of a sector, with its address; the value of the pulse (a
// cancelled data fetch pulses 0).
struct Pulse {
  std::int64_t cycle;
  std::string kind;
  std::int64_t addr;
  std::int64_t value;
  bool operator==(const Pulse&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pulse& p) {
  return os << p.kind << "@" << p.cycle << " 0x" << std::hex << p.addr << std::dec << "=" << p.value;
}

class Fetch : public SliceModelTest {
 protected:
  // The slice model started in cycle 1 with an infinite L2 (every lookup
  // hits); the intakes run every cycle from 2.
  void SetUp() override {
    SliceModelTest::SetUp();
    ASSERT_TRUE(stand_ins);
    l2->L2_infinite = 1;
    start_at(1, m::L2::process_L2ctrl, l2);
    run_until(1);
    k = cpu[0];
    s = slices[0];
  }
  void TearDown() override {
    if (!HasFailure()) expect_no_leak();
    SliceModelTest::TearDown();
  }
  // Places the requests for the intake's activation in cycle t.
  void at(std::int64_t t, const std::function<void()>& place) {
    run_until(t - 1);
    place();
  }
  // Puts a request of the command and address in a slot.
  template <class Slot>
  static void place(Slot& slot, std::int64_t cmd, std::int64_t addr) {
    slot.cmd = cmd;
    slot.addr = addr;
  }
  // Runs to cycle `until`, logging the pulses of the return record each cycle.
  template <class Back>
  std::vector<Pulse> watch(const Back& back, std::int64_t until) {
    std::vector<Pulse> log;
    for (std::int64_t t = last_cycle() + 1; t <= until; ++t) {
      run_until(t);
      if (back.coming || back.addr) log.push_back({t, "coming", back.addr, back.coming});
      if (back.valid || back.valid_addr) log.push_back({t, "valid", back.valid_addr, back.valid});
    }
    return log;
  }
  // A data fetch (or an instruction prefetch) of line 0x1240 placed for
  // cycle 10, with `release` lifting what holds it in cycle 30: the cycles up
  // to 60 in which its return record delivers.
  std::vector<std::int64_t> fetch_held_until_30(bool prefetch, const std::function<void()>& release) {
    at(10, [&] {
      if (prefetch)
        place(k->ifu_req, 2, 0x1240);
      else
        place(k->lsu0_req, 3, 0x1240);
    });
    std::vector<std::int64_t> delivered;
    for (std::int64_t t = 11; t <= 60; ++t) {
      if (t == 30) release();
      run_until(t);
      if (prefetch ? k->inst_back.valid : k->datu_back.valid) delivered.push_back(t);
    }
    return delivered;
  }
  void expect_no_leak() {
    run_until(last_cycle() + 40);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
    EXPECT_EQ(agents_with_data(model::arb::kTypeId), 0);
    for (model::slice* sl : slices) {
      for (const model::Rcq_tag& e : sl->rcq) EXPECT_EQ(e.used, 0);
      EXPECT_EQ(sl->rcq_fetch_count, 0);
      for (const model::Ldq_arb_tag& q : sl->ldq_arb) EXPECT_EQ(q.slq_count, 0);
    }
    for (model::core* c : cpu) EXPECT_EQ(c->dfetch_holdoff, 0);
  }
  model::core* k = nullptr;
  model::slice* s = nullptr;
};

// The four sectors of a line that hits, for a critical address in sector 2
// of a slice-0 line whose fetch wins its L2 arbitration in cycle 11: each
// announced one cycle after its (counted) win and delivered three cycles
// later, the critical one first.
std::vector<Pulse> four_sectors(std::int64_t value) {
  return {{12, "coming", 0x1240, value}, {13, "coming", 0x1260, value}, {14, "coming", 0x1200, value},
          {15, "coming", 0x1220, value}, {15, "valid", 0x1240, value},  {16, "valid", 0x1260, value},
          {17, "valid", 0x1200, value},  {18, "valid", 0x1220, value}};
}

// The coming pulse and the delivery share a cycle in the log in that order.
TEST_F(Fetch, AHitReturnsItsFourSectorsAndGivesBackItsPlaceTwoCyclesAfterTheDecision) {
  at(10, [&] { k->lsu0_req = {3, 0x1240, 5, 6, 7, 77, 0, 0, 2, 1, 1}; });
  run_until(10);
  EXPECT_EQ(s->ldq_arb[0].slq_count, 1);
  EXPECT_EQ(s->ldq_arb[0].ldq_num_dfetch, 1);
  const std::vector<Pulse> sectors = four_sectors(1);
  EXPECT_EQ(watch(k->datu_back, 15), (std::vector<Pulse>{sectors.begin(), sectors.begin() + 5}));
  EXPECT_EQ(s->ldq_arb[0].slq_count, 1);  // the acknowledgement spawned at 14 waits two cycles
  run_until(16);
  EXPECT_EQ(s->ldq_arb[0].slq_count, 0);
  EXPECT_EQ(s->ldq_arb[0].ldq_num_dfetch, 0);
  EXPECT_EQ(k->datu_back.valid_Haddr, 5);
  EXPECT_EQ(k->datu_back.valid_lmqid, 6);
  EXPECT_EQ(k->datu_back.valid_iid, 77);
  EXPECT_EQ(k->datu_back.stat_source, 1);
  EXPECT_EQ(s->rcq[4].used, 2);  // the first allocation takes entry 4; two sectors are in
  run_until(30);
  EXPECT_EQ(s->rcq[4].used, 0);
  EXPECT_EQ(s->rcq[4].sector_sent[0].back, 1);
  EXPECT_EQ(s->rcq[4].sector_sent[1].back, 1);
  const model::Sstat_tag& st = s->sstat;
  EXPECT_EQ(st.fetch_L2[2][1].tot_count, 1);
  EXPECT_EQ(st.fetch_L2[2][1].tot_L2_reads, 1);
  EXPECT_EQ(st.fetch_L2[2][1].tot_rcq_busy_time, 4);  // allocated at 14, freed at 18
  EXPECT_EQ(st.L2_util[2].tot_cycles, 4);
  EXPECT_EQ(st.fetch_dbus[2][0].tot_count, 1);
  EXPECT_EQ(st.fetch_dbus[2][3].tot_count, 2);
  EXPECT_EQ(st.fetch_dbus[2][1].tot_count, 1);
  EXPECT_EQ(st.fetch_dbus[2][0].tot_latency, 5);
  EXPECT_EQ(st.fetch_dbus[2][0].tot_coming_cycles, 1);
  EXPECT_EQ(st.fetch_dbus[2][0].tot_dbus_bounce, 0);
  EXPECT_EQ(l2->seq_num, 1);
}

TEST_F(Fetch, AnInstructionFetchReturnsOnTheInstructionRecord) {
  at(10, [&] {
    k->ifu_req.cmd = 1;
    k->ifu_req.addr = 0x1240;
  });
  EXPECT_EQ(watch(k->inst_back, 20), four_sectors(1));
  EXPECT_EQ(s->sstat.fetch_L2[0][1].tot_count, 1);
  EXPECT_EQ(s->sstat.L2_util[0].tot_cycles, 4);
  EXPECT_EQ(s->ldq_arb[0].ldq_ifetch_seq, 0);  // cleared by its own acknowledgement
}

// A data and an instruction fetch of core 0 wait for the pre-arbiter of
// slice 0, held to cycle 20: the data fetch takes it first whichever came
// first, and the instruction fetch waits for its L2 win and the L2's four
// busy cycles.
TEST_F(Fetch, ThePreArbiterTakesTheDataFetchFirst) {
  struct Case {
    std::int64_t ifetch, dfetch;
  };
  for (const Case& c : {Case{10, 10}, Case{10, 12}}) {
    SCOPED_TRACE(std::to_string(c.ifetch) + " " + std::to_string(c.dfetch));
    restart();
    s->ldq_arb[0].ldq_arb_grant = 20;
    for (std::int64_t t = 10; t <= 12; ++t)
      at(t, [&] {
        if (t == c.ifetch) place(k->ifu_req, 1, 0x1240);
        if (t == c.dfetch) place(k->lsu0_req, 3, 0x1a40);
      });
    std::vector<std::int64_t> data, inst;
    for (std::int64_t t = 13; t <= 40; ++t) {
      run_until(t);
      if (k->datu_back.valid) data.push_back(t);
      if (k->inst_back.valid) inst.push_back(t);
    }
    EXPECT_EQ(data, (std::vector<std::int64_t>{26, 27, 28, 29}));
    EXPECT_EQ(inst, (std::vector<std::int64_t>{30, 31, 32, 33}));
    expect_no_leak();
  }
}

// Eight data fetches of core 0 in slice 0: the seventh and eighth raise the
// core's holdoff, the acknowledgements lower it again.
TEST_F(Fetch, MoreThanSixDataFetchesInASliceHoldOffTheCore) {
  for (std::int64_t t = 10; t < 14; ++t)
    at(t, [&] {
      place(k->lsu0_req, 3, 0x10000 + 0x200 * t);
      place(k->lsu1_req, 3, 0x10100 + 0x200 * t);
    });
  run_until(12);
  EXPECT_EQ(k->dfetch_holdoff, 0);
  run_until(13);
  EXPECT_EQ(s->ldq_arb[0].ldq_num_dfetch, 8);
  EXPECT_EQ(k->dfetch_holdoff, 2);
  std::vector<std::int64_t> valid;
  for (std::int64_t t = 14; t <= 120; ++t) {
    run_until(t);
    valid.push_back(k->datu_back.valid);
  }
  EXPECT_EQ(std::count(valid.begin(), valid.end(), 1), 32);
  EXPECT_EQ(s->sstat.fetch_L2[2][1].tot_count, 8);
}

// The second data fetch of a cycle must wait for the data side's next go
// time; a cancelled one is dropped by the front end before the slice.
TEST_F(Fetch, TheFrontEndDropsACancelledFetchThatMustWait) {
  at(10, [&] {
    place(k->lsu0_req, 3, 0x1240);
    place(k->lsu1_req, 10, 0x1a40);
  });
  run_until(10);
  EXPECT_EQ(l2->seq_num, 2);
  EXPECT_EQ(agents_with_data(model::req::kTypeId), 1);
  EXPECT_EQ(s->sstat.cancelled_tot, 0);
  EXPECT_EQ(watch(k->datu_back, 20), four_sectors(1));
}

// Two data fetches of one cycle: the second waits for the data side's next
// go time, four cycles after the first, and its line follows the first's.
TEST_F(Fetch, TheSecondDataFetchOfACycleGoesFourCyclesAfterTheFirst) {
  at(10, [&] {
    place(k->lsu0_req, 3, 0x1240);
    place(k->lsu1_req, 3, 0x1a40);
  });
  std::vector<std::pair<std::int64_t, std::int64_t>> lines;  // cycle and line of each delivery
  for (std::int64_t t = 11; t <= 40; ++t) {
    run_until(t);
    if (k->datu_back.valid) lines.emplace_back(t, k->datu_back.valid_addr & ~std::int64_t{0x7f});
  }
  EXPECT_EQ(lines, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                       {15, 0x1200}, {16, 0x1200}, {17, 0x1200}, {18, 0x1200},
                       {19, 0x1a00}, {20, 0x1a00}, {21, 0x1a00}, {22, 0x1a00}}));
}

// A fetch whose line is in its core's store queue or store address-compare
// table is rejected: a data fetch marks the store and tries again until the
// store has left, an instruction prefetch is dropped and counted.
TEST_F(Fetch, AFetchOfALineWithAStoreWaitsForTheStoreOrIsDropped) {
  struct Case {
    const char* name;
    bool compare_table, prefetch;
  } cases[] = {{"data fetch, store queue", false, false},
               {"data fetch, address-compare table", true, false},
               {"instruction prefetch, store queue", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    model::Core_tag& store_side = s->core[0];
    std::int64_t& used = c.compare_table ? store_side.st_addr_cmp[2].used : store_side.stq[2].used;
    std::int64_t& addr_cmp = c.compare_table ? store_side.st_addr_cmp[2].addr_cmp : store_side.stq[2].addr_cmp;
    (c.compare_table ? store_side.st_addr_cmp[2].stq_addr : store_side.stq[2].stq_addr) = 0x1260;
    used = 1;
    const std::vector<std::int64_t> delivered = fetch_held_until_30(c.prefetch, [&] { used = 0; });  // the store leaves
    EXPECT_EQ(addr_cmp, 1);
    if (c.prefetch) {
      EXPECT_TRUE(delivered.empty());
      EXPECT_EQ(s->sstat.fetch_L2[1][1].tot_rej_stq_cmp_count, 1);
    } else {
      ASSERT_EQ(delivered.size(), 4u);
      EXPECT_GT(delivered[0], 30);
    }
    expect_no_leak();
  }
}

// A fetch that finds the RCQ full, or a castout of its line in progress,
// waits and tries again when a data fetch; an instruction prefetch is
// dropped and counted by its cause.
TEST_F(Fetch, AFetchWaitsForRoomInTheRcqAndForACastoutOfItsLine) {
  struct Case {
    const char* name;
    bool castout, prefetch;
  } cases[] = {{"data fetch, RCQ full", false, false},
               {"instruction prefetch, RCQ full", false, true},
               {"data fetch, castout of its line", true, false},
               {"instruction prefetch, castout of its line", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    model::Rcq_tag& castout = s->rcq[3];
    auto hold = [&](bool on) {
      if (c.castout) {
        castout.castout_in_progress = on ? 1 : 0;
        castout.castout_line = 0x1240 >> 7;
      } else {
        s->rcq_fetch_count = on ? 6 : 0;  // every RCQ entry a fetch's
      }
    };
    hold(true);
    const std::vector<std::int64_t> delivered = fetch_held_until_30(c.prefetch, [&] { hold(false); });
    const model::Fetch_L2_tag& prefetches = s->sstat.fetch_L2[1][1];
    if (c.prefetch) {
      EXPECT_TRUE(delivered.empty());
      EXPECT_EQ(prefetches.tot_rej_rcq_full_count, c.castout ? 0 : 1);
      EXPECT_EQ(prefetches.tot_rej_rcq_cmp_count, c.castout ? 1 : 0);
    } else {
      ASSERT_EQ(delivered.size(), 4u);
      EXPECT_GT(delivered[0], 30);
    }
    expect_no_leak();
  }
}

// A miss that may not take the free entry of a castout in progress tries
// again two cycles after a cycle with room: the room is there at once.
TEST_F(Fetch, AMissBarredFromACastoutsFreeEntryRetriesTwoCyclesLater) {
  s->L2_infinite = 0;
  for (model::Rcq_tag& e : s->rcq) e.used = 1;
  model::Rcq_tag& free = s->rcq[4];
  free.used = 0;
  free.castout_in_progress = 1;
  free.castout_line = 0x9000 >> 7;
  at(10, [&] { place(k->lsu0_req, 3, 0x1240); });
  std::int64_t taken = -1;
  for (std::int64_t t = 11; t <= 60 && taken < 0; ++t) {
    if (t == 30) free.castout_in_progress = 0;
    run_until(t);
    if (free.used != 0) taken = t;
  }
  // Passes every three cycles: the one after the castout ends takes the entry.
  EXPECT_EQ(taken, 32);
  // The miss path's stand-in ended the request; its entry stays for the miss path.
  for (model::Rcq_tag& e : s->rcq) e.used = 0;
  s->rcq_fetch_count = 0;
}

// A data prefetch that brings no data to the core (command 5) is a read of
// the L2 only: nothing is delivered, the slice counts it on its own row, and
// both counts of prefetches in flight (taken at the intake) are given back,
// one when it reaches the slice, the other at its end.
TEST_F(Fetch, APrefetchWithoutDataToTheCoreOnlyReadsTheL2) {
  at(10, [&] {
    place(k->dpf_req, 5, 0x1240);
    k->dpf_req.iid = 91;
  });
  std::vector<std::int64_t> delivered;
  for (std::int64_t t = 10; t <= 40; ++t) {
    run_until(t);
    if (k->datu_back.valid || k->datu_back.coming) delivered.push_back(t);
  }
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(out->num_dprefs_in_gps, 0);
  EXPECT_EQ(out->dq_prefetch_count, 0);
  EXPECT_EQ(out->dpref_id_at_L2, 91);
  EXPECT_EQ(s->sstat.fetch_L2[4][1].tot_count, 1);
}

// With the RCQ high-priority flag of slice 1 set (three cycles after its
// method starts) the speculative arbiters stand aside: the critical sector
// bounces to the RCQ path, whose arbiter still wins the coming bus.
TEST_F(Fetch, TheRcqHighPriorityFlagMakesTheSpeculativeArbitersStandAside) {
  start_at(5, m::slice::set_rcq_high_pri_L2ctrl, slices[1]);
  run_until(7);
  EXPECT_EQ(slices[1]->rcq_high_pri, 0);
  run_until(8);
  EXPECT_EQ(slices[1]->rcq_high_pri, 1);
  at(10, [&] { place(k->lsu0_req, 3, 0x1240); });
  const std::vector<Pulse> log = watch(k->datu_back, 60);
  std::vector<Pulse> valid;
  for (const Pulse& p : log)
    if (p.kind == "valid") valid.push_back(p);
  ASSERT_EQ(valid.size(), 4u);
  EXPECT_EQ(valid[0], (Pulse{23, "valid", 0x1240, 1}));
  EXPECT_EQ(log[0], (Pulse{20, "coming", 0x1240, 1}));  // the RCQ arbiter's, 4 cycles after the bounce
  const model::Fetch_dbus_tag& b = s->sstat.fetch_dbus[2][0];
  EXPECT_EQ(b.tot_dbus_trys, 2);
  EXPECT_EQ(b.tot_dbus_bounce, 6 + 2 + 9 - 6);
  EXPECT_EQ(b.tot_coming_cycles, 1);
  start_at(61, m::slice::clear_rcq_high_pri_L2ctrl, slices[1]);
  run_until(64);
  EXPECT_EQ(slices[1]->rcq_high_pri, 0);
}

// The same RCQ return with a back stall of 1 on the core's data side: every
// arbiter step waits a cycle more, and the return still completes (a back
// stall of 2 or more, which would never let it, is refused at start-up).
TEST_F(Fetch, TheRcqReturnCompletesWithABackStallOf1) {
  l2->datu_stall[0][0].back = 1;
  start_at(5, m::slice::set_rcq_high_pri_L2ctrl, slices[1]);
  at(10, [&] { place(k->lsu0_req, 3, 0x1240); });
  std::vector<Pulse> valid;
  for (const Pulse& p : watch(k->datu_back, 80))
    if (p.kind == "valid") valid.push_back(p);
  ASSERT_EQ(valid.size(), 4u);
  EXPECT_EQ(valid[0].addr, 0x1240);
  EXPECT_GT(valid[0].cycle, 23);  // later than without the stall
  start_at(81, m::slice::clear_rcq_high_pri_L2ctrl, slices[1]);
  run_until(84);
}

// An RCQ entry with a castout of its victim and two putaways: the castout's
// two L2 accesses, then the castout bus; the putaways wait for the castout's
// accesses and pass the write port one at a time; the last use frees the
// entry and counts its busy time in the row of the request.
TEST_F(Fetch, CastoutAndPutawaysFreeTheEntryAtTheLastUse) {
  struct Case {
    std::int64_t no_data, row;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 4}}) {
    SCOPED_TRACE(c.no_data);
    restart();
    out->HOVL_castout_bus_busy_time = 5;
    out->num_dprefs_in_gps = c.no_data;
    model::Rcq_tag& e = s->rcq[2];
    e.used = 2;
    e.castout_count = 2;
    e.castout_line = 0x55;
    e.alloc_time = 3;
    s->rcq_fetch_count = 1;
    run_until(9);
    model::req* castout = start<model::req>(m::slice::rcq_castout_req, s);
    *castout = {.cmd = 3, .rcq_slot = 2, .stat_L2_hit = 0, .prearb_pri = 1, .L2arb_pri = 1};
    for (int p = 0; p < 2; ++p) {
      model::req* put = start<model::req>(m::slice::rcq_putaway_req, s);
      *put = {.cmd = 3, .rcq_slot = 2, .prearb_pri = 1, .L2arb_pri = 1, .no_data_to_core = c.no_data};
    }
    run_until(60);
    EXPECT_EQ(e.castout_count, 0);
    EXPECT_EQ(e.castout_in_progress, 0);
    EXPECT_EQ(e.used, 0);
    EXPECT_EQ(s->rcq_fetch_count, 0);
    EXPECT_EQ(s->reject_forward_progress, 1);
    EXPECT_EQ(s->sstat.L2_util[3].tot_cycles, 4);
    EXPECT_EQ(s->sstat.L2_util[4].tot_cycles, 4);
    EXPECT_GT(s->sstat.fetch_L2[c.row][0].tot_rcq_busy_time, 0);
    EXPECT_GT(s->HOVL_castout_bus_avail_time, 5);
    EXPECT_EQ(out->num_dprefs_in_gps, 0);
    expect_no_leak();
  }
}

// In the one-thread build an instruction fetch of a line whose instruction
// fetch holds an RCQ entry of the same class and has returned no data yet is
// a duplicate, dropped after its statistics; once data has been returned it
// is retried until the entry is free. The other builds retry it in both cases.
TEST_F(Fetch, TheOneThreadBuildDropsADuplicateInstructionFetch) {
  for (std::int64_t returned : {0, 1}) {
    SCOPED_TRACE(returned);
    const bool dropped = CORVANE_THREADS == 1 && returned == 0;
    restart();
    model::Rcq_tag& e = s->rcq[0];
    e = {.used = 1, .rcq_addr = 0x1200, .rcq_addr_set = 0x12, .for_ifetch = 1, .first_data_returned = returned};
    at(10, [&] { place(k->ifu_req, 1, 0x1240); });
    run_until(30);
    EXPECT_EQ(s->sstat.fetch_L2[3][1].tot_count, dropped ? 1 : 0);
    EXPECT_EQ(agents_with_data(model::req::kTypeId) > 0, !dropped);  // the retried fetch waits
    e.used = 0;
    EXPECT_EQ(watch(k->inst_back, 60).empty(), dropped);
    expect_no_leak();
  }
}

TEST_F(Fetch, OnlyARequestOfCore0InHalf0IsEchoed) {
  for (std::int64_t core : {0, 1}) {
    restart();
    model::req* r = start<model::req>(m::slice::echo_spec_fetch_req, s);
    *r = {.cmd = 3, .addr = 0x1240, .seq = 9, .core_id = core, .L2echo = 1 - core};
    EXPECT_EXIT(run_until_stop(3), ExitedWithCode(1), "cannot echo request 9 of core " + std::to_string(core));
  }
  restart();
}

// Runtime error 15: a slice command outside 1 to 3, and a miss whose ways are
// all stamped too late to be a victim.
TEST_F(Fetch, ACommandOutsideTheSliceAndAMissWithoutAVictimStopTheRun) {
  model::req* r = start<model::req>(m::slice::spec_fetch_req, s);
  r->cmd = 4;
  EXPECT_EXIT(run_until_stop(3), ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  restart();
  s->L2_infinite = 0;
  for (model::Dir_tag& d : s->dir[0][0x12]) d.tstamp = 0x100000000;
  at(10, [&] { place(k->lsu0_req, 3, 0x1240); });
  EXPECT_EXIT(run_until_stop(20), ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  restart();
}

// A miss goes to the miss path with its entry, victim and castout flag.
TEST_F(Fetch, AMissHandsItsEntryToTheMissPath) {
  s->L2_infinite = 0;
  s->dir[0][0x12][5].status = 4;
  s->dir[0][0x12][5].tag_addr = 0x9900;  // another line: the modified victim
  for (std::int64_t w = 0; w < 8; ++w) s->dir[0][0x12][w].tstamp = w == 5 ? 1 : 2;
  at(10, [&] { place(k->lsu0_req, 3, 0x1240); });
  run_until(20);
  const auto misses = started_of(m::slice::handle_fetch_miss_req);
  ASSERT_EQ(misses.size(), 1u);
  EXPECT_EQ(misses[0].cycle, 14);
  EXPECT_EQ(misses[0].request.L2_slot, 5);
  EXPECT_EQ(misses[0].request.stat_L2_co, 1);
  EXPECT_EQ(misses[0].request.rcq_slot, 4);
  // The stand-in ended the request; its entry stays for the miss path.
  s->rcq[4].used = 0;
  s->rcq_fetch_count = 0;
}

}  // namespace
}  // namespace slice_test

namespace slice_test {
namespace {

// The slice report after a data fetch that hit shows its fetch, data-bus and
// L2-utilisation counts.
TEST_F(Fetch, TheSliceReportShowsTheFetch) {
  at(10, [&] { place(k->lsu0_req, 3, 0x1240); });
  run_until(30);
  model::L2ctrl* d = start_at(31, m::L2::stat_dump_L2ctrl, l2);
  testing::internal::CaptureStdout();
  run_until(31);
  EXPECT_FALSE(has_agent(d));
  const std::string report = testing::internal::GetCapturedStdout();
  for (const char* line :
       {"SLICE0: DBUS_usage: Dfetch    L2hit__crit64         1   DBUS_attempts         1 (1.00000)  latency         5",
        "SLICE0 L2_usage:  Dfetch_H           1   L2_reads (1.00000)",
        "SLICE0: L2_usage: Dfetch_H           1   rcq_busy          4  ( 4.000)",
        "SLICE0: L2_util:  Dfetch_Read            4  ( 0.129)"})
    EXPECT_THAT(report, testing::HasSubstr(line));
}

}  // namespace
}  // namespace slice_test
