// Register-usage vectors of an instruction word: which registers and special
// resources it reads (opc_usevecs) and which it writes (opc_setvecs). Each
// vector is seven words of bit masks:
//   0 general registers, 1 floating-point registers, 2 condition-register
//   fields (bit n for field n), 3 special registers, 4 XER fields
//   (0x2 SO, 0x4 OV, 0x8 CA), 5 vector registers, 6 VSX registers.
// Both need opc_init to have run; a word that matches no form gives zeros.
// All seven words of `vec` are always written.
#pragma once

#include <cstdint>

void opc_usevecs(std::uint32_t word, std::uint32_t* vec);
void opc_setvecs(std::uint32_t word, std::uint32_t* vec);
