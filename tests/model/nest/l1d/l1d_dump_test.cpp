// The warm-start dumps of the L1 data directory and the data ERAT on
// hand-filled tables, read back by the parameter reader; the touch-table and
// set prints.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/meta/structure_catalog.hpp"
#include "tests/model/nest/l1d/l1d_fixture.hpp"

namespace l1d_test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Fills the cache's tables by hand, runs a dump or print method in a chosen cycle and compares the
// captured text. The two dumps go to standard output as assign_num lines, which are then fed
// through the parameter reader into a fresh model to see which values survive the trip. The
// touch-table and set prints go to standard error and are only compared. Numbers of sets, entries,
// streams and offsets depend on the thread count, so the expected text is partly built from
// constants.
constexpr std::int64_t kEratEntries = kFour ? 64 : 48;

class Dump : public L1dTest {
 protected:
  // Brings the kernel up to the cycle before capturing, so that output of earlier cycles stays out
  // of the text. call_at then has no distance left to cover and runs just the cycle itself.
  std::string dump(model::MethodId id, std::int64_t cycle) {
    reach(cycle);
    CaptureStdout();
    call_at(cycle, id, record<model::ctrl>());
    return GetCapturedStdout();
  }
  // Reads the text back after a structure line of a fresh model.
  void read_back(const std::string& text) {
    // The dump names its structure only in a comment line, so real type and structure lines must
    // come first to give the assign_num lines a target. dc was looked up before this, so the tests
    // fetch L1D anew afterwards.
    read_parm_text("start\nbegin_type L1DCache L1Dcache\nend_type\nstructure L1D L1DCache\n" + text + "end\n");
  }
};

