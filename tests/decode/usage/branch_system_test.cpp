// Branch, condition-register logical, system, synchronisation and storage-
// control forms; the conditional branches by BO.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

// BO in bits 6-10 (field t), BI in bits 11-15 (field a).
const Case kBranch[] = {
    {"bc", {.t = 0b10100, .a = 5}, {}, {}},
    {"bcl", {.t = 0b10100, .a = 5}, {}, {.w3 = 0x8}},
    {"bc", {.t = 0b01100, .a = 6}, {.w2 = 0x2}, {}},
    {"bc", {.t = 0b10000, .a = 30}, {.w3 = 0x2}, {.w3 = 0x2}},
    {"bca", {.t = 0, .a = 31}, {.w2 = 0x80, .w3 = 0x2}, {.w3 = 0x2}},
    {"bcla", {.t = 0b00100, .a = 12}, {.w2 = 0x8}, {.w3 = 0x8}},
    {"bclr", {.t = 0b10000, .a = 30}, {.w2 = 0x80, .w3 = 0xa}, {.w3 = 0x2}},
    {"bclrl", {.t = 0b10100, .a = 30}, {.w3 = 0x8}, {.w3 = 0x8}},
    {"bclr", {.t = 0b00100, .a = 3}, {.w2 = 0x1, .w3 = 0x8}, {}},
    {"bcctr", {.t = 0b00100, .a = 9}, {.w2 = 0x4, .w3 = 0x2}, {}},
    {"bcctr", {.t = 0b10100, .a = 9}, {.w3 = 0x2}, {}},
    {"bcctrl", {.t = 0, .a = 0}, {.w2 = 0x1, .w3 = 0x2}, {.w3 = 0xa}},
    {"bl", {.t = 31, .a = 31}, {}, {.w3 = 0x8}},
    {"crand", {.t = 0, .a = 4, .b = 31}, {.w2 = 0x83}, {.w2 = 0x1}},
    {"crxor", {.t = 5, .a = 5, .b = 5}, {.w2 = 0x2}, {.w2 = 0x2}},
    {"mcrf", {.t = 28, .a = 0}, {.w2 = 0x1}, {.w2 = 0x80}},
    {"sc", {}, {.w3 = 0x40000}, {.w3 = 0x4c000}},
    {"svcl", {}, {.w3 = 0x40000}, {.w3 = 0x4c008}},
    {"rfi", {}, {.w3 = 0xc000}, {.w3 = 0x40000}},
    {"rfsvc", {}, {.w3 = 0xc000}, {.w3 = 0x40000}},
};

// Several rows set fields that must not count: tlbie_11111 has t=7 and a=9 but reads only r3, and
// slbmte ignores a=7. For dcbst, a=0 names no register and the read set is 0x20, whereas
// dcbfl_11111 with the same fields expects 0x21. The target is not always t: rrib and dtcs. write
// the register in a. For txer, the number shifted left by 7 selects what is read: 2 adds the carry
// bit 0x8 in w4, 13 does not.
const Case kSystem[] = {
    {"dcbst", {.a = 0, .b = 5}, {.w0 = 0x20}, {}},
    {"icbi", {.a = 2, .b = 5}, {.w0 = 0x24}, {}},
    {"dcbfl_11111", {.a = 0, .b = 5}, {.w0 = 0x21}, {}},
    {"edcbt_11111", {.t = 9, .a = 3, .b = 3}, {.w0 = 0x8}, {}},
    {"dcbz_00001", {.a = 0, .b = 0}, {.w0 = 0x1}, {}},
    {"tlbie_11111", {.t = 7, .a = 9, .b = 3}, {.w0 = 0x8}, {}},
    {"tlbiellpg_11111", {.t = 7, .a = 9, .b = 3}, {.w0 = 0x8}, {}},
    {"tlbwe", {.t = 4, .a = 5}, {.w0 = 0x20}, {.w0 = 0x10}},
    {"tlbsx.", {.t = 1, .a = 0, .b = 3}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x2, .w2 = 0x1}},
    {"dcread", {.t = 1, .a = 0, .b = 3}, {.w0 = 0x8}, {.w0 = 0x2}},
    {"clcs", {.t = 1, .a = 0, .b = 3}, {}, {.w0 = 0x2}},
    {"slbfee", {.t = 1, .b = 2}, {.w0 = 0x4}, {.w0 = 0x2}},
    {"slbmte", {.t = 1, .a = 7, .b = 2}, {.w0 = 0x6}, {}},
    {"rrib", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xe}, {.w0 = 0x4}},
    {"rac.", {.t = 1, .a = 2, .b = 3}, {.w0 = 0xc, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x2, .w2 = 0x1}},
    {"dtcs.", {.t = 3, .a = 4}, {.w0 = 0x8, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1, .w3 = 0x4, .w4 = 0x8}},
    {"dsixes", {.t = 3, .a = 4}, {.w3 = 0x4, .w4 = 0x8}, {.w0 = 0x10}},
    {"crtptr", {.t = 1, .a = 2}, {.w0 = 0x2}, {.w0 = 0x4, .w3 = 0x4, .w4 = 0x80}},
    {"settag", {.t = 1, .a = 2}, {}, {.w3 = 0x4, .w4 = 0x80}},
    {"txer", {.bits = 13 << 7}, {.w3 = 0x4}, {}},
    {"txer", {.bits = 2 << 7}, {.w3 = 0x4, .w4 = 0x8}, {}},
    {"txer.", {.bits = 13 << 7}, {.w3 = 0x4, .w4 = 0x2}, {.w2 = 0x1}},
    // A hand-worked case for each rule the cases above leave out.
    {"rac", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30}, {.w0 = 0x8}},
    {"rrib.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x38, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x10, .w2 = 0x1}},
};

// In w2, bit n is condition field n, and a condition bit belongs to field number/4: BI 30 gives
// field 7, 0x80. In the bc rows, BO 0b10000 drops the condition read and 0b00100 drops the count
// register, 0x2 in w3, so 0b10100 needs neither. The bcctr rows read the count register as their
// target even then. The crand row reads its target field as well, because just one of that field's
// four bits changes: bits 0, 4 and 31 give 0x83.
TEST_F(Usage, BranchAndConditionRegisterForms) { check(kBranch); }

TEST_F(Usage, SystemCacheAndTlbForms) { check(kSystem); }

// Every member of a variant family shares the decode position that one member
// holds.
TEST_F(Usage, VariantFamiliesDecodeToTheirLastMember) {
  // The table above must name the member that decoding returns, for instance dcbfl_11111 and not
  // dcbf_00000, since the other members cannot be told apart once encoded.
  const struct {
    const char* member;
    const char* decoded;
  } families[] = {{"dcbf_00000", "dcbfl_11111"}, {"dcbfl_10101", "dcbfl_11111"}, {"dcbt_00011", "edcbt_11111"},
                  {"dcbz_00000", "dcbz_00001"},  {"tlbie_00000", "tlbie_11111"},  {"tlbiel_00000", "tlbiellpg_11111"}};
  // The path runs from the member's name to its index, its fixed word and back through the
  // decoder. Indices are compared, so a member that regained a position of its own would fail
  // here.
  for (const auto& f : families)
    EXPECT_EQ(opc_decode_index(opc_tables::fixed_words[opc_index_for_name(f.member)]), opc_index_for_name(f.decoded))
        << f.member;
}

}  // namespace
}  // namespace usage_test
