// Self-check of the generated catalogue against the totals it must reproduce.
#include <cstring>
#include <set>
#include <string>

#include "decode/opcode/tables.hpp"
#include "tests/decode/opcode/opcode_fixture.hpp"

namespace {

constexpr int kLast = 1889;

TEST_F(Opcode, EveryIndexHasOneDistinctName) {
  std::set<std::string> names;
  for (int i = 1; i <= kLast; ++i) {
    const char* name = opc_name(0, static_cast<std::uint16_t>(i));
    ASSERT_NE(name, nullptr);
    EXPECT_STRNE(name, "???");
    EXPECT_STRNE(name, "ILL");
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1889u);
}

TEST_F(Opcode, AllColumnsHold2054DistinctNamesEachAtOneIndex) {
  std::set<std::string> names;
  for (int i = 1; i <= kLast; ++i)
    for (int isa = 0; isa < 8; ++isa) {
      const char* name = opc_name(isa, static_cast<std::uint16_t>(i));
      // A column holds "ILL" where its ISA type lacks the form. That text stands at many indices,
      // so it has to be skipped before the one-index check below.
      if (std::strcmp(name, "ILL") == 0) continue;
      names.insert(name);
      EXPECT_EQ(opc_index_for_name(name), i) << name << " in ISA type " << isa;
    }
  // Column 0 supplies 1889 of these names. The other 165 are renamings in other columns, such as
  // "cax" for "add" at index 5.
  EXPECT_EQ(names.size(), 2054u);
}

TEST_F(Opcode, MemberCountsPerIsaType) {
  const int expected[9] = {1889, 1686, 1616, 333, 504, 337, 343, 670, 0};
  for (int isa = 0; isa < 9; ++isa) {
    int members = 0;
    // The untyped query gives 1 even where the typed one gives 2, as for mfmsr in ISA type 1, so
    // the sum is a count of forms.
    for (int i = 0; i <= kLast; ++i) members += opc_is_in_ISA(isa, static_cast<std::uint16_t>(i));
    EXPECT_EQ(members, expected[isa]) << "ISA type " << isa;
  }
}

// Callers may pass index 1890: a last row of no names and no memberships.
TEST_F(Opcode, IndexAfterTheLastIsNoFormInEveryIsaType) {
  for (int isa = 0; isa < 9; ++isa) {
    EXPECT_EQ(opc_name(isa, kLast + 1), nullptr) << "ISA type " << isa;
    EXPECT_EQ(opc_is_in_ISA_typed(isa, kLast + 1), 0) << "ISA type " << isa;
  }
}

TEST_F(Opcode, DecodeRowsAndSlots) {
  int rows = 0;
  int previous = 0;
  for (const auto* row = opc_tables::decode_rows; row->primary != -1; ++row, ++rows) {
    // Equal neighbours are allowed because a form may have several rows: 1899 rows cannot all
    // differ over indices up to 1889.
    EXPECT_GE(row->index, previous);
    previous = row->index;
  }
  EXPECT_EQ(rows, 1899);
  // Base plus mask is the last slot of primary opcode 63, so adding 1 gives the number of slots in
  // use.
  EXPECT_EQ(opc_slot_base[63] + opc_slot_mask[63] + 1, 12402);
}

TEST_F(Opcode, Exactly134IndicesNeverComeOutOfTheDecode) {
  std::set<int> produced;
  for (int slot = 0; slot < 12402; ++slot) produced.insert(opc_decode_table[slot]);
  for (int slot = 12402; slot < OPC_DECODE_SLOTS; ++slot) EXPECT_EQ(opc_decode_table[slot], 0);
  // Zero marks a slot without a form and must not count as a produced index. That leaves 1755
  // indices, and 1889 - 1755 = 134.
  produced.erase(0);
  EXPECT_EQ(1889 - static_cast<int>(produced.size()), 134);
}

TEST_F(Opcode, EveryFixedWordDecodesToItsFormOrALaterSharer) {
  // A fixed word decodes to its own index unless a later form shares its slot.
  for (int i = 1; i <= kLast; ++i)
    EXPECT_GE(opc_index(opc_tables::fixed_words[i]), i) << opc_name(0, static_cast<std::uint16_t>(i));
}

TEST_F(Opcode, AttributeTotals) {
  int floats = 0, no_operands = 0, always_legal = 0;
  for (int i = 1; i <= kLast; ++i) {
    const auto index = static_cast<std::uint16_t>(i);
    floats += opc_is_float(index);
    no_operands += opc_tables::layout_of[i] == 0;
    // With no bits that must be zero and no further checks, a word that decodes to the form has no
    // rule left to break.
    always_legal += opc_tables::legal_rules[i].zero_bits == 0 && opc_tables::legal_rules[i].checks == 0;
    EXPECT_GE(opc_iformat(index), 1);
    EXPECT_LE(opc_iformat(index), 25);
  }
  EXPECT_EQ(floats, 238);
  EXPECT_EQ(no_operands, 1057);
  EXPECT_EQ(always_legal, 1182);
}

TEST_F(Opcode, CatalogueSamples) {
  EXPECT_STREQ(opc_name(0, 1880), "xxsldwi_10101");
  // The suffix spells the word's variable bits from high to low. In 10101 the places 0x200, 0x100,
  // 0x4, 0x2 and 0x1 get 1, 0, 1, 0, 1, and the remaining 0x10 is the opcode itself.
  EXPECT_EQ(opc_tables::fixed_words[1880], 0xf0000215u);
  EXPECT_STREQ(opc_name(0, 1886), "xxspltw_00");
  EXPECT_STREQ(opc_name(0, 5), "add");
  EXPECT_STREQ(opc_name(0, 17), "addi");
  EXPECT_NE(opc_index_for_name("fnamdds"), 0);
  EXPECT_NE(opc_index_for_name("fnamdds."), 0);
  EXPECT_EQ(opc_index_for_name("fnmadds"), 0);
}

}  // namespace
