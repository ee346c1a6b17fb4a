// Every index that a word reaches, with random operand bits: the counts stay
// in range, nothing is stored past the buffer, and the codes give the usage
// vectors' bits, but for the forms whose lists are defined otherwise.
#include <algorithm>
#include <random>
#include <string_view>

#include "decode/opcode/tables.hpp"
#include "tests/decode/lists/lists_fixture.hpp"

namespace lists_test {
namespace {

using usage_test::V;

constexpr std::uint32_t kPrimaryBits = 0xfc000000;
constexpr std::uint32_t kXer = 1u << 2, kFpscr = 1u << 4;  // companion bits of word 3
constexpr std::uint32_t kDecimalQuadPrimary = 63;

// The usage-vector bits of resource codes, as the usage vectors place them.
V vector_of(const Codes& codes) {
  std::uint32_t w[7] = {};
  for (const int c : codes) {
    if (c == 0) continue;  // an XER bit that names no field
    if (c <= 21) w[3] |= 1u << c;
    else if (c <= 31) w[4] |= 1u << (c - 22);
    else if (c <= 39) w[2] |= 1u << (c - 32);
    else if (c <= 71) w[2] |= 1u << ((c - 40) / 4);
    else if (c <= 103) w[0] |= 1u << (c - 72);
    else if (c <= 119) w[3] |= 1u << 21;  // SR0_15
    else if (c <= 151) w[1] |= 1u << (c - 120);
    else if (c <= 183) w[5] |= 1u << (c - 152);
    else if (c - 184 < 32) w[1] |= 1u << (c - 184), w[6] |= 1u << (c - 184);
    else if (c <= 247) w[5] |= 1u << (c - 216);
    else w[4] |= 1u << (c - 238);
  }
  return {w[0], w[1], w[2], w[3] & ~(kXer | kFpscr), w[4], w[5], w[6]};
}

V without_companions(V v) {
  v.w3 &= ~(kXer | kFpscr);
  return v;
}

// Forms whose lists differ from their usage vectors, and why.
struct Exception {
  std::initializer_list<const char*> forms;
  const char* reason;
};
const Exception kReadExceptions[] = {
    {{"lswx", "lsdx", "lscbx", "lscbx."}, "the register run leaves RT out, where the vector reads every GPR"},
    {{"stq"}, "RS alone, where the vector reads the pair RS and RS+1"},
};
const Exception kWrittenExceptions[] = {
    {{"lq", "stq"}, "the pair's second register is an FPR code, where the vector writes GPR RT+1 (lq) or none (stq)"},
    {{"lswx", "lsdx", "lscbx", "lscbx."}, "the register run leaves RA out, where the vector writes every GPR but RB"},
};

const char* exception_of(std::span<const Exception> exceptions, std::string_view name) {
  for (const auto& e : exceptions)
    if (std::find(e.forms.begin(), e.forms.end(), name) != e.forms.end()) return e.reason;
  return nullptr;
}

// The decimal quad pairs list the code after FPR 31 as 152 (VR 0), where the
// vectors hold the pair's second register, FPR 0.
V decimal_pair_as_vector(V v, std::uint32_t word) {
  if ((word >> 26) == kDecimalQuadPrimary && (v.w5 & 1)) {
    v.w5 &= ~1u;
    v.w1 |= 1;
  }
  return v;
}

// The words that decode to each index: primary opcode and decode key, and the
// word bits the decode does not look at.
struct Slot {
  std::uint32_t word, free_bits;
};
std::vector<std::vector<Slot>> slots_by_index() {
  std::vector<std::vector<Slot>> slots(opc_tables::kIndexCount);
  for (std::uint32_t p = 0; p < 64; ++p)
    for (std::uint32_t key = 0; key <= opc_slot_mask[p]; ++key)
      slots[opc_decode_table[opc_slot_base[p] + key]].push_back({p << 26 | key, ~(kPrimaryBits | opc_slot_mask[p])});
  return slots;
}

TEST_F(Lists, ExceptionsNameRealForms) {
  for (const auto* table : {&kReadExceptions, &kWrittenExceptions})
    for (const auto& e : *table)
      for (const char* form : e.forms) EXPECT_NE(opc_index_for_name(form), 0) << form;
}

TEST_F(Lists, EveryReachedFormAgreesWithItsUsageVectors) {
  std::mt19937 random(20261231);
  const auto slots = slots_by_index();
  int reached = 0;
  for (int index = 1; index < opc_tables::kIndexCount && !HasFailure(); ++index) {
    if (slots[index].empty()) continue;
    ++reached;
    const std::string_view name = opc_name(0, index);
    const char* read_reason = exception_of(kReadExceptions, name);
    const char* written_reason = exception_of(kWrittenExceptions, name);
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t noise = random();
      const Slot& slot = slots[index][noise % slots[index].size()];
      const std::uint32_t word = slot.word | (random() & slot.free_bits);
      SCOPED_TRACE(testing::Message() << name << std::hex << " word 0x" << word);

      const Codes read = uses_of(word), written = sets_of(word);
      EXPECT_LE(read.size(), 36u);
      EXPECT_LE(written.size(), 34u);
      for (const int c : written) {
        EXPECT_FALSE(c >= 40 && c <= 71) << "CR bit " << c;
        EXPECT_NE(c, 2) << "xer";
        EXPECT_NE(c, 4) << "fpscr";
      }
      if (!read_reason)
        EXPECT_EQ(decimal_pair_as_vector(vector_of(read), word), without_companions(usage_test::read_of(word)));
      if (!written_reason)
        EXPECT_EQ(decimal_pair_as_vector(vector_of(written), word),
                  without_companions(usage_test::written_of(word)));
    }
  }
  EXPECT_EQ(reached, 1889 - 134);
}

}  // namespace
}  // namespace lists_test
