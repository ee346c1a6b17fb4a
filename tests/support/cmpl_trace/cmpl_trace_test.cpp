/*
 * Runs the completion trace writer and compares its output exactly, as compressed text, as binary
 * records and as lines on standard output. A test sets the run parameters, fills the slot of an
 * instruction and calls write_cmpl_trace, which joins its arguments with the slot, applies the
 * window and the selectors, and clears the slot if it belongs to that instruction. A compressed
 * file is complete only after the writing process has ended, so a child writes it and the parent
 * reads it back. Parameters and slots must therefore be set before the child starts.
 */
#include "support/cmpl_trace/cmpl_trace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/support/compress/quitting_compressor.hpp"

namespace {

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file through the real decompressor.
std::string decompressed(const std::string& path) {
  const std::string command = "bzip2 -dc '" + path + "'";
  std::FILE* in = popen(command.c_str(), "r");
  std::string data;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) data.append(buffer, n);
  // pclose returns the exit status of bzip2, so a missing or incomplete file fails here even if
  // some data was read.
  EXPECT_EQ(pclose(in), 0);
  return data;
}

// The writer keeps its stream for the whole run, so every case runs its calls
// in a child process that then ends normally, which completes the file.
class CmplTrace : public testing::Test {
 protected:
  void SetUp() override {
    kernel::RunParameters& p = kernel::run_parameters;
    p = kernel::RunParameters{};
    // The last arch id or time inside the window; it matters once a test sets cmpl_limit.
    p.cmpl_end = 1000;
    base = testing::TempDir() + "cmpl_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::snprintf(p.cmpl_name.text, sizeof p.cmpl_name.text, "%s", base.c_str());
    p.cmpl_name.given = true;
    // The writer gets a plain pointer while the fixture keeps ownership, so it must be set again
    // for each test's new object.
    cmpl_trace_stat() = out.get();
  }

  // Slot of (thread, arch_id) with a few fields set.
  model::Cmpl_trace_info_tag& slot(int thread, int arch_id) {
    // Ids 600 apart share a slot: 5 and 605 both use slot 5, and 601 uses slot 1. The stored
    // arch_id tells whose data the slot holds.
    model::Cmpl_trace_info_tag& s = out->cmpl_trace_info[thread][arch_id % 600];
    s.arch_id = arch_id;
    return s;
  }

  static void finish(int thread, int arch_id, double time) {
    // The second argument is the op id, 7008 for arch id 8. The others are mostly different
    // constants, so exchanged columns would show in the output.
    write_cmpl_trace(arch_id, 7000 + arch_id, 0x1000, 0x2000, 0x3, 0x4, time, 0x5, 0x6000, 0x7, 0x8, thread, 1, 0xA000,
                     0xB);
  }

  std::unique_ptr<model::stat_> out = std::make_unique<model::stat_>();
  std::string base;
};

#define IN_CHILD(...) EXPECT_EXIT({ __VA_ARGS__; std::exit(0); }, testing::ExitedWithCode(0), "")

TEST_F(CmplTrace, TextFileWithoutSelectorsHoldsOnlyTheKeyHeader) {
  kernel::run_parameters.write_cmpl_trace = 1;
  slot(0, 3);
  // No selector is on, so the record itself is dropped, yet the call still opens the file and
  // writes the key.
  IN_CHILD(finish(0, 3, 50.0));
  const std::string key = decompressed(base + ".bz2");
  EXPECT_EQ(key, read_file("testdata/support/cmpl_trace/key_header.txt"));
  EXPECT_EQ(std::count(key.begin(), key.end(), '\n'), 33);
}

