#include "kernel/pipeview/pipeview.hpp"

#include "kernel/pipeview/record_kinds.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A stream written into a fresh directory; bytes() closes it and reads it back.
class PipeStream : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("pipeview_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    pipe_ = (dir_ / "zel.pipe").string();
    id_ = (dir_ / "zel.id").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write_id_file(const std::string& text) { std::ofstream(id_, std::ios::binary) << text; }
  void open() {
    init_file_writer(pipe_.c_str(), id_.c_str());
    init_expipe_24_32();
  }
  Bytes bytes() {
    close_file_writer();
    std::ifstream in(pipe_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::string pipe_, id_;
};

TEST_F(PipeStream, HeadCopiesTheIdFile) {
  write_id_file("ab\n");
  open();
  EXPECT_EQ(bytes(), (Bytes{0x00, 0, 0, 0, 3, 'a', 'b', '\n'}));
}

TEST_F(PipeStream, EmptyIdFileGivesFiveZeroBytes) {
  write_id_file("");
  open();
  EXPECT_EQ(bytes(), (Bytes{0, 0, 0, 0, 0}));
}

TEST_F(PipeStream, NoIdFileMeansNoHead) {
  open();
  milestone(1, 0, 0);
  EXPECT_EQ(bytes(), (Bytes{0x41, 0, 0, 1}));
}

// The worked example: an instruction's records, a clock, then a destroy.
TEST_F(PipeStream, InstructionRecordsAndClock) {
  open();
  milestone(9, 0, 0);  // the record pending when the example starts
  begin_create_24_32(101, 42);
  annotate_16_32(3, 0x10000468, 101, 42);
  milestone(5, 101, 42);
  clock_inc(1);
  destroy_end(7, 101, 42);
  EXPECT_EQ(bytes(), (Bytes{0x41, 0, 0, 9,                       // closed by the begin
                            0x16, 0, 0, 0x65, 0, 0, 0, 0x2A,     //
                            0x74, 0, 0, 3, 0x10, 0, 0x04, 0x68,  //
                            0x41, 0, 0, 5,                       // closed by the clock
                            0xF1, 0, 0, 1,                       //
                            0x06, 0, 0, 0x65, 0, 0, 0, 0x2A,     // the clock cleared the context
                            0x21, 7, 0, 0}));
}

TEST_F(PipeStream, ContextChangeWritesBegin) {
  open();
  milestone(1, 101, 42);
  milestone(2, 101, 42);  // same context: no begin
  milestone(3, 102, 43);
  milestone(4, 102, 44);  // the value alone differs
  EXPECT_EQ(bytes(), (Bytes{0x06, 0, 0, 0x65, 0, 0, 0, 0x2A, 0x40, 0, 0, 1, 0x41, 0, 0, 2,  //
                            0x06, 0, 0, 0x66, 0, 0, 0, 0x2B, 0x41, 0, 0, 3,                  //
                            0x06, 0, 0, 0x66, 0, 0, 0, 0x2C, 0x41, 0, 0, 4}));
}

// Each writer's record, its context already current; close_file_writer sets
// the close bit of the last one.
TEST_F(PipeStream, RecordLayouts) {
  struct Case {
    void (*write)();
    Bytes record;
  };
  const Case cases[] = {
      {[] { trauma(7, 0, 0); }, {0x60, 0, 0, 7}},
      {[] { associate_24_32(5, 0x12345678, 0, 0); }, {0x34, 0, 0, 5, 0x12, 0x34, 0x56, 0x78}},
      {[] { annotate_8_16(0x1234, 0x56, 0, 0); }, {0x70, 0x56, 0x12, 0x34}},
      {[] { annotate_16_64(9, 0x100000002, 0, 0); }, {0x78, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2}},
      {[] { pool_alloc(3, 0, 0); }, {0x80, 0, 0, 3}},
      {[] { pool_dealloc(3, 0, 0); }, {0x90, 0, 0, 3}},
      {[] { pool_trauma(3, 0, 0); }, {0xA0, 0, 0, 3}},
      {[] { pool_range_alloc_24_32_32(1, 0x1000, 0x40, 0, 0); }, {0xC8, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0, 0x40}},
      {[] { pool_range_trauma_24_32_32(1, 0x1000, 0x40, 0, 0); }, {0xE8, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0, 0x40}},
      {[] { pool_range_alloc_24_64_32(1, 0x200001000, 0x40, 0, 0); },
       {0xCC, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0x10, 0, 0, 0, 0, 0x40}},
      {[] { pool_range_trauma_24_64_32(1, 0x200001000, 0x40, 0, 0); },
       {0xEC, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0x10, 0, 0, 0, 0, 0x40}},
      {[] { milestone(0x1234567, 0, 0); }, {0x40, 0x23, 0x45, 0x67}},  // cut to 24 bits
      // String annotations: eight characters in the value field of a 0x78 record.
      {[] { annotate_16_32_string(12, "ld r3", -1, -1, 0, 0); },
       {0x78, 0, 0, 12, 'l', 'd', ' ', 'r', '3', ' ', ' ', ' '}},
      {[] { annotate_16_32_string(1, "abcdefghij", -1, -1, 0, 0); },
       {0x78, 0, 0, 1, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {[] { annotate_16_32_string(1, "abcdefgh", 2, 5, 0, 0); },
       {0x78, 0, 0, 1, 'c', 'd', 'e', ' ', ' ', ' ', ' ', ' '}},
      {[] { annotate_16_32_string(1, "abcdefghij", 1, 20, 0, 0); },  // end beyond the field
       {0x78, 0, 0, 1, 'b', 'c', 'd', 'e', 'f', 'g', 'h', ' '}},
      {[] { annotate_16_32_string(1, "ab", 0, 8, 0, 0); },  // the copy stops at the text's end
       {0x78, 0, 0, 1, 'a', 'b', ' ', ' ', ' ', ' ', ' ', ' '}},
      {[] { begin_24_32(5, 7); }, {0x06, 0, 0, 5, 0, 0, 0, 7}},
  };
  for (const Case& c : cases) {
    SetUp();
    open();
    c.write();
    Bytes expected = c.record;
    expected[0] |= 1;
    EXPECT_EQ(bytes(), expected) << std::hex << int(c.record[0]);
  }
}

// Every writer's fields at the edges of their widths, against the layout the
// decoder reads: the low bytes of each value, most significant first, at the
// field's offset, the other bytes zero. The three fields take different values
// so that a field written at another's place shows.
TEST_F(PipeStream, FieldsAtTheirWidthEdgesFollowTheDecoderLayout) {
  using Write = void (*)(std::int64_t, std::int64_t, std::int64_t);
  struct Writer {
    unsigned char opcode;  // the record's opcode byte, its own close bit included
    bool opens_group;      // closes the group of the record before it
    Write write;           // takes the fields in the layout's order
  };
  constexpr std::int64_t kId = 101, kValue = 42;
  const Writer writers[] = {
      {0x06, true, [](std::int64_t a, std::int64_t b, std::int64_t) { begin_24_32(a, b); }},
      {0x16, true, [](std::int64_t a, std::int64_t b, std::int64_t) { begin_create_24_32(a, b); }},
      {0x21, false, [](std::int64_t a, std::int64_t, std::int64_t) { destroy_end(a, kId, kValue); }},
      {0x34, false, [](std::int64_t a, std::int64_t b, std::int64_t) { associate_24_32(a, b, kId, kValue); }},
      {0x40, false, [](std::int64_t a, std::int64_t, std::int64_t) { milestone(a, kId, kValue); }},
      {0x60, false, [](std::int64_t a, std::int64_t, std::int64_t) { trauma(a, kId, kValue); }},
      {0x70, false, [](std::int64_t a, std::int64_t b, std::int64_t) { annotate_8_16(b, a, kId, kValue); }},
      {0x74, false, [](std::int64_t a, std::int64_t b, std::int64_t) { annotate_16_32(a, b, kId, kValue); }},
      {0x78, false, [](std::int64_t a, std::int64_t b, std::int64_t) { annotate_16_64(a, b, kId, kValue); }},
      {0x80, false, [](std::int64_t a, std::int64_t, std::int64_t) { pool_alloc(a, kId, kValue); }},
      {0x90, false, [](std::int64_t a, std::int64_t, std::int64_t) { pool_dealloc(a, kId, kValue); }},
      {0xA0, false, [](std::int64_t a, std::int64_t, std::int64_t) { pool_trauma(a, kId, kValue); }},
      {0xC8, false, [](std::int64_t a, std::int64_t b, std::int64_t c) { pool_range_alloc_24_32_32(a, b, c, kId, kValue); }},
      {0xCC, false, [](std::int64_t a, std::int64_t b, std::int64_t c) { pool_range_alloc_24_64_32(a, b, c, kId, kValue); }},
      {0xE8, false, [](std::int64_t a, std::int64_t b, std::int64_t c) { pool_range_trauma_24_32_32(a, b, c, kId, kValue); }},
      {0xEC, false, [](std::int64_t a, std::int64_t b, std::int64_t c) { pool_range_trauma_24_64_32(a, b, c, kId, kValue); }},
      {0xF1, true, [](std::int64_t a, std::int64_t, std::int64_t) { clock_inc(a); }},
  };
  // The edges of 8-, 16-, 24-, 32- and 64-bit fields, and negative values.
  const std::int64_t values[] = {0,          1,           0x7F,        0x80,          0xFF,      0x100,
                                 0xFFFF,     0x10000,     0x7FFFFF,    0x800000,      0xFFFFFF,  0x1000000,
                                 0x7FFFFFFF, 0x80000000,  0xFFFFFFFF,  0x100000000,   INT64_MAX, INT64_MIN,
                                 -1,         -0x1000000,  0x123456789ABCDEF0};
  constexpr int kCount = sizeof values / sizeof values[0];
  for (const Writer& w : writers) {
    const pipeview::RecordKind& kind = *pipeview::find_kind(w.opcode);
    for (int i = 0; i < kCount; ++i) {
      const std::int64_t fields[3] = {values[i], values[(i + 5) % kCount], values[(i + 11) % kCount]};
      // The context, made current first.
      Bytes expected{static_cast<unsigned char>(w.opens_group ? 0x07 : 0x06), 0, 0, kId, 0, 0, 0, kValue};
      const int length = 4 * (1 + ((w.opcode >> 2) & 3));
      Bytes record(static_cast<std::size_t>(length), 0);
      record[0] = static_cast<unsigned char>(w.opcode | 1);  // the last record, closed at the end
      for (int f = 0; f < kind.field_count; ++f) {
        auto v = static_cast<std::uint64_t>(fields[f]);
        for (int b = kind.fields[f].width - 1; b >= 0; --b, v >>= 8)
          record[kind.fields[f].offset + static_cast<std::size_t>(b)] = static_cast<unsigned char>(v);
      }
      expected.insert(expected.end(), record.begin(), record.end());
      SetUp();
      open();
      begin_24_32(kId, kValue);
      w.write(fields[0], fields[1], fields[2]);
      EXPECT_EQ(bytes(), expected) << kind.name << " value " << values[i];
    }
  }
}

TEST_F(PipeStream, FirstRecordAfterEmptyBegins) {
  open();
  milestone(1, 0, 0);
  empty();
  milestone(2, 0, 0);
  EXPECT_EQ(bytes(), (Bytes{0x41, 0, 0, 1, 0x01, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0x41, 0, 0, 2}));
}

TEST_F(PipeStream, ModeChangesEmptyUnderTheOldMode) {
  open();
  milestone(1, 0, 0);
  set_auto_stats(kPipeOff);  // written before the stream goes off
  milestone(2, 0, 0);        // dropped
  clock_inc(1);
  set_auto_stats(kPipeWrite);
  milestone(3, 0, 0);
  EXPECT_EQ(bytes(), (Bytes{0x41, 0, 0, 1, 0x41, 0, 0, 3}));
}

TEST_F(PipeStream, OffDropsWhatIsBuffered) {
  open();
  set_auto_stats(kPipeOff);
  set_auto_stats(kPipeWrite);
  milestone(1, 0, 0);
  *get_auto_stats() = kPipeOff;  // buffered records are then dropped on the next change
  set_auto_stats(kPipeWrite);
  EXPECT_EQ(bytes(), Bytes{});
}

TEST_F(PipeStream, ModeOutsideRangeIsRefused) {
  open();
  testing::internal::CaptureStderr();
  set_auto_stats(4);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  EXPECT_EQ(*get_auto_stats(), kPipeWrite);
}

TEST_F(PipeStream, BufferOverflowGoesToTheFile) {
  open();
  for (int i = 0; i < 200; ++i) milestone(i, 0, 0);
  const Bytes b = bytes();
  ASSERT_EQ(b.size(), 800u);
  EXPECT_EQ(b[4 * 199 + 3], 199);
  EXPECT_EQ(b[4 * 199], 0x41);
}

// Every milestone in a context of its own: 12 bytes a pair, so begin records
// meet the buffer's edge; each milestone is closed by the next begin.
TEST_F(PipeStream, ContextChangesAcrossTheBufferEdge) {
  open();
  Bytes expected;
  for (unsigned char i = 1; i <= 60; ++i) {
    milestone(i, i, 100 + i);
    const unsigned char value = static_cast<unsigned char>(100 + i);
    expected.insert(expected.end(), {0x06, 0, 0, i, 0, 0, 0, value, 0x41, 0, 0, i});
  }
  EXPECT_EQ(bytes(), expected);
}

// Records of 4, 12 and 16 bytes in a context of their own, a clock record
// before each new context: over 200 such cycles of 44 bytes the pending
// record with a begin or a clock record meets the buffer's edge at every fill
// level, on either side of it. The file holds them all in order, each record
// closed where the next opens a group or a context.
TEST_F(PipeStream, MixedRecordsAndClocksAcrossTheBufferEdge) {
  open();
  Bytes expected;
  std::size_t last = 0;  // where the record last written starts in `expected`
  for (int i = 0; i < 600; ++i) {
    const auto n = static_cast<unsigned char>(i);
    if (i % 3 == 0) {
      const auto context = static_cast<unsigned char>(1 + i / 3);
      if (i > 0) {
        clock_inc(n);
        expected[last] |= 1;
        last = expected.size();
        expected.insert(expected.end(), {0xF1, 0, 0, n});
      }
      expected.insert(expected.end(), {0x06, 0, 0, context, 0, 0, 0, 9});
      last = expected.size();
      milestone(n, context, 9);
      expected.insert(expected.end(), {0x40, 0, 0, n});
      continue;
    }
    const auto context = static_cast<unsigned char>(1 + i / 3);
    last = expected.size();
    if (i % 3 == 1) {
      annotate_16_64(n, 7, context, 9);
      expected.insert(expected.end(), {0x78, 0, 0, n, 0, 0, 0, 0, 0, 0, 0, 7});
    } else {
      pool_range_alloc_24_64_32(n, 5, 6, context, 9);
      expected.insert(expected.end(), {0xCC, 0, 0, n, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 6});
    }
  }
  expected[last] |= 1;
  EXPECT_EQ(bytes(), expected);
}

TEST_F(PipeStream, FailedOpenDropsRecords) {
  testing::internal::CaptureStderr();
  init_file_writer((dir_ / "missing" / "zel.pipe").c_str(), id_.c_str());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[init_file_writer] - ERROR: Pipe file"), std::string::npos);
  init_expipe_24_32();
  for (int i = 0; i < 100; ++i) milestone(i, 0, 0);
  close_file_writer();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(PipeStream, UnboundWriterReports) {
  init_file_writer(pipe_.c_str(), id_.c_str());
  testing::internal::CaptureStderr();
  milestone(1, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[milestone] - ERROR: Command must be preceded by a something!\n");
  EXPECT_EQ(bytes(), Bytes{});
}

TEST_F(PipeStream, DecoderStaysInStepAfterAStringAnnotation) {
  write_id_file("id");
  open();
  annotate_16_32_string(3, "stwcx.", -1, -1, 101, 42);
  milestone(5, 101, 42);
  bytes();
  init_file_reader(pipe_.c_str());
  testing::internal::CaptureStderr();
  generate_stats();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close_file_reader();
}

TEST_F(PipeStream, DecoderReadsBackAndReportsBadOpcodes) {
  write_id_file("id");
  open();
  for (int i = 0; i < 100; ++i) milestone(i, 1, 2);
  bytes();
  const std::string report = (dir_ / "report").string();
  init_stats_file(report.c_str());
  init_file_reader(pipe_.c_str());
  testing::internal::CaptureStderr();
  generate_stats();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close_file_reader();
  close_stats_file();
  std::ifstream in(report);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "PIPE CONTENTS\n-------------\nThe size of id file in bytes was: 2\nThe contents were:\n\nid"
                  "\n--------------------.Pipe Contents -------------------------\n\n");

  std::ofstream(pipe_, std::ios::binary) << std::string("\x41\0\0\1\xF8\0\0\0", 8);
  init_file_reader(pipe_.c_str());
  testing::internal::CaptureStderr();
  generate_stats();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[get_stats] - ERROR: Bad Op Code!\n");
  close_file_reader();
}

}  // namespace
