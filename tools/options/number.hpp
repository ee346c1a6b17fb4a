// Numbers of the converters' command lines, taken whole or refused.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

struct ParsedNumber {
  enum Status { kNumber, kNotANumber, kOutOfRange } status;
  std::uint32_t value;
};

// The value as an unsigned 32-bit number: digits in `base` (0: decimal, 0x
// hexadecimal or 0 octal, as "%i" reads them) without sign or blanks and with
// nothing after them, not above 4294967295.
inline ParsedNumber parse_u32(const char* text, int base) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return {ParsedNumber::kNotANumber, 0};
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, base);
  if (*end != '\0') return {ParsedNumber::kNotANumber, 0};
  if (errno == ERANGE || value > UINT32_MAX) return {ParsedNumber::kOutOfRange, 0};
  return {ParsedNumber::kNumber, static_cast<std::uint32_t>(value)};
}
