// The forms whose rules the overlays give, word by word for each function.
#include "tests/decode/usedef/usedef_fixture.hpp"

namespace usedef_test {
namespace {

// These are bits of w3; the bits that tell one field of such a register from another stand in w4.
constexpr std::uint32_t kXer = 0x4, kFpscr = 0x10;
// Bits 22 to 31. A selector is no fixed offset into them: the table expects selectors 0, 1 and 2
// at bits 23, 24 and 25, but 9 at bit 29.
constexpr std::uint32_t kXerAtCodes = 0xffc00000;  // word 4: the ten XER fields of SPR 1
constexpr std::uint32_t kTgcc = 0x80;

// XER-field selector at bits 21-24.
constexpr std::uint32_t xfs(std::uint32_t n) { return n << 7; }

// Rules of xer_codes.txt: both functions give these.
const Case kXerCodes[] = {
    {"mfspr", {.t = 3, .bits = spr_bits(1)}, {.w3 = kXer, .w4 = kXerAtCodes}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(8)}, {.w3 = 0x8}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(22)}, {.w3 = 0x1000}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(268)}, {}, {.w0 = 0x8}},
    {"mtspr", {.t = 3, .bits = spr_bits(1)}, {.w0 = 0x8}, {.w3 = kXer, .w4 = kXerAtCodes}},
    {"mfdcr", {.t = 3, .bits = spr_bits(9)}, {.w3 = 0x2}, {.w0 = 0x8}},
    {"selii", {.t = 1, .a = 2, .bits = xfs(0)}, {.w3 = kXer, .w4 = 1u << 23}, {.w0 = 0x4}},
    {"selii", {.t = 1, .a = 2, .bits = xfs(2)}, {.w3 = kXer, .w4 = 1u << 25}, {.w0 = 0x4}},
    {"selii", {.t = 1, .a = 2, .bits = xfs(13)}, {.w3 = kXer}, {.w0 = 0x4}},
    {"selii.", {.t = 1, .a = 2, .bits = xfs(2)}, {.w3 = kXer, .w4 = 1u << 25 | 0x2}, {.w0 = 0x4, .w2 = 0x1}},
    {"selrr", {.t = 1, .a = 2, .b = 3, .bits = xfs(9)}, {.w0 = 0xa, .w3 = kXer, .w4 = 1u << 29}, {.w0 = 0x4}},
    {"txer", {.bits = xfs(1)}, {.w3 = kXer, .w4 = 1u << 24}, {}},
};

// Register n is bit n of w0: selrr with t = 1, a = 2, b = 3 reads 0xa and writes 0x4, so a is the
// target. Selector 13 gives kXer with no w4 bit.
TEST_F(UseDef, BothFunctionsPlaceXerFieldsAtTheirResourceCodes) {
  check(kXerCodes, use_def_of);
  check(kXerCodes, full_of);
}

// Rules of use_def.txt, and what the full function gives the same words.
TEST_F(UseDef, QuadwordAndStringLoadsOfTheUseDefFunction) {
  // In this function a run of registers past 31 does not wrap: lq with t = 31 defines bit 31 of
  // w0, then bit 0 of w1, and a 16-byte lswi from 30 defines only 30 and 31 of its four registers.
  const Case use_def[] = {
      {"lq", {.t = 31}, {.w0 = 0x1}, {.w0 = 0x80000000, .w1 = 0x1, .w3 = kXer, .w4 = kTgcc}},
      {"stq", {.t = 31}, {.w0 = 0x80000000}, {.w1 = 0x1, .w3 = kXer, .w4 = kTgcc}},
      {"lswi", {.t = 30, .b = 16}, {.w0 = 0x1}, {.w0 = 0xc0000000}},
      {"lswi", {.t = 28, .a = 3, .b = 0}, {.w0 = 0x8}, {.w0 = 0xf0000000}},
      {"lsdi", {.t = 30, .b = 12}, {.w0 = 0x1}, {.w0 = 0xc0000000}},
  };
  check(use_def, use_def_of);
  // The full function wraps the same runs to register 0: the 16-byte lswi defines 30, 31, 0 and 1,
  // hence 0xc0000003.
  const Case full[] = {
      {"lq", {.t = 31}, {.w0 = 0x1}, {.w0 = 0x80000001, .w3 = kXer, .w4 = kTgcc}},
      {"stq", {.t = 31}, {.w0 = 0x80000001}, {.w3 = kXer, .w4 = kTgcc}},
      {"lswi", {.t = 30, .b = 16}, {.w0 = 0x1}, {.w0 = 0xc0000003}},
  };
  check(full, full_of);
}

