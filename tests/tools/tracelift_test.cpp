/*
 * Runs the two converters as child processes and checks their exit status, their error text and
 * the records the zaravi reader finds in their output. Input is built record by record as ktrace
 * bytes, piped through the tool, and its output decoded into a list that the tests compare. The
 * reader keeps its open trace as global state, so a trace is closed before the next one is opened.
 * In these tests tracelift ends with 2 when the input runs out before -Stop, 0 when -Stop is
 * reached, and 1 for a refusal, a failure or the help text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "src/zaravi/zaravi.hpp"
#include "tests/tools/run_tool.hpp"

namespace {

using testing::HasSubstr;

// Builds one 16-byte ktrace record: the instruction word, two zero bytes, the address, the count
// and a final zero byte, with word and address big-endian. The resize cuts the second word to its
// first two bytes, which puts the address at offset 6.
Bytes krec(std::uint32_t word, std::uint64_t address, std::uint8_t count) {
  Bytes rec = words({word, 0});
  rec.resize(6);
  for (int shift = 56; shift >= 0; shift -= 8) rec.push_back(static_cast<std::uint8_t>(address >> shift));
  rec.push_back(count);
  rec.push_back(0);
  return rec;
}

Bytes join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The records of a zaravi output, file headers included.
std::vector<ZARAVI_RECORD> records_of(const Bytes& trace) {
  std::vector<ZARAVI_RECORD> records;
  // A run that wrote nothing gives an empty list without opening the reader, so callers can test
  // the size alone.
  if (trace.empty()) return records;
  open_slot0(trace);
  ZARAVI_RECORD rec{};
  int result;
  while ((result = ZARAVI_FnextRecord(0, &rec)) == 0) records.push_back(rec);
  // The loop stops at any nonzero result. The end of the trace is 1, so another code fails here
  // instead of passing as a shorter trace.
  EXPECT_EQ(result, 1);
  ZARAVI_Close();
  return records;
}

TEST(Tracelift, EmptyInputWritesOnlyTheHeader) {
  ToolRun run = run_tool(TRACELIFT_PATH, {}, {});
  EXPECT_EQ(run.status, 2);
  std::vector<ZARAVI_RECORD> records = records_of(run.out);
  ASSERT_EQ(records.size(), 1u);
  const ZARAVI_FILE_HDR& hdr = *records[0].file_header;
  EXPECT_TRUE(hdr.control.aux_word_is_present && hdr.control.version_is_present);
  // No -IAR_ option was given, so the header carries no start address; RecordKinds passes two of
  // them and finds one.
  EXPECT_FALSE(hdr.control.iar_is_present);
  EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(hdr.comment), "Zaravi created from ktrace on ", 30), 0);
}

// The comment is text: it ends at the comment file's first zero byte.
TEST(Tracelift, TheCommentEndsAtItsFirstZeroByte) {
  const std::string path = testing::TempDir() + "tracelift_comment.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The count of 3 matters: the zero byte lies inside the data, and y after it must not reach the
  // header.
  std::fwrite("x\0y", 1, 3, f);
  std::fclose(f);
  ToolRun run = run_tool(TRACELIFT_PATH, {"-CommentFile", path}, {});
  EXPECT_EQ(run.status, 2);
  std::vector<ZARAVI_RECORD> records = records_of(run.out);
  ASSERT_EQ(records.size(), 1u);
  const ZARAVI_FILE_HDR& hdr = *records[0].file_header;
  // Built with the stored length, since a plain C string would stop at the first zero byte and
  // hide anything behind it.
  const std::string comment(reinterpret_cast<const char*>(hdr.comment), hdr.comment_length);
  // The reader ends the text with its own zero byte.
  EXPECT_EQ(comment.find('\0'), comment.size() - 1) << comment;
  // The file's text follows the generated text on a line of its own. The explicit 3 keeps the zero
  // byte in the expected string.
  EXPECT_EQ(comment.substr(comment.size() - 3), std::string("\nx\0", 3));
}

// Records count from 1, so -Start 3 has to skip two. One record is too few: status 1 and not even
// a header. Exactly two leave an empty window, which is no error: a header alone and status 2.
TEST(Tracelift, StartSkipsRecordsOfAnyKind) {
  const Bytes two = join({krec(0x00060001, 0, 0), krec(0x60000000, 0, 0)});
  ToolRun short_input = run_tool(TRACELIFT_PATH, {"-Start", "3"}, krec(0x60000000, 0, 0));
  EXPECT_EQ(short_input.status, 1);
  EXPECT_TRUE(short_input.out.empty());
  ToolRun exact = run_tool(TRACELIFT_PATH, {"-Start", "3"}, two);
  EXPECT_EQ(exact.status, 2);
  EXPECT_EQ(records_of(exact.out).size(), 1u);
}

TEST(Tracelift, StopEndsTheWindow) {
  ToolRun run = run_tool(TRACELIFT_PATH, {"-Stop", "2"},
                         join({krec(0x60000001, 0, 0), krec(0x60000002, 0, 0), krec(0x60000003, 0, 0)}));
  EXPECT_EQ(run.status, 0);
  std::vector<ZARAVI_RECORD> records = records_of(run.out);
  // The header plus input records 1 and 2: -Stop is inclusive, and the third record is left out.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].header.instruction, 0x60000002u);
}

TEST(Tracelift, RecordKinds) {
  ToolRun run = run_tool(TRACELIFT_PATH, {"-IAR_EAleft", "1", "-IAR_EAright", "0x100"},
                         join({krec(0x48000100, 0x200, 1), krec(0x80610008, 0x30001000, 8),
                               krec(0x60000000, 0xFFFFFFFFFFFFFFFF, 0), krec(0x7C0002AC, 0x12340000ABCD0000, 0)}));
  EXPECT_EQ(run.status, 2);
  std::vector<ZARAVI_RECORD> records = records_of(run.out);
  ASSERT_EQ(records.size(), 5u);
  // The left option fills the upper 32 bits and the right one the lower: 1 and 0x100 give
  // 0x0000000100000100.
  EXPECT_EQ(records[0].file_header->iar, 0x0000000100000100u);
  const ZARAVI_RECORD& branch = records[1];
  EXPECT_TRUE(branch.header.control.iar_change_present && branch.header.control.node_present &&
              branch.header.control.termination_present);
  EXPECT_EQ(branch.termination_code, 128);
  // For a branch, the address field of the ktrace record is the target, here 0x200.
  EXPECT_EQ(branch.next_instruction_EA, 0x200u);
  const ZARAVI_RECORD& load = records[2];
  EXPECT_TRUE(load.header.control.data_address_present);
  EXPECT_EQ(load.data_address, 0x30001000u);
  // The length comes from the record's count: the word is a load of 4 bytes, yet the 8 given to
  // krec comes back.
  EXPECT_EQ(load.length, 8);
  // An address of all ones with count 0 gives no data address.
  EXPECT_FALSE(records[3].header.control.data_address_present);
  // Data stream touch: the descriptor becomes 4 data bytes.
  const ZARAVI_RECORD& touch = records[4];
  // The 64-bit address field is split here: the low word 0xABCD0000 is the data address, the high
  // word 0x12340000 the descriptor.
  EXPECT_EQ(touch.data_address, 0xABCD0000u);
  ASSERT_TRUE(touch.header.control.data_present);
  std::uint32_t descriptor;
  std::memcpy(&descriptor, touch.data, 4);
  // The data bytes are in big-endian order: 12 34 00 00 loads as 0x00003412 on a little-endian
  // host and needs the swap.
  EXPECT_EQ(__builtin_bswap32(descriptor), 0x12340000u);
}

struct BadLine {
  std::vector<std::string> args;
  // The first line of the error text with its newline; the test appends the closing line that all
  // cases share.
  std::string message;
  friend void PrintTo(const BadLine& b, std::ostream* os) { *os << b.message; }
};

class TraceliftRefuses : public testing::TestWithParam<BadLine> {};

TEST_P(TraceliftRefuses, TheCommandLine) {
  ToolRun run = run_tool(TRACELIFT_PATH, GetParam().args, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GetParam().message + "Halting due to command-line parameter error\n");
  // Even empty input normally yields a header, so no output at all shows that the arguments are
  // checked before anything is written.
  EXPECT_TRUE(run.out.empty());
}

// 4294967297 is 2^32 + 1 and would be 1, a valid -Start, if it were cut to 32 bits before the
// range check. The name of 100 characters is the shortest one over the limit of 99.
INSTANTIATE_TEST_SUITE_P(Cases, TraceliftRefuses,
                         testing::Values(BadLine{{"-Start", "0"}, "-Start=0 value out of range\n"},
                                         BadLine{{"-Stop", "x"}, "non-numeric value for -Stop=x\n"},
                                         BadLine{{"-Start", "5", "-Stop", "2"},
                                                 "-Stop(2) should not be less than -Start(5)\n"},
                                         BadLine{{"-Start"}, "Need value for last parameter\n"},
                                         BadLine{{"-Begin", "1"}, "Undefined parameter '-Begin'\n"},
                                         // Numbers are taken whole: no wrap, no partial number, no sign.
                                         BadLine{{"-Start", "4294967297"}, "-Start=4294967297 value out of range\n"},
                                         BadLine{{"-Stop", "12abc"}, "non-numeric value for -Stop=12abc\n"},
                                         BadLine{{"-IAR_RPN", "-1"}, "non-numeric value for -IAR_RPN=-1\n"},
                                         BadLine{{"-CommentFile", std::string(100, 'c')},
                                                 "-CommentFile name longer than 99 characters: " +
                                                     std::string(100, 'c') + "\n"}));

// Input that is not a whole ktrace stream, and a comment file that is a directory.
struct BadInput {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::vector<std::string> args;
  std::string stdin_path;  // empty: the bytes below
  Bytes input;
  // Has to occur somewhere in the error text; unlike in BadLine, the whole text is not compared.
  std::string message;
  friend void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }
};

class TraceliftStops : public testing::TestWithParam<BadInput> {};

TEST_P(TraceliftStops, WithItsMessageAndStatusOne) {
  const BadInput& c = GetParam();
  ToolRun run = c.stdin_path.empty() ? run_tool(TRACELIFT_PATH, c.args, c.input)
                                     : run_tool_reading(TRACELIFT_PATH, c.args, c.stdin_path);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr(c.message));
}

// The partial case has one whole record of 16 bytes and then 9 more, so record 2 is the one
// reported. The unreadable case opens a directory as standard input, which succeeds, and the first
// read then fails. The testdata paths are relative, so the tests depend on the working directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceliftStops,
    testing::Values(
        BadInput{"input_ends_before_start", {"-Start", "3"}, "", krec(0x60000000, 0, 0),
                 "Input ended after 1 of the 2 records before -Start\n"},
        BadInput{"partial_trailing_record", {}, "", join({krec(0x60000000, 0, 0), Bytes(9, 0)}),
                 "Input ended inside ktrace record 2 or could not be read (a partial record)\n"},
        BadInput{"unreadable_input", {}, "testdata/trace", {},
                 "Input ended inside ktrace record 1 or could not be read (Is a directory)\n"},
        BadInput{"comment_file_is_a_directory", {"-CommentFile", "testdata/trace"}, "", {},
                 "Could not read comment file testdata/trace\n"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(Tracelift, HelpAndMissingCommentFileExit1) {
  ToolRun help = run_tool(TRACELIFT_PATH, {"-h"}, {});
  EXPECT_EQ(help.status, 1);
  const std::string text(help.out.begin(), help.out.end());
  // The value in brackets is the default: 2^32 - 1, so without -Stop a run normally ends with its
  // input.
  EXPECT_THAT(text, HasSubstr("-Stop: Last instruction to output (4294967295)\n"));
  EXPECT_THAT(text, HasSubstr("-CommentFile: File containing comments for Zaravi header; specify 'none' for no file (none)\n"));
  ToolRun comment = run_tool(TRACELIFT_PATH, {"-CommentFile", "testdata/trace/none.txt"}, {});
  EXPECT_EQ(comment.status, 1);
  EXPECT_EQ(comment.err, "Could not open comment file testdata/trace/none.txt\n");
}

// ff words through traceprep and tracelift, then the reader: every record.
TEST(ConverterPipeline, SampleReachesTheReaderRecordByRecord) {
  ToolRun prep = run_tool(TRACEPREP_PATH, {"testdata/trace/sample.ff"}, {});
  ASSERT_EQ(prep.status, 0);
  // The option gives the address of the first instruction; the later ones follow from the
  // instructions and branches.
  ToolRun lift = run_tool(TRACELIFT_PATH, {"-IAR_EAright", "0x100"}, prep.out);
  ASSERT_EQ(lift.status, 2);
  struct Expected {
    std::uint32_t word;  // 0 for a file header
    std::uint64_t iar;
    std::uint64_t data_address;  // 0: none
    std::uint16_t length;        // 0: none
    int branch;                  // -1 none, 0 not taken, 1 taken
    std::uint64_t target;
  };
  // Addresses advance by 4 until a taken branch: 0x110 + 0x100 gives 0x210, which holds across the
  // file header that follows. After the last header they go on at 0x400. The row at 0x400 has a
  // data address but no length, so the two are checked apart.
  const Expected expected[] = {
      {0, 0, 0, 0, -1, 0},
      {0, 0, 0, 0, -1, 0},
      {0x38600001, 0x100, 0, 0, -1, 0},
      {0x80610008, 0x104, 0x30001000, 4, -1, 0},
      {0x90610010, 0x108, 0xABCDEF0002000, 4, -1, 0},
      {0x41820010, 0x10C, 0, 0, 0, 0},
      {0x48000100, 0x110, 0, 0, 1, 0x210},
      {0, 0, 0, 0, -1, 0},
      {0x7C0004AC, 0x210, 0, 0, -1, 0},
      {0, 0, 0, 0, -1, 0},
      {0x7C01122C, 0x400, 0xABCDEF0003000, 0, -1, 0},
      {0x7C60042A, 0x404, 0xABCDEF0004000, 12, -1, 0},
  };
  // The stored trace must satisfy the same table as the fresh output, so a deliberate change of
  // the records needs both the table and sample.zt updated.
  for (const Bytes& trace : {lift.out, read_file("testdata/trace/sample.zt")}) {
    std::vector<ZARAVI_RECORD> records = records_of(trace);
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      const ZARAVI_RECORD& r = records[i];
      const Expected& e = expected[i];
      // Stops the test on a mismatch, because the fields compared below have no meaning for a file
      // header.
      ASSERT_EQ(bool(r.header.control.file_header_present), e.word == 0);
      if (e.word == 0) continue;
      const ZARAVI_CONTROL& c = r.header.control;
      EXPECT_EQ(r.header.instruction, e.word);
      EXPECT_EQ(r.iar, e.iar);
      EXPECT_EQ(bool(c.data_address_present), e.data_address != 0);
      if (e.data_address != 0) {
        EXPECT_EQ(r.data_address, e.data_address);
      }
      EXPECT_EQ(bool(c.length_present), e.length != 0);
      if (e.length != 0) {
        EXPECT_EQ(r.length, e.length);
      }
      // Both branch outcomes set the node flag, but only a taken one adds an address change: the
      // row at 0x10C has the first alone, the row at 0x110 both.
      EXPECT_EQ(bool(c.node_present), e.branch >= 0);
      EXPECT_EQ(bool(c.iar_change_present), e.branch == 1);
      if (e.branch == 1) {
        EXPECT_EQ(r.next_instruction_EA, e.target);
      }
    }
  }
}

TEST(ConverterPipeline, CompressedSampleMatchesThePlainOne) {
  std::vector<Bytes> plain;
  // The uncompressed file comes first because entry 0 is the reference for the other two.
  for (const char* name : {"testdata/trace/sample.zt", "testdata/trace/sample.zt.gz", "testdata/trace/sample.zt.bz2"}) {
    ASSERT_EQ(_ZARAVI_Open(name, ZARAVI_READ, 0), 0);
    ZARAVI_RECORD rec{};
    Bytes words_read;
    // Collects the low 32 bits of each instruction address, highest byte first; despite the name
    // no instruction words are kept, and data addresses are not compared.
    while (ZARAVI_NextInstructionRecord(&rec) == 0)
      for (int shift = 24; shift >= 0; shift -= 8) words_read.push_back(static_cast<std::uint8_t>(rec.iar >> shift));
    EXPECT_EQ(ZARAVI_Close(), 0);
    plain.push_back(words_read);
  }
  EXPECT_EQ(plain[1], plain[0]);
  EXPECT_EQ(plain[2], plain[0]);
}

}  // namespace
