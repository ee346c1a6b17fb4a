// Fixed-point arithmetic forms: RA-or-zero immediates, record, OE and carry
// variants, the mq forms and the multiply-accumulate forms.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

// A row holds a form, its fields, the resources it reads and those it writes; a word left out is
// zero. In w0, bit n stands for general register n, so add with t=3, a=3, b=4 reads 0x18 (r3 and
// r4) and writes 0x8. Naming a register twice sets its bit once. The addi and addis rows with a=0
// read nothing, while addic, subfic, mulli and dozi with a=0 do read r0. The multiply-accumulate
// rows also read their target: macchw with t=5, a=5, b=6 reads 0x60.
const Case kArithmetic[] = {
    {"addi", {.t = 3, .a = 0}, {}, {.w0 = 0x8}},
    {"addi", {.t = 3, .a = 1}, {.w0 = 0x2}, {.w0 = 0x8}},
    {"addis", {.t = 3, .a = 0}, {}, {.w0 = 0x8}},
    {"addic", {.t = 3, .a = 0}, {.w0 = 0x1}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x8}},
    {"subfic", {.t = 3, .a = 0}, {.w0 = 0x1}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x8}},
    {"mulli", {.t = 3, .a = 0}, {.w0 = 0x1}, {.w0 = 0x8}},
    {"dozi", {.t = 3, .a = 0}, {.w0 = 0x1}, {.w0 = 0x8}},
    {"add", {.t = 0, .a = 0, .b = 0}, {.w0 = 0x1}, {.w0 = 0x1}},
    {"add", {.t = 0, .a = 4, .b = 4}, {.w0 = 0x10}, {.w0 = 0x1}},
    {"add", {.t = 3, .a = 3, .b = 4}, {.w0 = 0x18}, {.w0 = 0x8}},
    {"neg", {.t = 31, .a = 31}, {.w0 = 0x80000000}, {.w0 = 0x80000000}},
    {"addo.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x8, .w2 = 0x1, .w3 = 0x4, .w4 = 0x6}},
    {"addo", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x6}},
    {"addeo.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x4, .w4 = 0xa},
     {.w0 = 0x2, .w2 = 0x1, .w3 = 0x4, .w4 = 0xe}},
    {"adde.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x4, .w4 = 0xa},
     {.w0 = 0x2, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"subfzeo", {.t = 1, .a = 2}, {.w0 = 0x4, .w3 = 0x4, .w4 = 0x8}, {.w0 = 0x2, .w3 = 0x4, .w4 = 0xe}},
    {"addic.", {.t = 3, .a = 4}, {.w0 = 0x10}, {.w0 = 0x8, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"addco.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x2, .w2 = 0x1, .w3 = 0x4, .w4 = 0xe}},
    {"divo.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x24, .w4 = 0x2},
     {.w0 = 0x2, .w2 = 0x1, .w3 = 0x24, .w4 = 0x6}},
    {"div", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x20}, {.w0 = 0x2, .w3 = 0x20}},
    {"mul", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc}, {.w0 = 0x2, .w3 = 0x20}},
    {"divs.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x2, .w2 = 0x1, .w3 = 0x20}},
    {"mulo", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc}, {.w0 = 0x2, .w3 = 0x24, .w4 = 0x6}},
    {"macchw", {.t = 5, .a = 5, .b = 6}, {.w0 = 0x60}, {.w0 = 0x20}},
    {"nmaclhwso.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xe, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x2, .w2 = 0x1, .w3 = 0x4, .w4 = 0x6}},
    {"mulhhwu", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc}, {.w0 = 0x2}},
    {"abso", {.t = 1, .a = 2}, {.w0 = 0x4}, {.w0 = 0x2, .w3 = 0x4, .w4 = 0x6}},
    // A hand-worked case for each rule the cases above leave out.
{"add.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x8, .w2 = 0x1}},
    {"nego.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x10, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x8, .w2 = 0x1, .w3 = 0x4, .w4 = 0x6}},
    {"addco", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0xe}},
    {"addc.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x8, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"addeo", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x4, .w4 = 0x8}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0xe}},
    {"addme.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x10, .w3 = 0x4, .w4 = 0xa},
     {.w0 = 0x8, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"addmeo.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x10, .w3 = 0x4, .w4 = 0xa},
     {.w0 = 0x8, .w2 = 0x1, .w3 = 0x4, .w4 = 0xe}},
    {"divo", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x20}, {.w0 = 0x8, .w3 = 0x24, .w4 = 0x6}},
    {"div.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x24, .w4 = 0x2}, {.w0 = 0x8, .w2 = 0x1, .w3 = 0x20}},
    {"mulo.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w3 = 0x4, .w4 = 0x2},
     {.w0 = 0x8, .w2 = 0x1, .w3 = 0x24, .w4 = 0x6}},
    {"macchwo", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x38}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x6}},
    {"macchw.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x38, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x8, .w2 = 0x1}},
};

// The suffixes add up. The "o" rows write 0x6 in w4, and the "." rows write 0x1 in w2 and, except
// for addic., read 0x2 in w4. With the carry bit 0x8, addeo. therefore reads 0xa and writes 0xe. A
// row with any bit in w4 also has 0x4 in w3. The mq bit is 0x20 in w3: div reads and writes it,
// while mul and divs. only write it, and divo. combines it with 0x4 into 0x24.
TEST_F(Usage, FixedPointArithmeticForms) { check(kArithmetic); }

// The word-4 facts the trace adapter takes: overflow written, carry written,
// carry read.
TEST_F(Usage, ArithmeticXerFlags) {
  // Only w4 is compared here, so a failure points at the flags and not at a register or another
  // resource word.
  struct Flags {
    const char* form;
    std::uint32_t read_w4, written_w4;
  };
  // The zeros are expectations too: addc writes the carry without reading it, and neg. reads 0x2
  // but writes nothing in w4, while addme and subfe both read and write 0x8.
  for (const auto& f : {Flags{"nego", 0, 0x6}, Flags{"neg.", 0x2, 0}, Flags{"addme", 0x8, 0x8}, Flags{"addc", 0, 0x8},
                        Flags{"subfe", 0x8, 0x8}, Flags{"mulldo", 0, 0x6}}) {
    // The same register numbers do for all the forms, one-source ones such as nego included,
    // because no register word is looked at.
    const std::uint32_t word = word_of(f.form, {.t = 1, .a = 2, .b = 3});
    EXPECT_EQ(read_of(word).w4, f.read_w4) << f.form;
    EXPECT_EQ(written_of(word).w4, f.written_w4) << f.form;
  }
}

}  // namespace
}  // namespace usage_test
