// Read lists of hand-checked words.
#include "tests/decode/lists/lists_fixture.hpp"

namespace lists_test {
namespace {

constexpr std::uint32_t xbit(std::uint32_t n) { return n << 7; }
constexpr std::uint32_t fm(std::uint32_t mask) { return mask << 17; }

TEST_F(Lists, WordsOfNoFormOrWithoutOperandsReadNothing) {
  EXPECT_EQ(uses_of(0), Codes{});
  for (const char* form : {"b", "bl", "sync", "isync", "mfvscr", "mtfsfi"})
    EXPECT_EQ(uses_of(word_of(form)), Codes{}) << form;
}

TEST_F(Lists, FixedPointOperandsInListOrder) {
  const Case cases[] = {
      // A register read twice is listed twice; record forms add so, and so
      // again with overflow enabled.
      {"add", {.t = 3, .a = 4, .b = 4}, {r(4), r(4)}},
      {"add.", {.t = 3, .a = 4, .b = 4}, {r(4), r(4), kSo}},
      {"addo", {.t = 3, .a = 4, .b = 4}, {r(4), r(4)}},
      {"addo.", {.t = 3, .a = 4, .b = 4}, {r(4), r(4), kSo, kSo}},
      {"addeo.", {.t = 3, .a = 4, .b = 5}, {r(4), r(5), kCa, kSo, kSo}},
      {"divo.", {.t = 3, .a = 4, .b = 5}, {r(4), r(5), kMq, kSo, kSo}},
      {"cmp", {.a = 4, .b = 5}, {r(4), r(5), kSo}},
      {"addic", {.t = 3, .a = 7}, {r(7)}},
      {"ori", {.t = 6, .a = 1}, {r(6)}},
      {"slbie", {.b = 8}, {r(8)}},
      {"macchw", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), r(1)}},
      {"rrib", {.t = 1, .a = 2, .b = 3}, {r(1), r(3), r(2)}},
      {"mulhhw.", {.t = 1, .a = 2, .b = 3}, {r(3), r(2), kSo}},
      {"sleq", {.t = 1, .a = 2, .b = 3}, {r(1), r(3), kMq}},
      // lq reads RA even when it is 0.
      {"lq", {.t = 4}, {r(0)}},
      // A hand-worked case for each list the cases above leave out.
      {"cmpi", {.t = 1, .a = 2, .b = 3}, {r(2), kSo}},
      {"nego.", {.t = 1, .a = 2, .b = 3}, {r(2), kSo, kSo}},
      {"subfe", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), kCa}},
      {"adde.", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), kCa, kSo}},
      {"addze", {.t = 1, .a = 2, .b = 3}, {r(2), kCa}},
      {"subfme.", {.t = 1, .a = 2, .b = 3}, {r(2), kCa, kSo}},
      {"addzeo.", {.t = 1, .a = 2, .b = 3}, {r(2), kCa, kSo, kSo}},
      {"div", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), kMq}},
      {"div.", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), kMq, kSo}},
      {"extsb.", {.t = 1, .a = 2, .b = 3}, {r(1), kSo}},
      {"andc", {.t = 1, .a = 2, .b = 3}, {r(1), r(3)}},
      {"eqv.", {.t = 1, .a = 2, .b = 3}, {r(1), r(3), kSo}},
      {"rldimi", {.t = 1, .a = 2, .b = 3}, {r(1), r(2)}},
      {"rlwimi.", {.t = 1, .a = 2, .b = 3}, {r(1), r(2), kSo}},
      {"rlmi.", {.t = 1, .a = 2, .b = 3}, {r(1), r(3), r(2), kSo}},
      {"macchws.", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), r(1), kSo}},
      {"machhwo.", {.t = 1, .a = 2, .b = 3}, {r(2), r(3), r(1), kSo, kSo}},
      {"mulchwu", {.t = 1, .a = 2, .b = 3}, {r(3), r(2)}},
      {"srlq.", {.t = 1, .a = 2, .b = 3}, {r(1), r(3), kMq, kSo}},
      {"srliq", {.t = 1, .a = 2, .b = 3}, {r(1), kMq}},
      {"srliq.", {.t = 1, .a = 2, .b = 3}, {r(1), kMq, kSo}},
  };
  check(cases, uses_of);
}

TEST_F(Lists, RaOfZeroIsNotCounted) {
  const Case cases[] = {
      {"lwz", {.t = 3}, {}},
      {"lwz", {.t = 3, .a = 4}, {r(4)}},
      {"lwzx", {.t = 3, .b = 5}, {r(5)}},
      {"lwzx", {.t = 3, .a = 4, .b = 5}, {r(5), r(4)}},
      {"stwx", {.t = 3, .b = 5}, {r(3), r(5)}},
      {"stwx", {.t = 3, .a = 4, .b = 5}, {r(3), r(5), r(4)}},
      {"lfdux", {.t = 3, .a = 4, .b = 5}, {r(4), r(5)}},
      {"stwcx.", {.t = 3, .b = 5}, {r(3), r(5), kSo}},
      {"tlbsx.", {.a = 4, .b = 5}, {r(5), r(4), kSo}},
      {"stvx", {.t = 4, .b = 6}, {v(4), r(6)}},
      // The second register of a floating-point store pair wraps.
      {"stfdp", {.t = 31}, {fp(31), fp(0)}},
      {"stfdpx", {.t = 31, .a = 4, .b = 5}, {fp(31), r(4), r(5), fp(0)}},
      // A hand-worked case for each list the cases above leave out.
      {"stdu", {.t = 1, .a = 2, .b = 3}, {r(1), r(2)}},
      {"stfsu", {.t = 1, .a = 2, .b = 3}, {fp(1), r(2)}},
      {"stfiwx", {.t = 1, .a = 2, .b = 3}, {fp(1), r(2), r(3)}},
  };
  check(cases, uses_of);
}

