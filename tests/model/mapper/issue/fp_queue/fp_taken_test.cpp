// The FP/VSX queue's set of taken places: the nearest place with a bit from
// any start, up and down, on both sides of the words' boundary.
#include "model/mapper/issue/fp_queue/fp_taken.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace issue_test {
namespace {

using model::issue::FpTaken;
using model::issue::kFpPlaces;

FpTaken set_of(const std::vector<int>& places) {
  FpTaken set;
  for (const int p : places) set.add(p);
  return set;
}

TEST(FpTaken, TheNearestPlaceFromEveryStartMatchesAPlaceByPlaceSearch) {
  const std::vector<std::vector<int>> sets = {
      {}, {0}, {63}, {64}, {111}, {63, 64}, {0, 1, 62, 63, 64, 65, 110, 111}, {5, 70},
  };
  for (const auto& places : sets) {
    const FpTaken set = set_of(places);
    EXPECT_EQ(set.none(), places.empty());
    for (int p = -1; p < kFpPlaces; ++p) {
      int below = p;
      while (below >= 0 && !set.has(below)) --below;
      EXPECT_EQ(set.highest_at_or_below(p), below) << "at or below " << p;
    }
    for (int p = 0; p <= kFpPlaces; ++p) {
      int above = p;
      while (above < kFpPlaces && !set.has(above)) ++above;
      EXPECT_EQ(set.lowest_at_or_above(p), above == kFpPlaces ? -1 : above) << "at or above " << p;
    }
  }
}

TEST(FpTaken, TheRisingWalkVisitsEveryPlaceOnceInOrderAndStopsWhereTheVisitSays) {
  FpTaken set = set_of({3, 63, 64, 111});
  std::vector<int> seen;
  each_taken_rising(set, [&](int p) {
    seen.push_back(p);
    set.remove(p);  // a visit may clear the bit it is given
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int>{3, 63, 64, 111}));
  EXPECT_TRUE(set.none());
  seen.clear();
  each_taken_rising(set_of({3, 63, 64, 111}), [&](int p) {
    seen.push_back(p);
    return p != 63;
  });
  EXPECT_EQ(seen, (std::vector<int>{3, 63}));
}

}  // namespace
}  // namespace issue_test