TEST_F(CmplTrace, TextFileLinesInFinishOrder) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.write_cmpl_trace = 1;
  p.cmpl_all = 1;
  model::Cmpl_trace_info_tag& s = slot(1, 601);
  s.i_data_src = 2, s.d_data_src = 1, s.i_trans_src = 1, s.d_trans_src = 2, s.br_type = 0;
  // The end address is inclusive: 0x100 to 0x107 appears as 8 bytes.
  s.xaddr_a = 0x9abc, s.addr = 0x100, s.addr_end = 0x107, s.reject = 300, s.flush = 1;
  s.iaddr_rpn_a = 0x11, s.iaddr_rpn_b = 0x12, s.daddr_rpn_a = 0x13, s.daddr_rpn_b = 0x14;
  s.raddr_a = 0x15, s.raddr_b = 0x16, s.image = 0x7c0802a6, s.inserted_branch_count = 2;
  s.disp_time = 40, s.issue_time = 44, s.finish_time = 47;
  model::Cmpl_trace_info_tag& t = slot(0, 602);
  t.addr = 5, t.addr_end = 9;  // no data source: 0 bytes
  // Times are cut to whole numbers, so 49.9 appears as 49.
  IN_CHILD(finish(1, 601, 49.9); finish(0, 602, 50.0));
  const std::string lines = decompressed(base + ".bz2");
  const std::string first =
      "       601 00000004 00001000 00000003 00002000 00000012 00000011 00000016 00000015 00000005 00009abc "
      "00000007 00006000 00000014 00000013 0000000b 0000a000 7c0802a6   8    1    2    2    1    0    0    1    0 "
      "   1    1  300        2          40         44         47         49\n";
  // The pattern is 11 dashes and a newline, so adding 12 lands on the first character of the first
  // record.
  const std::size_t header_end = lines.find("-----------\n") + 12;
  EXPECT_EQ(lines.substr(header_end, first.size()), first);
  EXPECT_NE(lines.find("\n       602 "), std::string::npos);
  EXPECT_NE(lines.find("   0    0    0    0    0    0    0    0    0    1    0    0        0"), std::string::npos);
  EXPECT_EQ(out->cmpl_trace_info[1][1].arch_id, 601);  // the child cleared its own copy only
}

std::uint32_t word(const std::string& data, std::size_t record, int index) {
  // A binary record has 13 words of 4 bytes, 52 in all, with the low byte first. Each char goes
  // through uint8_t because a signed one would spread its sign bit over the higher bytes, and the
  // top byte is widened before the shift by 24 so that it cannot reach the sign bit of an int.
  const std::size_t at = record * 52 + index * 4;
  return static_cast<std::uint8_t>(data[at]) | static_cast<std::uint8_t>(data[at + 1]) << 8 |
         static_cast<std::uint8_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 3])) << 24;
}

// The packed fields are ORed unmasked: a reject count above 255 spills into
// the flush field (300 with flush 1: 0x12C, the flush bit among its own).
TEST_F(CmplTrace, BinaryRecordsAreLittleEndianAndAWideRejectCountSpillsIntoTheFlushField) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.write_cmpl_trace = 4;
  // Selects instructions that were rejected; id 11 has a reject count of 0 and is left out.
  p.cmpl_reject = 1;
  model::Cmpl_trace_info_tag& s = slot(2, 10);
  s.reject = 300, s.flush = 1, s.ipage_size = 2, s.d_data_src = 3, s.addr = 0, s.addr_end = 15;
  s.i_trans_src = 1, s.i_data_src = 2, s.d_trans_src = 4, s.br_type = 3, s.br_wrong = 2;
  s.xaddr_a = 0xcafe, s.image = 0x38600001;
  slot(2, 11);  // not selected: no record
  IN_CHILD(finish(2, 10, 123.7); finish(2, 11, 124.0));
  const std::string data = decompressed(base + ".bz2");
  ASSERT_EQ(data.size(), 52u);
  // The first packed word is 0x101243E2: 16 bytes for addresses 0 to 15, then the translation and
  // data sources, and the branch fields below them. The second is 0x0201012C, where 300 is 0x12C
  // and already contains the flush bit 0x100. The time 123.7 is stored as 123.
  const std::uint32_t expected[13] = {10,  0x4, 0x1000, 0x3,        0x2000,
                                      0x5, 0xcafe, 0x7, 0x6000, 0x38600001,
                                      16u << 24 | 1u << 20 | 2u << 16 | 4u << 12 | 3u << 8 | 3u << 6 | 2u << 4 | 2u,
                                      2u << 24 | 1u << 16 | 1u << 8 | 300u, 123};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(word(data, 0, i), expected[i]) << "word " << i;
}

