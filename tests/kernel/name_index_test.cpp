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

}  // namespace
