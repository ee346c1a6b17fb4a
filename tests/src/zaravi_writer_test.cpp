/*
 * Checks the trace writer byte for byte: headers and records are filled by hand, written, and the
 * resulting bytes compared with literals or hex fixtures. The fixture opens a temporary file for
 * writing before a test and closes the writer after it; the write calls take no handle, so they
 * rely on that open. Death tests open their own stream inside the statement under test. The last
 * test goes through a named file instead and compares it whole with a stored trace.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "src/zaravi/zaravi.hpp"
#include "src/zaravi_persistent/persistent_data.hpp"
#include "tests/src/sample_records.hpp"
#include "tests/src/trace_fixture.hpp"

namespace {

// Collects what the writer puts on slot 0.
class WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    ASSERT_EQ(_ZARAVI_Open_fp(out_, ZARAVI_WRITE, 0), 0);
  }
  void TearDown() override { ZARAVI_Close(); }

  // The flush comes first so that the position and the read cover buffered bytes. The write
  // position gives the size, and the final seek puts it back at the end, so a test may go on
  // writing or call this again.
  Bytes written() {
    std::fflush(out_);
    Bytes bytes(static_cast<std::size_t>(std::ftell(out_)));
    std::rewind(out_);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), out_), bytes.size());
    std::fseek(out_, 0, SEEK_END);
    return bytes;
  }

  std::FILE* out_ = nullptr;
};

// A branch that is not taken still carries its target as the next address; only iar_change_present
// differs.
ZARAVI_RECORD branch(std::uint32_t word, bool taken, std::uint64_t target) {
  ZARAVI_RECORD rec{};
  rec.header.instruction = word;
  ZARAVI_CONTROL& c = rec.header.control;
  c.iar_change_present = taken;
  c.node_present = c.termination_present = c.next_instruction_EA_present = 1;
  rec.termination_code = 0x80;
  rec.next_instruction_EA = target;
  return rec;
}

ZARAVI_RECORD plain(std::uint32_t word) {
  ZARAVI_RECORD rec{};
  rec.header.instruction = word;
  return rec;
}

TEST_F(WriterTest, WritesTheWorkedExamplesByteForByte) {
  ZARAVI_FILE_HDR hdr{};
  hdr.control.iar_is_present = 1;
  hdr.iar = 0x1000;
  ZARAVI_WriteFileHeader(&hdr);
  ZARAVI_RECORD records[] = {plain(0x38600001), branch(0x41820010, true, 0x2000), plain(0x60000000),
                             branch(0x41820040, false, 0x3000), plain(0x60000000)};
  for (ZARAVI_RECORD& rec : records) ZARAVI_WriteRecord(&rec);
  EXPECT_EQ(written(), hex_section("reader.hex", "worked_examples"));
}

TEST_F(WriterTest, LengthAbove255UsesTheNinthBit) {
  std::uint8_t data[300] = {};
  data[299] = 0xEE;
  ZARAVI_RECORD rec = plain(0x7C0005AA);
  rec.header.control.length_present = rec.header.control.data_present = 1;
  rec.length = 300;
  rec.data = data;
  ZARAVI_WriteRecord(&rec);
  Bytes bytes = written();
  // Instruction 4, control 2, extender 2, length 1, data 300. The length 300 is 0x12C: 0x2C goes
  // into the length byte and the remaining high bit into the extender.
  ASSERT_EQ(bytes.size(), 4u + 2 + 2 + 1 + 300);
  EXPECT_EQ(bytes[4], 0x01);  // control: length, data, extender
  EXPECT_EQ(bytes[5], 0x81);
  EXPECT_EQ(bytes[6], 0x04);  // extender: length_msb
  EXPECT_EQ(bytes[7], 0x00);
  EXPECT_EQ(bytes[8], 0x2C);
  EXPECT_EQ(bytes.back(), 0xEE);
}

TEST_F(WriterTest, RepeatedCarriedByteIsWrittenOnce) {
  ZARAVI_RECORD first = plain(0x60000000);
  first.header.control.carried_byte_present = 1;
  first.carried_byte = 7;
  // Copied before the first write, so both records ask for the carried byte; the second still
  // comes out with control 0, 0 and no byte after it.
  ZARAVI_RECORD second = first;
  ZARAVI_WriteRecord(&first);
  ZARAVI_WriteRecord(&second);
  EXPECT_EQ(written(), (Bytes{0x60, 0, 0, 0, 0x10, 0, 7, 0x60, 0, 0, 0, 0, 0}));
}

TEST_F(WriterTest, OnlyTheFirstHeaderGetsTheVersion) {
  ZARAVI_FILE_HDR first{};
  ZARAVI_FILE_HDR second{};
  ZARAVI_WriteFileHeader(&first);
  ZARAVI_WriteFileHeader(&second);
  // The first header takes 14 bytes, with control 0x40, 0 and the version 5, 9, 7, 0; the second
  // takes 10, with control 0, 0.
  EXPECT_EQ(written(), (Bytes{0, 0, 0, 0, 0, 1, 0, 2, 0x40, 0, 5, 9, 7, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0}));
}

TEST_F(WriterTest, CommentLosesItsTerminatingZero) {
  std::uint8_t text[] = "abc";
  ZARAVI_FILE_HDR hdr{};
  hdr.control.comment_is_present = 1;
  hdr.comment = text;
  hdr.comment_length = 4;
  ZARAVI_WriteFileHeader(&hdr);
  Bytes bytes = written();
  // A first header without other fields is 14 bytes, so the comment starts there: a two-byte
  // length, high byte first, then the text. The given length 4 counts the zero, the written 3 does
  // not.
  EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.end()), (Bytes{0, 3, 'a', 'b', 'c'}));
}

TEST_F(WriterTest, DeclarationHeaderCarriesTagAndDescriptionButNoValue) {
  ZARAVI_FILE_HDR hdr = annotation_declare("unused", TASKS, "abc", 8);
  ZARAVI_WriteFileHeader(&hdr);
  delete[] hdr.comment;
  delete[] hdr.app_spec_data;
  // The reader's declaration fixture is exactly this header.
  Bytes declaration = hex_section("reader.hex", "persistent");
  // Cuts the fixture section to the number of bytes written, so just its beginning is compared.
  declaration.resize(written().size());
  EXPECT_EQ(written(), declaration);
}

// The statement runs in a child process. Its closing exit(0) is reached only if the writer accepts
// the record, and then fails the expected code 255. 511 is the largest value nine bits hold.
TEST(WriterDeathTest, LengthOf512Stops) {
  EXPECT_EXIT(
      {
        _ZARAVI_Open_fp(std::tmpfile(), ZARAVI_WRITE, 0);
        ZARAVI_RECORD rec = plain(0x60000000);
        rec.header.control.length_present = 1;
        rec.length = 512;
        ZARAVI_WriteRecord(&rec);
        std::exit(0);
      },
      testing::ExitedWithCode(255), "ERROR: maximum value of length field is 511\n");
}

TEST(WriterDeathTest, RecordBreakingTheRulesStops) {
  EXPECT_EXIT(
      {
        _ZARAVI_Open_fp(std::tmpfile(), ZARAVI_WRITE, 0);
        ZARAVI_RECORD rec = plain(0x60000000);
        rec.header.control.data_present = 1;
        ZARAVI_WriteRecord(&rec);
        std::exit(0);
      },
      testing::ExitedWithCode(255), "ZARAVI FATAL ERROR: record to write breaks the format: data without a length");
}

// Writes to /dev/full fail for lack of space, but a buffered stream may notice only when flushed,
// hence the close before exit(0).
TEST(WriterDeathTest, FailedWriteStops) {
  EXPECT_EXIT(
      {
        _ZARAVI_Open_fp(std::fopen("/dev/full", "w"), ZARAVI_WRITE, 0);
        ZARAVI_FILE_HDR hdr{};
        ZARAVI_WriteFileHeader(&hdr);
        ZARAVI_Close();
        std::exit(0);
      },
      testing::ExitedWithCode(255), "PTRACE ERROR: fwrite\\(\\) failed at src/zaravi:");
}

// The shipped mixed trace is the writer's output for the sample records.
TEST(MixedTrace, WriterOutputMatchesTheShippedTrace) {
  const std::string path = scratch_path("mixed.zt");
  ASSERT_EQ(ZARAVI_Open(path.c_str(), ZARAVI_WRITE), 0);
  for (SampleEntry& e : sample_entries()) {
    if (e.header)
      ZARAVI_WriteFileHeader(&e.hdr);
    else
      ZARAVI_WriteRecord(&e.rec);
  }
  // Closed before the comparison, so that the file is complete when read back.
  ZARAVI_Close();
  EXPECT_EQ(read_file(path), read_file("testdata/trace/mixed.zt"));
  std::remove(path.c_str());
}

}  // namespace
