// A miss through the whole slice model, and a fetch over the fabric: the L2's
// fabric slot and broadcast, the owning L3 slice's directory port,
// fill-line buffers, arbiters, array read and read buffer, the 16-byte beats
// back into the slice and on to the core and the putaways; the L3 rejects
// and their retry, no-data requests, and the L3 slice's directory methods.
// After each scenario no request is left, in an agent or in the kernel's
// list of structures, and every RCQ entry, fill-line buffer and read buffer
// is free.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/structures.hpp"
#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::ExitedWithCode;

const bool stand_ins = record_starts_of<m::slice::process_dstore_L2ctrl>();

constexpr std::int64_t kLine = 0x1260;  // sector 0 of a 512-byte line owned by L3 slice 1, half 1, pool 0

class SliceFabric : public SliceModelTest {
 protected:
  // The start-up in cycle 1; the intakes run every cycle from 2.
  void SetUp() override {
    SliceModelTest::SetUp();
    ASSERT_TRUE(stand_ins);
    start_at(1, m::L2::process_L2ctrl, l2);
    run_until(1);
    s = slices[0];
    records_before = req_records();
  }
  void TearDown() override {
    if (!HasFailure()) expect_no_leak();
    SliceModelTest::TearDown();
  }
  void expect_no_leak() {
    run_until(last_cycle() + 400);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
    EXPECT_EQ(agents_with_data(model::arb::kTypeId), 0);
    EXPECT_LE(req_records(), records_before);
    for (model::slice* sl : slices) {
      for (const model::Rcq_tag& e : sl->rcq) EXPECT_EQ(e.used, 0);
      EXPECT_EQ(sl->rcq_fetch_count, 0);
    }
    for (model::L3slice* l3 : L3) {
      for (const model::RMB_tag& b : l3->RMB) EXPECT_EQ(b.used, 0);
      for (const model::Ctrl_tag& h : l3->ctrl)
        for (const model::Pool_tag& p : h.pool)
          for (const model::FIL_tag& f : p.FIL) {
            EXPECT_EQ(f.active, 0);
            for (const model::Sect_tag& t : f.sect) EXPECT_EQ(t.locked, 0);
          }
    }
  }
  // A demand fetch of core 0 over the fabric from slice 0, holding RCQ entry
  // 2 and filling directory way 3, started in cycle `at`.
  model::req* fabric_fetch_at(std::int64_t at, std::int64_t addr) {
    run_until(at - 1);
    s->rcq[2].alloc_time = at;
    s->rcq_fetch_count = 1;
    model::req* r = start<model::req>(m::slice::fabric_fetch_req, s);
    *r = {.cmd = 3, .addr = addr, .Haddr = 5, .addr_set = (addr >> 8) & 0x3FF, .lmqid = 4, .rcq_slot = 2,
          .L2_slot = 3, .dbus_type = 0, .pref_time = 99};
    return r;
  }
  // Runs to cycle `until`; the cycles in which the value changed.
  std::vector<std::int64_t> watch(const std::int64_t& value, std::int64_t until,
                                  const std::function<void(std::int64_t)>& each = {}) {
    std::vector<std::int64_t> at;
    for (std::int64_t t = last_cycle() + 1, was = value; t <= until; ++t) {
      run_until(t);
      if (value != was) at.push_back(t), was = value;
      if (each) each(t);
    }
    return at;
  }
  model::FIL_tag* pool_of_line() { return L3[1]->ctrl[1].pool[0].FIL; }
  model::slice* s = nullptr;
  int records_before = 0;
};

// A data fetch of core 0 that misses with a modified victim in way 5: the
// local L3's beats (penalties 30 to 36 from the draw at 14) reach the core two
// cycles apart, the victim is cast out, the line installed in way 5 and the
// entry freed by its last use.
TEST_F(SliceFabric, AMissIsServedByTheLocalL3) {
  model::Dir_tag(&set)[8] = s->dir[0][0x12];
  for (std::int64_t w = 0; w < 8; ++w) set[w].tstamp = w == 5 ? 1 : 2;
  set[5].status = 4;
  set[5].tag_addr = 0x9900;
  out->HOVL_castout_bus_busy_time = 4;
  run_until(9);
  cpu[0]->lsu0_req.cmd = 3;
  cpu[0]->lsu0_req.addr = 0x1240;
  std::vector<std::int64_t> at, chunks, sources;
  for (std::int64_t t = 10; t <= 200; ++t) {
    run_until(t);
    const model::Datu_back_tag& back = cpu[0]->datu_back;
    if (back.valid) at.push_back(t), chunks.push_back(back.valid_addr), sources.push_back(back.stat_source);
  }
  ASSERT_EQ(at.size(), 4u);
  EXPECT_GT(at[0], 38);
  for (int b = 1; b < 4; ++b) EXPECT_EQ(at[b] - at[b - 1], 2);
  EXPECT_EQ(chunks, (std::vector<std::int64_t>{0x1240, 0x1260, 0x1200, 0x1220}));
  EXPECT_EQ(sources, (std::vector<std::int64_t>(4, 4)));
  EXPECT_EQ(s->rcq[4].castout_line, 0x9900 >> 7);
  EXPECT_EQ(s->rcq[4].castout_count, 0);
  EXPECT_GT(s->HOVL_castout_bus_avail_time, 0);
  EXPECT_EQ(set[5].status, 2);
  EXPECT_EQ(set[5].tag_addr, 0x1220);
  EXPECT_EQ(s->sstat.L2_util[3].tot_cycles, 4);  // the castout's two accesses
  EXPECT_EQ(s->sstat.L2_util[4].tot_cycles, 4);  // the two putaways
}

