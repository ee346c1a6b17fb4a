// Initialisation of the opcode library and the decode of words to indices.
#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"

std::uint16_t opc_slot_base[64];
std::uint16_t opc_slot_mask[64];
std::uint16_t opc_decode_table[OPC_DECODE_SLOTS];

namespace {

bool initialised = false;
std::int32_t current_isa = 0;

}  // namespace

void opc_init() {
  if (initialised) return;
  initialised = true;
  opc_index_init();
  opc_enctbls_init();
  opc_spr_init();
  opc_vecenctbls_init();
  opc_crm_swap_init();
  opc_reg_names_init();
  opc_name_hash_init();
}

void opc_ISA_init(std::int32_t isa) {
  current_isa = isa;
  opc_init();
}

void opc_index_init() {
  std::uint32_t total = 0;
  for (int p = 0; p < opc_tables::kPrimaryOpcodes; ++p) {
    const std::uint32_t slots = 1u << opc_tables::field_widths[p];
    opc_slot_base[p] = static_cast<std::uint16_t>(total);
    opc_slot_mask[p] = static_cast<std::uint16_t>(slots - 1);
    total += slots;
  }
  for (const opc_tables::DecodeRow* row = opc_tables::decode_rows; row->primary != -1; ++row) {
    const std::uint32_t step = 1u << row->step;
    for (std::uint32_t v = static_cast<std::uint16_t>(row->first); v <= opc_slot_mask[row->primary]; v += step)
      opc_decode_table[opc_slot_base[row->primary] + v] = static_cast<std::uint16_t>(row->index);
  }
}

// ISA type 7 has no decode rows of its own, so it reads the one decode table
// like every other ISA type.
std::uint16_t opc_ISA_index(std::uint32_t word, std::int32_t isa) {
  (void)isa;
  return opc_decode_index(word);
}

std::uint16_t opc_index(std::uint32_t word) { return opc_ISA_index(word, current_isa); }

std::uint32_t opc_opcode(std::uint32_t word) { return word >> 26; }

std::int32_t opc_extended_op(std::uint32_t word) { return opc_tables::extended_ops[opc_decode_index(word)]; }
