// Fixed-point logical, rotate, shift, compare, trap and select forms.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

constexpr std::uint32_t xer_bit_number(std::uint32_t b) { return b << 7; }

const Case kLogical[] = {
    {"ori", {}, {.w0 = 0x1}, {.w0 = 0x1}},
    {"or", {.t = 5, .a = 6, .b = 5}, {.w0 = 0x20}, {.w0 = 0x40}},
    {"rlwimi", {.t = 4, .a = 4}, {.w0 = 0x10}, {.w0 = 0x10}},
    {"maskir.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xe, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x4, .w2 = 0x1}},
    {"cmp", {.t = 28, .a = 3, .b = 4}, {.w0 = 0x18, .w3 = 0x4, .w4 = 0x2}, {.w2 = 0x80}},
    {"cmpi", {.t = 0, .a = 1}, {.w0 = 0x2, .w3 = 0x4, .w4 = 0x2}, {.w2 = 0x1}},
    {"cmpla", {.t = 8, .a = 1, .b = 2}, {.w0 = 0x6, .w3 = 0x4, .w4 = 0x2}, {.w2 = 0x4}},
    {"cmpb", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa}, {.w0 = 0x4}},
    {"andi.", {.t = 3, .a = 4}, {.w0 = 0x8}, {.w0 = 0x10, .w2 = 0x1}},
    {"srawi.", {.t = 3, .a = 4}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"sraw", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa}, {.w0 = 0x4, .w3 = 0x4, .w4 = 0x8}},
    {"srw", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa}, {.w0 = 0x4}},
    {"and.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x4, .w2 = 0x1}},
    {"sraiq.", {.t = 1, .a = 2}, {.w0 = 0x2, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x4, .w2 = 0x1, .w3 = 0x24, .w4 = 0x8}},
    {"sleq.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa, .w3 = 0x24, .w4 = 0x2}, {.w0 = 0x4, .w2 = 0x1, .w3 = 0x20}},
    {"srliq", {.t = 1, .a = 2}, {.w0 = 0x2, .w3 = 0x20}, {.w0 = 0x4, .w3 = 0x20}},
    {"sllq", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa, .w3 = 0x20}, {.w0 = 0x4}},
    {"sle", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa}, {.w0 = 0x4}},
    {"sre", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa}, {.w0 = 0x4, .w3 = 0x20}},
    {"dlmzb.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xa, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x4, .w2 = 0x1, .w3 = 0x4, .w4 = 0x100}},
    {"tw", {.t = 31}, {.w0 = 0x1}, {}},
    {"tdi", {.t = 31, .a = 7}, {.w0 = 0x80}, {}},
    // Select forms: the condition's XER field comes from the select-condition
    // table; bit numbers 12 to 15 name none.
    {"selrr", {.t = 1, .a = 3, .b = 2, .bits = xer_bit_number(12)}, {.w0 = 0x6, .w3 = 0x4}, {.w0 = 0x8}},
    {"selrr", {.t = 1, .a = 3, .b = 2, .bits = xer_bit_number(2)}, {.w0 = 0x6, .w3 = 0x4, .w4 = 0x8}, {.w0 = 0x8}},
    {"selii", {.t = 1, .a = 3, .b = 2, .bits = xer_bit_number(5)}, {.w3 = 0x4, .w4 = 0x20}, {.w0 = 0x8}},
    {"selri", {.t = 1, .a = 3, .b = 2, .bits = xer_bit_number(9)}, {.w0 = 0x2, .w3 = 0x4, .w4 = 0x80}, {.w0 = 0x8}},
    {"selii.", {.a = 3, .bits = xer_bit_number(0)}, {.w3 = 0x4, .w4 = 0x2}, {.w0 = 0x8, .w2 = 0x1}},
    {"selir.", {.t = 1, .a = 3, .b = 2, .bits = xer_bit_number(1)}, {.w0 = 0x4, .w3 = 0x4, .w4 = 0x6},
     {.w0 = 0x8, .w2 = 0x1}},
    // A hand-worked case for each rule the cases above leave out.
    {"cntlzd.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1}},
    {"rldimi.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x18, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1}},
    {"maskir", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x38}, {.w0 = 0x10}},
    {"dlmzb", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28}, {.w0 = 0x10, .w3 = 0x4, .w4 = 0x100}},
    {"srad.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x10, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"sradi0", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8}, {.w0 = 0x10, .w3 = 0x4, .w4 = 0x8}},
    {"slq.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1, .w3 = 0x20}},
    {"sliq", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8}, {.w0 = 0x10, .w3 = 0x20}},
    {"sliq.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1, .w3 = 0x20}},
    {"sleq", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28, .w3 = 0x20}, {.w0 = 0x10, .w3 = 0x20}},
    {"sllq.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28, .w3 = 0x24, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1}},
    {"slliq", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8, .w3 = 0x20}, {.w0 = 0x10}},
    {"slliq.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8, .w3 = 0x24, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1}},
    {"srliq.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8, .w3 = 0x24, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1, .w3 = 0x20}},
    {"sraq", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28}, {.w0 = 0x10, .w3 = 0x24, .w4 = 0x8}},
    {"sraq.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x28, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x10, .w2 = 0x1, .w3 = 0x24, .w4 = 0x8}},
    {"sraiq", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8}, {.w0 = 0x10, .w3 = 0x24, .w4 = 0x8}},
};

TEST_F(Usage, FixedPointLogicalRotateShiftCompareTrapAndSelectForms) { check(kLogical); }

// The select forms without a condition share their encodings with the forms
// with one, which the decode yields.
TEST_F(Usage, SelectWordsGetTheFormsWithACondition) {
  const char* const without[] = {"seliin", "selirn", "selrin", "selrrn", "seliin.", "selirn.", "selrin.", "selrrn."};
  const char* const with[] = {"selii", "selir", "selri", "selrr", "selii.", "selir.", "selri.", "selrr."};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(opc_decode_index(opc_tables::fixed_words[opc_index_for_name(without[i])]), opc_index_for_name(with[i]))
        << without[i];
}

}  // namespace
}  // namespace usage_test
