// The ktrace record passed from traceprep to tracelift: 16 bytes, every
// multi-byte value big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

struct KTRACEX {
  std::uint32_t word;     // record bytes 0-3: instruction or control word, host order in memory
  std::uint8_t addr[10];  // record bytes 4-13, as in the file
  std::uint8_t count;     // record byte 14: bytes accessed, or the branch's taken flag
  std::uint8_t pad;       // record byte 15: 0
};

constexpr std::size_t KTRACE_RECORD_BYTES = 16;
// Bytes 4-15 follow the word in memory as in the file.
static_assert(sizeof(KTRACEX) == KTRACE_RECORD_BYTES);

// Control words of the ff stream that also head ktrace records.
constexpr std::uint32_t KTRACE_IAR = 0x00060001;
constexpr std::uint32_t KTRACE_SIGNALS[] = {0x00200002, 0x00210002, 0x00300002, 0x00310002};

constexpr bool ktrace_is_signal(std::uint32_t word) {
  for (std::uint32_t signal : KTRACE_SIGNALS)
    if (word == signal) return true;
  return false;
}

// Data stream touches (opcode 31, extended opcode 342 or 374) carry their
// stream descriptor in record bytes 6-9.
constexpr bool ktrace_is_stream_touch(std::uint32_t word) {
  const std::uint32_t extended = (word >> 1) & 1023;
  return (word >> 26) == 31 && (extended == 342 || extended == 374);
}