// The fetch reaches only the owning L3 slice, takes buffer 2 of a fresh pool
// and read buffer 0, and its eight beats bring the four chunks to the core,
// the critical one first, and the line into way 3 of the slice directory.
// L3 slice 0 hands its beats straight to the L2; slice 1 sends them over its
// fabric port, here with a latency of 3 (6 cycles in transit).
TEST_F(SliceFabric, AFetchIsServedByItsOwningL3SliceIntoTheSliceAndTheCore) {
  struct Case {
    int owner;
    std::int64_t addr, chunk[4];
  };
  std::int64_t first_chunk[2] = {};
  for (const Case& k :
       {Case{1, kLine, {0x1260, 0x1240, 0x1200, 0x1220}}, Case{0, 0x1060, {0x1060, 0x1040, 0x1000, 0x1020}}}) {
    SCOPED_TRACE(k.owner);
    restart();
    model::L3slice& l3 = *L3[k.owner];
    l3.fabric_latency = 3;
    fabric_fetch_at(10, k.addr);
    std::vector<std::int64_t> chunks;
    bool rmb_taken = false;
    const std::vector<std::int64_t> slot = watch(l2->fabric_arb, 700, [&](std::int64_t t) {
      if (cpu[0]->datu_back.valid) chunks.push_back(cpu[0]->datu_back.valid_addr);
      if (cpu[0]->datu_back.valid && first_chunk[k.owner] == 0) first_chunk[k.owner] = t;
      rmb_taken = rmb_taken || l3.RMB[0].used == 1;
    });
    EXPECT_EQ(slot, (std::vector<std::int64_t>{18}));  // aligned to an even cycle after the slice's 5
    for (int n = 0; n < 4; ++n) EXPECT_EQ(L3[n]->ctrl[1].dir_port, n == k.owner ? 37 : 0) << n;  // sent at 36
    const model::FIL_tag& f = l3.ctrl[1].pool[0].FIL[2];
    EXPECT_EQ(f.FIL_addr, k.addr);
    EXPECT_EQ(f.tstamp, 38);
    EXPECT_TRUE(rmb_taken);
    EXPECT_EQ(l3.RMB[0].bytes_sent, 128);
    EXPECT_EQ(l3.RMB[1].bytes_sent, 0);
    EXPECT_EQ(chunks, (std::vector<std::int64_t>{k.chunk, k.chunk + 4}));
    EXPECT_EQ(s->rcq[2].gps_receive_count, 128);
    const model::Dir_tag& d = s->dir[0][(k.addr >> 8) & 0x3FF][3];
    EXPECT_EQ(d.status, 2);
    EXPECT_EQ(d.tag_addr, k.chunk[3]);
    EXPECT_EQ(d.tag_Haddr, 5);
    EXPECT_EQ(s->sstat.L2_util[4].tot_cycles, 4);  // the two putaways
    expect_no_leak();
  }
  EXPECT_GE(first_chunk[1] - first_chunk[0], 6);
}

