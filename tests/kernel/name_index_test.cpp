#include "kernel/name_index.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Names on both sides of each eight-character step of the hash, and names
// that differ only in their last or their first step.
const std::vector<std::string> kNames = {
    "",         "a",         "abcdefg",          "abcdefgh",         "abcdefghi",        "abcdefgz",
    "zbcdefgh", "abcdefghij", "abcdefghijklmnop", "abcdefghijklmnoq", "abcdefghijklmnopq", "b",
};

TEST(NameHash, ReadsNothingPastTheName) {
  for (const std::string& name : kNames) {
    char filled[40];
    char cleared[40] = {};
    std::memset(filled, 'x', sizeof filled);
    std::memcpy(filled, name.c_str(), name.size() + 1);
    std::memcpy(cleared, name.c_str(), name.size() + 1);
    EXPECT_EQ(kernel::name_hash(filled), kernel::name_hash(cleared)) << name;
  }
}

// The hash of a name's first n characters, which the caller counted, is the
// hash of those characters alone, whatever follows them.
TEST(NameHash, OfACountedNameReadsNoFurther) {
  for (const std::string& name : kNames) {
    const std::string longer = name + "_ctrl";
    EXPECT_EQ(kernel::name_hash(longer.c_str(), name.size()), kernel::name_hash(name.c_str())) << name;
  }
}

TEST(NameIndex, FindsEachNameAtItsPositionAndNoOther) {
  kernel::NameIndex index;
  auto named = [](const char* name) {
    return [name](std::uint32_t i) { return kNames[i] == name; };
  };
  for (std::uint32_t i = 0; i < kNames.size(); ++i) index.add(kernel::name_hash(kNames[i].c_str()), i);
  for (std::uint32_t i = 0; i < kNames.size(); ++i)
    EXPECT_EQ(index.find(kernel::name_hash(kNames[i].c_str()), named(kNames[i].c_str())), i) << kNames[i];
  for (const char* absent : {"abcdefgi", "abcdefghijklmnopr", "c"})
    EXPECT_EQ(index.find(kernel::name_hash(absent), named(absent)), -1) << absent;
}

// A name added again keeps the position it was added at first. Twenty names,
// each added three times, all under one hash: the index grows while they are
// added, and every walk passes the names before.
TEST(NameIndex, AddNewKeepsTheFirstPositionOfAName) {
  std::vector<std::string> names;
  for (int round = 0; round < 3; ++round)
    for (char c = 'a'; c < 'a' + 20; ++c) names.emplace_back(1, c);
  auto named = [&names](const std::string& name) {
    return [&names, name](std::uint32_t i) { return names[i] == name; };
  };
  kernel::NameIndex index;
  for (std::uint32_t i = 0; i < names.size(); ++i) index.add_new(7, i, named(names[i]));
  for (std::uint32_t i = 0; i < 20; ++i) EXPECT_EQ(index.find(7, named(names[i])), i) << names[i];
  EXPECT_EQ(index.find(7, named("z")), -1);
}

}  // namespace
