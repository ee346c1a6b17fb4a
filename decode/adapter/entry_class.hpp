// What a decode map entry gives the class word and the record flags of a
// record made from it, shared by decoding and cracking.
#pragma once

#include <cstdint>

#include "decode/tables/decode_map.hpp"

namespace entry_class {

// Type bits of the class word from the entry's form flags and operand types.
std::uint32_t type_bits(const DecodeEntry& e);
// Branch, grouping, no-op and no-slot record flags of the entry.
std::uint32_t record_flags(const DecodeEntry& e);

}  // namespace entry_class
