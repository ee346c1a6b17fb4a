// Field rules of the map file, the extended opcode of a word and the bucket hash.
#include <cstdio>
#include <cstdlib>

#include "decode/tables/decode_map.hpp"

// Reads '0', a blank or any other character that is not 1 to 9 as zero, so " 5" and "05" both give
// 5. Seven digits fit in 32 bits; a wider field ends the program.
std::int32_t read_ascii_num(const char* text, int width) {
  if (width > 7) {
    std::fputs("Error in read_ascii_num - bit lenght is too long /n", stderr);
    std::exit(1);
  }
  std::int32_t value = 0;
  for (int i = 0; i < width; ++i) value = value * 10 + (text[i] >= '1' && text[i] <= '9' ? text[i] - '0' : 0);
  return value;
}

std::int32_t read_single_dig(const char* text) {
  const char c = text[0];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 0;
}

std::int32_t get_extended(std::uint32_t word) {
  const std::uint32_t p = word >> 26;
  const std::uint32_t x = word >> 1;
  switch (p) {
    case 0:
      return static_cast<std::int32_t>(x & 0x1FF);
    case 4:
      // These forms have a 6-bit extended opcode, with a register operand above it. Compares,
      // ending in 6, leave out bit 0x400, their record bit.
      if (word & 0x20) return static_cast<std::int32_t>(word & 0x3F);
      if ((word & 0xF) == 6) return static_cast<std::int32_t>(word & 0x3FF);
      return static_cast<std::int32_t>(word & 0x7FF);
    case 19:
      return static_cast<std::int32_t>(x & 0x3FF);
    case 30:
      return static_cast<std::int32_t>(word & 0x10 ? x & 0xF : (word >> 2) & 0x7);
    case 31: {
      // The low five bits pick the form: 8 to 11 drop the overflow bit, so addo (778) gives the
      // 266 of add.
      const std::uint32_t a = x & 0x1F;
      std::uint32_t r;
      if (a == 15)
        r = 15;
      else if (a == 4)
        r = word & 0x40 ? x & 0x3F : x & 0x3FF;
      else if (a >= 8 && a <= 11)
        r = x & 0x1FF;
      else
        r = x & 0x3FF;
      // The lowest of these ten bits belongs to sradi's shift amount, so 826 and 827 both stand
      // for its nine-bit opcode 413.
      return static_cast<std::int32_t>(r == 826 || r == 827 ? 413 : r);
    }
    case 56:
    case 57:
    case 58:
    case 61:
    case 62:
      return static_cast<std::int32_t>(word & 0x3);
    case 59:
    case 63: {
      const std::uint32_t a = x & 0x1F;
      return static_cast<std::int32_t>(a >= 18 ? a : x & 0x3FF);
    }
    case 60:
      return static_cast<std::int32_t>((word >> 3) & 0xFF);
    default:
      return 0;
  }
}

std::int32_t ihash(const char* name) {
  std::uint32_t h = 0;
  for (const char* c = name; *c; ++c) h = h * 31 + static_cast<std::uint32_t>(static_cast<signed char>(*c));
  const std::int32_t r = static_cast<std::int32_t>(h % kUcodeBuckets);
  // Bucket 0 is never returned: names hashing to 0, the empty name included, share bucket 1.
  return r == 0 ? 1 : r;
}
