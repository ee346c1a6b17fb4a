// The fetch unit's per-build table, the sizes it takes from the vocabulary and
// the slot of a cycle in the front end's rings.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/unit.hpp"

namespace {

using namespace model::fetch;

struct Row {
  int threads;
  std::int64_t ring, biq, eat, clb_limit;
  bool ntc_hold, bru_ifar_block, fetch_turn, ibuffer_full_stamp, power_gating;
  std::int64_t all_threads, sets, ways, nest_tags, requests;
};

constexpr Row kRows[] = {
    {1, 30, 80, 24, 16, false, true, false, false, true, 1, 32, 8, 32, 8},
    {2, 30, 80, 24, 16, true, true, true, true, true, 31, 32, 8, 32, 4},
    {4, 20, 32, 7, 5, false, false, true, false, false, 15, 64, 4, 4, 4},
    {8, 30, 80, 6, 4, true, true, true, true, false, 31, 32, 8, 32, 8},
};

TEST(FetchBuild, TheBuildsRowAndSizes) {
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (r.threads == CORVANE_THREADS) row = &r;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(model::kDecodeBufs, row->ring);
  EXPECT_EQ(model::kBiqEntries, row->biq);
  EXPECT_EQ(kEat, row->eat);
  EXPECT_EQ(kBuild.clb_limit, row->clb_limit);
  EXPECT_EQ(kBuild.ntc_hold, row->ntc_hold);
  EXPECT_EQ(kBuild.bru_ifar_block, row->bru_ifar_block);
  EXPECT_EQ(kBuild.fetch_turn, row->fetch_turn);
  EXPECT_EQ(kBuild.ibuffer_full_stamp, row->ibuffer_full_stamp);
  EXPECT_EQ(kBuild.power_gating, row->power_gating);
  EXPECT_EQ(kBuild.all_threads, row->all_threads);
  EXPECT_EQ(kL1iSets, row->sets);
  EXPECT_EQ(kL1iWays, row->ways);
  EXPECT_EQ(kNestTags, row->nest_tags);
  EXPECT_EQ(kRequests, row->requests);
}

// The slot of a cycle some cycles back, in the rings the front end indexes
// by cycle: on both sides of each wrap, the first cycles included, and far on.
TEST(CycleSlot, IsTheRingIndexOfTheCycleBack) {
  for (const std::int64_t n : {2, 4, 10, 32})
    for (const std::int64_t back : {std::int64_t{0}, std::int64_t{1}, std::min<std::int64_t>(3, n), n})
      for (const std::int64_t c : {std::int64_t{0}, std::int64_t{1}, back, n - 1, n, n + 1, 3 * n - 1, 3 * n + back,
                                   (std::int64_t{1} << 40) + 7})
        EXPECT_EQ(cycle_slot(c, n, back), model::ring_index(c - back, n)) << c << " " << n << " " << back;
}

}  // namespace
