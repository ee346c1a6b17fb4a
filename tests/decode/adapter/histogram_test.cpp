// The instruction-mix report of a small run against a golden file checked by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "decode/adapter/histogram.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"
#include "tests/decode/tables/map_text.hpp"

namespace {

std::string golden(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TESTDATA) + "/decode/" + name);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entry of the tables whose thread-0 count is `count`; the first of them.
const DecodeEntry* entry_counted(std::int64_t count) {
  DecodeTable* tables = decode_tables();
  for (int t = 0; t < kDecodeTables; ++t)
    for (int i = 0; i < tables[t].slots; ++i)
      for (const DecodeEntry* e = tables[t].slot[i].first; e; e = e->next)
        if (e->i_count[0] == count) return e;
  return nullptr;
}

// A word whose entry has a variant for each tag setting.
const DecodeEntry* tagged_entry() {
  DecodeTable* tables = decode_tables();
  for (int t = 0; t < kDecodeTables; ++t)
    for (int i = 0; i < tables[t].slots; ++i)
      for (const DecodeEntry* e = tables[t].slot[i].first; e; e = e->next)
        if ((e->flags & form::kTagsActive) && !(e->flags & (form::kSplit | form::kUcode))) return e;
  return nullptr;
}

void count_plain(std::uint32_t image) {
  histogram_count_this(static_cast<int>(image >> 26), get_extended(image), image, "x", 0, 0, 0, 0);
}

struct Counted {
  std::uint32_t image;
  const char* name;
  int position, size, type;
};

TEST(InstructionMix, ReportOfASmallRun) {
  load_tables_quietly();
  resetHistogram();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  print_imix(0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No instructions counted.\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No instructions counted.\n");

  const Counted run[] = {
      {0x7C642A14, "add", 0, 0, 0},      {0x7C642A14, "add", 0, 0, 0},      // add 3,4,5 twice
      {0x84640008, "lupd", 1, 2, 2},     {0x84640008, "addi_upd", 2, 2, 2}, // lwzu, cracked
      {0x7CA52B78, "nop_ori", 0, 0, 0},                                     // or 5,5,5
      {0xBBC10000, "lw", 1, 2, 1},       {0xBBC10000, "lw", 2, 2, 1},       // lmw 30, microcoded
      {0x41820010, "bc", 0, 0, 0},                                          // listed by its iop name
      {0x7C642A14, "add", 10003, 0, 0},                                     // a fused pair, index 3
      {0x00000000, "x", 10002, 0, 0},                                       // an invalid fused image
  };
  for (const Counted& c : run)
    histogram_count_this(static_cast<int>(c.image >> 26), get_extended(c.image), c.image, c.name, c.position, c.size,
                         0, c.type);
  testing::internal::CaptureStdout();
  print_imix(2, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), golden("imix_small.golden"));

  // Row 8 holds the same counts; a reset clears both.
  testing::internal::CaptureStdout();
  print_imix(2, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), golden("imix_small.golden"));
  resetHistogram();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  print_imix(0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No instructions counted.\n");
  testing::internal::GetCapturedStderr();
}

// A word counts on the entry a fresh lookup gives for the tag setting of each
// count, however the settings alternate and whatever the word counted on last.
TEST(InstructionMix, RepeatedWordFollowsTheTagSetting) {
  load_tables_quietly();
  decode::Settings& s = decode::settings();
  const DecodeEntry* tagged = tagged_entry();
  ASSERT_NE(tagged, nullptr);
  const std::uint32_t image = tagged->match;
  const DecodeEntry* fresh[2] = {};
  for (bool active : {false, true}) {
    resetHistogram();
    renew_decode_tables();
    s.tag_active = active;
    count_plain(image);
    fresh[active] = entry_counted(1);
    ASSERT_NE(fresh[active], nullptr);
  }
  ASSERT_NE(fresh[false], fresh[true]);
  resetHistogram();
  for (bool active : {false, true, true, false, true}) {
    s.tag_active = active;
    count_plain(image);
  }
  s.tag_active = false;
  EXPECT_EQ(fresh[false]->i_count[0], 2);
  EXPECT_EQ(fresh[true]->i_count[0], 3);
  resetHistogram();
}

// A word the tables lack is reported at each of its counts, and a word
// counts on the entry of the tables read again, not on the one it counted on
// before.
TEST(InstructionMix, LookupsThatPrintAreRepeated) {
  load_tables_quietly();
  resetHistogram();
  constexpr std::uint32_t kUnknown = 0x04000000;  // primary opcode 1: no form
  testing::internal::CaptureStderr();
  count_plain(kUnknown);
  count_plain(kUnknown);
  const std::string reported = testing::internal::GetCapturedStderr();
  const std::string line = "[histogram_count_this] - Can't find op - 1/0 with image 4000000\n";
  EXPECT_EQ(reported, line + line);
  resetHistogram();
}

// A move from the time base is looked up as a move from an SPR, then as its
// stand-in word: a map without either reports the word it looked up last.
TEST(InstructionMix, AWordTheFallbacksMissIsReportedAsLookedUpLast) {
  load_tables_quietly();
  resetHistogram();
  init_decode_tables(false);
  readmap(write_lines("no_spr_moves.map", {Columns::form("011000" + std::string(26, '-'), "FXU,ori,ori").text, "END"})
              .c_str());
  testing::internal::CaptureStderr();
  count_plain(0x7C0C42E6);  // mftb r0
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[histogram_count_this] - Can't find op - 31/339 with image 7C3064A6\n");
  testing::internal::CaptureStderr();
  read_arch_file(0);
  vosk_initmap();
  testing::internal::GetCapturedStderr();
  resetHistogram();
}

TEST(InstructionMix, TablesReadAgainAreLookedUpAgain) {
  load_tables_quietly();
  resetHistogram();
  constexpr std::uint32_t kAdd = 0x7C642A14;
  count_plain(kAdd);
  const DecodeEntry* before = entry_counted(1);
  ASSERT_NE(before, nullptr);
  testing::internal::CaptureStderr();
  read_arch_file(0);
  vosk_initmap();
  testing::internal::GetCapturedStderr();
  resetHistogram();
  count_plain(kAdd);
  const DecodeEntry* after = entry_counted(1);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  resetHistogram();
}

}  // namespace