TEST_F(Dump, TheDirectoryDumpWritesTheValidWaysWithAllTheirSectors) {
  // The whole text is compared, so no way may be valid except those set below.
  for (auto& set : dc->dir)
    for (auto& way : set) way.valid = 0;
  // The tag is 0x1280 >> 7 = 37. Sector 1 is off here, yet the dump writes 1 for all four sectors,
  // so it comes back valid: the state of single sectors does not survive the trip.
  line(2, 5, 0x1280, 0x7fff'ffff, 0x1ab).sector[1].valid = 0;
  // Numbers are written as signed 32-bit values, so the high word 0x80000000 appears as
  // -2147483648, while the tag, 0x80000000 >> 7 = 16777216, still fits.
  model::Dir4_tag& high = line(kSets - 1, 7, 0x8000'0000, 0x8000'0000, 3);
  high.tstamp = 0x1'0000'0009;
  high.thread_valid = 2;
  line(3, 0, 0x4000, 0, 0).valid = 0;  // an invalidated line keeps its tag and stamp
  const std::string text = dump(m::L1Dcache::dump_L1D_preload_ctrl, 10);
  const std::string last = std::to_string(kSets - 1);
  const std::string want =
      "# START L1D CONTENTS DUMP at         10\n"
      "# structure L1D L1DCache\n"
      "   assign_num dir[2][5].tag              37\n"
      "   assign_num dir[2][5].tag2             2147483647\n"
      "   assign_num dir[2][5].valid            1\n"
      "   assign_num dir[2][5].sector[0].valid  1\n"
      "   assign_num dir[2][5].sector[1].valid  1\n"
      "   assign_num dir[2][5].sector[2].valid  1\n"
      "   assign_num dir[2][5].sector[3].valid  1\n"
      "   assign_num dir[2][5].pseudo_tag       427\n"
      "   assign_num dir[2][5].thread_valid     1\n"
      "   assign_num dir[2][5].tstamp           3\n\n"
      "   assign_num dir[" + last + "][7].tag              16777216\n"
      "   assign_num dir[" + last + "][7].tag2             -2147483648\n"
      "   assign_num dir[" + last + "][7].valid            1\n"
      "   assign_num dir[" + last + "][7].sector[0].valid  1\n"
      "   assign_num dir[" + last + "][7].sector[1].valid  1\n"
      "   assign_num dir[" + last + "][7].sector[2].valid  1\n"
      "   assign_num dir[" + last + "][7].sector[3].valid  1\n"
      "   assign_num dir[" + last + "][7].pseudo_tag       3\n"
      "   assign_num dir[" + last + "][7].thread_valid     2\n"
      "   assign_num dir[" + last + "][7].tstamp           9\n\n"
      "# STOP  L1D CONTENTS DUMP\n\n";
  EXPECT_EQ(text, want);

  read_back(text);
  const auto* back = instance<model::L1Dcache>("L1D");
  for (std::int64_t s = 0; s < kSets; ++s)
    for (std::int64_t k = 0; k < 8; ++k) {
      // The invalidated line in set 3 has no lines in the dump, so it must come back empty like
      // the ways never filled.
      const bool kept = (s == 2 && k == 5) || (s == kSets - 1 && k == 7);
      EXPECT_EQ(back->dir[s][k].valid, kept ? 1 : 0) << s << " " << k;
    }
  const model::Dir4_tag& a = back->dir[2][5];
  EXPECT_EQ(a.tag, 37);
  EXPECT_EQ(a.tag2, 0x7fff'ffff);
  EXPECT_EQ(a.pseudo_tag, 0x1ab);
  EXPECT_EQ(a.sector[1].valid, 1);
  const model::Dir4_tag& b = back->dir[kSets - 1][7];
  EXPECT_EQ(b.tag, 0x8000'0000 >> 7);
  EXPECT_EQ(b.thread_valid, 2);
  EXPECT_EQ(b.tstamp, 9) << "the low 32 bits";
  EXPECT_EQ(b.tag2, -2147483648LL) << "a high word at or above 2^31 reads back sign-extended";
}

TEST_F(Dump, TheEratDumpWritesThreadZerosStampedEntries) {
  // The dump picks entries by a stamp other than 0, so clearing the stamps is enough to leave the
  // table empty for it.
  for (auto& e : dc->erat_dir[0][0]) e.tstamp = 0;
  // As a signed 32-bit number the segment 0x80000001 is 2147483649 - 4294967296 = -2147483647.
  dc->erat_dir[0][0][1] = {.tag = 0x123, .segment = 0x8000'0001, .segment2 = 4, .tstamp = 7, .trace_erat = 0,
                           .size = 12};
  // The last entry, 47 or 63, shows that the dump covers the table to its end. Fields not named
  // here are 0 and are still written.
  dc->erat_dir[0][0][kEratEntries - 1] = {.tag = 5, .tstamp = 1, .size = 24};
  if (CORVANE_THREADS > 1) dc->erat_dir[1][0][2].tstamp = 9;  // another thread's entry is not dumped
  const std::string text = dump(m::L1Dcache::dump_erat_preload_ctrl, 10);
  const std::string last = std::to_string(kEratEntries - 1);
  const std::string want =
      "# START ERAT CONTENTS DUMP at         10\n"
      "# structure L1D L1DCache\n"
      "   assign_num erat_dir[0][0][1].tag        291\n"
      "   assign_num erat_dir[0][0][1].segment    -2147483647\n"
      "   assign_num erat_dir[0][0][1].segment2   4\n"
      "   assign_num erat_dir[0][0][1].trace_erat 0\n"
      "   assign_num erat_dir[0][0][1].size       12\n"
      "   assign_num erat_dir[0][0][1].tstamp     7\n\n"
      "   assign_num erat_dir[0][0][" + last + "].tag        5\n"
      "   assign_num erat_dir[0][0][" + last + "].segment    0\n"
      "   assign_num erat_dir[0][0][" + last + "].segment2   0\n"
      "   assign_num erat_dir[0][0][" + last + "].trace_erat 0\n"
      "   assign_num erat_dir[0][0][" + last + "].size       24\n"
      "   assign_num erat_dir[0][0][" + last + "].tstamp     1\n\n"
      "# STOP  ERAT CONTENTS DUMP\n\n";
  EXPECT_EQ(text, want);

  read_back(text);
  const auto& back = instance<model::L1Dcache>("L1D")->erat_dir[0][0];
  for (std::int64_t e = 0; e < kEratEntries; ++e)
    EXPECT_EQ(back[e].tstamp != 0, e == 1 || e == kEratEntries - 1) << e;
  EXPECT_EQ(back[1].tag, 0x123);
  EXPECT_EQ(back[1].size, 12);
  EXPECT_EQ(back[kEratEntries - 1].size, 24);
}

TEST_F(Dump, TheTouchTablesPrintEveryStreamAndTheOffsetTotals) {
  constexpr std::int64_t kStreams = kFour ? 12 : 16;
  constexpr std::int64_t kL1Offsets = kFour ? 8 : 10;
  dc->L1_base_addr[0].addr = 0xabc;
  // The offset is the first index and the stream the second, so [1][0] is the second column of the
  // first row.
  dc->L1_offset[1][0].want = 1;
  // Totals come from counters of their own and are not summed from the want flags: column 1 has a
  // flag set above, yet its total is expected to be 0.
  dc->L1_line_offsets[kL1Offsets - 1].count = 12;
  dc->L2_base_addr[kStreams - 1].addr = 0x1f;
  dc->L2_offset[27][kStreams - 1].want = 1;
  dc->L2_line_offsets[0].count = 3;
  CaptureStderr();
  call_at(10, m::L1Dcache::look_at_L1_touch_table_inst, record<model::inst>());
  const std::string l1 = GetCapturedStderr();
  std::string row0 = "     abc   0   1   ";
  // Columns 0 and 1 are already in the text, so the loop adds the rest from 2 on.
  for (std::int64_t o = 2; o < kL1Offsets; ++o) row0 += "0   ";
  std::string totals = "totals  ";
  for (std::int64_t o = 0; o < kL1Offsets; ++o) totals += o == kL1Offsets - 1 ? "  12" : "   0";
  const std::string rule = "+-------------------------------------------------+\n";
  // rfind from position 0 can match only at the very start of the text. The heading names ten
  // offsets in every build, even where the rows have eight columns.
  EXPECT_EQ(l1.rfind("+-L1 Touch Table ---------------------------------+\n"
                     "base_addr |---------------------------------------|\n"
                     "|---------|+1  +2  +3  +4  +5  +6  +7  +8  +9  +10|\n"
                     "+---------+---------------------------------------+\n" +
                         row0 + "\n",
                     0),
            0u)
      << l1;
  EXPECT_NE(l1.find(rule + totals + "\n" + rule), std::string::npos) << l1;
  // Four heading lines, one line for each stream, then the totals between two rules.
  EXPECT_EQ(std::count(l1.begin(), l1.end(), '\n'), 4 + kStreams + 3);

  CaptureStderr();
  // The first call used up cycle 10, so this one needs a later cycle.
  call_at(11, m::L1Dcache::look_at_L2_touch_table_ruvan_inst, record<model::inst>());
  const std::string l2 = GetCapturedStderr();
  std::string last_row = "      1f   ";
  for (std::int64_t o = 0; o < 28; ++o) last_row += o == 27 ? "1   " : "0   ";
  EXPECT_NE(l2.find("\n" + last_row + "\n+-------"), std::string::npos) << l2;
  std::string l2_totals = "totals     3";
  for (std::int64_t o = 1; o < 28; ++o) l2_totals += "   0";
  EXPECT_NE(l2.find("\n" + l2_totals + "\n"), std::string::npos) << l2;
  EXPECT_EQ(std::count(l2.begin(), l2.end(), '\n'), 4 + kStreams + 3);
}

TEST_F(Dump, TheSetPrintsShowEveryWayOfTheLoadsSet) {
  // 0x4280 >> 7 = 0x85 is the tag, printed as raddrlo by the first method and tag1 by the second;
  // the high word 1 appears as raddrhi and tag2.
  line(5, 2, 0x4280, 1, 0x1ab).iid = 77;
  dc->dir[5][2].xadd = 0x12340280;
  auto* op = record<model::inst>();
  op->id = 9;
  // The set number comes from the bits above the 128-byte line offset: 0x280 >> 7 = 5, and the
  // next bits are 0, so it is 5 with 32 sets and with 64.
  op->xaddr_a = 0x12340280;
  op->addr = 0x4280;
  op->addr_b = 1;
  // get_ps_tag_inst, which leaves the pseudo tag in v, does not run here, so the value is set by
  // hand to that of way 2.
  op->v = 0x1ab;
  CaptureStderr();
  call_at(10, m::L1Dcache::print_L1D_inst, op);
  const std::string set = GetCapturedStderr();
  EXPECT_EQ(set.rfind("\n L1D lru selection by id 9 xaddr 12340280 set        5 time 10.000000 \n", 0), 0u) << set;
  EXPECT_NE(set.find("     dcache way 2 valid 1 pending 0 addr 12340280 id     77 tag      1ab tstamp        3 "
                     " raddrhi        1 raddrlo       85 threadv        1 \n"),
            std::string::npos)
      << set;
  // The heading begins and ends with a line break, which makes two, and each of the eight ways
  // adds one.
  EXPECT_EQ(std::count(set.begin(), set.end(), '\n'), 2 + 8);
  CaptureStderr();
  call_at(11, m::L1Dcache::look_at_cg_inst, op);
  const std::string cg = GetCapturedStderr();
  // The load's address and high word agree with way 2, hence hit 1 and num 2.
  EXPECT_NE(cg.find(" dcache id 9 tr 0 cg        5 tag       85 tag2        1 hit 1 num 2 \n"), std::string::npos) << cg;
  EXPECT_NE(cg.find(" num  2 val 1 tval         1 ps      1ab tag1       85 tag2        1 by        77 ts 3 xaddr 12340280 \n"),
            std::string::npos)
      << cg;
}

TEST_F(Dump, FlushingTheDataEratClearsEveryStamp) {
  // A stamp of 0 marks an entry as unused, so each thread's entries start with another value to
  // make the flush visible.
  for (auto& thread_dir : dc->erat_dir)
    for (auto& e : thread_dir[0]) e.tstamp = 4;
  call_at(10, m::L1Dcache::flush_derat_inst, record<model::inst>());
  for (const auto& thread_dir : dc->erat_dir)
    for (const auto& e : thread_dir[0]) EXPECT_EQ(e.tstamp, 0);
}

}  // namespace
}  // namespace l1d_test
