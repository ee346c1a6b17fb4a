// Layout of the register-usage rule tables. Their contents are generated at
// build time from rules.txt; this header is the one declaration of their
// layout, shared by the generator and the generated source.
#pragma once

#include <cstdint>

namespace usage_tables {

inline constexpr int kIndexCount = 1890;  // instruction indices 0 to 1889
inline constexpr int kWords = 7;          // words of a usage vector

// What a term takes from the instruction word; f is (word >> shift) & mask.
enum class Op : std::uint8_t {
  kConst,            // `value` into `word`
  kReg,              // bit f
  kRegOrZero,        // bit f, nothing for f = 0
  kRegNext,          // bit (f + 1) mod 32
  kRegsTo31,         // bits f to 31
  kStringRegs,       // NB / 4 rounded up (8 for NB 0) bits from f, wrapping
  kStringRegsTo31,   // the same run, stopping at bit 31
  kAllButReg,        // every bit but f
  kVsxReg,           // VSX register f + 32 * word bit `extra`, split over words 1, 6 and 5
  kSpr,              // SPR number rule into words 3 and 4
  kSprAtCodes,       // the same, with the XER fields of SPR 1 at their resource-code bits
  kTbr,              // time-base register of the TBR number into word 3
  kCrmSwap,          // bit-reversal table entry of f
  kSelectCondition,  // select-condition table entry of f
  kSelectAtCode,     // the same entry, at the bit of its resource code
  kGroupTable,       // entry f of status-group table `extra`
};

// The condition under which a term applies, on the BO field of a branch.
enum class Guard : std::uint8_t { kAlways, kBo0Clear, kBo2Clear, kNotBo0AndBo2 };

struct Term {
  Op op;
  std::uint8_t word;
  std::uint8_t shift;
  std::uint8_t mask;
  std::uint8_t extra;
  Guard guard;
  std::uint32_t value;
};

// One vector of a rule: the constant bits, then terms[first_term] onwards.
struct VectorRule {
  std::uint32_t fixed[kWords];
  std::uint16_t first_term;
  std::uint16_t term_count;
};

struct Rule {
  VectorRule read;
  VectorRule written;
  std::uint8_t family;
};

// Rule 0 is the empty rule of index 0.
extern const Rule rules[];
extern const int rule_count;
extern const Term terms[];
extern const std::uint16_t rule_of[kIndexCount];
extern const char* const family_names[];
extern const int family_count;

// Status-group tables, by Term::extra, each indexed by its field's value.
extern const std::uint32_t* const group_tables[];

// Vector bits of single resources that the run-time rules use.
extern const std::uint32_t xer_bit;          // word 3
extern const std::uint32_t xer_fields_bits;  // word 4, all ten XER fields
extern const std::uint32_t tb_bit;           // word 3
extern const std::uint32_t tbu_bit;          // word 3
extern const int first_xer_field_code;       // resource code of word-4 bit 0

}  // namespace usage_tables
