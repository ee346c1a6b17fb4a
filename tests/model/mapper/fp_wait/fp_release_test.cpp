// The FP/VSX issue-position release, run as an agent of its own on a
// floating-point unit, with a stand-in for the next-to-finish hold release.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/place_hint.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
// The id a released entry carries while it is still held. It matches no operation, and ready_time
// beside it tells until when the entry stays occupied. An entry freed at once gets id 0 instead.
constexpr std::int64_t kHeld = 999999998;

int hold_releases = 0;
kernel::Task<> hold_release_stand_in(kernel::Ctx) {
  ++hold_releases;
  co_return;
}
const bool replaced = model::replace_method_for_test<&hold_release_stand_in>(m::mapper::clear_ntf_issue_hold_inst);

// Each release needs an entry that still carries the operation's id, and a release overwrites that
// id. A test that releases more than once therefore calls place() again or restores the id by
// hand.
class FpRelease : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    hold_releases = 0;
    unit = static_cast<model::fp_unit*>(map->cluster[1].fpu.addr);
    op = new_op();
    // An odd id one above 100 leaves 100 free for the address partner of a store.
    op->id = 101;
    op->myqpos = 12;
    op->myside = 1;
    place();
  }
  // The operation's queue slot (with its taken bit, as a placement sets it)
  // and unified-queue position.
  void place() {
    map->fp_slot[20] = {};
    map->fp_slot[20].iid = op->id;
    map->fp_slot[20].trace_iss = 0;
    // The slot is written directly and not through a placement, so its taken bit has to be added
    // here to keep the two in step.
    model::issue::fp_taken(*map).add(20);
    map->uniq_pos[12] = {};
    map->uniq_pos[12].iid = op->id;
    map->uniq_pos[12].count = 1;
  }
  // Starts the release as an agent on the unit and runs one cycle, so its effects can be read on
  // return. The unit is cluster 1's even where a case changes op->myside.
  void release_at(std::int64_t cycle) {
    reach(cycle);
    T_inject(op, unit, model::method_fn(m::fp_unit::clear_fp_issue_inst), 1.0);
    run_cycles(1);
  }
  model::fp_unit* unit = nullptr;
  model::inst* op = nullptr;
};

TEST_F(FpRelease, TheEntryIsHeldForItsClasssDelayAndTheCountsDropAtOnce) {
  if (kFour) GTEST_SKIP() << "the four-thread core has its own rule";
  struct Case {
    const char* what;
    std::int64_t access, vmx_type, bus_slot;  // bus_slot: the ring's value at finish - 5
    std::int64_t delay;
  };
  const Case cases[] = {
      {"store", 2, 3, 0, 2},          {"simple", 0, 1, 0, 2},       {"permute", 0, 5, 0, 2},
      {"complex, bus free", 0, 2, 0, 3}, {"complex, bus reserved", 0, 2, 115, 8},
      {"floating point", 0, 0, 0, 4}, {"float", 0, 3, 0, 2},        {"crypto", 0, 7, 0, 2},
      {"vector store form", 0, 40, 0, 2},
  };
  std::int64_t t = 110;
  for (const Case& k : cases) {
    place();
    op->access = k.access;
    op->vmx_type = k.vmx_type;
    op->finish_time = t + 10;
    // The ring has 128 entries, and a reservation stores its full cycle. For the reserved case t
    // is 190 and the finish 200, so entry 195 % 128 = 67 holds 195 and the delay grows from 3 to
    // 8. Of bus_slot only zero or not matters.
    map->result_bus_vsx[1][(t + 5) % 128].bbusy_time = k.bus_slot == 0 ? 0 : t + 5;
    // Reset for each case, so one release must take exactly one off both the map's count and the
    // unit's.
    map->fp_issue_q = 5;
    unit->issue_q_used = 3;
    const int releases = hold_releases;
    release_at(t);
    EXPECT_EQ(map->fp_slot[20].iid, kHeld) << k.what;
    EXPECT_EQ(map->fp_slot[20].ready_time, t + k.delay) << k.what;
    EXPECT_EQ(map->fp_issue_q, 4) << k.what;
    EXPECT_EQ(unit->issue_q_used, 2) << k.what;
    EXPECT_EQ(hold_releases, releases + 1) << k.what;
    // The count was 1, so this release is the last one and clears the position's id.
    EXPECT_EQ(map->uniq_pos[12].iid, 0) << k.what;
    EXPECT_EQ(map->uniq_pos[12].ready_time, t + k.delay) << k.what;
    t += 20;
  }
}

