/*
 * Checks binary replacement trees whose node flags steer a walk from the root to a victim leaf.
 * Marking a leaf as most recent turns the flags above it away from it, and the updating walk flips
 * the flags it passes. The class trees, the prefetch tree and the node counters are shared state,
 * so a test builds the trees it needs first.
 */
#include "support/replacement/lru_tree.hpp"

#include <gtest/gtest.h>

#include "kernel/parms/run_parameters.hpp"

namespace {

TEST(LruTree, TreeOfDepthThreeHasEightLeavesNumberedLeftToRight) {
  // Leaf ids come from these counters; the ids 0 to 7 expected below need a fresh start.
  lru_tree_counters() = {};
  LruClass record;
  record.root = maketree(nullptr, 0, 3);
  identify_leafs(record, record.root);
  ASSERT_EQ(record.leaf.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(record.leaf[i]->id, i);
    EXPECT_EQ(record.leaf[i]->binid, i);
    EXPECT_EQ(record.leaf[i]->depth, 3);
  }
  EXPECT_EQ(record.root->depth, 1);
  EXPECT_EQ(record.root->left->depth, 2);
}

TEST(LruTree, EratClassWalksAwayFromTheMostRecentLeaf) {
  build_erat_class_trees(2, 8);
  ASSERT_EQ(erat_classes().size(), 2u);
  LruClass& c = erat_classes()[1];
  EXPECT_EQ(find_lru_erat(c), 0);
  make_mru_erat(c, 0);
  EXPECT_EQ(find_lru_erat(c), 4);
  make_mru_erat(c, 4);
  // Marking 4 turned the root back to the left half, where the flag set by marking 0 still points
  // to leaves 2 and 3.
  EXPECT_EQ(find_lru_erat(c), 2);
  EXPECT_EQ(find_lru_erat(erat_classes()[0]), 0);
}

TEST(LruTree, UpdatingWalkFlipsTheFlagsItPasses) {
  build_erat_class_trees(1, 4);
  LruClass& c = erat_classes()[0];
  EXPECT_EQ(find_lru_and_update_erat(c), 0);
  EXPECT_EQ(find_lru_and_update_erat(c), 2);
  EXPECT_EQ(find_lru_and_update_erat(c), 1);
  EXPECT_EQ(find_lru_and_update_erat(c), 3);
  EXPECT_EQ(find_lru_and_update_erat(c), 0);
}

TEST(LruTree, MruToDepthChangesOnlyTheFirstAncestors) {
  build_erat_class_trees(1, 8);
  LruClass& c = erat_classes()[0];
  make_mru_erat_depth(c, 0, 0);
  EXPECT_EQ(find_lru_erat(c), 0);
  make_mru_erat_depth(c, 0, 1);
  // Only the parent of leaves 0 and 1 was turned, so the walk still goes left twice and ends at 1.
  EXPECT_EQ(find_lru_erat(c), 1);
  make_mru_erat_depth(c, 0, 3);
  EXPECT_EQ(find_lru_erat(c), 4);
}

TEST(LruTree, PrefetchTreeForAQueueOfEight) {
  lru_tree_counters() = {};
  kernel::run_parameters.d_prefetch_q = 8;
  prefetch_pseudo_lru();
  ASSERT_EQ(prefetch_tree().array.size(), 8u);  // bit length 4, depth 3
  EXPECT_EQ(find_lru(nullptr), 0);
  EXPECT_EQ(find_lru_and_update(nullptr), 0);
  EXPECT_EQ(find_lru(nullptr), 4);
}

TEST(LruTreeDeathTest, BadAssociativityAndMissingLeafEndTheRun) {
  for (int assoc : {1, 12, 256})
    EXPECT_EXIT(build_erat_class_trees(1, assoc), testing::ExitedWithCode(1), "^ illiegal depth $") << assoc;
  build_erat_class_trees(1, 128);
  // Leaves a class with leaves 0 and 1, so that 5 is missing below.
  build_erat_class_trees(1, 2);
  EXPECT_EXIT(make_mru_erat(erat_classes()[0], 5), testing::ExitedWithCode(1), "^ make_mru .. no me x 5 \n$");
}

}  // namespace
