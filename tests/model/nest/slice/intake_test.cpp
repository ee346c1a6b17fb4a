// The request intake of a core: requests in the core's slots become request
// agents on the L2 (the request methods stand in here), the slot tables,
// the bypass disable after close cancels, the store counts and the store
// holdoff ring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

const bool stand_ins = record_starts_of<m::L2::spec_fetch_req, m::L2::dstore_req, m::L2::handle_sync_req>();

class Intake : public SliceModelTest {
 protected:
  void SetUp() override {
    SliceModelTest::SetUp();
    ASSERT_TRUE(stand_ins);
  }
  // The intake of core c (with the statistics object the start-up hands it)
  // runs first in cycle 9; its first activation sets the slots' ids, the
  // next ones come a cycle apart from cycle 10 on.
  model::L2ctrl* start_intake(int c = 1) {
    k = cpu[c];
    ptr_assign(&k->stat_, header_of(k), l2->stat_.addr, l2->stat_.hdr);
    return start_at(9, m::core::process_L2ctrl, k);
  }
  // Places a request in a slot for the intake's activation in cycle t.
  void at(std::int64_t t, const std::function<void()>& place) {
    run_until(t - 1);
    place();
    run_until(t);
  }
  model::core* k = nullptr;
};

TEST_F(Intake, TheFirstActivationNumbersTheSlotsWithTheCore) {
  start_intake();
  run_until(9);
  EXPECT_EQ(k->lsu0_req.lsu_id, 0);
  EXPECT_EQ(k->lsu1_req.lsu_id, 1);
  for (std::int64_t id :
       {k->lsu0_req.core_id, k->lsu1_req.core_id, k->dpf_req.core_id, k->ifu_req.core_id, k->store_req.core_id})
    EXPECT_EQ(id, 1);
}

TEST_F(Intake, ALoadStartsOneFetchWithTheSlotsFieldsAndFreesTheSlot) {
  model::L2ctrl* d = start_intake();
  d->i = 41;
  at(20, [&] { k->lsu0_req = {3, 0x1280, 5, 6, 7, 77, k->lsu0_req.core_id, 0, 2, 1, 1}; });
  ASSERT_EQ(started().size(), 1u);
  const Started& s = started()[0];
  EXPECT_EQ(s.id.index, m::L2::spec_fetch_req.index);
  EXPECT_EQ(s.cycle, 20);
  EXPECT_EQ(s.object, l2);
  EXPECT_EQ(s.request.cmd, 3);
  EXPECT_EQ(s.request.addr, 0x1280);
  EXPECT_EQ(s.request.Haddr, 5);
  EXPECT_EQ(s.request.lmqid, 6);
  EXPECT_EQ(s.request.iid, 77);
  EXPECT_EQ(s.request.core_id, 1);
  EXPECT_EQ(s.request.lsu_id, 0);
  EXPECT_EQ(s.request.i, 41);  // the intake's own working variables go with it
  EXPECT_EQ(k->lsu0_req.cmd, 0);
  at(21, [&] { k->lsu1_req.cmd = 8; });
  ASSERT_EQ(started().size(), 2u);
  EXPECT_EQ(started()[1].request.lsu_id, 1);
  EXPECT_EQ(k->lsu1_req.cmd, 0);
  run_until(25);
  EXPECT_EQ(started().size(), 2u);
}

// Each slot by command: taken (a fetch agent starts, counted as a data
// prefetch in flight or not) or refused with runtime error 15.
struct SlotCase {
  const char* slot;
  std::int64_t cmd;
  bool taken;
  bool counted;
};

