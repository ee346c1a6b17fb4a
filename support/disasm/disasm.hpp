// A small disassembler for debug prints: one 32-bit instruction word to one
// line of assembler text (mnemonic padded to its column, then the operands).
// A ring record's text is made with it when the text is read, so it decodes
// straight into the caller's buffer without allocating.
#pragma once

#include <cstdint>

namespace disasm {

// Size of the caller's text buffer; the longest text is 31 characters.
inline constexpr int kTextSize = 32;

}  // namespace disasm

// Writes the zero-terminated text of `word` into text (kTextSize bytes);
// returns the character count.
int diss(std::uint32_t word, char* text);

// The primary-4 vector table, and the vector loads, stores and stream touches
// of primary 31 that diss's own table lacks.
int opcd04(std::uint32_t word, char* text);
int opcd31(std::uint32_t word, char* text);
