// The store-queue pool and the write through it.
#include "kernel/feed/stq_pool.hpp"

#include <gtest/gtest.h>

namespace {

// The sum of every word of the pool: its elements and their blocks.
std::int64_t block_sum(Stq_pool_tag** pool, int count, int n) {
  std::int64_t sum = 0;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < n; ++k) sum += pool[i][k].block[0] + pool[i][k].block[1] + pool[i][k].word;
  return sum;
}

TEST(StqPool, WritesTwoThroughElementTwoOfArrayTwo) {
  Stq_pool_tag** pool = create_stq(4, 4);
  EXPECT_EQ(block_sum(pool, 4, 4), 0);
  ASSERT_TRUE(test_stq(pool));
  EXPECT_EQ(pool[2][2].block[0], 2);
  EXPECT_EQ(block_sum(pool, 4, 4), 2);
}

TEST(StqPool, RefusesPoolsWithoutThatElement) {
  struct Case {
    int count, n;
  };
  for (const Case c : {Case{2, 4}, Case{4, 2}, Case{3, 3}}) {
    Stq_pool_tag** pool = create_stq(c.count, c.n);
    EXPECT_EQ(test_stq(pool), c.count > 2 && c.n > 2) << c.count << "x" << c.n;
    EXPECT_EQ(block_sum(pool, c.count, c.n), c.count > 2 && c.n > 2 ? 2 : 0);
  }
  Stq_pool_tag* stranger[4] = {};
  EXPECT_FALSE(test_stq(stranger));
}

}  // namespace
