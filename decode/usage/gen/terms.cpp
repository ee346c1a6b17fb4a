/*
 * Turns one term name of a read or write list into constant bits or run-time terms of a Vector.
 * Names are tried in a fixed order: instruction-field terms, the rule file's status-group tables,
 * two special words, then plain resources, so an earlier match hides a later one. What depends on
 * the instruction word is appended for usage_tables::evaluate to work out; the rest goes into the
 * fixed words at once.
 */
#include "decode/usage/gen/terms.hpp"

#include "decode/opcode/fields.hpp"
#include "decode/usage/gen/resources.hpp"

namespace usagegen {

namespace {

using usage_tables::Guard;
using usage_tables::Op;
using usage_tables::Term;

using namespace opc_fields;

struct FieldTerm {
  const char* name;
  Op op;
  // The mask bounds f, which keeps shifts such as 1u << f below 32. For fxm, f is (word >> 12) &
  // 0xff, an index of 0 to 255. The VSX and SPR operations choose their output words themselves,
  // whatever `word` says.
  std::uint8_t word, shift, mask, extra;
  // Tested at run time before the term is applied: bclr-cr adds nothing when BO_0 and BO_2 are
  // both set.
  Guard guard;
};

// Terms computed from fields of the word. For a VSX register, `extra` is the
// word bit of its sixth (high) bit: TX 0, BX 1, AX 2, CX 3.
constexpr FieldTerm kFieldTerms[] = {
    {"RT", Op::kReg, 0, kBits6, 31, 0, Guard::kAlways},
    {"RS", Op::kReg, 0, kBits6, 31, 0, Guard::kAlways},
    {"RA", Op::kReg, 0, kBits11, 31, 0, Guard::kAlways},
    {"RB", Op::kReg, 0, kBits16, 31, 0, Guard::kAlways},
    {"RA0", Op::kRegOrZero, 0, kBits11, 31, 0, Guard::kAlways},
    {"RT+1", Op::kRegNext, 0, kBits6, 31, 0, Guard::kAlways},
    {"RS+1", Op::kRegNext, 0, kBits6, 31, 0, Guard::kAlways},
    {"RT..31", Op::kRegsTo31, 0, kBits6, 31, 0, Guard::kAlways},
    {"RS..31", Op::kRegsTo31, 0, kBits6, 31, 0, Guard::kAlways},
    {"RT#NB", Op::kStringRegs, 0, kBits6, 31, 0, Guard::kAlways},
    {"RS#NB", Op::kStringRegs, 0, kBits6, 31, 0, Guard::kAlways},
    {"RT#NB..31", Op::kStringRegsTo31, 0, kBits6, 31, 0, Guard::kAlways},
    {"all-RB", Op::kAllButReg, 0, kBits16, 31, 0, Guard::kAlways},
    {"FRT", Op::kReg, 1, kBits6, 31, 0, Guard::kAlways},
    {"FRS", Op::kReg, 1, kBits6, 31, 0, Guard::kAlways},
    {"FRA", Op::kReg, 1, kBits11, 31, 0, Guard::kAlways},
    {"FRB", Op::kReg, 1, kBits16, 31, 0, Guard::kAlways},
    {"FRC", Op::kReg, 1, kBits21, 31, 0, Guard::kAlways},
    {"FRT+1", Op::kRegNext, 1, kBits6, 31, 0, Guard::kAlways},
    {"FRS+1", Op::kRegNext, 1, kBits6, 31, 0, Guard::kAlways},
    {"FRA+1", Op::kRegNext, 1, kBits11, 31, 0, Guard::kAlways},
    {"FRB+1", Op::kRegNext, 1, kBits16, 31, 0, Guard::kAlways},
    {"VRT", Op::kReg, 5, kBits6, 31, 0, Guard::kAlways},
    {"VRS", Op::kReg, 5, kBits6, 31, 0, Guard::kAlways},
    {"VRA", Op::kReg, 5, kBits11, 31, 0, Guard::kAlways},
    {"VRB", Op::kReg, 5, kBits16, 31, 0, Guard::kAlways},
    {"VRC", Op::kReg, 5, kBits21, 31, 0, Guard::kAlways},
    {"XT", Op::kVsxReg, 1, kBits6, 31, 0, Guard::kAlways},
    {"XS", Op::kVsxReg, 1, kBits6, 31, 0, Guard::kAlways},
    {"XA", Op::kVsxReg, 1, kBits11, 31, 2, Guard::kAlways},
    {"XB", Op::kVsxReg, 1, kBits16, 31, 1, Guard::kAlways},
    {"XC", Op::kVsxReg, 1, kBits21, 31, 3, Guard::kAlways},
    {"BT.cr", Op::kReg, 2, kCrField6, 7, 0, Guard::kAlways},
    {"BA.cr", Op::kReg, 2, kCrField11, 7, 0, Guard::kAlways},
    {"BB.cr", Op::kReg, 2, kCrField16, 7, 0, Guard::kAlways},
    {"BF", Op::kReg, 2, kCrField6, 7, 0, Guard::kAlways},
    {"BFA", Op::kReg, 2, kCrField11, 7, 0, Guard::kAlways},
    {"bc-cr", Op::kReg, 2, kCrField11, 7, 0, Guard::kBo0Clear},
    {"bclr-cr", Op::kReg, 2, kCrField11, 7, 0, Guard::kNotBo0AndBo2},
    {"spr", Op::kSpr, 3, 0, 0, 0, Guard::kAlways},
    {"spr@code", Op::kSprAtCodes, 3, 0, 0, 0, Guard::kAlways},
    {"tbr", Op::kTbr, 3, 0, 0, 0, Guard::kAlways},
    {"fxm", Op::kCrmSwap, 2, 12, 0xff, 0, Guard::kAlways},
    {"selcond", Op::kSelectCondition, 4, 7, 0xf, 0, Guard::kAlways},
    {"selcond@code", Op::kSelectAtCode, 4, 7, 0xf, 0, Guard::kAlways},
};

// The mask is the largest index evaluation can form, so a table needs mask + 1 entries: 32 for BT,
// 8 for BF and BFA, 256 for FLM.
constexpr struct {
  const char* name;
  TableField field;
} kTableFields[] = {{"BT", {kBits6, 31}}, {"BFA", {kCrField11, 7}}, {"BF", {kCrField6, 7}}, {"FLM", {17, 0xff}}};

// The count register when BO_2 is 0, for the conditional branches.
constexpr const char* kBcCtr = "bc-ctr";
constexpr const char* kCountRegister = "ctr";
constexpr const char* kAllRegisters = "all";

// The value is 0 because only kConst reads it, and no row of kFieldTerms uses that operation.
Term field_term(const FieldTerm& t) { return {t.op, t.word, t.shift, t.mask, t.extra, t.guard, 0}; }

}  // namespace

// Leaves `field` untouched when the name is unknown.
bool table_field(std::string_view name, TableField& field) {
  for (const auto& entry : kTableFields)
    if (name == entry.name) {
      field = entry.field;
      return true;
    }
  return false;
}

// An unknown term leaves the vector unchanged. Repeating a term is harmless to the result, since
// evaluation ORs everything together.
bool add_term(std::string_view term, const TableRefs& tables, Vector& vector) {
  for (const auto& t : kFieldTerms)
    if (term == t.name) {
      vector.terms.push_back(field_term(t));
      return true;
    }
  // The map's transparent comparison finds a string_view without building a string.
  if (const auto table = tables.find(term); table != tables.end()) {
    const auto& [number, field] = table->second;
    // The table number travels in the eight-bit `extra`, so it must lie in 0 to 255 to survive the
    // cast. Table 3 on BF ORs group_tables[3][f] into word 4.
    vector.terms.push_back(
        {Op::kGroupTable, 4, field.shift, field.mask, static_cast<std::uint8_t>(number), Guard::kAlways, 0});
    return true;
  }
  if (term == kBcCtr) {
    // The guard needs the instruction word, so these bits cannot go into `fixed`; a Term writes
    // one word, hence one term for each placement.
    for (const auto& placed : resource_bits(kCountRegister))
      vector.terms.push_back({Op::kConst, static_cast<std::uint8_t>(placed.word), 0, 0, 0, Guard::kBo2Clear,
                              placed.bits});
    return true;
  }
  if (term == kAllRegisters) {
    // Plain assignment loses nothing, as every bit of the general-register word ends up set.
    vector.fixed[0] = ~0u;
    return true;
  }
  const auto placed = resource_bits(term);
  for (const auto& p : placed) vector.fixed[p.word] |= p.bits;
  // No placement means that no lookup knew the name.
  return !placed.empty();
}

}  // namespace usagegen
