#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/tools/run_tool.hpp"

namespace {

using testing::HasSubstr;

ToolRun traceprep(const std::vector<std::uint32_t>& input, const std::vector<std::string>& args = {}) {
  return run_tool(TRACEPREP_PATH, args, words(input));
}

// One 16-byte ktrace record.
Bytes krec(std::uint32_t word, const std::vector<std::uint8_t>& addr, std::uint8_t count) {
  Bytes rec = words({word});
  rec.insert(rec.end(), addr.begin(), addr.end());
  rec.resize(14, 0);
  rec.push_back(count);
  rec.push_back(0);
  return rec;
}

Bytes iar_record(std::uint32_t address) {
  Bytes rec = words({0x00060001, address});
  rec.resize(16, 0);
  return rec;
}

Bytes join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(Traceprep, OneWordGivesOneIarRecord) {
  ToolRun run = traceprep({0x10000000});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, iar_record(0x10000000));
}

TEST(Traceprep, LoadAddressGoesThroughTheSegmentRegister) {
  ToolRun run = traceprep({0x100, 0x80610008, 0x30001000, 1, 0x30ABCDEF, 0x80610008, 0x30001000});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, join({iar_record(0x100), krec(0x80610008, {0, 0, 0, 0, 0, 0, 0x30, 0, 0x10, 0}, 4),
                           krec(0x80610008, {0, 0, 0, 0x0A, 0xBC, 0xDE, 0xF0, 0, 0x10, 0}, 4)}));
}

TEST(Traceprep, BranchTakenUnlessItFallsThrough) {
  ToolRun run = traceprep({0x100, 0x41820010, 0x104, 0x41820010, 0x200, 0x48000100, 0x204});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, join({iar_record(0x100), krec(0x41820010, {}, 0),
                           krec(0x41820010, {0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0}, 1),
                           // unconditional: taken even to the sequential address
                           krec(0x48000100, {0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x04}, 1)}));
}

// A conditional branch to the next address in segment 3, once segment
// register 3 holds 0xABCDEF: the instruction VSID is taken from the segment
// registers as the control words before the instruction leave them, and only
// when an IAR word came among them.
struct SegmentCase {
  const char* name;
  std::vector<std::uint32_t> input;
  Bytes out;
  friend void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }
};

class TraceprepInstructionVsid : public testing::TestWithParam<SegmentCase> {};

