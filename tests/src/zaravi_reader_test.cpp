/*
 * Feeds byte sequences to the trace reader and checks the decoded records, the running counters
 * and the handling of broken input. Tests that decode a trace load it into slot 0 with open_slot0
 * and pull records with next() or ZARAVI_FnextInstructionRecord until the result is no longer 0.
 * One record object is reused across those reads, so a test also shows what a read clears or
 * carries over. Cases that end the process, change the environment or use up the open slots run in
 * a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/zaravi.hpp"
#include "src/zaravi_persistent/persistent_data.hpp"
#include "tests/src/trace_fixture.hpp"

namespace {

using testing::HasSubstr;

// Gives 0 for a record, 1 at the end of the trace and -1 for rejected content. A file header comes
// back as a record of its own, whereas ZARAVI_FnextInstructionRecord reads on to the next
// instruction; both advance the same slot, so calls can be mixed.
int next(ZARAVI_RECORD& rec) { return ZARAVI_FnextRecord(0, &rec); }

TEST(ZaraviReader, WorkedExamplesMoveTheAddressToTargetOrSequential) {
  open_slot0(hex_section("reader.hex", "worked_examples"));
  ZARAVI_RECORD rec{};
  ASSERT_EQ(next(rec), 0);
  EXPECT_TRUE(rec.header.control.file_header_present);
  EXPECT_EQ(rec.file_header->version, 0x05090700u);
  // The header supplies the address of the first instruction, which is why the table below starts
  // at 0x1000.
  EXPECT_EQ(rec.file_header->iar, 0x1000u);

  struct Expected {
    std::uint32_t word;
    std::uint64_t iar;
    bool taken;
    bool node;
    bool next_ea;
    std::uint64_t offset;
  };
  // The taken branch at 0x1004 sends the next record to 0x2000. The branch at 0x2004 also carries
  // a next address but is not taken, so 0x2008 follows. Offsets show the sizes: the header fills
  // bytes 0 to 21, a plain record takes 6 bytes (28 - 22) and a branch record 17 (45 - 28).
  const Expected expected[] = {
      {0x38600001, 0x1000, false, false, false, 22}, {0x41820010, 0x1004, true, true, true, 28},
      {0x60000000, 0x2000, false, false, false, 45}, {0x41820040, 0x2004, false, true, true, 51},
      {0x60000000, 0x2008, false, false, false, 68},
  };
  std::uint64_t n = 0;
  for (const Expected& e : expected) {
    ++n;
    ASSERT_EQ(next(rec), 0) << "record " << n;
    const ZARAVI_CONTROL& c = rec.header.control;
    EXPECT_EQ(rec.header.instruction, e.word);
    EXPECT_EQ(rec.iar, e.iar);
    EXPECT_EQ(bool(c.iar_change_present), e.taken);
    EXPECT_EQ(bool(c.node_present), e.node);
    EXPECT_EQ(bool(c.termination_present), e.node);
    EXPECT_EQ(bool(c.next_instruction_EA_present), e.next_ea);
    if (e.node) {
      EXPECT_EQ(rec.termination_code, 0x80);
    }
    EXPECT_FALSE(rec.is_speculative);
    EXPECT_EQ(rec.file_offset, e.offset);
    // The header was record 1, so record numbers run one ahead of instruction numbers: the first
    // instruction is record 2 and instruction 1.
    EXPECT_EQ(rec.record_number, n + 1);
    EXPECT_EQ(rec.instruction_number, n);
    EXPECT_EQ(rec.correct_path_number, n);
  }
  EXPECT_EQ(next(rec), 1);
}

TEST(ZaraviReader, RecordsBetweenNodeAndTerminationAreSpeculative) {
  open_slot0(hex_section("reader.hex", "speculative"));
  ZARAVI_RECORD rec{};
  ASSERT_EQ(ZARAVI_FnextInstructionRecord(0, &rec), 0);
  struct Expected {
    std::uint64_t iar;
    bool speculative;
    std::uint64_t correct_path;
  };
  // Speculative records have their own addresses and do not advance the correct-path count, which
  // stays at 1 for 0x5000 and 0x5004. Afterwards the correct path continues from where it was
  // left: 0x1000 + 4 = 0x1004, with count 2.
  const Expected expected[] = {{0x1000, false, 1}, {0x5000, true, 1}, {0x5004, true, 1}, {0x1004, false, 2}};
  for (const Expected& e : expected) {
    // The first instruction was already read above, to get past any header, so the loop must not
    // read again for that row.
    if (e.iar != 0x1000) {
      ASSERT_EQ(next(rec), 0);
    }
    EXPECT_EQ(rec.iar, e.iar);
    EXPECT_EQ(rec.is_speculative, e.speculative);
    EXPECT_EQ(rec.correct_path_number, e.correct_path);
  }
}

TEST(ZaraviReader, DecodesFieldsAndRestoresTheCarriedByte) {
  open_slot0(hex_section("reader.hex", "fields"));
  ZARAVI_RECORD rec{};
  ASSERT_EQ(next(rec), 0);
  // A reference into rec, so after every further next() it shows the flags of the newest record.
  const ZARAVI_CONTROL& c = rec.header.control;
  EXPECT_EQ(rec.carried_byte, 0x5A);
  EXPECT_EQ(rec.data_address, 0x30001000u);
  const std::uint8_t vsid[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(rec.data_VSID, vsid, 7), 0);
  EXPECT_EQ(rec.data_RPN, 0xABCDEu);
  ASSERT_TRUE(c.data_present);
  ASSERT_EQ(rec.length, 4);
  // A 4-byte data block is an integer: host order in memory.
  std::uint32_t data;
  std::memcpy(&data, rec.data, 4);
  EXPECT_EQ(data, 0x11223344u);
  EXPECT_EQ(rec.extra_word, 0xDEADBEEFu);
  EXPECT_TRUE(c.data_page_size_present);
  EXPECT_EQ(rec.data_page_size, 12);
  EXPECT_EQ(rec.extra_byte11, 0x77);
  // This trace opens with an instruction and no header to give a start address, so addresses count
  // from 0.
  EXPECT_EQ(rec.iar, 0u);

  ASSERT_EQ(next(rec), 0);
  EXPECT_TRUE(c.carried_byte_present);
  EXPECT_EQ(rec.carried_byte, 0x5A);

  ASSERT_EQ(next(rec), 0);
  // The first record had both flags set in this same object, so the reader must clear them for a
  // record that has no data.
  EXPECT_FALSE(c.length_present);
  EXPECT_FALSE(c.data_present);

  ASSERT_EQ(next(rec), 0);
  // The fourth record is three sequential steps of 4 bytes from 0.
  EXPECT_EQ(rec.iar, 0xCu);
  EXPECT_EQ(rec.termination_code, 8);
  EXPECT_EQ(rec.next_instruction_EA, 0x4000u);
  EXPECT_EQ(rec.next_instruction_RPN, 0x1234u);
  EXPECT_EQ(rec.next_instruction_VSID[6], 0x10);
  EXPECT_EQ(next(rec), 1);
}

TEST(ZaraviReader, RegisterTraceWithoutVersionHasSixCounts) {
  open_slot0(hex_section("reader.hex", "regtrace_v0"));
  ZARAVI_RECORD rec{};
  ASSERT_EQ(next(rec), 0);
  ASSERT_EQ(rec.num_gprs_read, 2);
  EXPECT_EQ(rec.gprs_read[1].number, 4);
  EXPECT_EQ(rec.gprs_read[1].value, 0x44u);
  ASSERT_EQ(rec.num_fprs_read, 1);
  // The six-count layout leaves some register kinds out; vector and special-purpose reads must
  // then come out as 0 and not keep an old count.
  EXPECT_EQ(rec.num_vrs_read, 0);
  ASSERT_EQ(rec.num_vsrs_read, 1);
  EXPECT_EQ(rec.vsrs_read[0].number, 5);
  EXPECT_EQ(rec.vsrs_read[0].low, 0u);
  // 0x3FF0000000000000 is the double 1.0. It sits in the high half because the Power architecture
  // places floating-point register n in the upper doubleword of vector-scalar register n.
  EXPECT_EQ(rec.vsrs_read[0].high, 0x3FF0000000000000u);
  EXPECT_EQ(rec.num_sprs_read, 0);
  ASSERT_EQ(rec.num_gprs_written, 1);
  EXPECT_EQ(rec.gprs_written[0].value, 0x66u);
  EXPECT_EQ(next(rec), 1);
}

TEST(ZaraviReader, VectorScalarRegistersShowInTheVectorViews) {
  open_slot0(hex_section("reader.hex", "regtrace_v5"));
  ZARAVI_RECORD rec{};
  ASSERT_EQ(ZARAVI_FnextInstructionRecord(0, &rec), 0);
  ASSERT_EQ(rec.num_vsrs_read, 1);
  ASSERT_EQ(rec.num_vrs_read, 1);
  // Vector-scalar registers 32 to 63 are vector registers 0 to 31, so vector register 8 is another
  // view of vector-scalar register 40.
  EXPECT_EQ(rec.vrs_read[0].number, 8);
  EXPECT_EQ(rec.vrs_read[0].low, 1u);
  EXPECT_EQ(rec.vrs_read[0].high, 2u);
  ASSERT_EQ(rec.num_sprs_read, 1);
  EXPECT_EQ(rec.sprs_read[0].number, 256);
  ASSERT_EQ(rec.num_vsrs_written, 1);
  // In the vector-scalar list the register keeps its own number: 34 here, which is vector register
  // 2.
  EXPECT_EQ(rec.vsrs_written[0].number, 34);
  EXPECT_EQ(rec.vsrs_written[0].high, 4u);
  EXPECT_EQ(next(rec), 1);
}

TEST(ZaraviReader, PersistentHeadersDeclareSetAndInvalidate) {
  open_slot0(hex_section("reader.hex", "persistent"));
  ZARAVI_RECORD rec{};
  // The reader announces new declarations on stdout, so only the read that meets them is captured.
  testing::internal::CaptureStdout();
  ASSERT_EQ(next(rec), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Got new tag for index 1 : TASKS\nGot new description for index 1 : abc\n");
  // Bound once and used after later reads, so rec.persistent_data must go on referring to the same
  // table throughout the trace.
  ZARAVI_PERSISTENT_DATA& pd = *rec.persistent_data;
  // Declaring an index is not the same as giving it a value: it is defined at once but becomes
  // valid only when a later header sets it, here to 7, and stops being valid when another header
  // withdraws it.
  EXPECT_TRUE(pd.is_defined(TASKS));
  EXPECT_FALSE(pd.is_valid(TASKS));
  ASSERT_EQ(ZARAVI_FnextInstructionRecord(0, &rec), 0);
  ASSERT_TRUE(pd.is_valid(TASKS));
  EXPECT_EQ(pd.get_value(TASKS), 7u);
  EXPECT_EQ(pd.get_description(TASKS), "abc");
  ASSERT_EQ(ZARAVI_FnextInstructionRecord(0, &rec), 0);
  EXPECT_FALSE(pd.is_valid(TASKS));
  // Five records for two instructions: the other three are headers, which count as records only.
  EXPECT_EQ(rec.record_number, 5u);
  EXPECT_EQ(rec.instruction_number, 2u);
}

struct Rejection {
  // Names both the section of the hex file and the generated test, so it may contain only letters,
  // digits and underscores.
  const char* section;
  int result;
  const char* message;
  friend void PrintTo(const Rejection& r, std::ostream* os) { *os << r.section; }
};

class ZaraviReaderRejects : public testing::TestWithParam<Rejection> {};

TEST_P(ZaraviReaderRejects, BrokenInput) {
  const Rejection& r = GetParam();
  open_slot0(hex_section("reader_errors.hex", r.section));
  ZARAVI_RECORD rec{};
  testing::internal::CaptureStderr();
  int result;
  // Good records may come before the broken one, so reading goes on until the first nonzero
  // result.
  do {
    result = next(rec);
  } while (result == 0);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, r.result);
  EXPECT_THAT(errors, HasSubstr(r.message));
}

// Input cut off inside a record gives 1, as a normal end does, and differs only by its message;
// content that breaks a rule gives -1. Several rows sit just past a limit: node 64 when 63 is the
// last, or 33 register entries for 32 places. Messages are compared literally, spelling included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZaraviReaderRejects,
    testing::Values(
        Rejection{"end_in_control_word", 1, "PTRACE ERROR: fread() failed at src/zaravi:"},
        Rejection{"end_in_data_address", 1, "PTRACE ERROR: fread() failed at src/zaravi:"},
        Rejection{"end_in_instruction_word", 1, "PTRACE ERROR: fread() failed at src/zaravi:"},
        Rejection{"reserved_13", -1, "ZARAVI FATAL ERROR: Reserved bit 13 in control is not zero\n"},
        Rejection{"reserved_14", -1, "ZARAVI FATAL ERROR: Reserved bit 14 in contorl is not zero\n"},
        Rejection{"reserved_12_13", -1, "ZARAVI FATAL ERROR: Reserved bits 12-13 are not zero\n"},
        Rejection{"secondary_extender", -1, "ZARAVI FATAL ERROR: a secondary extender"},
        Rejection{"data_without_length", -1,
                  "ZARAVI FATAL ERROR: data_present is true, but length_present is false\n"},
        Rejection{"data_300", -1, "ZARAVI FATAL ERROR: not enough buffer space for data 300 > 256\n"},
        Rejection{"node_64", -1, "ZARAVI FATAL ERROR: node 64 is out of range"},
        Rejection{"termination_node_64", -1, "ZARAVI FATAL ERROR: node 64 is out of range"},
        Rejection{"taken_without_target", -1, "ZARAVI FATAL ERROR: taken branch point without next"},
        Rejection{"gpr_count_33", -1, "ZARAVI FATAL ERROR: 33 gprs_read entries exceed the capacity of 32"},
        Rejection{"persistent_index_224", -1,
                  "ZARAVI FATAL ERROR: damaged trace: record 1 at byte offset 0 names persistent-data index 224; "
                  "the largest is 2\n"},
        Rejection{"comment_length_0", -1, "ZARAVI FATAL ERROR: file header comment length is 0"},
        Rejection{"header_on_speculative_path", -1,
                  "ZARAVI FATAL ERROR: found file header on a speculative path\n"}),
    [](const testing::TestParamInfo<Rejection>& info) { return std::string(info.param.section); });

TEST(ZaraviReader, EndAtARecordBoundaryIsSilent) {
  open_slot0(hex_section("reader.hex", "worked_examples"));
  ZARAVI_RECORD rec{};
  testing::internal::CaptureStderr();
  while (next(rec) == 0) {
  }
  // The result at a clean end is 1, the same as for a truncated record, so the empty stderr is
  // what tells the two apart.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A record's instruction word read where the stream's window ends: the
// window holds all four bytes, three, two, one or none of them. `lead`
// records of seven bytes (a carried byte) before the six-byte plain records
// put the heads on every offset from the window's end.
TEST(ZaraviReader, InstructionWordsAcrossTheWindowsEnd) {
  // The extra 64 bytes leave room for about ten more records, so reading is also checked after the
  // window has been refilled.
  constexpr std::size_t kPastWindow = kZaraviWindowBytes + 64;
  // Each seven-byte record shifts the following heads by one against the six-byte grid, so leads 0
  // to 5 cover all six alignments. With lead 2 the heads are at 0, 7, 14, 20, 26 and so on.
  for (int lead = 0; lead < 6; ++lead) {
    Bytes bytes;
    std::vector<std::uint64_t> heads;
    for (std::uint32_t k = 0; bytes.size() < kPastWindow; ++k) {
      heads.push_back(bytes.size());
      // The record's index is part of its word, so bytes taken from the wrong place show up as a
      // wrong instruction and not as a plausible neighbour.
      const std::uint32_t word = 0x60000000u | k;
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
      const bool carried = static_cast<int>(k) < lead;
      // Two control bytes follow the word; 0x10 in the first announces the carried byte appended
      // next, giving 4 + 2 + 1 = 7 bytes instead of 6.
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(carried ? 0x10 : 0x00), 0x00});
      if (carried) bytes.push_back(0x5A);
    }
    open_slot0(bytes);
    ZARAVI_RECORD rec{};
    testing::internal::CaptureStderr();
    for (std::uint32_t k = 0; k < heads.size(); ++k) {
      ASSERT_EQ(next(rec), 0) << "lead " << lead << " record " << k;
      EXPECT_EQ(rec.header.instruction, 0x60000000u | k) << "lead " << lead << " record " << k;
      EXPECT_EQ(rec.file_offset, heads[k]) << "lead " << lead << " record " << k;
    }
    EXPECT_EQ(next(rec), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(ZaraviReaderDeathTest, TooNewVersionStopsWithStatus255) {
  // The override variable is removed first, as one set in the caller's environment would turn the
  // stop into a warning. Versions are printed in hex, so 0x05090700 appears as 5090700. Reaching
  // std::exit(0) would mean that the reader went on.
  EXPECT_EXIT(
      {
        unsetenv("ZARAVI_NO_ABORT_ON_VERSION");
        open_slot0(hex_section("reader.hex", "version6"));
        ZARAVI_RECORD rec{};
        next(rec);
        std::exit(0);
      },
      testing::ExitedWithCode(255),
      "ZARAVI READER FATAL ERROR: Reader is too old to read this trace.  Please upgrade\nTrace version is "
      "6000000\nReader version is 5090700\n");
}

TEST(ZaraviReaderDeathTest, VersionOverrideWarnsAndReadsTenCounts) {
  // Assertions made in the child would not reach the parent, so the checks are folded into the
  // exit status: 3 for success, 4 for failure. The final next() must find the end of the trace; a
  // wrong number of counts would leave the stream out of step with the records.
  EXPECT_EXIT(
      {
        setenv("ZARAVI_NO_ABORT_ON_VERSION", "1", 1);
        open_slot0(hex_section("reader.hex", "version6"));
        ZARAVI_RECORD rec{};
        bool ok = ZARAVI_FnextInstructionRecord(0, &rec) == 0 && rec.num_gprs_read == 1 &&
                  rec.gprs_read[0].value == 0x77 && next(rec) == 1;
        std::exit(ok ? 3 : 4);
      },
      testing::ExitedWithCode(3), "ZARAVI READER WARNING: Reader is too old to read this trace.  Please upgrade\n");
}

TEST(ZaraviReaderDeathTest, ThirtyThirdOpenFails) {
  // Descriptors come out as 0 to 31 in order and are never closed, so the child keeps the full
  // table away from other tests. The next open must return -1 and not reuse a slot.
  EXPECT_EXIT(
      {
        for (int i = 0; i < ZARAVI_MAX_FILES; ++i)
          if (ZARAVI_Fopen_fp(std::tmpfile()) != i) std::exit(4);
        std::exit(ZARAVI_Fopen_fp(std::tmpfile()) == -1 ? 3 : 4);
      },
      testing::ExitedWithCode(3), "ERROR: can not open more files, max of 32 is reached.\n");
}

TEST(ZaraviReader, MissingFileFailsToOpen) {
  testing::internal::CaptureStderr();
  // This call reports failure as 1, unlike ZARAVI_Fopen_fp, which returns -1. The match stops at
  // the opening parenthesis and leaves the text after it unchecked.
  EXPECT_EQ(_ZARAVI_Open("testdata/trace/no-such-trace", ZARAVI_READ, 0), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("ERROR: could not open file testdata/trace/no-such-trace for reading ("));
}

}  // namespace
