// Byte-level reading and writing of a slot's stream. Blocks of exactly 2, 4 or
// 8 bytes are integers: big-endian in the file, host order in memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/zaravi_record.hpp"

inline bool is_integer_block(std::size_t count) { return count == 2 || count == 4 || count == 8; }

// An integer of the file (big-endian) at `from`, stored at `to` in host order;
// `to` and `from` may be the same.
template <typename T>
void copy_integer_to_host_order(std::uint8_t* to, const std::uint8_t* from) {
  T v;
  std::memcpy(&v, from, sizeof v);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof v == 2) v = __builtin_bswap16(v);
    if constexpr (sizeof v == 4) v = __builtin_bswap32(v);
    if constexpr (sizeof v == 8) v = __builtin_bswap64(v);
  }
  std::memcpy(to, &v, sizeof v);
}

// Whether count bytes are an integer, then copied in host order.
inline bool copied_as_integer(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  if (count == 2) copy_integer_to_host_order<std::uint16_t>(to, from);
  if (count == 4) copy_integer_to_host_order<std::uint32_t>(to, from);
  if (count == 8) copy_integer_to_host_order<std::uint64_t>(to, from);
  return is_integer_block(count);
}

inline void swap_big_endian(std::uint8_t* bytes, std::size_t count) { copied_as_integer(bytes, bytes, count); }

// Takes count bytes past what the window holds: those it holds, then the
// stream's next ones through the window. Returns false if the stream ends (or
// fails) first.
bool zaravi_take_through_window(ZaraviSlot& s, std::uint8_t* to, std::size_t count);

// The next byte of the slot's stream, EOF at its end.
inline int zaravi_next_byte(ZaraviSlot& s) {
  std::uint8_t byte;
  if (s.window.next != s.window.end) [[likely]]
    byte = *s.window.next++;
  else if (!zaravi_take_through_window(s, &byte, 1))
    return EOF;
  return byte;
}

// The record's first word, its 4-byte instruction, as one integer where the
// window holds it whole (the offset moves past it): false, nothing read,
// where the window holds less.
inline bool zaravi_take_head_word(ZaraviSlot& s, std::uint32_t& word) {
  const std::uint8_t* from = s.window.next;
  if (s.window.end - from < 4) [[unlikely]]
    return false;
  copy_integer_to_host_order<std::uint32_t>(reinterpret_cast<std::uint8_t*>(&word), from);
  s.window.next = from + 4;
  s.offset += 4;
  return true;
}

// Reads count bytes; adds them to the slot's offset. Returns 0, or 1 on failure.
// Every field of every record comes through here: a field the window holds
// whole is one bounds test and a copy.
[[gnu::always_inline]] inline int READ_STREAM_WORK(void* buffer, std::size_t count, ZARAVI_FDESCR slot) {
  ZaraviSlot& s = zaravi_slot(slot);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const std::uint8_t* from = s.window.next;
  if (static_cast<std::size_t>(s.window.end - from) >= count) [[likely]] {
    s.window.next = from + count;
    if (!copied_as_integer(bytes, from, count)) std::memcpy(bytes, from, count);
  } else if (zaravi_take_through_window(s, bytes, count)) {
    swap_big_endian(bytes, count);
  } else {
    return 1;
  }
  s.offset += count;
  return 0;
}

// Reads a two-byte flag word as a number whose bit 15 - n is the word's bit n.
// The read swaps the two bytes to host order.
inline int READ_STREAM_CTRL_WORK(std::uint16_t* word, ZARAVI_FDESCR slot) { return READ_STREAM_WORK(word, 2, slot); }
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
