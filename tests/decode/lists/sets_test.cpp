// Written lists of hand-checked words.
#include "tests/decode/lists/lists_fixture.hpp"

namespace lists_test {
namespace {

// Builds instruction words from a form name and operand fields, and compares the codes that
// opc_sets gives with lists worked out by hand. The comparison is of whole vectors, so order and
// repeated codes matter as much as membership. Each call through sets_of also checks that the
// bytes from 34 on stay untouched. The two mask helpers shift a field mask to its place in the
// word, and a row passes the result in its bits field. The tests share no state and can run in any
// order.
constexpr std::uint32_t fxm(std::uint32_t mask) { return mask << 12; }
// The lowest mask bit stands for FPSCR field 7 and the highest for field 0, so 0x04 selects field
// 5.
constexpr std::uint32_t flm(std::uint32_t mask) { return mask << 17; }

TEST_F(Lists, WordsOfNoFormOrWithoutTargetsWriteNothing) {
  // codes_of turns a negative count into an empty list, so this comparison does not tell a count
  // of 0 from a negative one.
  EXPECT_EQ(sets_of(0), Codes{});
  // The operand fields are nonzero and distinct, so a register listed by mistake shows which field
  // it came from.
  for (const char* form : {"b", "sync", "stw", "dcbst", "mtvscr", "stvx", "stxvd2x_0", "xvtdivdp_000", "dtstdc"})
    EXPECT_EQ(sets_of(word_of(form, {.t = 5, .a = 6, .b = 7})), Codes{}) << form;
}

TEST_F(Lists, FixedPointTargetsInListOrder) {
  // A CR field number sits in the upper three bits of the five-bit t field, hence the shift by 2:
  // cmpli with 6 << 2 gives cr(6), code 38. Logical and shift forms write the register in the a
  // field, so and. with t 1 and a 9 lists r(9), not r(1).
  const Case cases[] = {
      {"add", {.t = 3, .a = 4, .b = 5}, {r(3)}},
      // A recording form with overflow lists CR field 0 before and after ov, so.
      {"addo.", {.t = 3}, {r(3), cr(0), kOv, kSo, cr(0)}},
      {"subfco.", {.t = 3}, {r(3), kCa, cr(0), kOv, kSo, cr(0)}},
      {"divo.", {.t = 3}, {r(3), kMq, cr(0), kOv, kSo, cr(0)}},
      {"and.", {.t = 1, .a = 9, .b = 2}, {r(9), cr(0)}},
      {"sraiq.", {.t = 1, .a = 9}, {r(9), kCa, kMq, cr(0)}},
      {"dtcs.", {.t = 1, .a = 5}, {r(5), cr(0), kCa}},
      {"dlmzb.", {.t = 1, .a = 5}, {r(5), kBcnt, cr(0)}},
      {"crtptr", {.t = 1, .a = 5}, {r(5), kTgcc}},
      {"settag", {}, {kTgcc}},
      {"stwcx.", {.t = 3, .a = 4}, {cr(0)}},
      {"cmpli", {.t = 6 << 2, .a = 4}, {cr(6)}},
      {"mcrxr", {.t = 3 << 2}, {cr(3), kSo, kOv, kCa}},
      // A hand-worked case for each list the cases above leave out.
      {"add.", {.t = 3, .a = 4, .b = 5}, {r(3), cr(0)}},
      {"addo", {.t = 3, .a = 4, .b = 5}, {r(3), kOv, kSo}},
      {"adde", {.t = 3, .a = 4, .b = 5}, {r(3), kCa}},
      {"addic.", {.t = 3, .a = 4}, {r(3), kCa, cr(0)}},
      {"addmeo", {.t = 3, .a = 4}, {r(3), kCa, kOv, kSo}},
      {"divs", {.t = 3, .a = 4, .b = 5}, {r(3), kMq}},
      {"mul.", {.t = 3, .a = 4, .b = 5}, {r(3), kMq, cr(0)}},
      {"divso", {.t = 3, .a = 4, .b = 5}, {r(3), kMq, kOv, kSo}},
      {"cmpb", {.t = 1, .a = 9, .b = 2}, {r(9)}},
      {"sradi0", {.t = 1, .a = 9}, {r(9), kCa}},
      {"sraw.", {.t = 1, .a = 9, .b = 2}, {r(9), kCa, cr(0)}},
      {"sliq", {.t = 1, .a = 9}, {r(9), kMq}},
      {"sreq.", {.t = 1, .a = 9, .b = 2}, {r(9), kMq, cr(0)}},
      {"srea", {.t = 1, .a = 9, .b = 2}, {r(9), kCa, kMq}},
      {"dlmzb", {.t = 1, .a = 9, .b = 2}, {r(9), kBcnt}},
  };
  check(cases, sets_of);
}

TEST_F(Lists, UpdateRegisterCountedOnlyWhenRaIsNotZero) {
  // codes_of keeps only the counted codes, so a byte stored after the count does not show here as
  // long as it lies within the first 34. The order depends on the form: lbzu lists the updated
  // base before the loaded register, while lbzux and ldu list it after.
  const Case cases[] = {
      {"stbu", {.t = 3}, {}},
      {"stbu", {.t = 3, .a = 5}, {r(5)}},
      {"lbzu", {.t = 5, .a = 7}, {r(7), r(5)}},
      {"lbzu", {.t = 5}, {r(5)}},
      {"lbzux", {.t = 5, .a = 7}, {r(5), r(7)}},
      {"ldu", {.t = 5, .a = 7}, {r(5), r(7)}},
      {"lfdu", {.t = 5, .a = 7}, {fp(5), r(7)}},
      {"lfsux", {.t = 5}, {fp(5)}},
  };
  check(cases, sets_of);
}

TEST_F(Lists, PairsAndRuns) {
  // For lswi and lsdi the b field is a byte count, four bytes to a register, rounded up: 5 gives
  // two registers, 9 gives three, and 0 means 32 bytes, so eight. Their run wraps from r(31) to
  // r(0). In an mtcrf mask 0x80 is CR field 0 and 0x01 is field 7, and the lowest bit is listed
  // first: 0x21 gives cr(7), then cr(2).
  const Case cases[] = {
      // The pair's second register is an FPR code for lfdp and lq alike, and wraps.
      {"lfdp", {.t = 31}, {fp(31), fp(0)}},
      {"lq", {.t = 4}, {r(4), kTgcc, fp(5)}},
      {"stq", {.t = 4}, {kTgcc, fp(5)}},
      {"lmw", {.t = 0}, gprs(0, 31)},
      {"lmw", {.t = 31}, {r(31)}},
      {"lswi", {.t = 30}, {r(30), r(31), r(0), r(1), r(2), r(3), r(4), r(5)}},
      {"lswi", {.t = 30, .b = 5}, {r(30), r(31)}},
      // RA (unless 0), RB and RT are left out of the run.
      {"lswx", {.t = 4, .b = 9}, join({{r(4)}, gprs(0, 3), gprs(5, 8), gprs(10, 31)})},
      {"lswx", {.t = 4, .a = 2, .b = 9}, join({{r(4)}, gprs(0, 1), {r(3)}, gprs(5, 8), gprs(10, 31)})},
      // The longest written list.
      {"lscbx.", {.t = 3, .a = 3, .b = 3}, join({{r(3), kBcnt}, gprs(0, 2), gprs(4, 31), {cr(0)}})},
      {"mtcrf", {.t = 1, .bits = fxm(0xff)}, {cr(7), cr(6), cr(5), cr(4), cr(3), cr(2), cr(1), cr(0)}},
      {"mtcrf", {.t = 1, .bits = fxm(0x80)}, {cr(0)}},
      {"mtcrf", {.t = 1, .bits = fxm(0x21)}, {cr(7), cr(2)}},
      {"mtcrf", {.t = 1}, {}},
      // A hand-worked case for each list the cases above leave out.
      {"lmd", {.t = 29}, {r(29), r(30), r(31)}},
      {"lsdi", {.t = 31, .b = 9}, {r(31), r(0), r(1)}},
      {"lsdx", {.t = 4, .a = 2, .b = 9}, join({{r(4)}, gprs(0, 1), {r(3)}, gprs(5, 8), gprs(10, 31)})},
      {"lscbx", {.t = 3, .b = 5}, join({{r(3), kBcnt}, gprs(0, 2), {r(4)}, gprs(6, 31)})},
  };
  check(cases, sets_of);
  // With RT, RA and RB equal, the run loses only one register: RT, kBcnt, 31 registers and cr(0)
  // make 34. This is the bound sets_of passes to codes_of, so a longer list needs that bound
  // raised too.
  EXPECT_EQ(sets_of(word_of("lscbx.", {.t = 3, .a = 3, .b = 3})).size(), 34u);
}

TEST_F(Lists, BranchesSystemAndSpecialRegisters) {
  // For the branches, t holds BO, where 0x04 is BO_2 and 0x10 is BO_0. A target of crand is a CR
  // bit, listed as its field: bit 13 / 4 gives cr(3). The mtsr forms name the segment register in
  // the word, so its own code comes before the group code. The mtsrin forms take the number from a
  // register, so the word alone yields only the group code.
  const Case cases[] = {
      {"bl", {}, {kLr}},
      // ctr whenever BO_2 is 0.
      {"bc", {.t = 0x04}, {}},
      {"bc", {.t = 0x00}, {kCtr}},
      {"bcl", {.t = 0x04}, {kLr}},
      {"bcl", {.t = 0x00}, {kCtr, kLr}},
      {"bclr", {.t = 0x10}, {kCtr}},
      {"bcctrl", {.t = 0x10}, {kCtr, kLr}},
      {"bcctrl", {.t = 0x14}, {kLr}},
      {"crand", {.t = 13, .a = 1, .b = 2}, {cr(3)}},
      {"svcl", {}, {kSrr0, kSrr1, kMsr, kLr}},
      {"wrteei", {}, {kMsr}},
      {"mtspr", {.t = 3, .bits = spr_bits(1)}, kXerFields},
      {"mtspr", {.t = 3, .bits = spr_bits(8)}, {kLr}},
      {"mtspr", {.t = 3, .bits = spr_bits(9)}, {kCtr}},
      {"mtspr", {.t = 3, .bits = spr_bits(22)}, {12}},
      {"mtspr", {.t = 3, .bits = spr_bits(2)}, {}},
      {"mtdcr", {.t = 3, .bits = spr_bits(0)}, {kMq}},
      {"mtsr", {.t = 3, .a = 15}, {sr(15), kSr0To15}},
      {"mtsrin", {.t = 3, .b = 4}, {kSr0To15}},
      {"mtsrdin.", {.t = 3, .a = 4, .b = 5}, {r(4), kSr0To15, cr(0)}},
      // A hand-worked case for each list the cases above leave out.
      {"sc", {}, {kSrr0, kSrr1, kMsr}},
      {"mtsrd", {.t = 3, .a = 15}, {sr(15), kSr0To15}},
      {"mtsrdin", {.t = 3, .a = 4, .b = 5}, {r(4), kSr0To15}},
  };
  check(cases, sets_of);
}

TEST_F(Lists, FloatingPointTargetsAndStatusGroups) {
  // For mtfsb0 and mtfsb1, t is an FPSCR bit number, which is finer than the field number of
  // mcrfs: bit 15 lists kFrfi alone, though field 3, which holds it, lists kFpexcpt and kFrfi. The
  // list also depends on the form: field 5 gives kFpexcpt and kEnr for mcrfs, but only kFpexcpt
  // for mtfsf and mtfsfi. In these rows a recording form puts cr(1) last.
  const Case cases[] = {
      {"fadd.", {.t = 2, .a = 3, .b = 4}, {fp(2), kFrfi, kFpcc, kFpexcpt, cr(1)}},
      {"fcmpu", {.t = 1 << 2}, {cr(1), kFpcc, kFpexcpt}},
      {"mffs.", {.t = 2}, {fp(2), cr(1)}},
      {"mcrfs", {.t = 2 << 2, .a = 3 << 2}, {cr(2), kFpexcpt, kFrfi}},
      {"mcrfs", {.t = 2 << 2, .a = 4 << 2}, {cr(2), kFpcc}},
      {"mcrfs", {.t = 2 << 2, .a = 5 << 2}, {cr(2), kFpexcpt, kEnr}},
      {"mcrfs", {.t = 2 << 2, .a = 7 << 2}, {cr(2), kEnr}},
      {"mtfsb1", {.t = 20}, {kEnr}},
      {"mtfsb1", {.t = 15}, {kFrfi}},
      {"mtfsb1", {.t = 22}, {kFpexcpt}},
      {"mtfsb1.", {.t = 16}, {kFpcc, cr(1)}},
      {"mtfsf", {.bits = flm(0x04)}, {kFpexcpt}},
      {"mtfsf", {.bits = flm(0xff)}, {kFpexcpt, kFrfi, kFpcc, kEnr}},
      {"mtfsf", {}, {}},
      {"mtfsf.", {.bits = flm(0x01)}, {kEnr, cr(1)}},
      // mtfsfi lists its CR field first, then fpexcpt and frfi of that field.
      {"mtfsfi", {.t = 4 << 2}, {cr(4)}},
      {"mtfsfi", {.t = 3 << 2}, {cr(3), kFpexcpt, kFrfi}},
      {"mtfsfi.", {.t = 5 << 2}, {cr(5), kFpexcpt, cr(1)}},
      // A hand-worked case for each list the cases above leave out.
      {"fcpsgn", {.t = 2, .a = 3, .b = 4}, {fp(2)}},
      {"fcfid", {.t = 2, .b = 4}, {fp(2), kFrfi, kFpcc, kFpexcpt}},
      {"mtfsb0", {.t = 13}, {kFrfi}},
      {"mtfsb0.", {.t = 24}, {kEnr, cr(1)}},
  };
  check(cases, sets_of);
}

TEST_F(Lists, DecimalVectorAndVsxTargets) {
  // The last digit of a VSX form name is the high bit of the target number: xsadddp_001 with t 31
  // writes register 32 + 31 = 63, code 247. Unlike the read lists, no overlaid FPR or VR code
  // follows it.
  const Case cases[] = {
      {"dadd.", {.t = 4}, {fp(4), cr(6)}},
      {"daddq", {.t = 4}, {fp(4)}},
      // The code after FPR 31 in a quad pair is 152, VR 0.
      {"dquaiwxq", {.t = 4}, {fp(4), fp(5)}},
      {"dquaiwxq", {.t = 31}, {fp(31), v(0)}},
      {"dscriq.", {.t = 31}, {fp(31), v(0), cr(6)}},
      {"dcmpu", {.t = 5 << 2}, {cr(5)}},
      {"dtstdc.", {.t = 5 << 2}, {cr(6)}},
      {"vaddubm", {.t = 7}, {v(7)}},
      {"vcmpequb.", {.t = 7}, {v(7), cr(6)}},
      {"mfvscr", {.t = 3}, {v(3)}},
      {"lvx", {.t = 3, .a = 4}, {v(3)}},
      // A VSX target is the VSR alone, with the high bit of XT from word bit 0.
      {"xsadddp_000", {.t = 5}, {vsr(5), kFrfi, kFpexcpt}},
      {"xsadddp_001", {.t = 31}, {vsr(63), kFrfi, kFpexcpt}},
      {"xxlor_000", {}, {vsr(0)}},
      {"xvcmpeqdp._001", {.t = 2}, {vsr(34), kFpexcpt, cr(6)}},
      {"xvcmpgtsp_001", {.t = 2}, {vsr(34), kFpexcpt}},
      {"xscmpudp_000", {.t = 3 << 2, .a = 4, .b = 5}, {kFpcc, kFpexcpt}},
      {"lxvd2ux_1", {.t = 3, .a = 4}, {vsr(35)}},
  };
  check(cases, sets_of);
}

}  // namespace
}  // namespace lists_test