TEST_F(Lists, RegisterRuns) {
  const Case cases[] = {
      // stmw r29, 8(r30)
      {"stmw", {.t = 29, .a = 30, .bits = 8}, {r(29), r(30), r(31)}},
      {"stmw", {.t = 0}, gprs(0, 31)},
      // n = 8 for NB 0; the run after RS wraps, and only the register whose
      // number before wrapping is RA is left out.
      {"stswi", {.t = 30}, {r(30), r(31), r(0), r(1), r(2), r(3), r(4), r(5)}},
      {"stswi", {.t = 30, .a = 1}, {r(30), r(1), r(31), r(0), r(1), r(2), r(3), r(4), r(5)}},
      {"stswi", {.t = 30, .a = 31, .b = 8}, {r(30), r(31)}},
      {"stswx", {.t = 3, .b = 5}, join({{r(3), r(5), kBcnt}, gprs(0, 2), {r(4)}, gprs(6, 31)})},
      {"lswx", {.t = 4, .b = 9}, join({{r(9), kBcnt}, gprs(0, 3), gprs(5, 8), gprs(10, 31)})},
      {"lswx", {.t = 4, .a = 2, .b = 9}, join({{r(9), r(2), kBcnt}, gprs(0, 1), {r(3)}, gprs(5, 8), gprs(10, 31)})},
      // The longest read list.
      {"lscbx.", {.t = 31, .a = 31, .b = 31}, join({{r(31), r(31), kBcmp, kBcnt}, gprs(0, 30), {kSo}})},
  };
  check(cases, uses_of);
  EXPECT_EQ(uses_of(word_of("lscbx.", {.t = 31, .a = 31, .b = 31})).size(), 36u);
}

TEST_F(Lists, FloatingPointVectorAndVsxOperands) {
  const Case cases[] = {
      {"fmr", {.t = 1, .b = 9}, {fp(9)}},
      {"fmadd", {.t = 4, .a = 1, .b = 2, .c = 3}, {fp(1), fp(2), fp(3), kEnr}},
      {"fcmpu", {.a = 1, .b = 2}, {fp(2), fp(1)}},
      // The code after FPR 31 in a quad pair is 152, VR 0.
      {"dquawxq", {.a = 31, .b = 30}, {fp(31), v(0), fp(30), fp(31)}},
      {"dquaiwxq", {.b = 31}, {fp(31), v(0)}},
      {"dscliq", {.a = 4}, {fp(4), fp(5)}},
      {"vperm", {.a = 1, .b = 2, .c = 3}, {v(1), v(2), v(3)}},
      // A VSX register is followed by the FPR (0-31) or VR (32-63) it overlays.
      {"xvabsdp_00", {.b = 5}, {vsr(5), fp(5)}},
      {"xvabsdp_10", {.b = 5}, {vsr(37), v(5)}},
      // Only words with a C field of 0 decode to xxsel.
      {"xxsel_1010", {.a = 1, .b = 2}, {vsr(1), fp(1), vsr(34), v(2), vsr(32), v(0)}},
      {"xsadddp_100", {.a = 1, .b = 2}, {vsr(33), v(1), vsr(2), fp(2), kEnr}},
      {"stxvd2x_1", {.t = 2, .a = 3, .b = 4}, {vsr(34), v(2), r(3), r(4)}},
      // A hand-worked case for each list the cases above leave out.
      {"fctid", {.t = 1, .a = 2, .b = 3}, {fp(3), kEnr}},
      {"dsub", {.t = 1, .a = 2, .b = 3}, {fp(2), fp(3)}},
      {"fsubs", {.t = 1, .a = 2, .b = 3}, {fp(2), fp(3), kEnr}},
      {"fmuls", {.t = 1, .a = 2, .b = 3, .c = 4}, {fp(2), fp(4), kEnr}},
      {"fsel.", {.t = 1, .a = 2, .b = 3, .c = 4}, {fp(2), fp(3), fp(4)}},
      {"dscri", {.t = 1, .a = 2, .b = 3}, {fp(2)}},
      {"vctsxs", {.t = 1, .a = 2, .b = 3}, {v(3)}},
      {"vaddcuw", {.t = 1, .a = 2, .b = 3}, {v(2), v(3)}},
      {"xscvdpsp_01", {.t = 1, .a = 2, .b = 3}, {vsr(3), fp(3), kEnr}},
      {"xscpsgndp_011", {.t = 1, .a = 2, .b = 3}, {vsr(2), fp(2), vsr(35), v(3)}},
  };
  check(cases, uses_of);
}