TEST_F(FpRelease, ASharedPositionIsFreedOnlyByItsLastHolderAndItsReadyTimeNeverGoesDown) {
  if (kFour) GTEST_SKIP() << "no unified-queue positions in the four-thread core";
  op->access = 2;
  map->uniq_pos[12].iid = 100;  // named by the store's address part
  map->uniq_pos[12].count = 2;
  // The store's own release would give 100 + 2 = 102, below the 400 already noted, so 400 has to
  // stay. The later release in 500 gives 502 and does raise it.
  map->uniq_pos[12].ready_time = 400;
  release_at(100);
  EXPECT_EQ(map->uniq_pos[12].count, 1);
  EXPECT_EQ(map->uniq_pos[12].iid, 100);
  EXPECT_EQ(map->uniq_pos[12].ready_time, 400);
  // The first release left the held mark in the slot, so the id is put back for the second one to
  // find.
  map->fp_slot[20].iid = op->id;
  map->uniq_pos[12].iid = 102;  // one id on is accepted too
  release_at(500);
  EXPECT_EQ(map->uniq_pos[12].count, 0);
  EXPECT_EQ(map->uniq_pos[12].iid, 0);
  EXPECT_EQ(map->uniq_pos[12].ready_time, 502);
}

TEST_F(FpRelease, AStoreHoldsItsAddressPartnerUntilItsReleaseCycleUnlessThePartnerIsARealAddressOperation) {
  if (kFour) GTEST_SKIP() << "no partner update in the four-thread core";
  op->access = 2;
  fx_entry(*map, 0, 3).iid = 100;
  fx_entry(*map, 0, 3).trace_iss = 0;
  fx_entry(*map, 0, 5) = fx_entry(*map, 0, 3);  // a later entry of the same partner is not looked at
  fx_entry(*map, 1, 2) = fx_entry(*map, 0, 3);  // nor the other half
  release_at(100);
  // The partner is held until the cycle the store's entry becomes free, 100 + 2.
  EXPECT_EQ(fx_entry(*map, 0, 3).force_count, 102);
  EXPECT_EQ(fx_entry(*map, 0, 5).force_count, 0);
  EXPECT_EQ(fx_entry(*map, 1, 2).force_count, 0);
  place();
  // A release at 200 would write 202. The value 102 from the first release shows that the partner
  // wasn't touched this time.
  fx_entry(*map, 0, 3).really_a_storagen_fx = 1;
  release_at(200);
  EXPECT_EQ(fx_entry(*map, 0, 3).force_count, 102);
}

TEST_F(FpRelease, OfTwoEntriesOfTheOperationTheLowerIsReleased) {
  model::fp_wait::PlaceHint::note_placement(*map, op->id, 0);  // as the placement of a second entry does
  map->fp_slot[4] = map->fp_slot[20];
  // Both slots now carry the id and the taken bit, so the order of the search decides. One release
  // frees one entry, and slot 20 keeps its id.
  model::issue::fp_taken(*map).add(4);
  op->vmx_type = 1;
  release_at(100);
  EXPECT_EQ(map->fp_slot[4].iid, kHeld);
  EXPECT_EQ(map->fp_slot[20].iid, 101);
}