TEST_P(TraceprepInstructionVsid, FollowsTheControlWords) {
  ToolRun run = traceprep(GetParam().input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceprepInstructionVsid,
    testing::Values(
        SegmentCase{"segment_written_after_the_address",
                    {0x10000000, 0x00060001, 0x30000100, 1, 0x30ABCDEF, 0x40820010, 0x30000104},
                    join({iar_record(0x10000000), iar_record(0x30000100), krec(0x40820010, {}, 0)})},
        SegmentCase{"segment_written_before_the_address",
                    {0x10000000, 1, 0x30ABCDEF, 0x00060001, 0x30000100, 0x40820010, 0x30000104},
                    join({iar_record(0x10000000), iar_record(0x30000100), krec(0x40820010, {}, 0)})},
        SegmentCase{"segment_untouched",
                    {0x10000000, 0x00060001, 0x30000100, 0x40820010, 0x30000104},
                    join({iar_record(0x10000000), iar_record(0x30000100), krec(0x40820010, {}, 0)})},
        // Without an IAR word the instruction keeps the VSID it had: the
        // target's new one makes the branch taken.
        SegmentCase{"segment_written_without_an_address",
                    {0x30000100, 1, 0x30ABCDEF, 0x40820010, 0x30000104},
                    join({iar_record(0x30000100),
                          krec(0x40820010, {0, 0, 0, 0x0A, 0xBC, 0xDE, 0xF0, 0, 0x01, 0x04}, 1)})}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

TEST(Traceprep, WindowSelectsInstructionRecordsOnly) {
  ToolRun run = traceprep({0x100, 0x60000001, 0x60000002, 0x00060001, 0x400, 0x60000003, 0x60000004, 0x60000005,
                           0x60000006},
                          {"-F3", "-L5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, join({iar_record(0x100), iar_record(0x400), krec(0x60000003, {}, 0), krec(0x60000004, {}, 0),
                           krec(0x60000005, {}, 0)}));
}

TEST(Traceprep, SignalRecordCarriesBothValues) {
  ToolRun run = traceprep({0x100, 0x00310002, 5, 6});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Bytes(run.out.begin() + 16, run.out.end()), krec(0x00310002, {0, 0, 0, 5, 0, 0, 0, 6}, 0));
}

struct Failure {
  std::vector<std::uint32_t> input;
  std::vector<std::string> args;
  int status;
  const char* message;
  friend void PrintTo(const Failure& f, std::ostream* os) { *os << f.message; }
};

class TraceprepFails : public testing::TestWithParam<Failure> {};

TEST_P(TraceprepFails, WithItsMessageAndStatus) {
  ToolRun run = traceprep(GetParam().input, GetParam().args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_THAT(run.err, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceprepFails,
    testing::Values(
        Failure{{0x100}, {"-L2", "-F5"}, 1, "ERROR: last_instr_num (2) < first_instr_num (5)\n"},
        Failure{{}, {"a", "b", "c"}, 1, "ERROR: Too many files specified\n"},
        Failure{{}, {"testdata/trace/none.ff"}, 1, "ERROR: Can not open 'testdata/trace/none.ff'\n"},
        Failure{{}, {}, 2, "ERROR in reading input on first read.\n"},
        Failure{{0x100, 1}, {}, 2, "ERROR in reading word 3. Expected Seg Reginfo.\n"},
        Failure{{0x100, 0x00200002}, {}, 2, "ERROR in reading word 3. Expected sig numinfo.\n"},
        Failure{{0x100, 0x00200002, 1}, {}, 2, "ERROR in reading word 4. Expected sig valinfo.\n"},
        Failure{{0x100, 0x80610008}, {}, 2, "ERROR in reading word 3. Expected data addr.\n"},
        Failure{{0x100, 0x7C60042A, 0x1000}, {}, 2, "ERROR in reading word 4. Expected numb bytes.\n"},
        Failure{{0x100, 0x04000000}, {}, 0, "Unknown instr. with op: 1 on word 2.  Complete instr=04000000\n"},
        Failure{{0x100, 0x7C000000 | (1 << 1)}, {}, 0, "Unknown instr. with op: 31 and opext: 1 on word 2.\n"},
        Failure{{0x100}, {"help"}, 0, "traceprep {[help][-Ffirst_instr_num][-Llast_instr_num][inputfile [outputfile]]}\n"},
        // Instruction numbers are taken whole.
        Failure{{0x100}, {"-Fabc"}, 1, "ERROR: -F needs an instruction number from 0 to 4294967295, not 'abc'\n"},
        Failure{{0x100}, {"-F-1"}, 1, "ERROR: -F needs an instruction number from 0 to 4294967295, not '-1'\n"},
        Failure{{0x100}, {"-L4294967296"}, 1,
                "ERROR: -L needs an instruction number from 0 to 4294967295, not '4294967296'\n"}));

// Opening the output would empty the input: refused, and the input stays.
TEST(Traceprep, RefusesAnOutputThatIsTheInput) {
  const std::string path = scratch_path("same.ff");
  write_file(path, words({0x100, 0x60000000}));
  ToolRun run = traceprep({}, {path, path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ERROR: output file '" + path + "' is the input file\n");
  EXPECT_EQ(read_file(path), words({0x100, 0x60000000}));
  std::remove(path.c_str());
}

TEST(Traceprep, BranchWithoutTargetAtTheEndIsAQuietEnd) {
  ToolRun run = traceprep({0x100, 0x41820010});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, iar_record(0x100));
  EXPECT_EQ(run.err, "");
}

TEST(Traceprep, ConvertsTheShippedSample) {
  ToolRun run = run_tool(TRACEPREP_PATH, {"testdata/trace/sample.ff"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, read_file("testdata/trace/sample.kt"));
}

}  // namespace
