// The operand selector tables of cracking and decoding, code by code, against
// the selector rules written out here on their own: every code 0 to 63 of the
// seven selectors, each with its own hard-wired value below, between and above
// the 0 and 32 thresholds, the other hard-wired values on either side of 32 and
// the four extension bits of the word off and on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "decode/adapter/operands.hpp"

namespace {

// What a selector sees: the word's fields, its own hard value and the others.
struct Inputs {
  // Each holds a 5-bit field of the word, 0 to 31; check_set shifts them into place at bits 21,
  // 16, 11 and 6.
  int T, A, B, C;
  int h;                  // the selector's own hard value
  // Hard values owned by other operands, which some rules read: source 1 looks at d1_hard and
  // s2_hard, source 3 at s2_hard, source 4 at d1_hard and s5_hard.
  int d1_hard, s2_hard, s5_hard;
  bool tx, bx, ax, cx;    // word bits 0x1, 0x2, 0x4, 0x8
};

using Rule = std::function<int(int code, const Inputs& in)>;

// Added to a 5-bit field this reaches 32 to 63; returned alone it is the number 0 or 32 itself.
int plus32(bool c) { return c ? 32 : 0; }
// Sets the lowest bit rather than adding 1, so 18 and 19 both give 19; even() below takes both to
// 18.
int odd(int v) { return v | 1; }
int even(int v) { return v & ~1; }

// Cracking.
int crack_d1(int code, const Inputs& i) {
  // The two thresholds separate otherwise equal codes. With T 19, code 8 tests gt0 and code 18
  // tests ge32: a hard value of 0 gives 19 for both, 5 gives 51 and 19, and 40 gives 51 for both.
  // The hard value only decides whether 32 is added and is not itself part of the sum.
  const bool gt0 = i.h > 0, ge32 = i.h >= 32;
  switch (code) {
    case 1: return i.A;
    case 2: return i.h;
    case 3: return i.T + 1;
    case 6: return i.B;
    case 7: return i.C;
    case 8: return i.T + plus32(gt0);
    case 9: return i.A + plus32(gt0);
    case 10: return plus32(gt0);
    case 11: return odd(i.T + plus32(gt0));
    case 12: return 33;
    // Here the word's own bit 0x1 adds the 32, whatever the hard value is.
    case 13: case 23: return i.T + plus32(i.tx);
    case 14: return i.B + plus32(gt0);
    case 15: return i.C + plus32(gt0);
    case 16: return even(i.T + plus32(gt0));
    case 18: return i.T + plus32(ge32);
    case 19: return i.A + plus32(ge32);
    case 20: return plus32(ge32);
    case 21: return odd(i.T + plus32(ge32));
    case 22: return ge32 ? 33 : 32;
    case 24: return i.B + plus32(ge32);
    case 25: return i.C + plus32(ge32);
    case 26: return even(i.T + plus32(ge32));
    // Code 0 and every code without a case, up to 63, fall back to the plain T field. The other
    // rules end the same way, each with its own default field.
    default: return i.T;
  }
}

// Uses neither threshold nor extension bits, so one rule serves both the cracking and the decoding
// table.
int d2(int code, const Inputs& i) {
  switch (code) {
    case 1: return i.A;
    case 2: return i.h;
    case 3: return i.T + 1;
    case 6: return i.B;
    case 7: return i.C;
    default: return i.T;
  }
}

int crack_s1(int code, const Inputs& i) {
  const bool gt0 = i.h > 0, ge32 = i.h >= 32;
  switch (code) {
    case 1: return i.B;
    case 2: return i.h;
    case 3: return i.T + 1;
    case 4: return i.T;
    // Hands on the hard value of destination 1, not the one of source 1; code 2 is the one that
    // returns its own.
    case 6: return i.d1_hard;
    case 8: return i.A + plus32(gt0);
    case 9: return i.B + plus32(gt0);
    case 10: case 13: return plus32(gt0);
    case 11: return i.T + plus32(gt0);
    case 12: case 22: return i.A + plus32(i.ax);
    case 14: return even(i.B + plus32(gt0));
    case 15: return even(i.T + plus32(gt0));
    case 16: return even(i.A + plus32(gt0));
    case 18: return i.A + plus32(ge32);
    case 19: return i.B + plus32(ge32);
    // The threshold is taken on source 2's hard value. With B 13, an s2_hard of 40 gives 45 and
    // one of 5 gives 13, whatever source 1's own value is.
    case 20: return odd(i.B + plus32(i.s2_hard >= 32));
    case 21: return i.T + plus32(ge32);
    case 23: return plus32(i.d1_hard >= 32);
    case 24: return even(i.B + plus32(ge32));
    case 25: return plus32(ge32);
    case 26: return even(i.A + plus32(ge32));
    case 27: return even(i.T + plus32(ge32));
    default: return i.A;
  }
}

int crack_s2(int code, const Inputs& i) {
  const bool gt0 = i.h > 0, ge32 = i.h >= 32;
  switch (code) {
    case 1: return i.C;
    case 2: return i.h;
    case 3: return i.T + 1;
    case 4: return i.A;
    case 5: case 10: case 30: return 0;
    case 6: return i.T;
    case 7: return 31;
    case 8: return i.B + plus32(gt0);
    case 9: return i.A + plus32(gt0);
    case 11: case 31: return i.T + plus32(i.tx);
    case 12: case 32: return i.B + plus32(i.bx);
    case 13: return i.T + plus32(gt0);
    case 14: return i.C + plus32(gt0);
    case 15: return plus32(gt0);
    // A choice between two fixed numbers, with no field involved: own value 5 gives 33 here but 32
    // under code 36, which needs at least 32.
    case 16: return gt0 ? 33 : 32;
    case 17: return odd(i.T + plus32(gt0));
    case 18: return even(i.B + plus32(gt0));
    case 19: return even(i.A + plus32(gt0));
    case 28: return i.B + plus32(ge32);
    case 29: return i.A + plus32(ge32);
    case 33: return i.T + plus32(ge32);
    case 34: return i.C + plus32(ge32);
    case 35: return plus32(ge32);
    case 36: return ge32 ? 33 : 32;
    case 37: return odd(i.T + plus32(ge32));
    case 38: return odd(i.B + plus32(ge32));
    case 39: return odd(i.A + plus32(ge32));
    case 40: return even(i.B + plus32(ge32));
    case 41: return even(i.A + plus32(ge32));
    case 42: return even(i.T + plus32(ge32));
    default: return i.B;
  }
}

int crack_s3(int code, const Inputs& i) {
  const bool gt0 = i.h > 0, ge32 = i.h >= 32;
  switch (code) {
    case 1: return i.T;
    case 2: return i.h;
    case 3: return i.T + 1;
    case 4: return i.B;
    case 5: return 0;
    case 6: return i.s2_hard;
    case 7: return 31;
    case 8: return i.C + plus32(gt0);
    case 9: return i.T + plus32(gt0);
    case 10: case 30: return i.T + plus32(i.tx);
    case 11: return odd(i.T + plus32(gt0));
    case 12: return i.B + plus32(gt0);
    case 13: case 33: return i.B + plus32(i.bx);
    case 14: case 34: return i.C + plus32(i.cx);
    case 15: return i.A + plus32(gt0);
    case 16: return even(i.T + plus32(gt0));
    case 28: return i.C + plus32(ge32);
    case 29: return i.T + plus32(ge32);
    case 31: return odd(i.T + plus32(ge32));
    case 32: return i.B + plus32(ge32);
    case 35: return i.A + plus32(ge32);
    case 36: return even(i.T + plus32(ge32));
    // Codes 37 and 38 follow source 2's hard value, while codes 31 to 36 that test a threshold use
    // source 3's own.
    case 37: return odd(i.B + plus32(i.s2_hard >= 32));
    case 38: return odd(i.A + plus32(i.s2_hard >= 32));
    default: return i.C;
  }
}

int s4(int code, const Inputs& i) {
  switch (code) {
    case 1: return i.B;
    // Source 4 has no hard value of its own and borrows the one of source 5.
    case 2: return i.s5_hard;
    case 3: return i.T + 1;
    case 4: return i.T;
    case 6: return i.d1_hard;
    default: return i.A;
  }
}

int s5(int code, const Inputs& i) {
  switch (code) {
    case 1: return i.C;
    case 2: return i.h;
    case 3: return i.T + 1;
    case 4: return i.A;
    case 5: return 0;
    case 6: return i.T;
    case 7: return 31;
    default: return i.B;
  }
}

// Decoding differs from cracking in these codes only.
int decode_d1(int code, const Inputs& i) {
  // Code 16 gives the bare T: with T 19 and a hard value of 5, decoding yields 19 where cracking
  // yields 50.
  if (code == 16) return i.T;
  if (code == 26) return (i.T + plus32(i.h >= 32)) & 0xEF;
  return crack_d1(code, i);
}
// Codes 14 to 16 fall back to A, the same result as code 0. The source 2 and source 3 rules below
// do likewise with B and C, and all other codes are passed on to the cracking rule.
int decode_s1(int code, const Inputs& i) { return code >= 14 && code <= 16 ? i.A : crack_s1(code, i); }
int decode_s2(int code, const Inputs& i) { return code == 18 || code == 19 ? i.B : crack_s2(code, i); }
int decode_s3(int code, const Inputs& i) { return code == 15 || code == 16 ? i.C : crack_s3(code, i); }

// The order is relied on: it indexes the pointer arrays in entry_for and the rules in check_set,
// and picked() subtracts kS1 to index the sources.
enum Operand { kD1, kD2, kS1, kS2, kS3, kS4, kS5 };

// Sets the selector and hard value of one operand, the other selectors at 0.
DecodeEntry entry_for(Operand op, int code, const Inputs& in) {
  DecodeEntry e{};
  // These three are filled in first so that the operand's own value, stored last, wins where it
  // shares one of the fields.
  e.d1_hard = in.d1_hard;
  e.s2_hard = in.s2_hard;
  e.s5_hard = in.s5_hard;
  std::int32_t* mux[] = {&e.mux_d1, &e.mux_d2, &e.mux_s1, &e.mux_s2, &e.mux_s3, &e.mux_s4, &e.mux_s5};
  // In Operand order. s5_hard stands twice because source 4 and source 5 share it.
  std::int32_t* own[] = {&e.d1_hard, &e.d2_hard, &e.s1_hard, &e.s2_hard, &e.s3_hard, &e.s5_hard, &e.s5_hard};
  *mux[op] = code;
  *own[op] = in.h;
  return e;
}

// The sources lie in one array, so kS1 to kS5 become indexes 0 to 4.
int picked(const operands::Selected& v, Operand op) {
  switch (op) {
    case kD1: return v.d1;
    case kD2: return v.d2;
    default: return v.s[op - kS1];
  }
}

// The hard values a selector's rule reads besides its own, as its entry holds
// them: source 4 reads s5_hard as its own, and the d1/s2 selectors own theirs.
Inputs as_held(Operand op, Inputs in) {
  if (op == kD1) in.d1_hard = in.h;
  if (op == kS2) in.s2_hard = in.h;
  // For source 4 this changes the expected result: with own 0 and other 5 the entry holds s5_hard
  // 0, and without this line code 2 would be expected to give 6.
  if (op == kS4 || op == kS5) in.s5_hard = in.h;
  return in;
}

// Compares the table's choice with the rule for 64 codes, 3 own values, 2 other values and 2 bit
// settings, 768 cases per operand. The rules must stand in Operand order.
void check_set(const operands::SelectorSet& set, const Rule (&rules)[7], const char* which) {
  for (int op = kD1; op <= kS5; ++op)
    for (int code = 0; code < 64; ++code)
      for (int own : {0, 5, 40})
        for (int other : {5, 40})
          for (int bits : {0x0, 0xF}) {
            // The four fields differ, so reading the wrong one shows in the result. As 45 - other
            // turns 5 into 40 and 40 into 5, d1_hard and s2_hard start out on opposite sides of
            // 32, and a table that tests the wrong one of them gives itself away.
            Inputs in{19, 6, 13, 22, own, other, 45 - other, other + 1,
                      (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
            in = as_held(static_cast<Operand>(op), in);
            // The word must carry the same fields and extension bits as the inputs, since select()
            // works from the word and the rule from the inputs.
            const std::uint32_t word = std::uint32_t(in.T) << 21 | std::uint32_t(in.A) << 16 |
                                       std::uint32_t(in.B) << 11 | std::uint32_t(in.C) << 6 |
                                       static_cast<std::uint32_t>(bits);
            const DecodeEntry e = entry_for(static_cast<Operand>(op), code, in);
            const operands::Selected v = operands::select(set, e, word, 0);
            EXPECT_EQ(picked(v, static_cast<Operand>(op)), rules[op](code, in))
                << which << " operand " << op << " code " << code << " own " << own << " other " << other
                << " bits " << bits;
          }
}

TEST(Selectors, CrackingTablesFollowTheirRules) {
  const Rule rules[7] = {crack_d1, d2, crack_s1, crack_s2, crack_s3, s4, s5};
  check_set(operands::kCrackSelectors, rules, "crack");
}

TEST(Selectors, DecodingTablesFollowTheirRules) {
  // Destination 2 and sources 4 and 5 use the same rules as cracking; only the other four have
  // decoding variants.
  const Rule rules[7] = {decode_d1, d2, decode_s1, decode_s2, decode_s3, s4, s5};
  check_set(operands::kDecodeSelectors, rules, "decode");
}

}  // namespace
