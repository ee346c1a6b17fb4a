// The instruction-mix report of a small run against a golden file checked by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "decode/adapter/histogram.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"

namespace {

std::string golden(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TESTDATA) + "/decode/" + name);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Counted {
  std::uint32_t image;
  const char* name;
  int position, size, type;
};

TEST(InstructionMix, ReportOfASmallRun) {
  decode::Settings& s = decode::settings();
  if (!s.tables_initialized) {
    testing::internal::CaptureStderr();
    read_arch_file(0);
    vosk_initmap();
    testing::internal::GetCapturedStderr();
    s.tables_initialized = true;
  }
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

}  // namespace
