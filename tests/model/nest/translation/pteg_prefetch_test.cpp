// The finish of a translation miss from a page-table prefetch slot, with a
// recording stand-in for the ERAT update it jumps to, and the install of a
// prefetched line into the L1 data directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {
namespace {

using kernel::Ctx;
using kernel::Task;

struct Update {
  std::int64_t cycle, a, abcd, target;
};
std::vector<Update> updates;

template <int Target>  // one body a stand-in
Task<> update(Ctx c) {
  const auto& r = *c.data<model::ref>();
  // Copies the words as they stand at the jump, which shows what the finish method hands over.
  updates.push_back({static_cast<std::int64_t>(model::cycle()), r.a, r.abcd, Target});
  co_return;
}
const bool replaced = model::replace_method_for_test<&update<0>>(m::L1Dcache::update_d_erat_cosk_ref) &&
                      model::replace_method_for_test<&update<1>>(m::L1Dcache::update_d_erat_new_ref);
const bool registered = kernel::register_method<&caller<model::ref, model::L1Dcache>>(
    kernel::type_id::L1Dcache, "pteg_prefetch_test_caller", kernel::type_id::ref, 990441);

constexpr std::int64_t kSlot = 1;

class PtegPrefetchTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    updates.clear();
  }
  // Starts the finish of thread 0's miss 5 on prefetch slot c, first run in
  // the next cycle; returns that cycle.
  std::int64_t finish(std::int64_t c = kSlot) {
    auto* r = record<model::ref>();
    r->id = 5;
    r->c = c;
    // A nonzero start value, so that the reset to 0 before the jump can be seen.
    r->abcd = 9;
    T_inject(r, dc, model::method_fn(m::L1Dcache::co_opt_prefetched_pteg_ref), 1.0);
    return static_cast<std::int64_t>(now());
  }
  // Index 1 is the data side and 0 the thread of the injected miss.
  std::int64_t& walks() { return l2->tlb_pteg_fetch_on[1][0].on; }
};

TEST_F(PtegPrefetchTest, ACompleteSlotJumpsIntoTheEratUpdateEightCyclesAfterTheStart) {
  l2->tlb_pteg_prefetch[kSlot].sectors_back = 4;
  // Two walks in flight, so that the expected 1 proves the count is lowered by one and not
  // cleared.
  walks() = 2;
  st->pteg_fetch[0].xtime = 3;
  const std::int64_t s = finish();
  // The walk count has already dropped by this cycle, although the update comes one cycle later.
  run_until(s + 7);
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(walks(), 1);
  run_until(s + 8);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].cycle, s + 8);
  EXPECT_EQ(updates[0].target, kFour ? 1 : 0);
  EXPECT_EQ(updates[0].a, kFour ? 0 : 3);  // the four-thread update takes no mode
  EXPECT_EQ(updates[0].abcd, 0);
  EXPECT_EQ(st->pteg_fetch[0].xtime, 0);
  EXPECT_EQ(l2->tlb_arb, 0);
}

TEST_F(PtegPrefetchTest, ASlotShortOfFourPartsKeepsTheMissPollingUntilItIsComplete) {
  l2->tlb_pteg_prefetch[kSlot].sectors_back = 3;
  walks() = 1;
  const std::int64_t s = finish();
  run_until(s + 200);
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(walks(), 1);
  // Written after cycle s + 200, so the poll in s + 201 finds the slot complete and the update
  // follows eight cycles later, in s + 209.
  l2->tlb_pteg_prefetch[kSlot].sectors_back = 4;
  run_until(s + 209);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].cycle, s + 209);
}

TEST_F(PtegPrefetchTest, NoWalkInFlightStopsTheRunAndASlotOutsideTheTableIsARuntimeError) {
  l2->tlb_pteg_prefetch[kSlot].sectors_back = 4;
  // The walk count is left at 0, so lowering it would make it negative, and the run stops in the
  // first cycle of the finish.
  const std::int64_t s = finish();
  EXPECT_EXIT(run_until_stop(s), testing::ExitedWithCode(1),
              " co_opt id 5 tr 0 tlb_pteg_fetch_on going negative t [0-9.]+ \n");
  restart();
  // The table's size is the first index past its end; -1 below tests the other side.
  const std::int64_t past = finish(static_cast<std::int64_t>(std::size(l2->tlb_pteg_prefetch)));
  EXPECT_EXIT(run_until_stop(past), testing::ExitedWithCode(1), "code 15");
  restart();
  const std::int64_t negative = finish(-1);
  EXPECT_EXIT(run_until_stop(negative), testing::ExitedWithCode(1), "code 15");
}

