// The names of a decode map entry that the adapter tests, resolved once when
// the map is read: the unit's class bits, the special forms its names stand
// for, and the canonical image its iop name selects.
#include <array>
#include <cstdint>
#include <string_view>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

namespace {

// The tables hold string views, whose lengths the indexes below sort them by.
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

// The positions of a table's names by length, each length's in table order:
// those of length n (1 to kLongest) are order[first[n - 1]] up to
// order[first[n]]. A lookup so compares a name only with the table's names
// of its length, and finds the first in table order that equals it, as a walk
// of the table would.
template <std::size_t N>
struct ByLength {
  static constexpr std::size_t kLongest = 8;
  std::array<std::uint8_t, kLongest + 1> first{};
  std::array<std::uint8_t, N> order{};
  std::array<std::string_view, N> names{};

  // Every name of the table has a length the index takes.
  constexpr bool whole() const { return first[kLongest] == N; }

  // The position of the first of the table's names equal to `name`, or -1.
  // The first characters are compared before the library compare: most
  // names of a length differ in them.
  int position_of(std::string_view name) const {
    if (name.size() - 1 >= kLongest) return -1;  // empty, or longer than any
    for (std::size_t i = first[name.size() - 1]; i < first[name.size()]; ++i) {
      const std::string_view known = names[order[i]];
      if (name[0] == known[0] && name == known) return order[i];
    }
    return -1;
  }
};

template <std::size_t N>
constexpr ByLength<N> by_length(const std::array<std::string_view, N>& names) {
  ByLength<N> index;
  index.names = names;
  std::size_t placed = 0;
  for (std::size_t length = 1; length <= index.kLongest; ++length) {
    for (std::size_t i = 0; i < N; ++i)
      if (names[i].size() == length) index.order[placed++] = static_cast<std::uint8_t>(i);
    index.first[length] = static_cast<std::uint8_t>(placed);
  }
  return index;
}

// The names of a table of records, by the record's `name`.
template <class Record, std::size_t N>
constexpr std::array<std::string_view, N> names_of(const Record (&table)[N]) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = table[i].name;
  return names;
}

constexpr auto kUnitsByLength = by_length(names_of(kUnits));
constexpr auto kSyncByLength = by_length(std::to_array(kSyncNames));
constexpr auto kCanonicalByLength = by_length(names_of(kCanonical));
static_assert(kUnitsByLength.whole() && kSyncByLength.whole() && kCanonicalByLength.whole());

// Unit bits of a unit name; a name not in the unit table gives FXU for a
// no-op form, BRU for "CMU", else nothing.
std::uint32_t unit_class_of(const DecodeEntry& e) {
  const std::string_view unit = e.unit;
  if (const int i = kUnitsByLength.position_of(unit); i >= 0) return kUnits[i].bits;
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
  if (kSyncByLength.position_of(arch) >= 0) c |= entry_name::kStorageSync;
  if (arch == "mtspr_xer"sv) c |= entry_name::kXerMove;
  if (arch == "mfmsr"sv) c |= entry_name::kFromMsr;
  if (arch == "mtmsr"sv || arch == "mtmsrd"sv) c |= entry_name::kToMsr;
  return c;
}

}  // namespace

const CanonicalImage* canonical_image(const std::string& name) {
  const std::string_view token = std::string_view(name).substr(0, name.find('_'));
  const int i = kCanonicalByLength.position_of(token);
  return i < 0 ? nullptr : &kCanonical[i];
}

void resolve_names(DecodeEntry& e) {
  e.unit_class = unit_class_of(e);
  e.name_class = name_class_of(e);
  e.canonical = canonical_image(e.iop_name);
}
