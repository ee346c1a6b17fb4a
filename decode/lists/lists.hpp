// Resource lists of an instruction word: the registers and resources it reads
// (opc_uses) and writes (opc_sets), one resource code a byte (the numbering of
// opc_resource_names), in a fixed order per form. A resource may appear more
// than once. The result is the number of codes at out[0] onwards; bytes past
// them may have been written and mean nothing. Both need opc_init to have run;
// a word that matches no form gives 0.
#pragma once

#include <cstdint>

int opc_uses(std::uint32_t word, std::uint8_t* out);  // out holds at least 36 bytes
int opc_sets(std::uint32_t word, std::uint8_t* out);  // out holds at least 34 bytes