TEST_F(PtegPrefetchTest, APrefetchedLineIsRefreshedWhenPresentOrTakesTheOldestWayThatIsNotPending) {
  constexpr std::int64_t kLine = 0x12345680;  // set 0x2d (0x0d in the 32 sets of the four-thread build)
  constexpr std::int64_t kSets = std::extent_v<decltype(model::L1Dcache::dir)>;
  // 0x12345680 shifted right by 7 is 0x2468ad. Its low 7 bits give set 0x2d, and its low 5 bits
  // give 0x0d with 32 sets. The mask works only while the number of sets is a power of two.
  constexpr std::int64_t kSet = (kLine >> 7) & (kSets - 1), kTag = (kLine >> 7) & 0x1ffffff;
  constexpr std::int64_t kFar = 5'000'000'000;  // a stamp past 2^32
  struct Case {
    const char* what;
    std::vector<std::int64_t> stamps, pending;  // per way
    std::int64_t present;                        // way holding the tag, -1 none
    std::int64_t way;                            // expected repl_slot, -1 unchanged
    std::int64_t found, installed;
  };
  // With equal stamps in ways 1 and 5 the higher way, 5, is taken. In the pending case way 2 is
  // the oldest but has pending 1, so way 7 with stamp 3 is next, and its pending value of 2 does
  // not exclude it. Stamps of 5000000000 must still yield a way, so the search cannot start from a
  // 32-bit bound.
  const std::vector<Case> cases = {
      {"present", {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0}, 3, 3, 1, 0},
      {"oldest way", {9, 8, 2, 7, 6, 5, 4, 3}, {0, 0, 0, 0, 0, 0, 0, 0}, -1, 2, 0, 1},
      {"equal stamps to the higher way", {9, 2, 8, 7, 6, 2, 4, 3}, {0, 0, 0, 0, 0, 0, 0, 0}, -1, 5, 0, 1},
      {"pending way skipped", {9, 8, 2, 7, 6, 5, 4, 3}, {0, 0, 1, 0, 0, 0, 0, 2}, -1, 7, 0, 1},
      {"stamps past 2^32", std::vector<std::int64_t>(8, kFar), {0, 0, 0, 0, 0, 0, 0, 0}, -1, 7, 0, 1},
      {"all pending", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1}, -1, -1, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    model::Dir4_tag* set = dc->dir[kSet];
    for (std::int64_t i = 0; i < 8; ++i) {
      set[i] = {};
      // Tags 0x100 to 0x107 do not match the line's tag, so it is present only where the test puts
      // it.
      set[i].tag = 0x100 + i;
      set[i].tstamp = k.stamps[i];
      set[i].pending = k.pending[i];
      // One invalid sector tells the two outcomes apart: an install makes it valid, a refresh
      // leaves it at 0.
      set[i].sector[1].valid = 0;
      set[i].sector[2].valid = 1;
    }
    if (k.present >= 0) set[k.present].tag = kTag;
    // When no way is expected, index 0 only keeps the access in range; the copy is not used then.
    const model::Dir4_tag before = set[k.way < 0 ? 0 : k.way];
    auto* r = record<model::ref>();
    r->y = kLine;
    r->repl_slot = -1;
    // The method returns 1 even when each way is pending and nothing could be placed, so the
    // caller has to look at repl_slot.
    ASSERT_EQ(call_at(20, m::L1Dcache::set_up_d_prefetch_ref, dc, r), 1);
    EXPECT_EQ(r->repl_slot, k.way);
    EXPECT_EQ(st->MISC[11].count, k.found);
    EXPECT_EQ(st->MISC[12].count, k.installed);
    if (k.way < 0) {
      for (std::int64_t i = 0; i < 8; ++i) EXPECT_EQ(set[i].tstamp, k.stamps[i]);
      continue;
    }
    const model::Dir4_tag& way = set[k.way];
    // Refresh and install both stamp the way with the cycle of the call, which makes it the newest
    // in the set.
    EXPECT_EQ(way.tstamp, 20);
    EXPECT_EQ(way.tag, kTag);
    EXPECT_EQ(way.sector[1].valid, k.present >= 0 ? 0 : 1);  // a present line keeps its sectors
    for (std::int64_t s : {0, 2, 3})
      if (k.present < 0) EXPECT_EQ(way.sector[s].valid, 1);
    EXPECT_EQ(way.pending, before.pending);
    EXPECT_EQ(way.valid, before.valid);
  }
}

}  // namespace
}  // namespace translation_test
