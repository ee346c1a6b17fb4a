// The frame of opc_usevecs and opc_setvecs: decode the word, apply the rule of
// its index to seven cleared words, store them.
#include "decode/usage/usage.hpp"

#include <bit>

#include "decode/opcode/opcode.hpp"
#include "decode/usage/rule_tables.hpp"

namespace {

using usage_tables::Guard;
using usage_tables::Op;
using usage_tables::Term;
using usage_tables::VectorRule;
using usage_tables::kWords;

constexpr std::uint32_t kBo0 = 0x2000000;  // instruction bit 6
constexpr std::uint32_t kBo2 = 0x800000;   // instruction bit 8
constexpr std::uint32_t kXerSpr = 1;
constexpr std::uint32_t kTimeBaseTbr = 268;
constexpr int kStringRegsOfNbZero = 8;

bool holds(Guard guard, std::uint32_t word) {
  switch (guard) {
    case Guard::kAlways: return true;
    case Guard::kBo0Clear: return (word & kBo0) == 0;
    case Guard::kBo2Clear: return (word & kBo2) == 0;
    case Guard::kNotBo0AndBo2: return (word & (kBo0 | kBo2)) != (kBo0 | kBo2);
  }
  return false;
}

// SPR, TBR and DCR numbers: the two 5-bit halves of bits 11-20 swapped.
std::uint32_t spr_number(std::uint32_t word) { return ((word >> 11) & 0x1f) * 32 + ((word >> 16) & 0x1f); }

void set_vsx_register(std::uint32_t x, std::uint32_t* v) {
  if (x < 32) {
    v[1] |= 1u << x;
    v[6] |= 1u << x;
  } else {
    v[5] |= 1u << (x - 32);
  }
}

void apply(const Term& t, std::uint32_t word, std::uint32_t* v) {
  const std::uint32_t f = (word >> t.shift) & t.mask;
  std::uint32_t& out = v[t.word];
  switch (t.op) {
    case Op::kConst: out |= t.value; break;
    case Op::kReg: out |= 1u << f; break;
    case Op::kRegOrZero: out |= (1u << f) & ~1u; break;
    case Op::kRegNext: out |= 1u << ((f + 1) & 31); break;
    case Op::kRegsTo31: out |= ~0u << f; break;
    case Op::kStringRegs: {
      const std::uint32_t nb = (word >> 11) & 0x1f;
      const std::uint32_t count = nb == 0 ? kStringRegsOfNbZero : (nb + 3) / 4;
      out |= std::rotl((1u << count) - 1, static_cast<int>(f));
      break;
    }
    case Op::kAllButReg: out |= ~(1u << f); break;
    case Op::kVsxReg: set_vsx_register(f | (((word >> t.extra) & 1) << 5), v); break;
    case Op::kSpr: {
      const std::uint32_t n = spr_number(word);
      if (n == kXerSpr) {
        v[3] |= usage_tables::xer_bit;
        v[4] |= usage_tables::xer_fields_bits;
      } else {
        v[3] |= opc_spr_resource_bits[n];
      }
      break;
    }
    case Op::kTbr: out |= spr_number(word) == kTimeBaseTbr ? usage_tables::tb_bit : usage_tables::tbu_bit; break;
    case Op::kCrmSwap: out |= opc_crm_swap[f]; break;
    // The opcode library holds an XER field as 1 << resource code; word 4
    // counts from the first XER field.
    case Op::kSelectCondition: out |= opc_xer_resource_bits[f] >> usage_tables::first_xer_field_code; break;
    case Op::kGroupTable: out |= usage_tables::group_tables[t.extra][f]; break;
  }
}

void fill(const VectorRule usage_tables::Rule::*which, std::uint32_t word, std::uint32_t* vec) {
  std::uint32_t v[kWords] = {};
  const std::uint16_t index = opc_decode_index(word);
  if (index < usage_tables::kIndexCount) {
    const VectorRule& rule = usage_tables::rules[usage_tables::rule_of[index]].*which;
    for (int w = 0; w < kWords; ++w) v[w] = rule.fixed[w];
    for (int i = 0; i < rule.term_count; ++i) {
      const Term& t = usage_tables::terms[rule.first_term + i];
      if (holds(t.guard, word)) apply(t, word, v);
    }
  }
  for (int w = 0; w < kWords; ++w) vec[w] = v[w];
}

}  // namespace

void opc_usevecs(std::uint32_t word, std::uint32_t* vec) { fill(&usage_tables::Rule::read, word, vec); }

void opc_setvecs(std::uint32_t word, std::uint32_t* vec) { fill(&usage_tables::Rule::written, word, vec); }