TEST_F(FpRelease, AMissingEntryOrAForeignPositionStopsTheRun) {
  // The id still matches, so the failure shows that the thread is compared as well.
  map->fp_slot[20].trace_iss = 1;
  EXPECT_DEATH(release_at(100), "7 issue slot dispeared id 101 time 100");
  if (kFour) return;
  place();
  // Ids 100 to 102 are accepted for operation 101, which makes 103 the first one above that is
  // refused.
  map->uniq_pos[12].iid = 103;
  EXPECT_DEATH(release_at(100), "uniq_pos 12 is not me1; id 101 trace 0 found id 103 trace 0");
  map->uniq_pos[12].iid = 101;
  // The id is right again and only the thread is foreign, which must stop the run just the same.
  map->uniq_pos[12].ttrace = 1;
  EXPECT_DEATH(release_at(100), "uniq_pos 12 is not me1; id 101 trace 0 found id 101 trace 1");
}

TEST_F(FpRelease, TheFourThreadCoreHoldsTheEntryByItsTableOneCycleLongerOnSideZero) {
  if (!kFour) GTEST_SKIP() << "the four-thread rule";
  struct Case {
    const char* what;
    std::int64_t access, vmx_type, side, finish, bus;  // bus: 1 when reserved at finish - 2
    std::int64_t until;                                // -1: freed
  };
  // For a complex operation with a finish time the hold ends 4 cycles before the finish, or at the
  // finish if the bus is reserved: 20 gives 16 or 20. A finish of 3 would give -1, already past,
  // so the entry is freed at once.
  const Case cases[] = {
      {"fp op", 0, 0, 0, 0, 0, -1},
      {"fp store, side 0", 2, 0, 0, 0, 0, 2},
      {"fp store, side 1", 2, 0, 1, 0, 0, 1},
      {"vector store form", 2, 40, 1, 0, 0, 0},
      {"store of kind 3 without finish", 2, 3, 1, 0, 0, 1},
      {"store kind", 0, 4, 0, 0, 0, 1},
      {"permute", 0, 5, 1, 0, 0, 0},
      {"crypto", 0, 7, 1, 0, 0, 1},
      {"store of kind 7", 2, 7, 0, 0, 0, 2},
      {"simple, side 1", 0, 1, 1, 0, 0, 0},
      {"simple, side 0", 0, 1, 0, 0, 0, 1},
      {"complex without finish, side 1", 0, 2, 1, 0, 0, -1},
      {"complex without finish, side 0", 0, 2, 0, 0, 0, 1},
      {"float without finish, side 1", 0, 3, 1, 0, 0, 1},
      {"complex, bus free", 0, 2, 1, 20, 0, 16},
      {"complex, bus reserved", 0, 2, 1, 20, 1, 20},
      {"complex finishing too soon", 0, 2, 1, 3, 0, -1},
  };
  std::int64_t t = 100;
  for (const Case& k : cases) {
    place();
    op->access = k.access;
    op->vmx_type = k.vmx_type;
    op->myside = k.side;
    op->finish_time = k.finish == 0 ? 0 : t + k.finish;
    // Reservations from earlier cases are wiped so that only the one set below can count.
    for (auto& e : map->result_bus_vsx[k.side]) e.bbusy_time = 0;
    if (k.bus != 0) map->result_bus_vsx[k.side][(t + k.finish - 2) % 128].bbusy_time = t + k.finish - 2;
    release_at(t);
    if (k.until < 0) {
      EXPECT_EQ(map->fp_slot[20].iid, 0) << k.what;
    } else {
      EXPECT_EQ(map->fp_slot[20].iid, kHeld) << k.what;
      EXPECT_EQ(map->fp_slot[20].ready_time, t + k.until) << k.what;
    }
    // The unified-queue position must be left as it was, since this core's release doesn't use it.
    EXPECT_EQ(map->uniq_pos[12].count, 1) << k.what;
    t += 10;
  }
}

}  // namespace
}  // namespace operands_test
