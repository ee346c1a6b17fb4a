// Instruction fields as the disassembler names them (bit 0 the least
// significant), and the writer of one text line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "support/disasm/disasm.hpp"

namespace disasm {

constexpr int primary(std::uint32_t w) { return static_cast<int>(w >> 26); }
constexpr int fT(std::uint32_t w) { return static_cast<int>((w >> 21) & 31); }
constexpr int fA(std::uint32_t w) { return static_cast<int>((w >> 16) & 31); }
constexpr int fB(std::uint32_t w) { return static_cast<int>((w >> 11) & 31); }
constexpr int fC(std::uint32_t w) { return static_cast<int>((w >> 6) & 31); }
constexpr int fE(std::uint32_t w) { return static_cast<int>((w >> 1) & 31); }
constexpr int fXO(std::uint32_t w) { return static_cast<int>((w >> 1) & 1023); }
constexpr bool fRc(std::uint32_t w) { return (w & 1) != 0; }
constexpr int fBF(std::uint32_t w) { return static_cast<int>((w >> 23) & 7); }
constexpr int fL(std::uint32_t w) { return static_cast<int>((w >> 21) & 1); }
constexpr unsigned fD(std::uint32_t w) { return w & 0xFFFF; }
constexpr int fSI(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }

// Scalar mnemonics fill eight columns, most vector ones twelve.
inline constexpr int kScalarColumn = 8;
inline constexpr int kVectorColumn = 12;

// Writes `name` (with "." when dot), padded with spaces to `column`, then the
// operands by `format`; returns the character count.
inline int write_line(char* text, const char* name, bool dot, int column, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

inline int write_line(char* text, const char* name, bool dot, int column, const char* format, ...) {
  int n = std::snprintf(text, kTextSize, "%s%s", name, dot ? "." : "");
  while (n < column && n < kTextSize - 1) text[n++] = ' ';
  text[n] = '\0';
  std::va_list args;
  va_start(args, format);
  const int m = std::vsnprintf(text + n, static_cast<std::size_t>(kTextSize - n), format, args);
  va_end(args);
  return n + m;
}

inline int unknown_word(std::uint32_t w, char* text) { return std::snprintf(text, kTextSize, "????   0x%08x", w); }

}  // namespace disasm
