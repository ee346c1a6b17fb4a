// Fields of a 32-bit instruction word that the tables built on the opcode
// library read, as (word >> shift) & mask. The names number bits from the most
// significant (bit 0), as the instruction formats do.
#pragma once

#include <cstdint>

namespace opc_fields {

// Shifts of the 5-bit register fields at bits 6, 11, 16 and 21, and of the CR
// field (the top three bits) of the fields at bits 6, 11 and 16.
inline constexpr std::uint8_t kBits6 = 21, kBits11 = 16, kBits16 = 11, kBits21 = 6;
inline constexpr std::uint8_t kCrField6 = 23, kCrField11 = 18, kCrField16 = 13;

// BO bits of a conditional branch: BO_0 (0x10, the condition is not tested)
// and BO_2 (0x04, the count register is not decremented).
inline constexpr std::uint32_t kBo0 = 0x2000000;
inline constexpr std::uint32_t kBo2 = 0x800000;

// SPR, TBR and DCR numbers: the two 5-bit halves of bits 11-20 swapped.
inline constexpr std::uint32_t spr_number(std::uint32_t word) {
  return ((word >> kBits16) & 0x1f) * 32 + ((word >> kBits11) & 0x1f);
}
inline constexpr std::uint32_t kXerSpr = 1;
inline constexpr std::uint32_t kTimeBaseTbr = 268;  // tb; the other TBR numbers read tbu

// Registers that a string move with an immediate byte count NB (bits 16-20)
// takes: NB / 4 rounded up, 8 for NB 0.
inline constexpr std::uint32_t string_registers(std::uint32_t word) {
  const std::uint32_t nb = (word >> kBits16) & 0x1f;
  return nb == 0 ? 8 : (nb + 3) / 4;
}

}  // namespace opc_fields
