// Where a named resource of the opcode library's resource-name table lands in
// a usage vector.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace usagegen {

struct Placed {
  int word;
  std::uint32_t bits;
};

// Resource code of a name of the resource-name table; -1 when unknown. Needs
// opc_init.
int resource_code(std::string_view name);

// The bits of the resource, with xer for an XER field and fpscr for a
// floating-point status group; empty when the name has no place in a vector.
// Needs opc_init.
std::vector<Placed> resource_bits(std::string_view name);

// Resource code of the first XER field (word 4 bit 0), and word 4 of all ten.
int first_xer_field_code();
std::uint32_t all_xer_fields_bits();

}  // namespace usagegen
