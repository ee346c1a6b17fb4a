// The L1.5, L2 and L3 warm-start dumps on hand-filled directories: what each
// selects and writes, values as signed low 32 bits, and a dump read back by the
// parameter reader after the nest's structure line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr bool kFour = CORVANE_THREADS == 4;

class PreloadDumps : public NestTest {
 protected:
  // What the dump prints when it runs in the next cycle.
  std::string dump(model::MethodId id) {
    // The agent first runs in the next cycle, so capturing can begin after the start and still
    // catch its output; one cycle is enough for the whole dump.
    start<model::ctrl>(id, g);
    CaptureStdout();
    run_cycles(1);
    return GetCapturedStdout();
  }
  std::string frame(const char* level, const std::string& body, const char* stop) {
    char start[80];
    // now() stands one cycle past the dump once it has run, hence the - 1. The cycle is
    // right-aligned in ten places: cycle 3 prints as nine blanks and a 3.
    std::snprintf(start, sizeof start, "# START %s CONTENTS DUMP at %10.0f\n", level, now() - 1);
    return start + std::string("# structure NEWG Gps\n") + body + stop;
  }
};

// The filled entries fail in opposite ways: the L1.5 and L2 select by valid, so an address alone
// is not enough; the L3 selects by address, so a valid sector alone is not.
TEST_F(PreloadDumps, EmptyDirectoriesWriteOnlyTheirFrame) {
  g->L1_5_dir[0][0].addrx = 5;  // not valid: skipped
  g->L2_dir[0][0].addrx = 5;
  g->L3_dir[0][0].sector[0].valid = 1;  // no address: skipped
  EXPECT_EQ(dump(m::dump_L1_5_preload_ctrl), frame("L1.5", "", "# STOP  L1.5 CONTENTS DUMP\n\n"));
  EXPECT_EQ(dump(m::dump_L2_preload_ctrl), frame("L2", "", "# STOP  L2 CONTENTS DUMP\n\n"));
  EXPECT_EQ(dump(m::dump_L3_preload_ctrl), frame("L3", "", "# STOP  L3 CONTENTS DUMP\n\n"));
}

TEST_F(PreloadDumps, ValidLinesWriteTheirFieldsInOrderAsLow32BitDecimals) {
  // The last set, so that a dump loop that stops short is noticed.
  constexpr int kLastL15Set = kFour ? 255 : 511;
  model::L1_5_dir_tag& a = g->L1_5_dir[kLastL15Set][7];
  // Values go out as signed 32-bit numbers: 0x80000080 is 2147483776, less 2^32 is -2147483520,
  // and 0x100000003 keeps its low half, 3.
  a = {.valid = 1, .addrx = 0x80000080, .Haddrx = 0x100000003, .tstamp = 42, .PF = 2};
  a.l_flags = 3;
  a.line_state = 4;
  EXPECT_EQ(dump(m::dump_L1_5_preload_ctrl),
            frame("L1.5",
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].valid            1\n"
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].addrx            -2147483520\n"
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].Haddrx           3\n"
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].tstamp           42\n"
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].PF               2\n"
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].l_flags          3\n"
                  "   assign_num L1_5_dir[" + std::to_string(kLastL15Set) + "][7].line_state       4\n",
                  "# STOP  L1.5 CONTENTS DUMP\n\n"));

  constexpr int kLastL2Class = kFour ? 4095 : 8191;
  model::L2_dir_tag& b = g->L2_dir[kLastL2Class][0];
  // 0x1000 prints as 4096. The order of fields differs from the L1.5: lru follows tstamp, and PF
  // comes last instead of before l_flags.
  b = {.valid = 1, .addrx = 0x1000, .Haddrx = 7, .tstamp = 9, .lru = 5};
  b.l_flags = 1;
  b.line_state = 11;
  b.PF = 1;
  const std::string c = "   assign_num L2_dir[" + std::to_string(kLastL2Class) + "][0].";
  EXPECT_EQ(dump(m::dump_L2_preload_ctrl),
            frame("L2",
                  c + "valid            1\n" + c + "addrx            4096\n" + c + "Haddrx           7\n" + c +
                      "tstamp           9\n" + c + "lru              5\n" + c + "l_flags          1\n" + c +
                      "line_state       11\n" + c + "PF               1\n",
                  "# STOP  L2 CONTENTS DUMP\n\n"));
}

// The sector's valid bit is written but does not decide: the way is chosen for its address 0x2000,
// printed as 8192, and the bit appears as 0.
TEST_F(PreloadDumps, TheL3WritesEveryWayWithAnAddressWhateverItsSector) {
  model::L3_dir_tag& w = g->L3_dir[4095][55];
  w.addrx = 0x2000;
  w.Haddrx = 1;
  w.tstamp = 3;
  w.sector[0].valid = 0;
  const std::string c = "   assign_num L3_dir[4095][55].";
  EXPECT_EQ(dump(m::dump_L3_preload_ctrl),
            frame("L3",
                  c + "addrx               8192\n" + c + "Haddrx              1\n" + c + "tstamp              3\n" + c +
                      "sector[0].valid    0\n",
                  "# STOP  L3 CONTENTS DUMP\n\n"));
}

TEST_F(PreloadDumps, ADumpReadBackAfterTheNestsStructureLineRestoresTheLines) {
  g->L1_5_dir[3][2] = {.valid = 1, .addrx = 0x80000180, .Haddrx = 0x12, .tstamp = 77};
  g->L2_dir[9][1] = {.valid = 1, .addrx = 0x480, .Haddrx = 0x12, .tstamp = 5};
  // No sector is made valid here; the address is enough to bring the way into the dump.
  g->L3_dir[10][40].addrx = 0x500;
  const std::string lines =
      dump(m::dump_L1_5_preload_ctrl) + dump(m::dump_L2_preload_ctrl) + dump(m::dump_L3_preload_ctrl);
  std::ifstream in(std::string(CORVANE_DATA_DIR) + "/model" + std::to_string(CORVANE_THREADS) + ".ideal.parms");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string structure = "structure NEWG Gps\n";
  const std::size_t at = text.find(structure);
  ASSERT_NE(at, std::string::npos);
  // The lines name fields without an object, so they must follow the structure line of the
  // instance they fill. The position is found before the insertion, since the dumps carry the same
  // words behind a #, and those lines go in as well.
  text.insert(at + structure.size(), lines);
  read_parm_text(text);
  // Looked up after the read, so that the checks see what the reader filled in.
  const auto* warm = instance<model::gps>("NEWG");
  const model::L1_5_dir_tag& a = warm->L1_5_dir[3][2];
  EXPECT_EQ(a.valid, 1);
  EXPECT_EQ(static_cast<std::uint32_t>(a.addrx), 0x80000180u);  // sign-extended, low 32 bits kept
  EXPECT_EQ(a.tstamp, 77);
  EXPECT_EQ(warm->L2_dir[9][1].addrx, 0x480);
  EXPECT_EQ(warm->L2_dir[9][1].Haddrx, 0x12);
  EXPECT_EQ(warm->L3_dir[10][40].addrx, 0x500);
}

}  // namespace
}  // namespace nest_test
