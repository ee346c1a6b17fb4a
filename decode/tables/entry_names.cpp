// The names of a decode map entry that the adapter tests, resolved once when
// the map is read: the unit's class bits, the special forms its names stand
// for, and the canonical image its iop name selects.
#include <cstring>
#include <string_view>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

namespace {

// The tables hold string views, so that a name of another length is passed
// over without a compare.
using namespace std::string_view_literals;

constexpr struct {
  std::string_view name;
  std::uint32_t bits;
} kUnits[] = {
    {"CRU", cls::kBru},         {"BRU", cls::kBru},      {"LSU", cls::kLsu},         {"LSUonly", cls::kLsuOnly},
    {"LUonly", cls::kLuOnly},   {"LSUorLU", cls::kLsuOrLu}, {"LSUandLU", cls::kLsuAndLu}, {"FXU", cls::kFxu},
    {"FPU", cls::kFpu},         {"VSU", cls::kVector},   {"VPU", cls::kVmxPermute},  {"VCU", cls::kVmxComplex},
    {"VFU", cls::kVmxFloat},    {"VYU", cls::kVmxCrypto}, {"VSTU", cls::kVmxStore},
};

// The storage-synchronising forms.
constexpr std::string_view kSyncNames[] = {"sync", "eieio", "lwsync", "hwsync", "syncpte", "tlbsync"};

constexpr CanonicalImage kCanonical[] = {
    {"addi", 0x38000000, 14},   {"add", 0x7c000214, 31},    {"addc", 0x7c000014, 31},   {"addze", 0x7c000194, 31},
    {"extsb", 0x7c000774, 31},  {"extsh", 0x7c000734, 31},  {"extsw", 0x7c0007b4, 31},  {"cmpxi", 0x2c000000, 11},
    {"rldic", 0x78000008, 30},  {"rldicl", 0x78000000, 30}, {"rldicr", 0x78000004, 30}, {"rldimi", 0x7800000c, 30},
    {"wi", 0x7800000c, 30},     {"rlwinm", 0x54000000, 21}, {"sradi", 0x7c000674, 31},  {"srawi", 0x7c000670, 31},
};

// Equality with a table's name, testing the first character before the
// library compare: most names of a length differ in it.
bool same(std::string_view name, std::string_view known) {
  return name.size() == known.size() && (name.empty() || name[0] == known[0]) && name == known;
}

// Unit bits of a unit name; a name not in the unit table gives FXU for a
// no-op form, BRU for "CMU", else nothing.
std::uint32_t unit_class_of(const DecodeEntry& e) {
  const std::string_view unit = e.unit;
  for (const auto& u : kUnits)
    if (same(unit, u.name)) return u.bits;
  if (e.flags & form::kNop) return cls::kFxu;
  return unit == "CMU"sv ? cls::kBru : 0;
}

std::uint32_t name_class_of(const DecodeEntry& e) {
  const std::string_view arch = e.arch_name;
  const std::string_view base = arch.substr(0, arch.find('_'));
  std::uint32_t c = 0;
  if (base == "mfspr"sv) c |= entry_name::kFromSpr;
  if (base == "mtspr"sv) c |= entry_name::kToSpr;
  if (std::string_view(e.iop_name) == "isync_lwsync"sv || arch == "isync"sv) c |= entry_name::kContextSync;
  for (const std::string_view n : kSyncNames)
    if (same(arch, n)) c |= entry_name::kStorageSync;
  if (arch == "mtspr_xer"sv) c |= entry_name::kXerMove;
  if (arch == "mfmsr"sv) c |= entry_name::kFromMsr;
  if (arch == "mtmsr"sv || arch == "mtmsrd"sv) c |= entry_name::kToMsr;
  return c;
}

}  // namespace

const CanonicalImage* canonical_image(const std::string& name) {
  const std::string_view token = std::string_view(name).substr(0, name.find('_'));
  for (const CanonicalImage& c : kCanonical)
    if (same(token, c.name)) return &c;
  return nullptr;
}

void resolve_names(DecodeEntry& e) {
  e.unit_class = unit_class_of(e);
  e.name_class = name_class_of(e);
  e.canonical = canonical_image(e.iop_name);
}
