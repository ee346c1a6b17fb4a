// Properties over every reachable form in every ISA type: the frame of
// opc_dis_isa, where opc_disas_isa may differ from it, and a round trip
// through the encoder.
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string_view>

#include "decode/text/template_tables.hpp"
#include "tests/decode/text/text_fixture.hpp"

namespace text_test {
namespace {

constexpr int kColumns = 8;
// One byte of the buffer is kept for the terminating zero.
constexpr std::size_t kLongest = OPC_TEXT_BYTES - 1;

// The name is padded to ten characters but gets at least two blanks: "add" gets 7, the nine
// characters of "vcmpequb." get 2 and end at column 11. The inner comparison keeps the unsigned
// subtraction from wrapping for names longer than ten.
std::string mnemonic_field(const char* mnemonic) {
  const std::string name(mnemonic);
  return name + std::string(std::max<std::size_t>(2, 10 > name.size() ? 10 - name.size() : 0), ' ');
}

// Per decode slot that holds a form, words of that slot with random bits
// elsewhere, and each reachable form's fixed word where it decodes to it.
std::vector<std::uint32_t> words_of_every_form() {
  // The fixed seed gives the same words on each run, so a failing word can be reproduced.
  std::mt19937 random(20260118);
  std::vector<std::uint32_t> words;
  for (std::uint32_t primary = 0; primary < 64; ++primary) {
    const std::uint32_t mask = opc_slot_mask[primary];
    // The mask serves both as the highest key and as the filter for the key's bits. A primary
    // opcode with mask 0 still gets one pass, with key 0.
    for (std::uint32_t key = 0; key <= mask; ++key) {
      if (opc_decode_table[opc_slot_base[primary] + key] == 0) continue;
      // The random bits are confined to the low 26 and cleared under the mask, so they change
      // neither the primary opcode nor the key. Primary 31, for example, gives words that start
      // from 0x7c000000.
      for (int n = 0; n < 6; ++n) words.push_back(primary << 26 | (random() & 0x03ffffff & ~mask) | key);
    }
  }
  // Index 0 stands for no form, so the loop starts at 1. A form whose fixed word decodes to
  // another index is left out.
  for (int index = 1; index < opc_tables::kIndexCount; ++index)
    if (opc_decode_index(opc_tables::fixed_words[index]) == index) words.push_back(opc_tables::fixed_words[index]);
  return words;
}

TEST_F(Text, DisIsaFrameHoldsForEveryReachableForm) {
  for (std::uint32_t word : words_of_every_form()) {
    const std::uint16_t index = opc_decode_index(word);
    for (int isa = 0; isa < kColumns; ++isa) {
      const std::string text = text_of(opc_dis_isa, isa, word);
      SCOPED_TRACE(testing::Message() << opc_name(0, index) << std::hex << " 0x" << word << std::dec << " isa " << isa);
      EXPECT_LE(text.size(), kLongest) << text;
      EXPECT_NE(text, "???");
      // Only membership 0 is illegal; both 1 and 2 must print the name that the form has in this
      // ISA type.
      if (opc_is_in_ISA_typed(isa, index) == 0)
        EXPECT_EQ(text, "??? ILLEGAL");
      else
        EXPECT_TRUE(text.starts_with(mnemonic_field(opc_name(isa, index)))) << text;
    }
    // Stopping after the first word that fails, once its eight ISA types have run, keeps one fault
    // from flooding the log with thousands of messages.
    if (HasFailure()) return;
  }
}

// The forms whose operands opc_disas_isa prints otherwise than opc_dis_isa.
const std::map<std::string_view, std::string_view> kFamilyOf = {
    {"b", "byte displacements"}, {"ba", "byte displacements"}, {"bl", "byte displacements"},
    {"bla", "byte displacements"}, {"bc", "byte displacements"}, {"bca", "byte displacements"},
    {"bcl", "byte displacements"}, {"bcla", "byte displacements"},
    {"rldic", "6-bit mask"}, {"rldic.", "6-bit mask"}, {"rldicl", "6-bit mask"}, {"rldicl.", "6-bit mask"},
    {"rldicr", "6-bit mask"}, {"rldicr.", "6-bit mask"}, {"rldimi", "6-bit mask"}, {"rldimi.", "6-bit mask"},
    {"rldcl", "6-bit mask"}, {"rldcl.", "6-bit mask"}, {"rldcr", "6-bit mask"}, {"rldcr.", "6-bit mask"},
    {"fcpsgn", "floating-point fcpsgn"},
    {"vcfsx", "VMX immediate between"}, {"vcfux", "VMX immediate between"}, {"vctsxs", "VMX immediate between"},
    {"vctuxs", "VMX immediate between"}, {"vspltb", "VMX immediate between"}, {"vsplth", "VMX immediate between"},
    {"vspltw", "VMX immediate between"},
};

TEST_F(Text, DisasIsaDiffersFromDisIsaOnlyInItsFamilies) {
  // Collects the families for which a difference was really seen, so that the check after the loop
  // can reject a family that no longer differs.
  std::set<std::string_view> families_that_differed;
  for (std::uint32_t word : words_of_every_form()) {
    const std::uint16_t index = opc_decode_index(word);
    const std::string_view form = opc_name(0, index);
    for (int isa = 0; isa < kColumns; ++isa) {
      const std::string dis = text_of(opc_dis_isa, isa, word), disas = text_of(opc_disas_isa, isa, word);
      SCOPED_TRACE(testing::Message() << form << std::hex << " 0x" << word << std::dec << " isa " << isa);
      EXPECT_LE(disas.size(), kLongest) << disas;
      // Illegal forms have no operands to compare, so both disassemblers must give the identical
      // text, even for a form listed in kFamilyOf.
      if (dis.starts_with("???")) {
        EXPECT_EQ(disas, dis);
        continue;
      }
      // The two texts may carry different names, since opc_disas_isa is expected to use the name
      // of ISA type 0 in every type. The padded name of this type is therefore cut off and the
      // type 0 name put before the same operands.
      const std::string operands = dis.substr(mnemonic_field(opc_name(isa, index)).size());
      const std::string expected = mnemonic_field(opc_name(0, index)) + operands;
      if (const auto family = kFamilyOf.find(form); family != kFamilyOf.end()) {
        EXPECT_TRUE(disas.starts_with(mnemonic_field(opc_name(0, index)))) << disas;
        // A listed form may still match for some operand values, so equality is no failure here;
        // only the mnemonic field is fixed.
        if (disas != expected) families_that_differed.insert(family->second);
      } else {
        EXPECT_EQ(disas, expected);
      }
    }
    if (HasFailure()) return;
  }
  // This works by family and not by form: one differing form is enough for its whole family.
  for (const auto& [form, family] : kFamilyOf) EXPECT_TRUE(families_that_differed.contains(family)) << family;
}

// The numbers of an operand text in order: decimal, negative or after a
// register prefix, or "0x" and hexadecimal digits.
std::vector<std::int32_t> numbers_of(const std::string& text) {
  std::vector<std::int32_t> numbers;
  for (std::size_t i = 0; i < text.size();) {
    char* end = nullptr;
    // The prefix is tested before the digits because '0' is itself a digit and "0x1f" would
    // otherwise start with the number 0. The text "0x1f,r1,r2" gives 31, 1, 2.
    if (text.compare(i, 2, "0x") == 0) {
      numbers.push_back(static_cast<std::int32_t>(std::strtoul(text.c_str() + i + 2, &end, 16)));
    } else if (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-') {
      numbers.push_back(static_cast<std::int32_t>(std::strtol(text.c_str() + i, &end, 10)));
    } else {
      ++i;
      continue;
    }
    // Scanning resumes at the first character after the number, so its remaining digits are not
    // read as further numbers.
    i = end - text.c_str();
  }
  return numbers;
}

TEST_F(Text, EncodedOperandsReadBackFromTheTextEncodeTheSameWord) {
  // Their text prints the source register first, the encoder takes the base
  // register first.
  const std::set<std::string_view> left_out = {"stswi", "stsdi"};
  // The set may hold 0 from empty slots, which does no harm because the form loop starts at 1.
  std::set<int> reachable;
  for (int slot = 0; slot < OPC_DECODE_SLOTS; ++slot) reachable.insert(opc_decode_table[slot]);
  std::mt19937 random(20260119);
  for (int index = 1; index < opc_tables::kIndexCount; ++index) {
    const auto& layout = opc_tables::operand_layouts[opc_tables::layout_of[index]];
    const std::string_view form = opc_name(0, index);
    if (!reachable.contains(index) || layout.field_count == 0 || left_out.contains(form)) continue;
    const auto& fields = opc_text_tables::templates[opc_text_tables::dis_templates[index]].fields;
    int kept = 0;
    // The trial limit ends the loop for a form whose operand values keep decoding to something
    // else; the check on kept below then reports it.
    for (int trial = 0; kept < 16 && trial < 1000; ++trial) {
      std::int32_t operands[opc_tables::kMaxOperands] = {};
      for (int k = 0; k < layout.field_count; ++k) {
        int width = 0;
        // An operand may be spread over several pieces of the word. Pieces of 5 and 1 bits make a
        // width of 6 and values from 0 to 63; an operand without pieces has width 0 and stays 0.
        for (int p = 0; p < layout.fields[k].piece_count; ++p) width += layout.fields[k].pieces[p].width;
        operands[k] = static_cast<std::int32_t>(random() & ((1u << width) - 1));
      }
      const std::uint32_t word = opc_form_iword_from_index_and_operands(static_cast<std::uint16_t>(index), operands);
      if (opc_decode_index(word) != index) continue;  // operand bits that choose another form
      ++kept;
      const std::string text = text_of(opc_dis_isa, 0, word);
      const std::vector<std::int32_t> numbers = numbers_of(text.substr(mnemonic_field(opc_name(0, index)).size()));
      std::int32_t read_back[opc_tables::kMaxOperands] = {};
      std::size_t next = 0;
      for (int k = 0; k < layout.field_count; ++k) {
        if (layout.fields[k].piece_count == 0 || next >= numbers.size()) continue;  // ignored operand
        // The text shows the field times its scale, so 64 printed with scale 4 reads back as 16.
        // Numbers and template fields share the position next, which moves only for operands that
        // have pieces.
        read_back[k] = numbers[next] / fields[next].scale;
        ++next;
      }
      // A number left over means the text prints something that no encoder operand accounts for.
      EXPECT_EQ(next, numbers.size()) << form << ": " << text;
      // The words are compared and not the operands, because a value drawn as a large positive
      // number may be printed, and read back, as a negative one.
      EXPECT_EQ(opc_form_iword_from_index_and_operands(static_cast<std::uint16_t>(index), read_back), word)
          << form << ": " << text;
      if (HasFailure()) return;
    }
    // Without this count, a form whose trials were all skipped would pass untested.
    EXPECT_EQ(kept, 16) << form << ": too few operand values keep the decode";
  }
}

}  // namespace
}  // namespace text_test
