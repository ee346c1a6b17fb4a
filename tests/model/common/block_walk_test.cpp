// The block walk of an idle table: the blocks it visits and the sum it gives
// against a visit of every entry, for busy entries on both sides of a block
// boundary, at the table's ends, and in a table full or empty.
#include "model/common/block_walk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using model::visit_busy_blocks;

struct Entry {
  std::int64_t busy = 0;
  std::int64_t weight = 0;
};

constexpr std::size_t kEntries = 32, kBlock = 8;

TEST(BlockWalkTest, VisitsTheBlocksWithABusyEntryAndSumsAsAFullWalk) {
  struct Case {
    const char* what;
    std::vector<std::size_t> busy;          // entries whose field is set
    std::set<std::size_t> visited_blocks;  // the blocks the walk visits
  };
  const Case cases[] = {
      {"empty table", {}, {}},
      {"the first entry", {0}, {0}},
      {"the last entry", {kEntries - 1}, {3}},
      {"the last entry of a block", {kBlock - 1}, {0}},
      {"the first entry of the next block", {kBlock}, {1}},
      {"both sides of a boundary", {2 * kBlock - 1, 2 * kBlock}, {1, 2}},
      {"every entry", {0, 5, 9, 14, 17, 22, 25, 30}, {0, 1, 2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Entry table[kEntries] = {};
    for (std::size_t i = 0; i < kEntries; ++i) table[i].weight = static_cast<std::int64_t>(i) + 1;
    for (const std::size_t i : k.busy) table[i].busy = i % 2 == 0 ? 1 : -3;  // any value not zero
    std::int64_t full = 0;
    for (const Entry& e : table)
      if (e.busy != 0) full += e.weight;
    std::int64_t walked = 0;
    std::set<std::size_t> blocks;
    visit_busy_blocks<kBlock>(table, &Entry::busy, [&](const Entry& e) {
      blocks.insert(static_cast<std::size_t>(&e - table) / kBlock);
      if (e.busy != 0) walked += e.weight;
    });
    EXPECT_EQ(walked, full);
    EXPECT_EQ(blocks, k.visited_blocks);
  }
}

}  // namespace