// A record the compressor no longer takes ends the run with the trace's own line.
TEST_F(CmplTrace, FailedBinaryWriteEndsTheRun) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.write_cmpl_trace = 4;
  p.cmpl_all = 1;
  const auto write_until_refused = [this] {
    put_quitting_compressor_on_path("bzip2");
    // The loop has no end of its own. Some records may still fit into the pipe's buffer after the
    // compressor has quit, so the number of writes before the refusal is not fixed, and the exit
    // comes from inside finish(). The slot is filled again on each turn because a written one is
    // cleared.
    for (int id = 1;; ++id) {
      slot(0, id);
      finish(0, id, 1.0);
    }
  };
  EXPECT_EXIT(write_until_refused(), testing::ExitedWithCode(1), "\n cant write cmpl trace \n$");
}

// One selection case: set switches on the parameters and slot fields, and written tells whether a
// line must appear. set is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct SelectCase {
  const char* name;
  void (*set)(kernel::RunParameters&, model::Cmpl_trace_info_tag&);
  int arch_id;
  double time;
  bool written;
};

class CmplTraceSelection : public CmplTrace, public testing::WithParamInterface<SelectCase> {};

TEST_P(CmplTraceSelection, WindowAndSelectors) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.write_cmpl_trace = 1;
  // Standard output needs no finished file, so the call runs in the test process and its effect on
  // the slot can be checked there.
  p.stdout_cmpl_trace = 1;
  const SelectCase& c = GetParam();
  model::Cmpl_trace_info_tag& s = slot(0, c.arch_id);
  c.set(p, s);
  testing::internal::CaptureStdout();
  finish(0, c.arch_id, c.time);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(!text.empty(), c.written) << text;
  EXPECT_EQ(s.arch_id, 0);  // cleared either way
}

// cmpl_limit 1 applies the window to the arch id and 3 to the time, and the end itself is inside:
// 1000 and 20.0 are written, 1001 and 20.5 are not. The time case uses id 5000 to show that the id
// no longer counts. An exact data source of 6 refuses 7, while the general miss selector accepts 8
// and refuses 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmplTraceSelection,
    testing::Values(
        SelectCase{"NothingByDefault", [](auto&, auto&) {}, 5, 1.0, false},
        SelectCase{"All", [](auto& p, auto&) { p.cmpl_all = 1; }, 5, 1.0, true},
        SelectCase{"ArchWindowEndInside", [](auto& p, auto&) { p.cmpl_all = 1, p.cmpl_limit = 1; }, 1000, 1.0, true},
        SelectCase{"ArchWindowPastEnd", [](auto& p, auto&) { p.cmpl_all = 1, p.cmpl_limit = 1; }, 1001, 1.0, false},
        SelectCase{"TimeWindow", [](auto& p, auto&) { p.cmpl_all = 1, p.cmpl_limit = 3, p.cmpl_end = 20; }, 5000, 20.0,
                   true},
        SelectCase{"TimeWindowPast", [](auto& p, auto&) { p.cmpl_all = 1, p.cmpl_limit = 3, p.cmpl_end = 20; }, 5,
                   20.5, false},
        SelectCase{"DataMissExact", [](auto& p, auto& s) { p.cmpl_dl1_miss_exact = 6, s.d_data_src = 6; }, 5, 1.0, true},
        SelectCase{"DataMissExactOther", [](auto& p, auto& s) { p.cmpl_dl1_miss_exact = 6, s.d_data_src = 7; }, 5, 1.0,
                   false},
        SelectCase{"DataMissBeyondL1", [](auto& p, auto& s) { p.cmpl_dl1_miss = 1, s.d_data_src = 8; }, 5, 1.0, true},
        SelectCase{"DataHitL1", [](auto& p, auto& s) { p.cmpl_dl1_miss = 1, s.d_data_src = 1; }, 5, 1.0, false},
        SelectCase{"InstructionEratMiss", [](auto& p, auto& s) { p.cmpl_ierat_miss = 1, s.i_trans_src = 2; }, 5, 1.0,
                   true},
        SelectCase{"Branches", [](auto& p, auto& s) { p.cmpl_branches = 1, s.br_type = 1; }, 5, 1.0, true},
        SelectCase{"WrongBranches", [](auto& p, auto& s) { p.cmpl_br_wrong = 1, s.br_wrong = 2; }, 5, 1.0, true},
        SelectCase{"Flushes", [](auto& p, auto& s) { p.cmpl_flush = 1, s.flush = 1; }, 5, 1.0, true}),
    [](const testing::TestParamInfo<SelectCase>& info) { return info.param.name; });

