// The names of a decode map entry resolved at its read: each table's lookup
// takes only a name of a table name's length, the first of equal names in
// table order, and nothing shorter, longer or empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

namespace {

// Builds an entry by hand and resolves it directly, without a map file. The fields, flags
// included, have to be set before resolve_names runs, since the unit class depends on the flags
// too.
DecodeEntry entry(const std::string& unit, const std::string& arch, const std::string& iop, std::uint32_t flags = 0) {
  DecodeEntry e;
  e.unit = unit;
  e.arch_name = arch;
  e.iop_name = iop;
  e.flags = flags;
  resolve_names(e);
  return e;
}

// form::kNop outranks the unit name: CMU is kBru without it and kFxu with it, and even the unknown
// XYZ becomes kFxu. Other names must match whole and in case, so LSUandL and LSUandLUx, one letter
// short and one over, get no class bits.
TEST(EntryNames, UnitClassByUnitName) {
  struct Case {
    const char* unit;
    std::uint32_t flags;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"CRU", 0, cls::kBru},          {"VYU", 0, cls::kVmxCrypto},   {"VSTU", 0, cls::kVmxStore},
      {"LUonly", 0, cls::kLuOnly},    {"LSUonly", 0, cls::kLsuOnly}, {"LSUandLU", 0, cls::kLsuAndLu},  // 3 to 8
      {"LSUandLUx", 0, 0},            {"LSUandL", 0, 0},             {"LS", 0, 0},       {"", 0, 0},
      {"lsu", 0, 0},                  {"XYZ", form::kNop, cls::kFxu}, {"CMU", 0, cls::kBru},
      {"CMU", form::kNop, cls::kFxu},
  };
  for (const Case& c : cases) EXPECT_EQ(entry(c.unit, "x", "x", c.flags).unit_class, c.bits) << c.unit;
}

TEST(EntryNames, StorageSyncByArchName) {
  struct Case {
    const char* arch;
    bool sync;
  };
  const Case cases[] = {{"sync", true},    {"eieio", true},  {"lwsync", true}, {"syncpte", true},
                        {"tlbsync", true}, {"syncs", false}, {"syn", false},   {"tlbsyncx", false},
                        {"", false},       {"Sync", false}};
  // The mask keeps other bits of name_class out of the comparison.
  for (const Case& c : cases)
    EXPECT_EQ((entry("FXU", c.arch, "x").name_class & entry_name::kStorageSync) != 0, c.sync) << c.arch;
}

// The first token ends at the first underscore: rldicl_b_c finds rldicl, while _addi has an empty
// first token and finds nothing.
TEST(EntryNames, CanonicalImageByTheIopNamesFirstToken) {
  struct Case {
    const char* iop;
    const char* image;  // null: none
  };
  const Case cases[] = {{"wi", "wi"},         {"add", "add"},          {"addi_x", "addi"}, {"rldicl_b_c", "rldicl"},
                        {"rlwinm", "rlwinm"}, {"addzeo", nullptr},      {"ad", nullptr},    {"", nullptr},
                        {"_addi", nullptr},   {"rldiclxyz", nullptr},   {"Add", nullptr}};
  for (const Case& c : cases) {
    // The entry is a temporary that is gone after this line, so the image it points at must live
    // outside it.
    const CanonicalImage* image = entry("FXU", "x", c.iop).canonical;
    if (!c.image) {
      EXPECT_EQ(image, nullptr) << c.iop;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.iop;
    EXPECT_EQ(image->name, c.image) << c.iop;
    // Compares addresses: the entry holds the very record that canonical_image returns for the
    // full iop name.
    EXPECT_EQ(image, canonical_image(c.iop)) << c.iop;
  }
}

}  // namespace
