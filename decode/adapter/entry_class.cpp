#include "decode/adapter/entry_class.hpp"

#include <cstring>

#include "decode/tables/instr_record.hpp"

namespace entry_class {

namespace {

struct Rule {
  std::uint32_t from, to;
};

constexpr struct {
  const char* name;
  std::uint32_t bits;
} kUnits[] = {
    {"CRU", cls::kBru},         {"BRU", cls::kBru},      {"LSU", cls::kLsu},         {"LSUonly", cls::kLsuOnly},
    {"LUonly", cls::kLuOnly},   {"LSUorLU", cls::kLsuOrLu}, {"LSUandLU", cls::kLsuAndLu}, {"FXU", cls::kFxu},
    {"FPU", cls::kFpu},         {"VSU", cls::kVector},   {"VPU", cls::kVmxPermute},  {"VCU", cls::kVmxComplex},
    {"VFU", cls::kVmxFloat},    {"VYU", cls::kVmxCrypto}, {"VSTU", cls::kVmxStore},
};

constexpr Rule kFormTypes[] = {{form::kSerialized, cls::kComplete}, {form::kStagen, cls::kStagen},
                               {form::kLoad, cls::kLoad},           {form::kComplex, cls::kComplex},
                               {form::kFpStagen, cls::kFpStagen},   {form::kRbPrev, cls::kRbPrev}};
constexpr Rule kOperandTypes[] = {{opnd::kVector, cls::kVectorType}, {opnd::kScalar, cls::kScalar},
                                  {opnd::kSingleP, cls::kSingleP},   {opnd::kDoubleP, cls::kDoubleP},
                                  {opnd::k64Bit, cls::k64Bit},       {opnd::k128Bit, cls::k128Bit},
                                  {opnd::k3Src, cls::k3Src},         {opnd::kNotAfterBranch, cls::kNotAfterBranch}};
constexpr Rule kRecordFlags[] = {{form::kBranch, rec_flag::kBranch},
                                 {form::kGroupStart, rec_flag::kGroupStart},
                                 {form::kGroupEnd, rec_flag::kGroupEnd},
                                 {form::kNop, rec_flag::kNop},
                                 {form::kNoSlot, rec_flag::kNoSlot}};

template <std::size_t N>
std::uint32_t apply(const Rule (&rules)[N], std::uint32_t word) {
  std::uint32_t out = 0;
  for (const Rule& r : rules)
    if (word & r.from) out |= r.to;
  return out;
}

// Unit class of a unit name alone (0 when the name is not in the unit table).
std::uint32_t unit_of_name(const char* unit) {
  for (const auto& u : kUnits)
    if (std::strcmp(unit, u.name) == 0) return u.bits;
  return 0;
}

}  // namespace

std::uint32_t unit_bits(const DecodeEntry& e) {
  if (const std::uint32_t bits = unit_of_name(e.unit.c_str())) return bits;
  if (e.flags & form::kNop) return cls::kFxu;
  return e.unit == "CMU" ? cls::kBru : 0;
}

std::uint32_t type_bits(const DecodeEntry& e) { return apply(kFormTypes, e.flags) | apply(kOperandTypes, e.type_flags); }

std::uint32_t record_flags(const DecodeEntry& e) { return apply(kRecordFlags, e.flags); }

bool is_sync_name(const std::string& n) {
  return n == "sync" || n == "eieio" || n == "lwsync" || n == "hwsync" || n == "syncpte" || n == "tlbsync";
}

}  // namespace entry_class
