#include "decode/usage/rule_eval.hpp"

#include <bit>

#include "decode/opcode/fields.hpp"
#include "decode/opcode/opcode.hpp"

namespace usage_tables {

namespace {

using opc_fields::kBo0;
using opc_fields::kBo2;
using opc_fields::kTimeBaseTbr;
using opc_fields::kXerSpr;
using opc_fields::spr_number;

bool holds(Guard guard, std::uint32_t word) {
  switch (guard) {
    case Guard::kAlways: return true;
    case Guard::kBo0Clear: return (word & kBo0) == 0;
    case Guard::kBo2Clear: return (word & kBo2) == 0;
    case Guard::kNotBo0AndBo2: return (word & (kBo0 | kBo2)) != (kBo0 | kBo2);
  }
  return false;
}

// The string registers of an NB field, as bits from bit 0.
std::uint32_t string_run(std::uint32_t word) { return (1u << opc_fields::string_registers(word)) - 1; }

// SPR 1 is the XER, with its ten fields placed by `fields`; any other number
// is its special-register table entry.
void spr_rule(std::uint32_t word, std::uint32_t fields, std::uint32_t* v) {
  const std::uint32_t n = spr_number(word);
  if (n == kXerSpr) {
    v[3] |= xer_bit;
    v[4] |= fields;
  } else {
    v[3] |= opc_spr_resource_bits[n];
  }
}

void set_vsx_register(std::uint32_t x, std::uint32_t* v) {
  if (x < 32) {
    v[1] |= 1u << x;
    v[6] |= 1u << x;
  } else {
    v[5] |= 1u << (x - 32);
  }
}

void apply(const Term& t, const std::uint32_t* const* group_tables, std::uint32_t word, std::uint32_t* v) {
  const std::uint32_t f = (word >> t.shift) & t.mask;
  std::uint32_t& out = v[t.word];
  switch (t.op) {
    case Op::kConst: out |= t.value; break;
    case Op::kReg: out |= 1u << f; break;
    case Op::kRegOrZero: out |= (1u << f) & ~1u; break;
    case Op::kRegNext: out |= 1u << ((f + 1) & 31); break;
    case Op::kRegsTo31: out |= ~0u << f; break;
    case Op::kStringRegs: out |= std::rotl(string_run(word), static_cast<int>(f)); break;
    case Op::kStringRegsTo31: out |= string_run(word) << f; break;
    case Op::kAllButReg: out |= ~(1u << f); break;
    case Op::kVsxReg: set_vsx_register(f | (((word >> t.extra) & 1) << 5), v); break;
    // Word 4 counts the XER fields from the first one, whose resource code is
    // first_xer_field_code; "at code" places them at their resource codes.
    case Op::kSpr: spr_rule(word, xer_fields_bits, v); break;
    case Op::kSprAtCodes: spr_rule(word, xer_fields_bits << first_xer_field_code, v); break;
    case Op::kTbr: out |= spr_number(word) == kTimeBaseTbr ? tb_bit : tbu_bit; break;
    case Op::kCrmSwap: out |= opc_crm_swap[f]; break;
    // The opcode library holds an XER field as 1 << resource code.
    case Op::kSelectCondition: out |= opc_xer_resource_bits[f] >> first_xer_field_code; break;
    case Op::kSelectAtCode: out |= opc_xer_resource_bits[f]; break;
    case Op::kGroupTable: out |= group_tables[t.extra][f]; break;
  }
}

}  // namespace

void evaluate(const VectorRule& rule, const Term* terms, const std::uint32_t* const* group_tables, std::uint32_t word,
              std::uint32_t* v) {
  for (int w = 0; w < kWords; ++w) v[w] = rule.fixed[w];
  for (int i = 0; i < rule.term_count; ++i) {
    const Term& t = terms[rule.first_term + i];
    if (holds(t.guard, word)) apply(t, group_tables, word, v);
  }
}

}  // namespace usage_tables
