// The one state of the pipe-viewer stream layer, shared by its writers, its
// buffer operations and its decoder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernel/pipeview/pipeview.hpp"

namespace pipeview {

// File states.
inline constexpr int kNoFile = 0;
inline constexpr int kReading = 1;
inline constexpr int kWriting = -1;

inline constexpr std::int64_t kNoContext = -1;
inline constexpr unsigned char kCloseBit = 0x01;

// Bytes beyond the record buffer's size: a record group moves into the buffer
// as one whole-group copy, whatever its length.
inline constexpr int kBufferSlack = kPipeGroupSize;

struct StreamState {
  unsigned char group[kPipeGroupSize] = {};
  int group_length = 0;
  unsigned char buffer[kPipeBufferSize + kBufferSlack] = {};
  int buffer_length = 0;
  int file_state = kNoFile;
  std::int64_t context_id = 0;
  std::int64_t context_value = 0;
  std::FILE* stream = nullptr;
  std::FILE* reader = nullptr;
  std::FILE* report = nullptr;
  bool bound = false;
};

inline constinit StreamState stream_state;

inline StreamState& state() { return stream_state; }

// Moves the record pending in the group to the buffer, emptying the buffer
// first when the record does not fit (write_t_buff). MayEmpty false: the
// caller knows it fits.
template <bool MayEmpty = true>
inline void move_group_to_buffer() {
  StreamState& s = state();
  if (MayEmpty && s.buffer_length + s.group_length > kPipeBufferSize) auto_empty();
  std::memcpy(s.buffer + s.buffer_length, s.group, kPipeGroupSize);
  s.buffer_length += s.group_length;
  s.group_length = 0;
}

// The length of a record from its opcode byte: 4, 8, 12 or 16 bytes.
constexpr int record_length(unsigned opcode) { return 4 * (1 + ((opcode >> 2) & 3)); }

// Prints a stream-layer message on standard error and flushes it.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pipeview
