// Byte-level reading and writing of a slot's stream. Blocks of exactly 2, 4 or
// 8 bytes are integers: big-endian in the file, host order in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/zaravi/zaravi_record.hpp"

// Reads count bytes; adds them to the slot's offset. Returns 0, or 1 on failure.
int READ_STREAM_WORK(void* buffer, std::size_t count, ZARAVI_FDESCR slot);
// Reads a two-byte flag word as a number whose bit 15 - n is the word's bit n.
int READ_STREAM_CTRL_WORK(std::uint16_t* word, ZARAVI_FDESCR slot);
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
