// What a decode map entry gives the class word and the record flags of a
// record made from it, shared by decoding and cracking.
#pragma once

#include <cstdint>

#include "decode/tables/decode_map.hpp"

namespace entry_class {

// Unit bits of the entry's unit name; a name not in the unit table gives FXU
// for a no-op form, BRU for "CMU", else nothing.
std::uint32_t unit_bits(const DecodeEntry& e);
// Type bits of the class word from the entry's form flags and operand types.
std::uint32_t type_bits(const DecodeEntry& e);
// Branch, grouping, no-op and no-slot record flags of the entry.
std::uint32_t record_flags(const DecodeEntry& e);
// The storage-synchronising forms.
bool is_sync_name(const std::string& arch_name);

}  // namespace entry_class
