// The stream state, the two-stage buffering and the stream file.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "kernel/pipeview/stream_state.hpp"

namespace pipeview {

void report(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

namespace {

// Relies on the four modes being the consecutive values 0 to 3.
bool valid_mode(int mode) { return mode >= kPipeWrite && mode <= kPipeOff; }

// A stream that cannot be written is lost from there on: the run stops with
// the cause rather than go on and leave a cut stream behind.
[[noreturn]] void stream_failed(const char* where, const char* what) {
  // Saved first, since later library calls may overwrite errno.
  const int cause = errno;
  StreamState& s = state();
  // The state is cleared before std::exit, so an exit handler that closed the writer would find no
  // stream and nothing buffered to write again.
  s.stream = nullptr;
  s.file_state = kNoFile;
  s.buffer_length = 0;
  s.group_length = 0;
  report("[%s] - ERROR: Pipe file %s error: %s. Exiting.\n", where, what, std::strerror(cause));
  std::exit(1);
}

// Closes the open group: its pending record leaves as the last of the group.
void close_group() {
  StreamState& s = state();
  // group[0] is the opcode byte of the pending record. With no record pending the move adds zero
  // bytes, and the next record's opcode overwrites the mark.
  s.group[0] |= kCloseBit;
  write_t_buff();
}

}  // namespace
}  // namespace pipeview

using pipeview::state;
using pipeview::StreamState;

unsigned char* get_t_buffer() { return state().group; }
int* get_t_buffer_index() { return &state().group_length; }
// A mode stored through this pointer takes effect at once, without the emptying under the old mode
// that set_auto_stats does.
int* get_auto_stats() { return &pipeview::stream_mode; }
std::FILE* get_stats_file() { return state().report; }

void init_expipe_24_32() {
  get_t_buffer();
  get_t_buffer_index();
  get_auto_stats();
  // Until this is set, the record writers report an error and write nothing, unless the mode
  // already drops their records.
  state().bound = true;
}

// Empties the buffer first if the pending record does not fit: 248 bytes held and 12 pending make
// 260, over the 256.
void write_t_buff() { pipeview::move_group_to_buffer(); }

// Each valid mode leaves buffer_length at 0. move_group_to_buffer counts on that, as it copies
// right afterwards without a second check.
void auto_empty() {
  StreamState& s = state();
  switch (pipeview::stream_mode) {
    case kPipeWrite:
      empty_buff_to_file();
      break;
    case kPipeDecode:
    case kPipeDecodeWrite:
      empty_buff_to_struct();
      break;
    case kPipeOff:
      s.buffer_length = 0;
      break;
    default:
      pipeview::report("ERROR - in expipe, no mode set\n");
  }
}

// Without an open stream file (it failed to open, or was closed) the records
// are dropped.
void empty_buff_to_file() {
  StreamState& s = state();
  if (s.stream != nullptr && s.file_state == pipeview::kWriting && s.buffer_length > 0) {
    // A short count from fwrite means a write error, which ends the run.
    if (std::fwrite(s.buffer, 1, static_cast<std::size_t>(s.buffer_length), s.stream) !=
        static_cast<std::size_t>(s.buffer_length))
      pipeview::stream_failed("empty_buff_to_file", "write");
  }
  // Cleared even when nothing was written, so that the next record finds room.
  s.buffer_length = 0;
}

void empty_buff_to_struct() {
  StreamState& s = state();
  // Decoding comes first because empty_buff_to_file resets the length that get_stats walks by.
  get_stats();
  if (pipeview::stream_mode == kPipeDecodeWrite)
    empty_buff_to_file();
  else
    s.buffer_length = 0;
}

void set_auto_stats(int mode) {
  if (!pipeview::valid_mode(mode)) {
    pipeview::report("[set_auto_stats] - ERROR: Stream mode %d refused!\n", mode);
    return;
  }
  // The pending record and the buffered bytes belong to the old mode, so they leave before
  // stream_mode changes. Going from 0 to 3 this way still writes them to the file; with the mode
  // set first they would be dropped.
  pipeview::close_group();
  auto_empty();
  StreamState& s = state();
  pipeview::stream_mode = mode;
  // With the stream switched off its records so far reach the file.
  if (mode == kPipeOff && s.stream != nullptr && std::fflush(s.stream) != 0)
    pipeview::stream_failed("set_auto_stats", "write");
}

// Returns 1 on every path; pipe_file_writing tells whether the stream is open.
int init_file_writer(const char* stream_name, const char* id_name) {
  StreamState& s = state();
  if (s.file_state != pipeview::kNoFile) {
    pipeview::report("[init_file_writer] - ERROR: Buffer is being used!\n");
    return 1;
  }
  s.stream = std::fopen(stream_name, "wb");
  if (s.stream == nullptr) {
    pipeview::report("[init_file_writer] - ERROR: Pipe file %s Open Error!\n", stream_name);
    return 1;
  }
  s.file_state = pipeview::kWriting;
  // Bytes buffered before the open are discarded. A record still pending in the group is kept and
  // follows the head.
  s.buffer_length = 0;
  write_id(id_name);
  return 1;
}

bool pipe_file_writing() {
  const StreamState& s = state();
  return s.stream != nullptr && s.file_state == pipeview::kWriting;
}

namespace {

bool decoding() { return pipeview::stream_mode == kPipeDecode || pipeview::stream_mode == kPipeDecodeWrite; }

// Counts the bytes by reading to the end. -1 means the file could not be opened, which keeps it
// apart from an empty file's 0.
long id_file_size(const char* id_name) {
  std::FILE* id = std::fopen(id_name, "r");
  if (id == nullptr) return -1;
  long n = 0;
  while (std::fgetc(id) != EOF) ++n;
  std::fclose(id);
  return n;
}

}  // namespace

// Writes straight to the stream, past the record buffer, so it has to run before the first
// buffered bytes go out; init_file_writer calls it right after the open.
void write_id(const char* id_name) {
  StreamState& s = state();
  const long n = id_file_size(id_name);
  if (n < 0) {
    pipeview::report("[write_id] - ERROR: Id file %s Open Error!\n", id_name);
    return;
  }
  if (s.stream == nullptr) {
    pipeview::report("[write_id] - ERROR: Outfile not opened yet!\n");
    return;
  }
  const auto count = static_cast<std::uint32_t>(n);
  // The zero byte and the size, most significant byte first: 258 bytes give 00 00 00 01 02.
  // generate_stats reads this layout back.
  const unsigned char head[5] = {0, static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
                                 static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
  std::fwrite(head, 1, sizeof head, s.stream);
  const bool copy_to_report = decoding() && s.report != nullptr;
  if (copy_to_report) {
    std::fprintf(s.report, "The size of %s in bytes is: %d\n", id_name, static_cast<int>(count));
    std::fprintf(s.report, "The contents of %s are:\n\n", id_name);
  }
  // The size stands ahead of the contents, so the file is read twice, once to count and once to
  // copy.
  std::FILE* id = std::fopen(id_name, "r");
  if (id == nullptr) {
    pipeview::report("[write_id] - ERROR: Id file %s Open Error!\n", id_name);
    return;
  }
  for (int c = std::fgetc(id); c != EOF; c = std::fgetc(id)) {
    std::fputc(c, s.stream);
    if (copy_to_report) std::fputc(c, s.report);
  }
  if (copy_to_report) std::fprintf(s.report, "\n--------------------.Pipe Contents -------------------------\n\n");
  std::fclose(id);
}

void close_file_writer() {
  StreamState& s = state();
  // The pending record moves to the buffer and the buffer is emptied while s.stream is still set;
  // after that line empty_buff_to_file would drop the bytes.
  pipeview::close_group();
  auto_empty();
  std::FILE* const stream = s.stream;
  s.stream = nullptr;
  // fclose writes out what the C library still holds, so its failure can mean lost records and is
  // treated like a failed write. The pointer is already cleared, as the stream may not be used
  // after fclose, even a failed one.
  if (stream != nullptr && std::fclose(stream) != 0) pipeview::stream_failed("close_file_writer", "close");
  s.file_state = pipeview::kNoFile;
  s.buffer_length = 0;
  s.group_length = 0;
}