// A sector another request holds locked is rejected to the owner path; the
// L2 offers it to the fabric again 11 cycles after the reject (then its
// alignment and slot), and once the buffer is idle the retry reuses it.
TEST_F(SliceFabric, ARequestOwnedElsewhereIsRejectedAndSentAgain) {
  model::FIL_tag& busy = pool_of_line()[0];
  busy.active = 1;
  busy.FIL_addr = kLine + 0x100;  // the same line, sector 2
  busy.sect[0].locked = 1;
  fabric_fetch_at(10, kLine);
  const std::vector<std::int64_t> ports = watch(L3[1]->ctrl[1].dir_port, 45, [&](std::int64_t t) {
    if (t == 40) busy.active = busy.sect[0].locked = 0;
  });
  EXPECT_EQ(ports, (std::vector<std::int64_t>{36}));
  EXPECT_EQ(busy.tstamp, 38);  // the reject at 38 refreshed the buffer
  EXPECT_EQ(watch(l2->fabric_arb, 60), (std::vector<std::int64_t>{52}));  // 38 + 11, aligned to 50, + 2
  run_until(75);
  EXPECT_EQ(L3[1]->ctrl[1].dir_port, 71);
  EXPECT_EQ(busy.sect[0].locked, 1);  // the retry took the idle buffer that holds its line
}

// A demand fetch whose class is in a busy buffer of another line, and one
// that finds all three buffers busy, are rejected for want of a buffer; a
// retry served after the buffers free takes its own.
TEST_F(SliceFabric, ARequestWithoutABufferIsRejected) {
  struct Case {
    std::string name;
    std::int64_t buffers, other_addr;
  };
  for (const Case& k : {Case{"class busy for another line", 1, kLine + 0x1000000},
                        Case{"all buffers busy", 3, kLine + 0x2000}}) {
    SCOPED_TRACE(k.name);
    restart();
    for (std::int64_t b = 0; b < k.buffers; ++b) {
      pool_of_line()[b].active = 1;
      pool_of_line()[b].FIL_addr = k.other_addr + 0x4000 * b;
    }
    fabric_fetch_at(10, kLine);
    EXPECT_EQ(watch(l2->fabric_arb, 60), (std::vector<std::int64_t>{18, 52}));
    for (std::int64_t b = 0; b < k.buffers; ++b) pool_of_line()[b].active = 0;
    expect_no_leak();
  }
}

// A touch sends nothing to the L3 slices; an L3 prefetch riding on it goes
// with the next sequence number to its owner, which finds no buffer holding
// its line and ends: nothing is taken, rejected or left.
TEST_F(SliceFabric, ANoDataRequestThatFindsNoBufferEnds) {
  model::req* r = start<model::req>(m::slice::fabric_touch_req, s);
  *r = {.cmd = 3, .addr = kLine, .L3addr = kLine + 0x200, .seq = 4, .no_data_to_core = 1};
  l2->seq_num = 6;
  run_until(60);
  EXPECT_EQ(L3[1]->ctrl[1].dir_port, 0);
  EXPECT_EQ(L3[2]->ctrl[1].dir_port, 31);  // the prefetch of the line owned by slice 2, sent at 30
  EXPECT_EQ(l2->seq_num, 7);
  EXPECT_EQ(l2->fabric_arb, 11);  // the slot taken once, at 10
  for (int b = 0; b < 3; ++b) EXPECT_EQ(L3[2]->ctrl[1].pool[0].FIL[b].tstamp, 0);
  EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
}

