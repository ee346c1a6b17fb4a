// Byte-level reading and writing of a slot's stream. Blocks of exactly 2, 4 or
// 8 bytes are integers: big-endian in the file, host order in memory.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/zaravi_record.hpp"

inline bool is_integer_block(std::size_t count) { return count == 2 || count == 4 || count == 8; }

inline void swap_big_endian(std::uint8_t* bytes, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) std::reverse(bytes, bytes + count);
}

// Reads count bytes; adds them to the slot's offset. Returns 0, or 1 on failure.
// Every field of every record comes through here: the library is
// single-threaded, so reads skip the stream lock, and short fields are taken
// byte by byte from the stream's buffer, in a loop that each call site's
// constant count unrolls.
[[gnu::always_inline]] inline int READ_STREAM_WORK(void* buffer, std::size_t count, ZARAVI_FDESCR slot) {
  ZaraviSlot& s = zaravi_slot(slot);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  if (count <= 8) {
    for (std::size_t i = 0; i < count; ++i) {
      const int c = getc_unlocked(s.stream);
      if (c == EOF) return 1;
      bytes[i] = static_cast<std::uint8_t>(c);
    }
  } else if (fread_unlocked(buffer, 1, count, s.stream) != count) {
    return 1;
  }
  if (is_integer_block(count)) swap_big_endian(bytes, count);
  s.offset += count;
  return 0;
}

// Reads a two-byte flag word as a number whose bit 15 - n is the word's bit n.
inline int READ_STREAM_CTRL_WORK(std::uint16_t* word, ZARAVI_FDESCR slot) {
  ZaraviSlot& s = zaravi_slot(slot);
  const int high = getc_unlocked(s.stream);
  if (high == EOF) return 1;
  const int low = getc_unlocked(s.stream);
  if (low == EOF) return 1;
  *word = static_cast<std::uint16_t>(high << 8 | low);
  s.offset += 2;
  return 0;
}
// Writes count bytes; adds them to the slot's offset. Stops with status 255 on failure.
void WRITE_STREAM(const void* bytes, std::size_t count, ZARAVI_FDESCR slot);
void WRITE_STREAM_CTRL_WORK(std::uint16_t word, ZARAVI_FDESCR slot);

// Prints the read-failure message of a failed read on the slot.
void _ZARAVI_ReadError(int line, ZARAVI_FDESCR slot);
// Prints the write-failure message and stops with status 255.
[[noreturn]] void _ZARAVI_WriteError(int line);

template <typename T>
int read_value(T& value, ZARAVI_FDESCR slot) {
  return READ_STREAM_WORK(&value, sizeof value, slot);
}

template <typename T>
void write_value(const T& value, ZARAVI_FDESCR slot) {
  WRITE_STREAM(&value, sizeof value, slot);
}
