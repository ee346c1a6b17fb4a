// Listings of decode map entries for checking a decode.map by hand: an entry
// in words with the rest of its form group, or the expansion of a microcoded
// form. The model does not call them.
#pragma once

#include <cstdint>

#include "decode/tables/decode_map.hpp"

// Mode 0 labels operands by the instruction fields they come from; any other
// mode by the registers they name in `image`.
void print_entry(const DecodeEntry* e, int opcode, int ext_opcode, int mode, std::uint32_t image);
void search_and_print(int opcode, int ext_opcode);
void image_search_and_print(int opcode, int ext_opcode, std::uint32_t image, int mode);
void mnemonic_search_and_print(const char* name);
[[noreturn]] void print_iop_tree();
