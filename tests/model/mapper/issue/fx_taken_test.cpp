// The FX/LS queue's sets of taken positions: the walks up from a start and
// down from the top, on both sides of the words' boundary.
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace issue_test {
namespace {

using model::issue::each_falling;
using model::issue::first_found;
using model::issue::FxPositions;
using model::issue::kFxPositions;
using model::issue::last_found;

FxPositions set_of(const std::vector<int>& positions) {
  FxPositions set;
  for (const int p : positions) set.add(p);
  return set;
}

// Every position from `from` up, in order, until one is found.
std::vector<int> rising(const FxPositions& set, int from, int stop_at = -1) {
  std::vector<int> seen;
  const int found = first_found(set, from, [&](int p) {
    seen.push_back(p);
    return p == stop_at;
  });
  EXPECT_EQ(found, stop_at < 0 ? kFxPositions : stop_at);
  return seen;
}

TEST(FxPositions, WalksTakeEveryPositionOnceInOrderAcrossTheWordBoundary) {
  const std::vector<std::vector<int>> sets = {
      {}, {0}, {111}, {63}, {64}, {63, 64}, {0, 1, 62, 63, 64, 65, 110, 111}, {5, 70},
  };
  for (const auto& positions : sets) {
    for (const int from : {0, 1, 62, 63, 64, 65, 110, 111, 112}) {
      std::vector<int> expected;
      for (const int p : positions)
        if (p >= from) expected.push_back(p);
      EXPECT_EQ(rising(set_of(positions), from), expected) << "from " << from;
    }
    std::vector<int> down;
    each_falling(set_of(positions), [&](int p) {
      down.push_back(p);
      return true;
    });
    EXPECT_EQ(down, std::vector<int>(positions.rbegin(), positions.rend()));
  }
}

// Every position below `end` down to `from`, in order, until one is found.
std::vector<int> falling(const FxPositions& set, int from, int end, int stop_at = -1) {
  std::vector<int> seen;
  const int found = last_found(set, from, end, [&](int p) {
    seen.push_back(p);
    return p == stop_at;
  });
  EXPECT_EQ(found, stop_at < 0 ? kFxPositions : stop_at);
  return seen;
}

// The walk down takes the positions from just below its end to its start,
// with either bound on either side of the words' boundary, or none where the
// end is at or below the start.
TEST(FxPositions, TheWalkDownTakesThePositionsBetweenItsBounds) {
  const std::vector<int> positions = {0, 1, 62, 63, 64, 65, 110, 111};
  const int bounds[] = {0, 1, 2, 62, 63, 64, 65, 66, 110, 111, 112};
  for (const int from : bounds)
    for (const int end : bounds) {
      std::vector<int> expected;
      for (auto p = positions.rbegin(); p != positions.rend(); ++p)
        if (*p >= from && *p < end) expected.push_back(*p);
      EXPECT_EQ(falling(set_of(positions), from, end), expected) << "from " << from << " below " << end;
    }
  EXPECT_EQ(falling(set_of(positions), 0, 112, 63), (std::vector<int>{111, 110, 65, 64, 63}));
}

TEST(FxPositions, WalksStopWhereTheirVisitSays) {
  const FxPositions set = set_of({10, 63, 64, 100});
  EXPECT_EQ(rising(set, 0, 63), (std::vector<int>{10, 63}));
  EXPECT_EQ(rising(set, 11, 64), (std::vector<int>{63, 64}));
  EXPECT_EQ(rising(set, 64, 100), (std::vector<int>{64, 100}));
  std::vector<int> down;
  each_falling(set, [&](int p) {
    down.push_back(p);
    return p != 64;
  });
  EXPECT_EQ(down, (std::vector<int>{100, 64}));
}

TEST(FxPositions, AddAndRemoveTouchOnlyTheirPositionAndTheUnionHoldsBoth) {
  FxPositions a = set_of({63, 64});
  a.remove(63);
  a.add(0);
  EXPECT_TRUE(a.has(64));
  EXPECT_FALSE(a.has(63));
  EXPECT_EQ(rising(a | set_of({111}), 0), (std::vector<int>{0, 64, 111}));
}

}  // namespace
}  // namespace issue_test