// Rules of full_use_def.txt.
TEST_F(UseDef, FloatingPointAndDecimalFormsOfTheFullFunction) {
  // A field number fills the top three bits of its five-bit operand, hence the shifts by 2.
  // Quadword operands are register pairs that wrap at 31: dcmpuq with a = 31, b = 2 reads 31, 0, 2
  // and 3 (0x8000000d).
  const Case full[] = {
      {"fcpsgn", {.t = 1, .a = 2, .b = 3}, {.w1 = 0xc}, {.w1 = 0x2}},
      {"mcrfs", {.t = 2 << 2, .a = 5 << 2}, {.w3 = kFpscr, .w4 = 0x2400}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x2400}},
      {"mtfsfi", {.t = 7 << 2}, {}, {.w3 = kFpscr, .w4 = 0x400}},
      {"mtfsfi", {.t = 5 << 2}, {}, {.w3 = kFpscr, .w4 = 0x2000}},
      {"mtfsfi.", {.t = 4 << 2}, {}, {.w2 = 0x2, .w3 = kFpscr, .w4 = 0x800}},
      {"dadd.", {.t = 3, .a = 5, .b = 9}, {.w1 = 0x220}, {.w1 = 0x8, .w2 = 0x2}},
      {"daddq", {.t = 3, .a = 5, .b = 9}, {.w1 = 0x660}, {.w1 = 0x18}},
      {"dcmpuq", {.t = 7 << 2, .a = 31, .b = 2}, {.w1 = 0x8000000d}, {.w2 = 0x80}},
      {"dtstdc", {.t = 2 << 2, .a = 6}, {.w1 = 0x40}, {.w2 = 0x4}},
      {"dtstdc.", {.t = 2 << 2, .a = 6}, {.w1 = 0x40}, {.w2 = 0x6}},
      {"dtstdgq.", {.t = 3 << 2, .a = 31}, {.w1 = 0x80000001}, {.w2 = 0xa}},
      {"dtstfq", {.a = 4, .b = 31}, {.w1 = 0x80000011}, {.w2 = 0x1}},
      {"dquaiwxq.", {.t = 30, .a = 9, .b = 2}, {.w1 = 0xc}, {.w1 = 0xc0000000, .w2 = 0x2}},
  };
  check(full, full_of);
  // The usage rules hold for the same words in the use/def function.
  const Case use_def[] = {
      {"fcpsgn", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc}, {.w1 = 0x2}},
      {"mtfsfi", {.t = 7 << 2}, {}, {.w2 = 0x80, .w3 = kFpscr}},
      {"dadd.", {.t = 3, .a = 5, .b = 9}, {.w1 = 0x220}, {.w1 = 0x8, .w2 = 0x40}},
  };
  // The expected words differ from those above: the condition bit of dadd. is 0x40 instead of 0x2,
  // and mtfsfi has a w2 bit but none in w4.
  check(use_def, use_def_of);
}

// The digits after a name are the high register bits of a, b and t, in that order. A register with
// digit 0 shows in w1 and w6, one with digit 1 in w5 alone: xsmsubmdp_101 reads b = 2 as 0x4 in w1
// and w6, and a = 9, t = 8 as 0x300 in w5.
TEST_F(UseDef, VsxMultiplyAddAndTestFormsOfTheFullFunction) {
  const Case full[] = {
      {"xsmaddadp_000", {.t = 6, .a = 7, .b = 8}, {.w1 = 0x1c0, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x1c0},
       {.w1 = 0x40, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x40}},
      {"xsmsubmdp_101", {.t = 8, .a = 9, .b = 2}, {.w1 = 0x4, .w3 = kFpscr, .w4 = 0x400, .w5 = 0x300, .w6 = 0x4},
       {.w3 = kFpscr, .w4 = 0x3000, .w5 = 0x100}},
      {"xvmaddmdp_011", {.t = 11, .a = 10, .b = 12},
       {.w1 = 0x400, .w3 = kFpscr, .w4 = 0x400, .w5 = 0x1800, .w6 = 0x400}, {.w3 = kFpscr, .w4 = 0x3000, .w5 = 0x800}},
      {"xscmpodp_000", {.t = 3 << 2, .a = 4, .b = 5}, {.w1 = 0x30, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x30},
       {.w2 = 0x8, .w3 = kFpscr, .w4 = 0x2800}},
      {"xstdivdp_110", {.t = 7 << 2, .a = 0, .b = 31}, {.w3 = kFpscr, .w4 = 0x400, .w5 = 0x80000001},
       {.w2 = 0x80, .w3 = kFpscr, .w4 = 0x2800}},
      {"xvtdivdp_000", {.t = 3 << 2, .a = 4, .b = 5}, {.w1 = 0x30, .w6 = 0x30}, {.w2 = 0x8}},
      {"xvtsqrtsp_110", {.t = 31, .a = 1, .b = 2}, {.w5 = 0x6}, {.w2 = 0x80}},
  };
  check(full, full_of);
  // Here t is not among the registers xsmaddadp reads (0x180, against 0x1c0 above), and xvtdivdp
  // defines nothing.
  const Case use_def[] = {
      {"xsmaddadp_000", {.t = 6, .a = 7, .b = 8}, {.w1 = 0x180, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x180},
       {.w1 = 0x40, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x40}},
      {"xvtdivdp_000", {.t = 3 << 2, .a = 4, .b = 5}, {.w1 = 0x30, .w6 = 0x30}, {}},
  };
  check(use_def, use_def_of);
}

}  // namespace
}  // namespace usedef_test
