// The search of a touch table for its nearest wanted touch: the nearest row
// first, then the lowest stream, streams the caller refuses passed over, and
// rows whose mark count is zero passed over.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/lsu/prefetch/touch_steps.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"

namespace {

using model::prefetch::nearest_touch;
using Cell = std::pair<int, int>;  // row, stream

constexpr int kRows = static_cast<int>(model::prefetch::kL2Rows);
constexpr int kCols = static_cast<int>(model::prefetch::kStreams);

struct Table {
  model::L2_offset_tag cells[kRows][kCols] = {};
  model::Count_tag marks[kRows] = {};

  void mark(Cell c) { model::prefetch::set_want(cells[c.first][c.second].want, marks[c.first]); }
};

TEST(NearestTouchTest, FindsTheNearestRowThenTheLowestStreamTheCallerTakes) {
  struct Case {
    const char* what;
    std::vector<Cell> marked;
    std::set<int> refused;  // streams the caller does not take
    bool found;
    Cell at;  // the record's x and y after the search
  };
  const Case cases[] = {
      {"empty table: one past the last row and stream", {}, {}, false, {kRows, kCols}},
      {"the first cell", {{0, 0}}, {}, true, {0, 0}},
      {"the last cell", {{kRows - 1, kCols - 1}}, {}, true, {kRows - 1, kCols - 1}},
      {"a nearer row wins over a lower stream", {{5, 3}, {2, 7}}, {}, true, {2, 7}},
      {"the lower stream of one row", {{4, 9}, {4, 2}}, {}, true, {4, 2}},
      {"a refused stream in the row, a taken one later in it", {{1, 4}, {1, 9}}, {4}, true, {1, 9}},
      {"a row of refused streams, a taken one in a farther row", {{0, 1}, {3, 0}}, {1}, true, {3, 0}},
      {"every mark refused", {{0, 1}, {6, 1}}, {1}, false, {kRows, kCols}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto t = std::make_unique<Table>();
    for (const Cell& c : k.marked) t->mark(c);
    auto rec = std::make_unique<model::inst>();
    rec->x = rec->y = -7;
    std::vector<std::int64_t> asked;
    const bool found = nearest_touch(t->cells, t->marks, *rec, [&](std::int64_t y) {
      asked.push_back(y);
      return k.refused.count(static_cast<int>(y)) == 0;
    });
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(rec->x, k.at.first);
    EXPECT_EQ(rec->y, k.at.second);
    // The caller is asked only about the streams of marked cells.
    std::set<std::int64_t> marked_streams;
    for (const Cell& c : k.marked) marked_streams.insert(c.second);
    for (const std::int64_t y : asked) EXPECT_EQ(marked_streams.count(y), 1u) << y;
  }
}

// The search trusts the rows' mark counts: a row counted empty is passed
// over, a row counted once is searched.
TEST(NearestTouchTest, ARowCountedEmptyIsPassedOverAndARowCountedOnceIsSearched) {
  for (const std::int64_t count : {0, 1}) {
    SCOPED_TRACE(count);
    auto t = std::make_unique<Table>();
    t->cells[2][5].want = 1;
    t->marks[2].count = count;
    t->mark({8, 0});
    auto rec = std::make_unique<model::inst>();
    EXPECT_TRUE(nearest_touch(t->cells, t->marks, *rec, [](std::int64_t) { return true; }));
    EXPECT_EQ(rec->x, count == 0 ? 8 : 2);
    EXPECT_EQ(rec->y, count == 0 ? 0 : 5);
  }
}

}  // namespace