TEST_F(Intake, EachSlotTakesTheCommandsOfItsTable) {
  const SlotCase cases[] = {
      {"lsu0", 3, true, false}, {"lsu0", 5, true, true},   {"lsu1", 9, true, false},   {"lsu1", 10, true, false},
      {"dpf", 6, true, true},   {"dpf", 7, true, false},   {"dpf", 10, true, false},   {"ifu", 1, true, false},
      {"ifu", 2, true, false},  {"lsu0", 4, false, false}, {"lsu1", 11, false, false}, {"dpf", 3, false, false},
      {"dpf", 9, false, false}, {"dpf", 11, false, false}, {"ifu", 3, false, false},   {"ifu", 5, false, false},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(std::string(c.slot) + " " + std::to_string(c.cmd));
    restart();
    start_intake();
    const std::string slot = c.slot;
    std::int64_t& cmd = slot == "lsu0"   ? k->lsu0_req.cmd
                        : slot == "lsu1" ? k->lsu1_req.cmd
                        : slot == "dpf"  ? k->dpf_req.cmd
                                         : k->ifu_req.cmd;
    if (!c.taken) {
      EXPECT_EXIT(at(20, [&] { cmd = c.cmd; }), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
      continue;
    }
    at(20, [&] { cmd = c.cmd; });
    ASSERT_EQ(started_of(m::L2::spec_fetch_req).size(), 1u);
    EXPECT_EQ(started()[0].request.cmd, c.cmd);
    EXPECT_EQ(cmd, 0);
    EXPECT_EQ(out->num_dprefs_in_gps, c.counted ? 1 : 0);
    EXPECT_EQ(out->dq_prefetch_count, c.counted ? 1 : 0);
  }
}

// Two load cancels at most 7 cycles apart disable the bypass from the next
// activation; a fetch between them, or 8 cycles, do not. A cancel of the
// prefetch slot changes nothing.
struct CancelCase {
  const char* name;
  std::int64_t first, second;
  bool fetch_between;
  const char* second_slot;
  std::int64_t disabled;
};

TEST_F(Intake, CloseCancelsDisableTheBypass) {
  const CancelCase cases[] = {
      {"7 apart", 30, 37, false, "lsu1", 1},
      {"8 apart", 30, 38, false, "lsu1", 0},
      {"a fetch between", 30, 35, true, "lsu1", 0},
      {"the prefetch slot's cancel", 30, 32, false, "dpf", 0},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    start_intake();
    at(c.first, [&] { k->lsu0_req.cmd = 10; });
    EXPECT_EQ(k->prev_cancel_time, c.first);
    EXPECT_EQ(k->next_disable_bypass, 0);
    if (c.fetch_between) at(c.first + 2, [&] { k->lsu1_req.cmd = 3; });
    at(c.second, [&] {
      const std::string slot = c.second_slot;
      (slot == "lsu0" ? k->lsu0_req.cmd : slot == "lsu1" ? k->lsu1_req.cmd : k->dpf_req.cmd) = 10;
    });
    EXPECT_EQ(k->next_disable_bypass, c.disabled);
    EXPECT_EQ(k->disable_bypass, 0);
    run_until(c.second + 1);
    EXPECT_EQ(k->disable_bypass, c.disabled);
  }
}

TEST_F(Intake, TheBypassComesBackOnceTheLastCancelIsMoreThan7CyclesOld) {
  start_intake();
  at(30, [&] { k->lsu0_req.cmd = 10; });
  at(33, [&] { k->lsu1_req.cmd = 10; });
  run_until(40);
  EXPECT_EQ(k->next_disable_bypass, 1);
  EXPECT_EQ(k->disable_bypass, 1);
  run_until(41);
  EXPECT_EQ(k->next_disable_bypass, 0);
  EXPECT_EQ(k->disable_bypass, 1);
  run_until(42);
  EXPECT_EQ(k->disable_bypass, 0);
}

TEST_F(Intake, TheReturnPulsesOfTheLastCycleEnd) {
  start_intake();
  run_until(19);
  k->datu_back = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  k->inst_back.coming = k->inst_back.valid_iid = k->inst_back.stat_source = k->inst_back.itag0 = 1;
  k->dstore_cmpl = 1;
  run_until(20);
  const model::Datu_back_tag cleared{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 13, 14};
  EXPECT_EQ(std::memcmp(&k->datu_back, &cleared, sizeof cleared), 0);
  EXPECT_EQ(k->inst_back.coming + k->inst_back.valid_iid + k->inst_back.stat_source, 0);
  EXPECT_EQ(k->inst_back.itag0, 1);  // not a pulse of the intake's
  EXPECT_EQ(k->dstore_cmpl, 0);
}

TEST_F(Intake, StoresAndSyncsStartTheirAgentsAndCountWithTheirSlice) {
  start_intake();
  run_until(19);
  EXPECT_EQ(k->sstat_store.store_to_slice, 99999);
  at(20, [&] { k->store_req = {2, 0x100, 9, 55, 1, 0xff, k->store_req.core_id, 0, 0, 0, 0, 0}; });
  ASSERT_EQ(started_of(m::L2::dstore_req).size(), 1u);
  const model::req& r = started()[0].request;
  EXPECT_EQ(r.cmd, 2);
  EXPECT_EQ(r.addr, 0x100);
  EXPECT_EQ(r.Haddr, 9);
  EXPECT_EQ(r.iid, 55);
  EXPECT_EQ(r.core_id, 1);
  EXPECT_EQ(k->store_req.cmd, 0);
  EXPECT_EQ(k->sstat_store.store_to_slice, 0);  // bit 7 of 0x100
  EXPECT_EQ(k->sstat_store.store_interarrival[20].count, 1);
  run_until(21);
  EXPECT_EQ(k->sstat_store.store_to_slice, 99999);
  at(100, [&] { k->store_req.cmd = 2, k->store_req.addr = 0x180; });
  EXPECT_EQ(k->sstat_store.store_to_slice, 1);
  EXPECT_EQ(k->sstat_store.store_interarrival[49].count, 1);  // 80 cycles
  at(101, [&] { k->store_req.cmd = 2, k->store_req.addr = 0x7f; });
  EXPECT_EQ(k->sstat_store.store_to_slice, 0);
  EXPECT_EQ(k->sstat_store.store_interarrival[1].count, 1);
  EXPECT_EQ(k->sstat_store.is_store, 3);
  EXPECT_EQ(k->sstat_store.prev_store_time, 101);
  at(102, [&] { k->store_req = {1001, 0x180, 0, 56, 0, 0, 1, 0, 0, 0, 0, 0}; });
  EXPECT_EQ(k->sstat_store.store_to_slice, 99998);
  ASSERT_EQ(started_of(m::L2::handle_sync_req).size(), 1u);
  EXPECT_EQ(started_of(m::L2::handle_sync_req)[0].request.iid, 56);
  EXPECT_EQ(k->sstat_store.is_store, 3);
  EXPECT_EQ(k->store_req.cmd, 0);
}

// The store holdoff: a slice count above 8 plus the held cycles among the
// last five decides a holdoff, seen in dstore_holdoff two cycles later.
TEST_F(Intake, AHoldoffDecidedNowHoldsTheCoreTwoCyclesLater) {
  model::L2ctrl* d = start_intake();
  at(20, [&] { k->slice_info[0].dstore_count = 9; });
  EXPECT_EQ(d->j, 1);
  EXPECT_EQ(k->dstore_holdoff, 0);
  at(21, [&] {});
  EXPECT_EQ(d->j, 0);  // one held cycle in the ring: 9 is not above 9
  EXPECT_EQ(k->dstore_holdoff, 0);
  at(22, [&] { k->slice_info[0].dstore_count = 10; });
  EXPECT_EQ(d->j, 1);
  EXPECT_EQ(k->dstore_holdoff, 1);  // the decision of cycle 20
  run_until(23);
  EXPECT_EQ(k->dstore_holdoff, 0);
  run_until(24);
  EXPECT_EQ(k->dstore_holdoff, 1);
  EXPECT_EQ(k->sstat_store.is_holdoff, 2);
}

TEST_F(Intake, FiveHeldCyclesRaiseTheAllowanceTo13) {
  model::L2ctrl* d = start_intake();
  for (std::int64_t count : {13, 14}) {
    at(20 + count, [&] {
      for (int e = 0; e < 5; ++e) k->store_hold_loop[e].block = 1;
      k->slice_info[1].dstore_count = count;
    });
    EXPECT_EQ(d->k, 5);
    EXPECT_EQ(d->j, count > 13 ? 1 : 0) << count;
  }
}

TEST_F(Intake, TheSliceCountsFollowTheStorePulses) {
  model::L2ctrl* d = start_intake();
  at(20, [&] {
    k->slice_info[1].dstore_count2 = 8;
    k->slice_info[1].new_store = 1;
  });
  EXPECT_EQ(k->slice_info[1].dstore_count2, 9);
  EXPECT_EQ(k->slice_info[1].dstore_count, 1);
  EXPECT_EQ(d->j, 1);
  at(21, [&] {
    k->slice_info[1].new_store = 0;
    k->slice_info[1].lower_gath = 1;
    k->slice_info[1].lower_pop = 1;
    k->slice_info[1].upper_grant = 1;
  });
  EXPECT_EQ(k->slice_info[1].dstore_count2, 7);
  EXPECT_EQ(k->slice_info[1].dstore_count, 0);
  EXPECT_EQ(d->j, 0);
}

}  // namespace
}  // namespace slice_test
