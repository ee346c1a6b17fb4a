#include "kernel/type_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kTypeKindPointer = 7;

// count: a number at 16 with value 7.
// ring[3][2]: records of 56 bytes at 32 with the fields
//   valid (number at 0, value 1), addr[4] (numbers at 8), owner (pointer at 40).
class TypeTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    count_ = add(kTypeKindNumber, "count", {16, 7}, 0);
    ring_ = add(kTypeKindRecord, "ring", {32, 3, 112, 2, 56}, 2);
    valid_ = add(kTypeKindNumber, "valid", {0, 1}, 0);
    addr_ = add(kTypeKindNumber, "addr", {8, 4, 8, 0}, 1);
    owner_ = add(kTypeKindPointer, "owner", {40}, 0);
    count_->sibling = ring_;
    ring_->children = valid_;
    valid_->sibling = addr_;
    addr_->sibling = owner_;
  }

  void TearDown() override {
    for (TypeNode* node : {count_, ring_, valid_, addr_, owner_}) destroy_type(node);
  }

  TypeNode* add(int kind, const char* name, std::vector<std::int64_t> cells, int dims) {
    const int index = static_cast<int>(offsets_.size());
    offsets_.insert(offsets_.end(), cells.begin(), cells.end());
    return create_type(kind, name, index, dims);
  }

  std::vector<std::int64_t> offsets_;
  TypeNode *count_, *ring_, *valid_, *addr_, *owner_;
};

struct Resolved {
  int result;
  std::int64_t offset;
  TypeNode* node;
  std::int64_t value;
};

TEST_F(TypeTreeTest, ResolvesPathsToOffsetNodeAndValue) {
  const struct {
    const char* path;
    std::int64_t offset;
    TypeNode* node;
    std::int64_t value;
  } cases[] = {
      {"count", 16, count_, 7},
      {"ring[2][1].addr[3]", 32 + 2 * 112 + 56 + 8 + 3 * 8, addr_, 0},
      {"ring [ 0x1 ] [1] . owner", 32 + 112 + 56 + 40, owner_, 0},
      {"ring[0][1].valid", 32 + 56, valid_, 1},
      {"ring[1][0]", 32 + 112, ring_, 0},
  };
  for (const auto& c : cases) {
    const char* cursor = c.path;
    Resolved r{};
    r.result = lookup_var_offset_from_string(&cursor, count_, offsets_.data(), &r.offset, &r.node,
                                             &r.value);
    EXPECT_EQ(r.result, 1) << c.path;
    EXPECT_EQ(r.offset, c.offset) << c.path;
    EXPECT_EQ(r.node, c.node) << c.path;
    EXPECT_EQ(r.value, c.value) << c.path;
  }
}

TEST_F(TypeTreeTest, ReportsTheTokenWherePathBreaksOff) {
  const std::pair<const char*, int> cases[] = {
      {"", TOK_EMPTY},
      {"nope", TOK_IDENT},
      {"ring[3][0]", TOK_IVALUE},
      {"ring[0][2]", TOK_IVALUE},
      {"ring[0]", TOK_EMPTY},
      {"ring[-1][0]", TOK_SUB},
      {"ring[1.5][0]", TOK_TVALUE},
      {"ring[0][0].x", TOK_IDENT},
      {"count.x", TOK_DOT},
      {"count junk", TOK_IDENT},
      {"ring.valid", TOK_DOT},
      {"[0]", TOK_LBRACK},
      {"ring[0)", TOK_RPAREN},
  };
  for (const auto& [path, token] : cases) {
    const char* cursor = path;
    Resolved r{1, 1, count_, 1};
    r.result = lookup_var_offset_from_string(&cursor, count_, offsets_.data(), &r.offset, &r.node,
                                             &r.value);
    EXPECT_EQ(r.result, token) << path;
    EXPECT_EQ(r.offset, 0) << path;
    EXPECT_EQ(r.node, nullptr) << path;
    EXPECT_EQ(r.value, 0) << path;
  }
}

TEST_F(TypeTreeTest, TopLevelLookupMatchesKindOrAnyKind) {
  EXPECT_EQ(lookup_top_level(count_, "ring", kTypeKindRecord), ring_);
  EXPECT_EQ(lookup_top_level(count_, "ring", kTypeKindNumber), nullptr);
  EXPECT_EQ(lookup_top_level(count_, "ring", kTypeKindAny), ring_);
  EXPECT_EQ(lookup_top_level(count_, "addr", kTypeKindAny), nullptr);
  EXPECT_EQ(lookup_top_level(nullptr, "ring", kTypeKindAny), nullptr);
}

TEST_F(TypeTreeTest, DottedPathResolvesToNode) {
  EXPECT_EQ(lookup_type_from_string("ring.addr", count_), addr_);
  EXPECT_EQ(lookup_type_from_string(" count ", count_), count_);
  for (const char* bad : {"", "ring.", "ring.nope", "ring[0]", "addr"})
    EXPECT_EQ(lookup_type_from_string(bad, count_), nullptr) << bad;
}

TEST(TypeNodes, DestroyedNodeIsReusedWithFreshFields) {
  TypeNode* first = create_type(kTypeKindNumber, "a", 3, 2);
  first->children = first;
  destroy_type(first);
  const std::string long_name(80, 'n');
  TypeNode* again = create_type(kTypeKindRecord, long_name.c_str(), 9, 1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->kind, kTypeKindRecord);
  EXPECT_EQ(std::string(again->name), long_name.substr(0, 63));
  EXPECT_EQ(again->children, nullptr);
  EXPECT_EQ(again->sibling, nullptr);
  EXPECT_EQ(again->offset_index, 9);
  EXPECT_EQ(again->dims, 1);
  destroy_type(again);
}

TEST(Binary, WritesTheLowBitsHighestFirst) {
  EXPECT_STREQ(binary(5, 4), "0101");
  EXPECT_STREQ(binary(0x1FFFFFFFFull, 0), std::string(32, '1').c_str());
  EXPECT_STREQ(binary(1, 64), (std::string(63, '0') + "1").c_str());
  EXPECT_STREQ(binary(~0ull, 70), std::string(64, '1').c_str());
}

TEST(PowerOfTwo, GivesTheExponentOrMinusOne) {
  const std::pair<std::uint64_t, int> cases[] = {{1, 0},  {2, 1},   {1024, 10}, {1ull << 63, 63},
                                                 {3, -1}, {96, -1}, {0, -1}};
  for (const auto& [x, k] : cases) EXPECT_EQ(power_of_two(x), k) << x;
}

TEST(GetNextToken, SplitsAtBlanksAndEndsWithNull) {
  const std::string text = "  ab\tcd  " + std::string(300, 'w') + "\n";
  const char* cursor = text.c_str();
  EXPECT_STREQ(get_next_token(&cursor), "ab");
  EXPECT_EQ(*cursor, '\t');
  EXPECT_STREQ(get_next_token(&cursor), "cd");
  EXPECT_STREQ(get_next_token(&cursor), std::string(255, 'w').c_str());
  EXPECT_EQ(*cursor, '\n');
  EXPECT_EQ(get_next_token(&cursor), nullptr);
  EXPECT_EQ(*cursor, '\0');
}

}  // namespace
