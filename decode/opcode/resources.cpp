// Resource tables: SPR and XER-bit resource codes and bits, SPR number
// strings, the CRM swap table and the resource names.
#include <charconv>
#include <cstdio>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"

std::int32_t opc_spr_resource_codes[1024];
std::int32_t opc_xer_resource_codes[32];
std::uint32_t opc_spr_resource_bits[1024];
std::uint32_t opc_xer_resource_bits[32];
std::uint8_t opc_crm_swap[256];
char opc_resource_names[256][8];
char opc_spr_strings[1024][8];

void opc_enctbls_init() {
  for (const auto* row = opc_tables::spr_codes; row->key != -1; ++row) opc_spr_resource_codes[row->key] = row->code;
  for (const auto* row = opc_tables::xer_codes; row->key != -1; ++row) opc_xer_resource_codes[row->key] = row->code;
}

namespace {

// The decimal text of n and its NUL, as a formatted print writes them: the
// start of every run writes some 1,300 of them.
void write_number(char* text, std::size_t size, int n) { *std::to_chars(text, text + size - 1, n).ptr = '\0'; }

}  // namespace

void opc_spr_init() {
  for (int n = 0; n < 1024; ++n) write_number(opc_spr_strings[n], sizeof opc_spr_strings[n], n);
}

void opc_vecenctbls_init() {
  const auto bit = [](std::int32_t code) { return 1u << (static_cast<std::uint32_t>(code) & 31); };
  for (const auto* row = opc_tables::spr_codes; row->key != -1; ++row) opc_spr_resource_bits[row->key] = bit(row->code);
  for (const auto* row = opc_tables::xer_codes; row->key != -1; ++row) opc_xer_resource_bits[row->key] = bit(row->code);
}

void opc_crm_swap_init() {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned reversed = 0;
    for (unsigned k = 0; k < 8; ++k) reversed |= ((i >> k) & 1u) << (7 - k);
    opc_crm_swap[i] = static_cast<std::uint8_t>(reversed);
  }
}

void opc_reg_names_init() {
  for (int code = 0; code < 256; ++code) {
    opc_resource_names[code][0] = '?';
    write_number(opc_resource_names[code] + 1, sizeof opc_resource_names[code] - 1, code);
  }
  for (int i = 0; i < opc_tables::resource_name_count; ++i) {
    const auto& entry = opc_tables::resource_names[i];
    std::snprintf(opc_resource_names[entry.code], sizeof opc_resource_names[entry.code], "%s", entry.name);
  }
  for (int i = 0; i < opc_tables::resource_range_count; ++i) {
    const auto& range = opc_tables::resource_ranges[i];
    for (int code = range.first; code <= range.last; ++code)
      std::snprintf(opc_resource_names[code], sizeof opc_resource_names[code], range.pattern, code - range.first);
  }
}