// The L3 slice's directory: a fresh set allocates way 7, then way 6; the
// update marks the line's sector, or all four, filled; a line not in its
// set, and a set whose eight stamps all exceed 2^32 - 1, stop the run.
TEST_F(SliceFabric, TheL3DirectoryAllocatesTheOldestWayAndUpdatesItsLine) {
  model::L3slice& l3 = *L3[0];
  const std::int64_t set = (kLine >> 11) & 0x7FF;
  auto run = [&](model::MethodId id, std::int64_t addr) {
    model::req* r = start<model::req>(id, &l3);
    r->addr = addr;
    run_until(last_cycle() + 1);
  };
  run(m::L3slice::allocate_req, kLine);
  run(m::L3slice::allocate_req, kLine + 0x200);
  EXPECT_EQ(l3.dir[set][7].tag_addr, kLine);
  EXPECT_EQ(l3.dir[set][6].tag_addr, kLine + 0x200);
  EXPECT_EQ(l3.dir[set][6].sect[3].status, 6);
  run(m::L3slice::update_sector_req, kLine + 0x80);
  run(m::L3slice::update_line_req, kLine + 0x200);
  std::vector<std::int64_t> way7, way6;
  for (const model::Status_tag& t : l3.dir[set][7].sect) way7.push_back(t.status);
  for (const model::Status_tag& t : l3.dir[set][6].sect) way6.push_back(t.status);
  EXPECT_EQ(way7, (std::vector<std::int64_t>{6, 2, 6, 6}));
  EXPECT_EQ(way6, (std::vector<std::int64_t>{2, 2, 2, 2}));
  EXPECT_EQ(l3.dir[set][7].tstamp, 4);
  for (const char* name : {"update", "allocate"}) {
    SCOPED_TRACE(name);
    restart();
    if (name[0] == 'a')
      for (model::Dir2_tag& w : L3[0]->dir[set]) w.tstamp = 0x100000000;
    model::req* r = start<model::req>(name[0] == 'a' ? m::L3slice::allocate_req : m::L3slice::update_sector_req, L3[0]);
    r->addr = kLine;
    EXPECT_EXIT(run_until_stop(4), ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  }
  restart();
}

// The OK arbitration returns on the 3-cycle grid, 12 cycles on: a request
// without a buffer takes a free arbiter at once; one that reads into its
// buffer first holds the pool's FIL arbiter and leaves the OK arbiter busy
// for the rest of its slot and the next.
TEST_F(SliceFabric, TheOkArbitrationReturnsOnTheGrid) {
  struct Case {
    std::string name;
    std::int64_t start, FIL_status, back, OK_arb;
  };
  for (const Case& k : {Case{"free, to a multiple of 3", 4, 0, 18, 5}, Case{"free, one past", 5, 0, 21, 5},
                        Case{"buffer to read", 4, 6, 24, 11}}) {
    SCOPED_TRACE(k.name);
    restart();
    run_until(k.start - 1);
    model::req* r = start<model::req>(m::L3slice::req_to_OK_req, L3[1]);
    *r = {.addr = kLine, .L3_status = 2, .FIL_status = k.FIL_status};
    std::int64_t back = 0;
    for (std::int64_t t = k.start; t <= 40 && back == 0; ++t) {
      run_until(t);
      if (!has_agent(r)) back = t;
    }
    EXPECT_EQ(back, k.back);
    EXPECT_EQ(L3[1]->OK_arb, k.OK_arb);
    EXPECT_LT(L3[1]->ctrl[1].pool[0].FIL_arb, 100);  // released again
  }
}

// Hit reads of one cycle: sectors 0 and 2 share a bank, so the second waits
// 3 cycles for the queue and polls every 3 until the first's 29 busy cycles
// are over; sector 1's bank serves at once. Each leaves the queue 45 cycles
// after it got the bank.
TEST_F(SliceFabric, HitReadsOfOneBankTakeTurns) {
  model::Dram_tag(&banks)[2] = L3[1]->ctrl[1].pool[0].dram;
  for (std::int64_t addr : {kLine, kLine + 0x100, kLine + 0x80}) {
    model::req* r = start<model::req>(m::L3slice::handle_fetch_hit_req, L3[1]);
    r->addr = addr;
  }
  std::vector<std::int64_t> taken[2];
  for (std::int64_t t = 2; t <= 80; ++t) {
    const std::int64_t was[2] = {banks[0].dram_busy, banks[1].dram_busy};
    run_until(t);
    for (int b = 0; b < 2; ++b)
      if (banks[b].dram_busy != was[b]) taken[b].push_back(t);
    if (t == 40) EXPECT_EQ(banks[0].read_Q_count, 2);
    if (t == 47) EXPECT_EQ(banks[0].read_Q_count, 1);  // the first left at 2 + 45
  }
  EXPECT_EQ(taken[0], (std::vector<std::int64_t>{2, 32}));
  EXPECT_EQ(taken[1], (std::vector<std::int64_t>{2}));
  EXPECT_EQ(banks[0].read_Q_count, 0);
  EXPECT_EQ(banks[1].read_Q_count, 0);
}

// A line fill makes the four sectors of the buffer valid 24 cycles apart from
// the requested one, stamped for a no-data request; a sector fill one.
TEST_F(SliceFabric, TheFillsMakeTheBufferValid) {
  model::FIL_tag& f = pool_of_line()[1];
  model::req* r = start<model::req>(m::L3slice::validate_FIL_line_req, L3[1]);
  *r = {.addr = kLine + 0x100, .no_data_to_L2 = 1, .FIL_slot = 1};
  std::vector<std::int64_t> order;
  for (std::int64_t t = 2; t <= 100; ++t) {
    run_until(t);
    for (std::int64_t k = 0; k < 4; ++k)
      if (f.sect[k].pref_valid_time == t) order.push_back(k);
  }
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 0, 1}));
  EXPECT_EQ(f.sect[2].pref_valid_time, 26);
  EXPECT_EQ(f.active, 0);
  model::req* one = start<model::req>(m::L3slice::validate_FIL_sector_req, L3[1]);
  *one = {.addr = kLine + 0x80, .no_data_to_L2 = 0, .FIL_slot = 0};
  run_until(130);
  EXPECT_EQ(pool_of_line()[0].sect[1].valid, 1);
  EXPECT_EQ(pool_of_line()[0].sect[1].pref_valid_time, 0);
}

}  // namespace
}  // namespace slice_test