TEST_F(Lists, BranchesListWhatTheirBoTests) {
  const Case cases[] = {
      {"bc", {.t = 0x14, .a = 9}, {}},
      {"bc", {.t = 0, .a = 9}, {cr(2), kCtr}},
      {"bc", {.t = 0x04, .a = 9}, {cr(2)}},
      {"bc", {.t = 0x10, .a = 9}, {kCtr}},
      // bclr lists the field whenever BO_0 and BO_2 are not both 1, tested or not.
      {"bclr", {.t = 0x10, .a = 9}, {cr(2), kLr, kCtr}},
      {"bclr", {.t = 0x14, .a = 9}, {kLr}},
      {"bcctr", {.t = 0x14, .a = 9}, {kCtr}},
      {"bcctrl", {.t = 0x0c, .a = 9}, {cr(2), kCtr}},
  };
  check(cases, uses_of);
}

TEST_F(Lists, ConditionRegisterSpecialRegistersAndStatus) {
  const Case cases[] = {
      {"crand", {.t = 13, .a = 2, .b = 7}, {cr(0), cr(1), cr(3)}},
      {"mcrf", {.t = 4, .a = 5 << 2}, {cr(5)}},
      {"mfcr", {.t = 3}, {cr(0), cr(1), cr(2), cr(3), cr(4), cr(5), cr(6), cr(7)}},
      {"mfspr", {.t = 3, .bits = spr_bits(1)}, kXerFields},
      {"mfspr", {.t = 3, .bits = spr_bits(8)}, {kLr}},
      {"mfspr", {.t = 3, .bits = spr_bits(22)}, {12}},
      {"mfspr", {.t = 3, .bits = spr_bits(2)}, {}},
      {"mfdcr", {.t = 3, .bits = spr_bits(9)}, {kCtr}},
      {"mftb", {.t = 3, .bits = spr_bits(268)}, {kTb}},
      {"mftb", {.t = 3, .bits = spr_bits(269)}, {kTbu}},
      {"mfsr", {.t = 3, .a = 15}, {sr(15), kSr0To15}},
      {"mfsri", {.t = 3, .a = 1, .b = 2}, {r(2), r(1), kSr0To15}},
      {"mfmsr", {.t = 3}, {kMsr}},
      {"rfi", {}, {kSrr0, kSrr1}},
      {"mcrxr", {.t = 4}, {kSo, kOv, kCa}},
      {"mcrxrt", {.t = 4}, {kTgcc}},
      {"dsixes", {.a = 4}, {kCa}},
      {"mffs.", {.t = 1}, {kFpscr}},
      // Status groups through the tables, fpexcpt, frfi, fpcc, enr in order.
      {"mcrfs", {.t = 8, .a = 3 << 2}, {cr(3), kFpexcpt, kFrfi}},
      {"mcrfs", {.t = 8, .a = 4 << 2}, {cr(4), kFpcc}},
      {"mcrfs", {.t = 8, .a = 5 << 2}, {cr(5), kFpexcpt, kEnr}},
      {"mtfsf", {.b = 7, .bits = fm(0x10)}, {fp(7), kFpexcpt, kFrfi}},
      {"mtfsf", {.b = 7, .bits = fm(0x04)}, {fp(7), kFpexcpt}},
      {"mtfsf.", {.b = 7, .bits = fm(0x0b)}, {fp(7), kFpcc, kEnr}},
      {"mtfsf", {.b = 7}, {fp(7)}},
      // A hand-worked case for each list the cases above leave out.
      {"mfsrin", {.t = 1, .a = 2, .b = 3}, {r(3), kSr0To15}},
  };
  check(cases, uses_of);
}

TEST_F(Lists, SelectsListTheXerBitTableEntryEvenWhenItIsZero) {
  const Case cases[] = {
      {"selii", {.t = 1, .bits = xbit(13)}, {0}},
      {"selii", {.t = 1, .bits = xbit(2)}, {kCa}},
      {"txer.", {.bits = xbit(5)}, {kFxcc, kSo}},
      {"selir.", {.t = 1, .b = 4, .bits = xbit(1)}, {r(4), kOv, kSo}},
      {"selrr", {.t = 3, .a = 1, .b = 4, .bits = xbit(0)}, {r(3), r(4), kSo}},
      // A hand-worked case for each list the cases above leave out.
      {"selir", {.t = 1, .a = 2, .b = 3, .bits = xbit(2)}, {r(3), kCa}},
      {"selri", {.t = 1, .a = 2, .b = 3, .bits = xbit(2)}, {r(1), kCa}},
      {"selri.", {.t = 1, .a = 2, .b = 3, .bits = xbit(2)}, {r(1), kCa, kSo}},
      {"selrr.", {.t = 1, .a = 2, .b = 3, .bits = xbit(2)}, {r(1), r(3), kCa, kSo}},
  };
  check(cases, uses_of);
}

}  // namespace
}  // namespace lists_test
