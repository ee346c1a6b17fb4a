#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "decode/tables/iop_count.hpp"
#include "decode/tables/pools.hpp"

namespace {

TEST(FreeLists, RecordsComeBackCleared) {
  instr_struct_type* a = get_from_free_list();
  instr_struct_type* b = get_from_free_list();
  a->next = b;
  b->next = nullptr;
  a->iaddr = 5;
  b->access = 2;
  b->iclass = 7;
  add_to_free_list(a);
  instr_struct_type* again = get_from_free_list();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(again->iaddr, 0u);
  EXPECT_EQ(get_from_free_list(), b);
  EXPECT_EQ(b->iclass, 0u);
  add_to_free_count(nullptr);
  add_to_free_iop_count(nullptr);
  CountRecord* c = get_from_free_count();
  c->count = 3;
  std::strcpy(c->name, "x");
  add_to_free_count(c);
  EXPECT_EQ(get_from_free_count(), c);
  EXPECT_EQ(c->count, 0);
  EXPECT_STREQ(c->name, "");
}

TEST(IopCounts, PerThreadAndAllThreads) {
  clear_iop_tables();
  count_this_now("add", 1, 2);
  count_this_now("add", 1, 2);
  count_this_now("add", 0, 2);
  for (int row : {2, 8}) {
    std::int64_t plain = 0, expanded = 0;
    IopCountRecord* list = get_iop_count(&plain, &expanded, row);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "add");
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->non_expanded, 2);
    EXPECT_EQ(list->expanded, 1);
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(expanded, 1);
    add_to_free_iop_count(list);
  }
}

TEST(IopCounts, EqualCountsOrder) {
  clear_iop_tables();
  // Names of different buckets, seen in this order, five times each.
  const char* names[] = {"aa", "bb", "cc"};
  for (const char* n : names)
    for (int i = 0; i < 5; ++i) count_this_now(n, 1, 0);
  std::int64_t plain = 0, expanded = 0;
  IopCountRecord* list = get_iop_count(&plain, &expanded, 0);
  ASSERT_NE(list, nullptr);
  // The walk goes by bucket; the equal-count rule puts the second record first.
  std::vector<std::string> order;
  for (IopCountRecord* r = list; r; r = r->next) order.push_back(r->name);
  ASSERT_EQ(order.size(), 3u);
  std::vector<std::string> by_bucket(std::begin(names), std::end(names));
  std::sort(by_bucket.begin(), by_bucket.end(), [](const std::string& x, const std::string& y) {
    return ihash(x.c_str()) < ihash(y.c_str());
  });
  EXPECT_EQ(order, (std::vector<std::string>{by_bucket[1], by_bucket[0], by_bucket[2]}));
  add_to_free_iop_count(list);
}

// The counts of a row by name, as the report lists them.
std::vector<std::pair<std::string, std::int64_t>> row_counts(int row) {
  std::int64_t plain = 0, expanded = 0;
  IopCountRecord* list = get_iop_count(&plain, &expanded, row);
  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (IopCountRecord* r = list; r; r = r->next) counts.emplace_back(r->name, r->count);
  add_to_free_iop_count(list);
  std::sort(counts.begin(), counts.end());
  return counts;
}

using Counts = std::vector<std::pair<std::string, std::int64_t>>;

TEST(IopCounts, OneTextAddressAcrossNamesThreadsAndResets) {
  clear_iop_tables();
  // One buffer holding different names in turn counts each name apart.
  char text[32] = "add";
  count_this_now(text, 1, 0);
  count_this_now(text, 1, 0);
  std::strcpy(text, "subf");
  count_this_now(text, 1, 0);
  std::strcpy(text, "add");
  count_this_now(text, 0, 1);
  // Another address with the same text counts on the same record.
  const std::string copy = "add";
  count_this_now(copy.c_str(), 1, 0);
  // Names longer than a record's 15 characters, equal in those, that hash
  // to different buckets count apart, also from one buffer.
  char long_text[32] = "abcdefghijklmnoX";
  ASSERT_NE(ihash("abcdefghijklmnoX"), ihash("abcdefghijklmnoY"));
  count_this_now(long_text, 1, 1);
  long_text[15] = 'Y';
  count_this_now(long_text, 1, 1);
  const Counts long_names{{"abcdefghijklmno", 1}, {"abcdefghijklmno", 1}};
  EXPECT_EQ(row_counts(0), (Counts{{"add", 3}, {"subf", 1}}));
  EXPECT_EQ(row_counts(1), (Counts{long_names[0], long_names[1], {"add", 1}}));
  EXPECT_EQ(row_counts(8), (Counts{long_names[0], long_names[1], {"add", 4}, {"subf", 1}}));
  // After a row is emptied, the same address starts a new record in it.
  reset_iop_table(0);
  count_this_now(text, 1, 0);
  count_this_now(text, 1, 0);
  EXPECT_EQ(row_counts(0), (Counts{{"add", 2}}));
  EXPECT_EQ(row_counts(8), (Counts{long_names[0], long_names[1], {"add", 6}, {"subf", 1}}));
  clear_iop_tables();
  count_this_now(text, 1, 1);
  EXPECT_EQ(row_counts(8), (Counts{{"add", 1}}));
}

}  // namespace
