// The L1I and ERAT dumps on hand-filled tables, the six switches of the dump
// check, and a dump read back by the parameter reader.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/meta/structure_catalog.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The other units' dumps, in the order they run.
std::vector<std::string> dumps_run;
template <int N>
kernel::Task<> other_dump(kernel::Ctx) {
  static constexpr const char* kNames[] = {"L1.5", "L2", "L3", "DERAT", "L1D"};
  dumps_run.push_back(kNames[N]);
  co_return;
}
// The replacements are made while the program's globals are initialized, before any test starts,
// and stay for the whole run. The L1I dump is not among them: its tests need the real output.
const bool dumps_replaced = model::replace_method_for_test<&other_dump<0>>(m::gps::dump_L1_5_preload_ctrl) &&
                            model::replace_method_for_test<&other_dump<1>>(m::gps::dump_L2_preload_ctrl) &&
                            model::replace_method_for_test<&other_dump<2>>(m::gps::dump_L3_preload_ctrl) &&
                            model::replace_method_for_test<&other_dump<3>>(m::L1Dcache::dump_erat_preload_ctrl) &&
                            model::replace_method_for_test<&other_dump<4>>(m::L1Dcache::dump_L1D_preload_ctrl);

constexpr bool kFour = CORVANE_THREADS == 4;
// The tests fill the last set and the last way so that a dump loop ending one short would lose the
// expected lines.
constexpr std::int64_t kLastSet = model::fetch::kL1iSets - 1;
constexpr std::int64_t kLastWay = model::fetch::kL1iWays - 1;

class Dump : public FetchTest {
 protected:
  // Thread k gets the bit 1 << k, and the L1I dump prints each thread's trace_field line as the
  // field masked by that bit. The printed values are therefore 1, 2, 4 and 8 or 0, not 1 or 0.
  void SetUp() override {
    FetchTest::SetUp();
    dumps_run.clear();
    for (int k = 0; k < 8; ++k) ic->thread[k].bits = std::int64_t{1} << k;
  }
  // What the method prints when thread 0's unit runs it in the next cycle
  // (kStart the first time).
  std::string dump(const model::MethodId& method) {
    // Only the first call sets the run up and moves to the cycle before kStart. Later calls in the
    // same test just swap the target, so a second dump runs one cycle after the first.
    if (!harness.target) {
      run(method);
      run_until(kStart - 1);
    }
    // The harness keeps the address, not a copy, so pass an id that outlives the call, such as the
    // constants in m.
    harness.target = &method;
    // The capture opens after the run-up, so it holds just what the one cycle prints.
    CaptureStdout();
    run_cycles(1);
    return GetCapturedStdout();
  }
  std::string out;  // what the latest dump printed

  // Call this after the dump has run, as a separate statement: the clock has then moved one cycle
  // past the dump, and now() - 1 is the cycle the dump printed. Called before it, or in the same
  // expression, the line could carry the wrong cycle.
  std::string start_line(const char* what) {
    char line[64];
    std::snprintf(line, sizeof line, "# START %s CONTENTS DUMP at %10.0f\n", what, now() - 1);
    return line;
  }
};

TEST_F(Dump, EmptyTablesWriteOnlyTheirStartStructureAndStopLines) {
  // A way or entry with stamp 0 is skipped whatever its other fields hold.
  ic->dir[0][0] = {.tag1 = 7, .ea_tag = 9, .trace_field = 1};
  ic->dir[0][0].sector[0].valid = 1;
  // Both tables get a tag because the build decides which one is dumped: the unit's own with one
  // thread, the L1I's shared one otherwise.
  ic->ierat_dir[0][0].tag = 5;
  ifu->ierat_dir[0][0].tag = 5;
  out = dump(m::ifetch_unit::dump_L1I_preload_ctrl);
  EXPECT_EQ(out,
            start_line("L1I") + "# structure L1I L1ICache\n# STOP  L1I CONTENTS DUMP\n\n");
  out = dump(m::ifetch_unit::dump_ierat_preload_ctrl);
  EXPECT_EQ(out,
            start_line("IERAT") + (CORVANE_THREADS == 1 ? "# structure IFU Ifetch_unit\n" : "# structure L1I L1ICache\n") +
                "# STOP  IERAT CONTENTS DUMP\n\n");
}

