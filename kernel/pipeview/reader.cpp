// The decoder side of the stream: reads a stream file back record by record and
// hands each decoded record to the decoder hook, which is empty in this system.
#include "kernel/pipeview/record_kinds.hpp"
#include "kernel/pipeview/stream_state.hpp"

namespace pipeview {
namespace {

// One decoded record.
struct DecodedRecord {
  // Points into the static kRecordKinds table, so it needs no release.
  const RecordKind* kind;
  bool close;
  // Only the first kind->field_count entries are filled; the others stay zero.
  std::uint64_t fields[3];
};

// What a viewer-side consumer does with a record is not part of this system.
void stats_record(const DecodedRecord&) {}

// Joins the bytes most significant first, without sign extension: 01 02 03 gives 0x010203.
std::uint64_t field(const unsigned char* at, Field f) {
  std::uint64_t v = 0;
  for (int i = 0; i < f.width; ++i) v = (v << 8) | at[f.offset + i];
  return v;
}

// Reads the n bytes even when `to` is null, because generate_stats needs `from` to end up at the
// first record. A shorter file ends the copy early.
void copy_bytes(std::FILE* from, std::FILE* to, long n) {
  for (long i = 0; i < n; ++i) {
    const int c = std::fgetc(from);
    if (c == EOF) return;
    if (to != nullptr) std::fputc(c, to);
  }
}

}  // namespace
}  // namespace pipeview

using namespace pipeview;

// Returns 1 on every path; whether the open worked shows in file_state, which becomes kReading
// only then.
int init_file_reader(const char* name) {
  StreamState& s = state();
  // Reader and writer share one buffer, so a stream open in either direction blocks this one.
  if (s.file_state != kNoFile) {
    report("[init_file_reader] - ERROR: Buffer is being used!\n");
    return 1;
  }
  s.reader = std::fopen(name, "r");
  if (s.reader == nullptr) {
    report("[init_file_reader] - ERROR: Pipe file %s Open Error!\n", name);
    return 1;
  }
  s.file_state = kReading;
  s.buffer_length = 0;
  return 1;
}

void close_file_reader() {
  StreamState& s = state();
  if (s.reader != nullptr) std::fclose(s.reader);
  s.reader = nullptr;
  s.file_state = kNoFile;
  s.buffer_length = 0;
  s.group_length = 0;
}

void init_stats_file(const char* name) {
  StreamState& s = state();
  s.report = std::fopen(name, "wb");
  if (s.report == nullptr) {
    report("[init_stats_file] - ERROR: Stats file %s Open Error!\n", name);
    return;
  }
  std::fprintf(s.report, "PIPE CONTENTS\n-------------\n");
}

void close_stats_file() {
  StreamState& s = state();
  if (s.report != nullptr) std::fclose(s.report);
  s.report = nullptr;
}

// Loads whole records into the empty buffer. 0 means the buffer is full enough and more may
// follow; 1 means the stream ended or the call was refused, and after an end the buffer can still
// hold records.
int fill_buff() {
  StreamState& s = state();
  if (s.file_state != kReading) {
    report("[fill_buffer] - ERROR: Buffer is not set for read!\n");
    return 1;
  }
  if (s.buffer_length != 0) {
    report("[fill_buffer] - ERROR: Buffer is not empty!\n");
    return 1;
  }
  for (;;) {
    const int c = std::fgetc(s.reader);
    if (c == EOF) return 1;
    const auto opcode = static_cast<unsigned char>(c);
    // The length comes from two opcode bits alone, so it exists for unknown opcodes too: 0x74
    // gives 4 * (1 + 1) = 8 bytes, 7 of them still to read.
    const int n = record_length(opcode);
    s.buffer[s.buffer_length] = opcode;
    const std::size_t rest = std::fread(s.buffer + s.buffer_length + 1, 1, static_cast<std::size_t>(n - 1), s.reader);
    s.buffer_length += 1 + static_cast<int>(rest);
    if (rest != static_cast<std::size_t>(n - 1)) return 1;  // a cut record ends the stream
    // Another record is read only while at most 238 bytes are held; with the longest record, 16
    // bytes, that makes 254 and stays within the 256.
    if (s.buffer_length > kPipeBufferSize - 18) return 0;
  }
}

// Decodes what the buffer holds without clearing it; the callers reset buffer_length. It serves
// the writing side as well, through empty_buff_to_struct.
void get_stats() {
  StreamState& s = state();
  for (int at = 0; at < s.buffer_length;) {
    const unsigned char opcode = s.buffer[at];
    const RecordKind* kind = find_kind(opcode);
    const int n = record_length(opcode);
    // The second test catches a record cut off by the end of the stream. Either way the rest of
    // the buffer is given up.
    if (kind == nullptr || at + n > s.buffer_length) {
      report("[get_stats] - ERROR: Bad Op Code!\n");
      return;
    }
    DecodedRecord r{kind, (opcode & kCloseBit) != 0, {}};
    for (int i = 0; i < kind->field_count; ++i) r.fields[i] = field(s.buffer + at, kind->fields[i]);
    stats_record(r);
    at += n;
  }
}

void generate_stats() {
  StreamState& s = state();
  if (s.reader == nullptr) return;
  // The head comes before the records, as write_id lays it out: a zero byte, a four-byte
  // big-endian size, then the id file's bytes.
  if (std::fgetc(s.reader) == 0x00) {
    unsigned char size[4] = {};
    if (std::fread(size, 1, sizeof size, s.reader) == sizeof size) {
      const long n = (static_cast<long>(size[0]) << 24) | (size[1] << 16) | (size[2] << 8) | size[3];
      if (s.report != nullptr) {
        std::fprintf(s.report, "The size of id file in bytes was: %d\n", static_cast<int>(n));
        std::fprintf(s.report, "The contents were:\n\n");
      }
      copy_bytes(s.reader, s.report, n);
      if (s.report != nullptr)
        std::fprintf(s.report, "\n--------------------.Pipe Contents -------------------------\n\n");
    }
  }
  while (fill_buff() == 0) {
    get_stats();
    // fill_buff refuses a buffer that is not empty, so the length must be cleared before the next
    // round.
    s.buffer_length = 0;
  }
  // The last records arrive together with a result of 1, which ends the loop before they are
  // decoded.
  get_stats();
  s.buffer_length = 0;
}