TEST_F(CmplTrace, StandardOutputLinesCarryThePrefixAndTheOpId) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.write_cmpl_trace = 1;
  p.stdout_cmpl_trace = 1;
  p.cmpl_all = 1;
  p.cmpl_trace_stores = 1;
  slot(0, 8);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  finish(0, 8, 9.0);
  write_cmpl_trace_st_cmpl(31, 1, 4, 12.9);
  write_cmpl_trace_st_merge(32, 0, 31, 1, 13.0);
  const std::string text = testing::internal::GetCapturedStdout();
  // Three lines are written but the announcement appears once.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ppc_read_qx] Collecting completion trace in STDOUT.\n");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(text.rfind("CmPlTrAcE ->          8 00000004 ", 0), 0u) << text;
  // On standard output the op id 7008 follows the time at the end of the line, which the file
  // format does not have. Store lines cut their times too, 12.9 to 12.
  EXPECT_NE(text.find("          9      7008\nCmPlTrAcE -> STORE_CMPL id        31 thread  1 hit_code  4 at          12\n"
                      "CmPlTrAcE -> STORE_MERGE id        32 thread  0 with id        31 thread  1 at          13\n"),
            std::string::npos)
      << text;
}

TEST_F(CmplTrace, SlotOfAnotherInstruction) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.write_cmpl_trace = 1;
  p.stdout_cmpl_trace = 1;
  p.cmpl_all = 1;
  // 605 % 600 is 5, so this fills the very slot that instruction 5 will look at.
  slot(0, 605).image = 9;
  EXPECT_EXIT(finish(0, 5, 77.5), testing::ExitedWithCode(1), "id 5 found id 605 in it spot at cmpl time 77\n");
  // With the conversion on, a slot of another instruction is no error: nothing is written, and the
  // slot must stay as it is for instruction 605.
  p.bc_plus8 = 1;
  testing::internal::CaptureStdout();
  finish(0, 5, 77.5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out->cmpl_trace_info[0][5].arch_id, 605);
  EXPECT_EQ(out->cmpl_trace_info[0][5].image, 9);
}

TEST_F(CmplTrace, ModeErrorsEndTheRun) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.stdout_cmpl_trace = 1;
  slot(0, 4);
  p.write_cmpl_trace = 4;
  EXPECT_EXIT(finish(0, 4, 1.0), testing::ExitedWithCode(1),
              "ERROR - a binary completion trace and stdout were selected but that make no sense.\n");
  // 2 is neither text (1) nor binary (4).
  p.write_cmpl_trace = 2;
  EXPECT_EXIT(finish(0, 4, 1.0), testing::ExitedWithCode(1), " write_cmpl_trace_mode = 2 \\? \n");
  EXPECT_EXIT(write_cmpl_trace_st_cmpl(1, 0, 0, 1.0), testing::ExitedWithCode(1),
              "ERROR: write_cmpl_trace_mode must == 1 when cmpl_trace_stores > 0\n");
  // The mode is now valid, so the call gets as far as the check for standard output.
  p.write_cmpl_trace = 1;
  p.stdout_cmpl_trace = 0;
  EXPECT_EXIT(write_cmpl_trace_st_merge(1, 0, 2, 0, 1.0), testing::ExitedWithCode(1),
              "ERROR: stdout_cmpl_tracee must == 1 when cmpl_trace_stores > 0\n");
}

}  // namespace