TEST_F(Dump, AnL1IWayWritesItsTagsThreadBitsSectorsAndStampAsLow32BitDecimals) {
  model::Dir3_tag& e = ic->dir[kLastSet][kLastWay];
  e = {.tag1 = 0x1'0000'0005, .tag2 = 0xffff'ffff, .tstamp = 77, .ea_tag = -3, .trace_field = 0b1101};
  e.sector[1].valid = 1;
  e.sector[3].valid = 1;
  const std::string s = "[" + std::to_string(kLastSet) + "][" + std::to_string(kLastWay) + "]";
  out = dump(m::ifetch_unit::dump_L1I_preload_ctrl);
  // Four thread lines and four sector lines are expected in every build, whatever its thread
  // count.
  EXPECT_EQ(out,
            start_line("L1I") + "# structure L1I L1ICache\n" +
                "   assign_num dir" + s + ".ea_tag               -3\n" +
                "   assign_num dir" + s + ".tag1                 5\n" +
                "   assign_num dir" + s + ".tag2                 -1\n" +
                "   assign_num dir" + s + ".trace_field[0].valid 1\n" +
                "   assign_num dir" + s + ".trace_field[1].valid 0\n" +
                "   assign_num dir" + s + ".trace_field[2].valid 4\n" +
                "   assign_num dir" + s + ".trace_field[3].valid 8\n" +
                "   assign_num dir" + s + ".sector[0].valid               0\n" +
                "   assign_num dir" + s + ".sector[1].valid               1\n" +
                "   assign_num dir" + s + ".sector[2].valid               0\n" +
                "   assign_num dir" + s + ".sector[3].valid               1\n" +
                "   assign_num dir" + s + ".tstamp               77\n\n" +
                "# STOP  L1I CONTENTS DUMP\n\n");
}

TEST_F(Dump, AnEratEntryWritesOneValidLinePerThreadOfTheSharedRow) {
  // The last entry of the build's table: row 0 entry 63, or row 63 entry 1
  // with four threads.
  const int row = kFour ? 63 : 0, entry = kFour ? 1 : 63;
  const std::string at = "[" + std::to_string(row) + "][" + std::to_string(entry) + "]";
  std::string valid_lines;
  // With one thread the entry lies in the unit's own table and valid_lines stays empty, so the
  // dump must go straight from segment2 to size.
  if constexpr (CORVANE_THREADS == 1) {
    ifu->ierat_dir[row][entry] = {.tag = 0x123, .segment = 4, .segment2 = 5, .tstamp = 9, .size = 2};
  } else {
    model::Ierat_dir_tag& e = ic->ierat_dir[row][entry];
    e = {.tag = 0x123, .segment = 4, .segment2 = 5, .tstamp = 9, .size = 2};
    // These follow the assignment above, which would otherwise reset them. All eight are filled,
    // but only the first two or four may be printed: with two threads, 10 and 11 appear and 12 to
    // 17 must not.
    for (int k = 0; k < 8; ++k) e.valid[k].init = 10 + k;
    for (int k = 0; k < (CORVANE_THREADS == 2 ? 2 : 4); ++k)
      valid_lines += "   assign_num ierat_dir" + at + ".valid[" + std::to_string(k) + "].init        " +
                     std::to_string(10 + k) + "\n";
  }
  out = dump(m::ifetch_unit::dump_ierat_preload_ctrl);
  EXPECT_EQ(out,
            start_line("IERAT") + (CORVANE_THREADS == 1 ? "# structure IFU Ifetch_unit\n" : "# structure L1I L1ICache\n") +
                "   assign_num ierat_dir" + at + ".tag                 291\n" +
                "   assign_num ierat_dir" + at + ".segment             4\n" +
                "   assign_num ierat_dir" + at + ".segment2            5\n" + valid_lines +
                "   assign_num ierat_dir" + at + ".size                2\n" +
                "   assign_num ierat_dir" + at + ".tstamp              9\n\n" + "# STOP  IERAT CONTENTS DUMP\n\n");
}

TEST_F(Dump, TheCheckRunsTheSelectedDumpsInTheirOrder) {
  // The rows stand in the order the check must run the dumps; the last expectation spells out the
  // same order.
  const struct {
    std::int64_t model::stat_::*flag;
    const char* name;
  } switches[] = {{&model::stat_::dump_L1_5_preload2, "L1.5"}, {&model::stat_::dump_L2_preload2, "L2"},
                  {&model::stat_::dump_L3_preload2, "L3"},     {&model::stat_::dump_erat_preload2, "DERAT"},
                  {&model::stat_::dump_L1D_preload2, "L1D"},   {&model::stat_::dump_L1I_preload2, "L1I"}};
  st->dump_ierat_preload2 = 1;  // not one of the six
  run(m::ifetch_unit::check_preload_dump_ctrl);
  run_until(kStart - 1);
  auto next = [&] {
    dumps_run.clear();
    CaptureStdout();
    run_cycles(1);
    if (GetCapturedStdout().find("L1I CONTENTS") != std::string::npos) dumps_run.push_back("L1I");
    return dumps_run;
  };
  EXPECT_EQ(next(), std::vector<std::string>{});
  // Each switch is on alone for one cycle and cleared again, so a flag wired to another unit's
  // dump would show under the wrong name.
  for (const auto& s : switches) {
    SCOPED_TRACE(s.name);
    st->*s.flag = 1;
    EXPECT_EQ(next(), std::vector<std::string>{s.name});
    st->*s.flag = 0;
  }
  // A switch set to 2 selects its dump just as 1 does.
  for (const auto& s : switches) st->*s.flag = 2;
  EXPECT_EQ(next(), (std::vector<std::string>{"L1.5", "L2", "L3", "DERAT", "L1D", "L1I"}));
}

TEST_F(Dump, AnL1IDumpReadBackAfterAStructureLineRebuildsTheDirectory) {
  const std::int64_t threads_mask = (std::int64_t{1} << CORVANE_THREADS) - 1;
  const std::int64_t four_thread_mask = 15;
  ic->dir[0][0] = {.tag1 = 0x4321, .tag2 = 1, .tstamp = 5, .ea_tag = 0x77, .trace_field = 1};
  ic->dir[0][0].sector[2].valid = 1;
  // A negative tag and the largest signed 32-bit value must both survive being written as decimals
  // and read again.
  ic->dir[3][1] = {.tag1 = -8, .tag2 = 0x7fff'ffff, .tstamp = 1, .ea_tag = 2, .trace_field = threads_mask};
  for (auto& s : ic->dir[3][1].sector) s.valid = 1;
  // The mask keeps to the threads of the build: 0b0110 becomes 0 with one thread, 0b0010 with two
  // and stays 0b0110 with four.
  ic->dir[kLastSet][kLastWay] = {.tag1 = 9, .tstamp = 123456, .trace_field = 0b0110 & threads_mask};
  ic->dir[kLastSet][kLastWay].sector[0].valid = 1;
  const std::string text = dump(m::ifetch_unit::dump_L1I_preload_ctrl);
  // The directory is copied before the parameters are read, as the comparison needs the values
  // that were dumped. The copy is flat: set s, way w is at s * ways + w.
  const std::vector<model::Dir3_tag> before(&ic->dir[0][0], &ic->dir[0][0] + (kLastSet + 1) * (kLastWay + 1));

  // The dump's own structure line begins with #, so the text must name the structure itself before
  // the assignments can apply to it.
  read_parm_text("start\nbegin_type L1ICache L1Icache\nend_type\nstructure L1I L1ICache\n" + text + "end\n");

  const auto* back = instance<model::L1Icache>("L1I");
  // Every way is compared, not just the three filled above, so a value that landed in a wrong way
  // is found as well.
  for (std::int64_t s = 0; s <= kLastSet; ++s) {
    for (std::int64_t w = 0; w <= kLastWay; ++w) {
      SCOPED_TRACE(testing::Message() << s << " " << w);
      const model::Dir3_tag& want = before[s * (kLastWay + 1) + w];
      const model::Dir3_tag& got = back->dir[s][w];
      EXPECT_EQ(got.tag1, want.tag1);
      EXPECT_EQ(got.tag2, want.tag2);
      EXPECT_EQ(got.ea_tag, want.ea_tag);
      EXPECT_EQ(got.tstamp, want.tstamp);
      // The dump writes four thread lines, so no bit above the low four can come back.
      EXPECT_EQ(got.trace_field, want.trace_field & four_thread_mask);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(got.sector[k].valid, want.sector[k].valid);
    }
  }
}

}  // namespace
}  // namespace fetch_test
