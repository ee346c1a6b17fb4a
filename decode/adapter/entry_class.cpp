/*
 * Translates the bits of a decode map entry into the bits of a record's class word and flags word.
 * Each table pairs a source bit with a target bit, and apply() runs a source word through one
 * table.
 */
#include "decode/adapter/entry_class.hpp"

#include "decode/tables/instr_record.hpp"

namespace entry_class {

namespace {

struct Rule {
  std::uint32_t from, to;
};

constexpr Rule kFormTypes[] = {{form::kSerialized, cls::kComplete}, {form::kStagen, cls::kStagen},
                               {form::kLoad, cls::kLoad},           {form::kComplex, cls::kComplex},
                               {form::kFpStagen, cls::kFpStagen},   {form::kRbPrev, cls::kRbPrev}};
// These source bits are tested against type_flags, the other two tables against flags, so a rule
// must stand in the table of its word.
constexpr Rule kOperandTypes[] = {{opnd::kVector, cls::kVectorType}, {opnd::kScalar, cls::kScalar},
                                  {opnd::kSingleP, cls::kSingleP},   {opnd::kDoubleP, cls::kDoubleP},
                                  {opnd::k64Bit, cls::k64Bit},       {opnd::k128Bit, cls::k128Bit},
                                  {opnd::k3Src, cls::k3Src},         {opnd::kNotAfterBranch, cls::kNotAfterBranch}};
constexpr Rule kRecordFlags[] = {{form::kBranch, rec_flag::kBranch},
                                 {form::kGroupStart, rec_flag::kGroupStart},
                                 {form::kGroupEnd, rec_flag::kGroupEnd},
                                 {form::kNop, rec_flag::kNop},
                                 {form::kNoSlot, rec_flag::kNoSlot}};

// Source bits without a rule are dropped, so split and ucode forms give nothing here and
// decode_this adds their flags itself.
template <std::size_t N>
std::uint32_t apply(const Rule (&rules)[N], std::uint32_t word) {
  std::uint32_t out = 0;
  for (const Rule& r : rules)
    if (word & r.from) out |= r.to;
  return out;
}

}  // namespace

std::uint32_t type_bits(const DecodeEntry& e) { return apply(kFormTypes, e.flags) | apply(kOperandTypes, e.type_flags); }

std::uint32_t record_flags(const DecodeEntry& e) { return apply(kRecordFlags, e.flags); }

}  // namespace entry_class
