// Legality test of an instruction word against the form it decodes to.
#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"

int opc_legal(std::uint32_t word) {
  const std::uint16_t index = opc_decode_index(word);
  if (index == 0) return 0;
  const opc_tables::LegalRule& rule = opc_tables::legal_rules[index];
  if ((word & rule.zero_bits) != 0) return 0;
  const std::uint32_t ra = (word >> 16) & 0x1f;
  const std::uint32_t rt = (word >> 21) & 0x1f;
  if ((rule.checks & opc_tables::kRaNonZero) && ra == 0) return 0;
  if ((rule.checks & opc_tables::kRaNotRt) && ra == rt) return 0;
  return 1;
}
