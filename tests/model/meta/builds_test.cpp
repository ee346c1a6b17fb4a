// The data file across the four builds, and the checks of its reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "model/meta/gen/layout.hpp"
#include "model/meta/gen/vocabulary_file.hpp"
#include "tests/temp_path.hpp"

namespace {

// Compares type sizes between thread-count builds and feeds broken definitions to the vocabulary
// reader. Build indexes 0 to 3 stand for one, two, four and eight threads, and the two-thread
// layout is the reference. This helper needs a name that exists in the vocabulary, because the
// search result is dereferenced directly.
const vocab::Block& type(const vocab::Vocabulary& v, const std::string& name) {
  return *std::find_if(v.types.begin(), v.types.end(), [&](const vocab::Block& b) { return b.name == name; });
}

std::set<std::string> types_sized_apart_from_two_threads(const vocab::Vocabulary& v, int build) {
  vocab::Layout two(v, 1), other(v, build);
  std::set<std::string> out;
  for (const vocab::Block& t : v.types)
    if (two.words(t) != other.words(t)) out.insert(t.name);
  return out;
}

TEST(VocabularyBuilds, TypesWhoseSizeFollowsTheThreadCount) {
  vocab::Vocabulary v = vocab::read_vocabulary(VOCABULARY_DEF);
  EXPECT_EQ(types_sized_apart_from_two_threads(v, 0),
            (std::set<std::string>{"L1Dcache", "mapper", "ifetch_unit"}));
  EXPECT_EQ(types_sized_apart_from_two_threads(v, 2),
            (std::set<std::string>{"gps", "L1Icache", "L1Dcache", "L2cache", "mapper", "br_unit",
                                   "ifetch_unit"}));
  EXPECT_EQ(types_sized_apart_from_two_threads(v, 3),
            (std::set<std::string>{"gps", "L1Icache", "L1Dcache", "mapper", "ifetch_unit"}));

  // The set comparison shows only that sizes differ; this part also fixes the direction for four
  // types, which must be smaller with four threads than with two.
  vocab::Layout two(v, 1), four(v, 2);
  for (const char* smaller : {"gps", "L2cache", "br_unit", "ifetch_unit"})
    EXPECT_LT(four.words(type(v, smaller)), two.words(type(v, smaller))) << smaller;
}

TEST(VocabularyReader, RejectsInconsistentFiles) {
  // Each text breaks one rule of the format, and the reason is a fragment that the thrown message
  // must contain, so the rest of the wording may change.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"type 1 a\n  num x x\nend\n", "declared twice"},
      {"type 1 a\n  rec Missing_tag y\nend\n", "unknown record type"},
      {"record R_tag\n  rec R_tag r\nend\ntype 1 a\n  num x\nend\n", "contains itself"},
      {"type 1 a\n  num x\n  init y = 1\nend\n", "not in a"},
      {"type 1 a\n  num [2/3] x\nend\n", "one per build"},
      {"type 2 a\n  num x\nend\n", "type ids"},
      {"type 1 a\n  num x\n", "\"end\" missing"},
      {"type 1 a\n  word x\nend\n", "unknown kind"},
      {"type 1 a agents\n  num x\nend\n", "after the name"},
      {"record R_tag agent\n  num x\nend\ntype 1 a\n  num y\nend\n", "after the name"},
  };
  const std::string path = temp_path("vocabulary_reader_case.def");
  for (const auto& c : cases) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the reader opens the file.
    std::ofstream(path) << c.text;
    try {
      vocab::read_vocabulary(path);
      // Reached only when the reader did not throw; the failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  std::remove(path.c_str());
}

}  // namespace
