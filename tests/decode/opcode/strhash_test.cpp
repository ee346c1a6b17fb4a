// The string hash table and its pool.
#include <gtest/gtest.h>

#include <cstdlib>

#include "decode/opcode/strhash.hpp"

namespace {

TEST(StrHash, HashValues) {
  const std::pair<const char*, std::uint32_t> cases[] = {{"abs", 19}, {"add.", 20}, {"lwz", 28}, {"r3", 59}, {"", 0}};
  // The full hash is pinned here, before any reduction to a bucket number.
  for (const auto& [name, hash] : cases) EXPECT_EQ(hash_strhash(name), hash) << name;
  EXPECT_NE(hash_strhash("Add"), hash_strhash("add"));
}

TEST(StrHash, StoresUpdatesAndTellsAbsentFromZero) {
  strhash_table* table = make_strhash(64);
  ASSERT_NE(table, nullptr);
  // The result tells what happened: 2 for a new name, 1 for a name already held, whose value is
  // replaced.
  EXPECT_EQ(update_strhash(table, "lwz", 7), 2);
  EXPECT_EQ(update_strhash(table, "lwz", 9), 1);
  EXPECT_EQ(get_strhash(table, "lwz"), 9);
  EXPECT_EQ(update_strhash(table, "", 0), 2);
  EXPECT_EQ(is_in_strhash(table, ""), 1);
  // An absent name and a stored zero both read as 0, so only is_in_strhash can tell them apart.
  EXPECT_EQ(get_strhash(table, "stw"), 0);
  EXPECT_EQ(is_in_strhash(table, "stw"), 0);
  EXPECT_EQ(update_strhash(table, "Lwz", 3), 2);  // capitals make another key
  EXPECT_EQ(get_strhash(table, "lwz"), 9);
}

// Adding leaves a held name its value; updating gives it the new one.
TEST(StrHash, AddingKeepsTheValueOfANameAlreadyHeld) {
  // One write and what must hold after it. The function pointer lets adding and updating alternate
  // on the same table, and `held` is the value read back afterwards.
  struct Step {
    int (*write)(strhash_table*, const char*, std::int32_t);
    const char* name;
    std::int32_t value;
    int result;
    std::int32_t held;
  };
  // The order matters because the steps share one table: the second add must still find 7, and
  // only the update turns it into 9.
  const Step steps[] = {
      {add_strhash, "lwz", 7, 2, 7},
      {add_strhash, "lwz", 9, 1, 7},
      {update_strhash, "lwz", 9, 1, 9},
      {add_strhash, "stw", 4, 2, 4},
  };
  strhash_table* table = make_strhash(64);
  ASSERT_NE(table, nullptr);
  for (const Step& step : steps) {
    EXPECT_EQ(step.write(table, step.name, step.value), step.result) << step.name << " " << step.value;
    EXPECT_EQ(get_strhash(table, step.name), step.held) << step.name;
  }
}

TEST(StrHash, CollidingNamesShareABucketNewestFirst) {
  // A one-bucket table puts every name in one chain.
  strhash_table* table = make_strhash(1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(update_strhash(table, "first", 1), 2);
  EXPECT_EQ(update_strhash(table, "second", 2), 2);
  // A new name goes in at the head of its chain, so "first" is reached through the next link of
  // "second".
  EXPECT_STREQ(table->heads()[0]->name(), "second");
  EXPECT_STREQ(table->heads()[0]->next->name(), "first");
  EXPECT_EQ(get_strhash(table, "first"), 1);
  EXPECT_EQ(get_strhash(table, "second"), 2);
}

TEST(StrHash, NonPowerOfTwoBucketCountsStayInsideTheTable) {
  strhash_table* table = make_strhash(3);
  ASSERT_NE(table, nullptr);
  // Six names in three buckets must share at least one, so the lookups below also walk a chain.
  for (const char* name : {"a", "bb", "ccc", "dddd", "eeeee", "zzzzzzzz"}) EXPECT_EQ(update_strhash(table, name, 1), 2);
  for (const char* name : {"a", "bb", "ccc", "dddd", "eeeee", "zzzzzzzz"}) EXPECT_EQ(is_in_strhash(table, name), 1);
  // A table without buckets has nowhere to put a name, so the request is refused with null.
  EXPECT_EQ(make_strhash(0), nullptr);
}

// Exhausting the pool runs in a child process so the parent's pool stays intact.
TEST(StrHashDeathTest, PoolFillsExactlyThenRefusesNonzeroRequests) {
  // Large requests fill the pool first and 8-byte ones use up the rest. The bound is a strict
  // "greater than", so a request ending exactly at the pool's end is granted, and one of 0 bytes
  // succeeds even when the pool is full. Tables come from the same pool, so make_strhash must pass
  // the failure on as null. The expected message is that of the first refused request of 4096
  // bytes.
  EXPECT_EXIT(
      {
        while (alloc_pool_strhash(4096) != nullptr) {
        }
        while (alloc_pool_strhash(8) != nullptr) {
        }
        // The pool is now full to its last byte.
        if (alloc_pool_strhash(0) == nullptr) std::exit(3);
        strhash_table* table = nullptr;
        if ((table = make_strhash(1)) != nullptr) std::exit(4);
        std::exit(alloc_pool_strhash(1) == nullptr ? 0 : 5);
      },
      testing::ExitedWithCode(0),
      "Cannot alloc pool strhash: \n\\(base_pool_strhash \\+ size\\) > \\(pool_strhash \\+ SIZE_POOL_STRHASH\\) :: "
      "\\([0-9]+ \\+ 4096\\) = [0-9]+ > [0-9]+ = \\([0-9]+ \\+ 1048576\\)");
}

}  // namespace
