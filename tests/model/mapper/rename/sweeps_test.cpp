// The stage methods of the rename pass one at a time, on states set up by
// hand after start-up (the pass itself is stood in for here): steals, swap
// rtags, wrap checks, the unified mapper's bypass and the dispatch-time
// repair of empty Selects.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/mapper/rename/staged_classes.hpp"
#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

kernel::Task<> no_pass(kernel::Ctx) { co_return; }
const bool replaced = model::replace_method_for_test<&no_pass>(mm::update_renames_bb);

constexpr bool kOne = kThreads == 1;

class SweepTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    start_up();
    run_cycles(1);
    stat_->scroll_begin2 = 0;
    stat_->scroll_end2 = 1000000;
  }
};

// A Buffer's search of its rail's range: the first wanted entry from
// begin_index (looked at even past end_index) up to end_index included. The
// walk after the begin goes four entries at a time and then one at a time:
// ends that fall at and inside a four.
TEST(RangeSearch, TheFirstWantedEntryOfTheRangeBothEndsIncluded) {
  struct Case {
    const char* name;
    std::int64_t begin, end;
    std::vector<int> wanted;
    std::int64_t found;
  };
  const Case cases[] = {
      {"the first entry", 2, 9, {2, 5}, 2},
      {"the first of several inside", 2, 9, {4, 5, 7}, 4},
      {"the last entry", 2, 9, {9}, 9},
      {"one past the end", 2, 9, {1, 10}, -1},
      {"the last of a walk in whole fours", 2, 10, {10}, 10},
      {"one past a walk in whole fours", 2, 10, {11}, -1},
      {"one past an end two into a four", 2, 8, {9, 10}, -1},
      {"the last of a four, the rest past it", 2, 8, {6, 7}, 6},
      {"none", 2, 9, {}, -1},
      {"a range of one", 6, 6, {6}, 6},
      {"an end before the begin: the begin alone", 6, 3, {3, 6}, 6},
      {"an end before the begin, the begin not wanted", 6, 3, {3, 4}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    model::Rename_entry_tag pool[12] = {};
    for (int i : k.wanted) pool[i].written = 1;
    model::Gpr_tag rail{};
    rail.begin_index = k.begin;
    rail.end_index = k.end;
    EXPECT_EQ(model::rename::first_in_range(rail, pool, [](const model::Rename_entry_tag& e) { return e.written != 0; }),
              k.found);
  }
}

TEST_F(SweepTest, AStealTakesOnlyABufferFilledInAnEarlierCycle) {
  map_->wrap_xer = 0;
  map_->rot_xer = 0;  // steal source of rail r: rail (r + 3 + 0) mod 3 = r mod 3
  for (auto& q : map_->xer) q.h_index = 30;
  map_->xer[4].h_index = 1000;
  map_->xer[1].b_index = 20;
  stat_->rename_debug = 4;
  for (const std::int64_t filled_before : {0, 1}) {
    map_->xer[1].fill_time = next_cycle() - filled_before;
    testing::internal::CaptureStderr();
    const std::int64_t cycle = next_cycle();
    run_once(mm::steal_hold_regs_xer_bb);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(map_->xer_demand, cycle);
    if (filled_before == 0) {
      EXPECT_EQ(map_->xer[4].h_index, 1000);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(map_->xer[4].h_index, 20);
      EXPECT_EQ(map_->xer[1].b_index, 1000);
      EXPECT_EQ(err, "STEAL xer rail 4 hold from 1 index 20 at " + std::to_string(cycle) + ".000000\n");
    }
  }
}

// The swap rtag of thread group 0 of a class, and the Hold of its last rail.
struct RtagClass {
  const char* name;
  bool fpr;
};

using RtagTest = RenameCaseTest<RtagClass>;

TEST_P(RtagTest, TakenWhileTheSwapQueueWasBusyFourCyclesAgoDroppedWhenIdleRetakenSixCyclesLater) {
  start_up();
  run_cycles(1);
  auto& rtag = GetParam().fpr ? map_->fpr_swap_rtag[0] : map_->gpr_swap_rtag[0];
  auto& rail = GetParam().fpr ? map_->fpr[0][2] : map_->gpr[0][2];
  model::Rename_entry_tag* pool = GetParam().fpr ? map_->fpr_rename[0] : map_->gpr_rename[0];
  auto& busy = map_->swap_queue_used_delay[0];
  const std::int64_t c = next_cycle() + 1;
  rail.h_index = 100;
  pool[100].staged = 1;
  run_once(mm::steal_swap_rtag_bb);  // c - 1: the queue was idle at c - 5
  EXPECT_EQ(rtag.index, 1000);
  busy[(c - 4) & 15].used = 2;
  run_once(mm::steal_swap_rtag_bb);  // c
  EXPECT_EQ(rtag.index, 100);
  EXPECT_EQ(rail.h_index, 1000);
  EXPECT_EQ(pool[100].staged, 1) << "an rtag entry stays staged";
  run_once(mm::steal_swap_rtag_bb);  // c + 1: kept by the 5-cycle sample
  EXPECT_EQ(rtag.index, 100);
  run_once(mm::steal_swap_rtag_bb);  // c + 2: both samples idle
  EXPECT_EQ(rtag.index, 1000);
  EXPECT_EQ(pool[100].staged, 0);
  EXPECT_EQ(pool[100].valid, 0);
  EXPECT_EQ(pool[100].ready_time, c + 3);
  EXPECT_EQ(rtag.fill_time, c + 8);
  rail.h_index = 101;
  for (std::int64_t t = c + 3; t <= c + 8; ++t) {
    busy[(t - 4) & 15].used = 1;
    run_once(mm::steal_swap_rtag_bb);
    EXPECT_EQ(rtag.index, t < c + 8 ? 1000 : 101) << "cycle " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, RtagTest, testing::Values(RtagClass{"gpr", false}, RtagClass{"fpr", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepTest, TheOneThreadRtagTakesFromRailFiveWhenRailTwosHoldIsEmpty) {
  if (!kOne) GTEST_SKIP() << "the one-thread build's six rails";
  map_->swap_queue_used_delay[0][(next_cycle() - 4) & 15].used = 1;
  map_->gpr[0][2].h_index = 1000;
  map_->gpr[0][5].h_index = 90;
  run_once(mm::steal_swap_rtag_bb);
  EXPECT_EQ(map_->gpr_swap_rtag[0].index, 90);
  EXPECT_EQ(map_->gpr[0][5].h_index, 1000);
}

// Whether rail r of GPR thread group 0 is in the open-rail mark.
bool gpr_rail_open(int r) {
  namespace rn = model::rename;
  return ((rn::open_rail_mark.bits >> (rn::open_base(rn::Staged::Gpr, 0) + r)) & 1) != 0;
}

// The sweeps read only the rails of the open-rail mark: the Buffer sweep
// drops a rail it leaves with every place filled, and a write that empties a
// place puts that rail back: here the swap rtag's steal of rail 2's Hold,
// then the Hold sweep's take of its source rail's Buffer.
TEST_F(SweepTest, TheBufferSweepClosesAFilledRailAndEmptyingAPlaceReopensIt) {
  namespace rn = model::rename;
  auto& rails = map_->gpr[0];
  const int n = static_cast<int>(std::size(rails));
  std::int64_t k = 1;
  for (auto& q : rails) {
    q.b_index = k++;
    q.h_index = k++;
    q.s_index = k++;
  }
  rn::reopen_rails();
  run_once(mm::update_buffer_regs_bb);
  for (int r = 0; r < n; ++r) EXPECT_FALSE(gpr_rail_open(r)) << "rail " << r;
  map_->swap_queue_used_delay[0][(next_cycle() - 4) & 15].used = 1;
  run_once(mm::steal_swap_rtag_bb);
  ASSERT_EQ(rails[2].h_index, 1000);
  EXPECT_TRUE(gpr_rail_open(2));
  const auto source = static_cast<int>(rn::hold_source(*map_, rn::Staged::Gpr, 2));
  rn::open_rail_mark.bits = std::uint64_t{1} << (rn::open_base(rn::Staged::Gpr, 0) + 2);
  run_once(mm::update_hold_regs_bb);
  EXPECT_EQ(rails[2].h_index, 1 + 3 * source) << "the source's Buffer entry";
  EXPECT_EQ(rails[source].b_index, 1000);
  EXPECT_TRUE(gpr_rail_open(source));
}

// Each thread group's rtag follows its own group's row of the swap-queue
// delay ring, for both classes.
TEST_F(SweepTest, EachThreadGroupsRtagFollowsItsOwnSwapQueueUse) {
  if (kOne) GTEST_SKIP() << "one thread group";
  for (int busy_group : {0, 1}) {
    SCOPED_TRACE(busy_group);
    restart();
    for (int g = 0; g < 2; ++g) {
      map_->gpr[g][2].h_index = 100 + g;
      map_->fpr[g][2].h_index = 110 + g;
    }
    map_->swap_queue_used_delay[busy_group][(next_cycle() - 4) & 15].used = 1;
    run_once(mm::steal_swap_rtag_bb);
    for (int g = 0; g < 2; ++g) {
      EXPECT_EQ(map_->gpr_swap_rtag[g].index, g == busy_group ? 100 + g : 1000) << "group " << g;
      EXPECT_EQ(map_->fpr_swap_rtag[g].index, g == busy_group ? 110 + g : 1000) << "group " << g;
    }
  }
}

TEST_F(SweepTest, AWrapCheckWritesTheOverrideOfTheNextCycleTowardsTheHalfThatNeedsEntries) {
  stat_->rename_debug = 8;
  for (int i = 0; i < 17; ++i) {
    const std::int64_t t = next_cycle();
    const int needy_half = i % 3;  // 0, 1, or 2 for both halves
    for (int r = 0; r < 6; ++r) map_->cr[r].s_index = needy_half == 2 || r / 3 == needy_half ? 1000 : 7;
    model::rename::reopen_rails();
    map_->override_wrap_cr[(t + 1) & 15] = {0, 0};
    testing::internal::CaptureStderr();
    run_once(mm::check_select_regs_alg4_other_bb);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto& entry = map_->override_wrap_cr[(t + 1) & 15];
    if (needy_half == 2) {
      EXPECT_EQ(entry.xtime, 0) << "no override while both halves need entries";
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(entry.xtime, t + 1);
      EXPECT_EQ(entry.wrap, needy_half);
      const std::string half = needy_half == 0 ? "half 0 3 half 1 0" : "half 0 0 half 1 3";
      EXPECT_EQ(err, "set wrap_cr bit to " + std::to_string(needy_half) + " since " + half + " need at " +
                         std::to_string(t) + ".000000\n");
    }
  }
}

TEST_F(SweepTest, EachHalfOfTheUnifiedMapperStagesOneEntryBeforeItIsFree) {
  auto& rails = map_->umapper_buffer;
  for (auto& q : rails) q.b_index = 50;
  for (int r : {0, 1, 3}) rails[r].b_index = 1000;
  const std::int64_t t = next_cycle();
  for (auto& e : map_->umapper) e.iid = 1;
  const auto release = [&](int i, std::int64_t ready) {
    map_->umapper[i].iid = 0;
    map_->umapper[i].ready_time = ready;
  };
  release(3, t - 5);   // rail 0's range: free long ago
  release(7, t + 1);   // rail 0's range: released in the previous cycle
  release(8, t + 1);
  release(40, t);      // rail 1's range
  release(45, t + 1);
  stat_->umapper_debug = 4;
  testing::internal::CaptureStderr();
  run_once(mm::update_buffer_umap_bb);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rails[0].b_index, 7) << "the bypass before a free entry";
  EXPECT_EQ(rails[1].b_index, 40) << "half 0 has bypassed in this cycle";
  EXPECT_EQ(rails[3].b_index, 8) << "half 1 bypasses in the same cycle";
  EXPECT_EQ(rails[0].last_bypass, t);
  EXPECT_EQ(rails[1].last_bypass, t);
  EXPECT_EQ(map_->umapper[7].staged, 1);
  EXPECT_EQ(map_->umap_demand, t);
  const std::string at = " at " + std::to_string(t) + ".000000\n";
  EXPECT_EQ(err, kScrollPrints ? "bypassing umapper[0] index 7" + at + "bypassing umapper[3] index 8" + at : "");
}

// A rail whose range has nothing to stage skips its searches while nothing is
// freed; it must still stage the cycle an entry's reuse time comes near, and
// the cycle after a free.
TEST_F(SweepTest, AnIdleUnifiedMapperRailStagesAsSoonAsItsSearchWould) {
  auto& rails = map_->umapper_buffer;
  const auto idle_rail_zero = [&] {
    for (auto& q : rails) q.b_index = 50;
    rails[0].b_index = 1000;
    for (auto& e : map_->umapper) e.iid = 1;
  };
  idle_rail_zero();
  const std::int64_t t = next_cycle();
  map_->umapper[5].iid = 0;
  map_->umapper[5].ready_time = t + 4;  // the bypass may stage it in cycle t + 3
  for (std::int64_t k = 0; k < 3; ++k) {
    run_once(mm::update_buffer_umap_bb);
    EXPECT_EQ(rails[0].b_index, 1000) << "cycle t + " << k;
  }
  run_once(mm::update_buffer_umap_bb);
  EXPECT_EQ(rails[0].b_index, 5) << "cycle t + 3";

  struct Case {
    const char* what;
    void (*free)(model::mapper&, std::int64_t now);
    std::int64_t staged;
  };
  const Case cases[] = {
      {"a release for the next cycle", [](model::mapper& m, std::int64_t now) {
         model::fetch_stats::release_umapper_entry(m, 9, now + 2);
       }, 9},
      {"a take naming no operation", [](model::mapper& m, std::int64_t) {
         m.umapper[11].ready_time = 0;
         model::fetch_stats::take_umapper_entry(m, 11, 0);
         m.umapper[11].staged = 0;
       }, 11},
  };
  for (const Case& c : cases) {
    idle_rail_zero();
    run_once(mm::update_buffer_umap_bb);
    run_once(mm::update_buffer_umap_bb);
    ASSERT_EQ(rails[0].b_index, 1000) << c.what;
    c.free(*map_, next_cycle() - 1);
    run_once(mm::update_buffer_umap_bb);
    EXPECT_EQ(rails[0].b_index, c.staged) << c.what;
  }
}

// The Buffer sweep against the plain walk of every empty Buffer's range, cycle
// by cycle, while entries are taken and freed: each way an entry turns free
// (its valid or staged word cleared, its ready time moved) comes with the
// writer's forget_full_ranges(), and a free for a later cycle makes a full
// range's mark hold until then and no longer.
TEST_F(SweepTest, TheBufferSweepStagesWhatThePlainWalkWouldWhileRangesFillAndFree) {
  using model::Rename_entry_tag;
  auto& rails = map_->gpr[0];
  Rename_entry_tag* pool = map_->gpr_rename[0];
  const auto n = static_cast<int>(std::size(map_->gpr_rename[0]));
  const auto taken = [](Rename_entry_tag& e) {
    e = {};
    e.valid = 1;
  };
  for (int i = 0; i < n; ++i) taken(pool[i]);
  for (auto& q : rails) q.b_index = 1000;
  std::mt19937 pick(14);
  int held = 0;
  for (int k = 0; k < 400; ++k) {
    const std::int64_t t = next_cycle();
    for (int w = static_cast<int>(pick() % 3); w > 0; --w) {
      Rename_entry_tag& e = pool[pick() % n];
      switch (pick() % 4) {
        case 0:
          e = {};
          e.ready_time = t + static_cast<std::int64_t>(pick() % 5);
          break;
        case 1: e.valid = 0; break;
        case 2: e.staged = 0; break;
        case 3: e.ready_time = t + static_cast<std::int64_t>(pick() % 3) - 1; break;
      }
      model::rename::forget_full_ranges();
    }
    for (auto& q : rails)
      if (q.b_index != 1000 && pick() % 2 == 0) {
        taken(pool[q.b_index]);  // by a dispatch
        q.b_index = 1000;
      }
    model::rename::reopen_rails();
    std::vector<Rename_entry_tag> want_pool(pool, pool + n);
    std::vector<std::int64_t> want(std::size(rails));
    for (std::size_t r = 0; r < std::size(rails); ++r) {
      const auto& mark = model::rename::full_ranges[0][0][r];
      held += rails[r].b_index == 1000 && mark.epoch == model::rename::full_range_epoch && t < mark.until;
      want[r] = rails[r].b_index;
      if (want[r] != 1000) continue;
      const std::int64_t i = model::rename::first_in_range(rails[r], want_pool.data(), [t](const Rename_entry_tag& e) {
        return e.valid == 0 && e.staged == 0 && e.ready_time <= t;  // free in the pass's cycle
      });
      if (i >= 0) want_pool[static_cast<std::size_t>(want[r] = i)].staged = 1;
    }
    run_once(mm::update_buffer_regs_bb);
    for (std::size_t r = 0; r < std::size(rails); ++r)
      ASSERT_EQ(rails[r].b_index, want[r]) << "cycle " << t << " rail " << r;
  }
  EXPECT_GT(held, 0) << "some full range was skipped";
}

class ScanTest : public SweepTest {
 protected:
  // An op whose dispatch group has one op using the GPR class on `slot`.
  model::inst* grouped_op(std::int64_t slot, int cls = 0) {
    model::inst* op = new_record<model::inst>();
    model::Grup_tag& group = map_->grup[0][0];
    group.number = 1;
    group.op[0].slot = slot;
    group.op[0].reg[cls].use = 1;
    ptr_assign(&op->my_grup, header_of(op), &group, header_of(map_));
    return op;
  }
};

TEST_F(ScanTest, AnEmptySelectTakesTheHoldOfARailTheGroupLeavesAloneNeverOneOutsideTheClass) {
  if (kThreads != 2) GTEST_SKIP() << "three GPR rails per thread group";
  model::inst* op = grouped_op(0);
  for (auto& q : map_->gpr[0]) q.s_index = q.h_index = 1000;
  constexpr int kNextGroup = kOne ? 0 : 1;
  map_->gpr[kNextGroup][0].h_index = 77;  // the next group's rail, where a fourth rail would be
  map_->rot_gpr = 3;             // candidates 3, 0 (the target), 1, 2
  call_on(op, mm::scan_regs_buffered_inst);
  EXPECT_EQ(map_->gpr[0][0].s_index, 1000);
  EXPECT_EQ(map_->gpr[kNextGroup][0].h_index, 77);
  map_->gpr[0][2].h_index = 55;
  model::rename::open_rails(map_);
  model::rename::open_rail_mark.bits = 0;
  call_on(op, mm::scan_regs_buffered_inst);
  EXPECT_EQ(map_->gpr[0][0].s_index, 55);
  EXPECT_EQ(map_->gpr[0][2].h_index, 1000);
  EXPECT_TRUE(gpr_rail_open(2)) << "the emptied Hold's rail is open";
}

TEST_F(ScanTest, AnLkctOpOfAnInstructionOutsideBothFetchGroupsIsARuntimeError) {
  if (kThreads == 4) GTEST_SKIP() << "the four-thread build takes the rail from lkct_write";
  model::inst* op = grouped_op(0, 3);
  op->trace_grup_ifu = 2;
  map_->lkct[0].s_index = 1000;
  driven_method = mm::scan_regs_buffered_inst;
  T_inject(op, map_, &kernel::MethodOf<&drive>::entry, 1.0);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

}  // namespace
}  // namespace rename_test
