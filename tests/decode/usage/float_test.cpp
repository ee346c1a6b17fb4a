// Binary floating-point, FPSCR move and decimal floating-point forms.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

constexpr std::uint32_t kFpscr = 0x10;
constexpr std::uint32_t flm(std::uint32_t mask) { return mask << 17; }

const Case kFloat[] = {
    {"fmadd.", {.t = 1, .a = 2, .b = 3, .c = 4}, {.w1 = 0x1c, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x2, .w2 = 0x2, .w3 = kFpscr, .w4 = 0x3800}},
    {"fnamdds", {.t = 1, .a = 2, .b = 3, .c = 4}, {.w1 = 0x1c, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x2, .w3 = kFpscr, .w4 = 0x3800}},
    {"fadd", {.t = 0, .a = 2, .b = 2}, {.w1 = 0x4, .w3 = kFpscr, .w4 = 0x400}, {.w1 = 0x1, .w3 = kFpscr, .w4 = 0x3800}},
    {"fmul", {.t = 0, .a = 2, .b = 7, .c = 3}, {.w1 = 0xc, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x1, .w3 = kFpscr, .w4 = 0x3800}},
    {"fctiwz.", {.t = 1, .b = 3}, {.w1 = 0x8, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x2, .w2 = 0x2, .w3 = kFpscr, .w4 = 0x3800}},
    {"fcpsgn", {.t = 5, .a = 3, .b = 4}, {.w0 = 0x18}, {.w1 = 0x20}},
    {"fcmpu", {.t = 28, .a = 1, .b = 2}, {.w1 = 0x6}, {.w2 = 0x80, .w3 = kFpscr, .w4 = 0x2800}},
    {"fcmpo", {.t = 0, .a = 1, .b = 2}, {.w1 = 0x6}, {.w2 = 0x1, .w3 = kFpscr, .w4 = 0x2800}},
    {"fsel.", {.t = 1, .a = 2, .b = 3, .c = 4}, {.w1 = 0x1c}, {.w1 = 0x2, .w2 = 0x2}},
    {"fneg", {.t = 1, .b = 3}, {.w1 = 0x8}, {.w1 = 0x2}},
    {"mffs", {.t = 9}, {.w3 = kFpscr}, {.w1 = 0x200}},
    {"mffs.", {.t = 9}, {.w3 = kFpscr}, {.w1 = 0x200, .w2 = 0x2}},
    // mcrfs: BF in bits 6-8, BFA in bits 11-13.
    {"mcrfs", {.t = 8, .a = 0}, {.w2 = 0x1, .w3 = kFpscr, .w4 = 0x2000}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x2000}},
    {"mcrfs", {.t = 8, .a = 12}, {.w2 = 0x8, .w3 = kFpscr, .w4 = 0x3000}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x3000}},
    {"mcrfs", {.t = 8, .a = 16}, {.w2 = 0x10, .w3 = kFpscr, .w4 = 0x800}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x800}},
    {"mcrfs", {.t = 8, .a = 20}, {.w2 = 0x20, .w3 = kFpscr, .w4 = 0x2400}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x2400}},
    {"mcrfs", {.t = 8, .a = 28}, {.w2 = 0x80, .w3 = kFpscr, .w4 = 0x400}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x400}},
    {"mtfsf", {.b = 5, .bits = flm(0xff)}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x3c00}, {.w3 = kFpscr, .w4 = 0x3c00}},
    {"mtfsf", {.b = 5, .bits = flm(0x04)}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x2000}, {.w3 = kFpscr, .w4 = 0x2000}},
    {"mtfsf", {.b = 5, .bits = flm(0x10)}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x3000}, {.w3 = kFpscr, .w4 = 0x3000}},
    {"mtfsf", {.b = 5, .bits = flm(0x08)}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x800}, {.w3 = kFpscr, .w4 = 0x800}},
    {"mtfsf", {.b = 5, .bits = flm(0x01)}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x400}, {.w3 = kFpscr, .w4 = 0x400}},
    {"mtfsf.", {.b = 5, .bits = flm(0)}, {.w1 = 0x20, .w3 = kFpscr}, {.w2 = 0x2, .w3 = kFpscr}},
    // mtfsfi: BF in bits 6-8.
    {"mtfsfi", {.t = 28}, {}, {.w2 = 0x80, .w3 = kFpscr}},
    {"mtfsfi", {.t = 16}, {}, {.w2 = 0x10, .w3 = kFpscr}},
    {"mtfsfi", {.t = 12}, {}, {.w2 = 0x8, .w3 = kFpscr, .w4 = 0x3000}},
    {"mtfsfi", {.t = 20}, {}, {.w2 = 0x20, .w3 = kFpscr, .w4 = 0x2000}},
    {"mtfsfi.", {.t = 4}, {}, {.w2 = 0x2, .w3 = kFpscr, .w4 = 0x2000}},
    {"mtfsfi.", {.t = 28}, {}, {.w2 = 0x82, .w3 = kFpscr}},
    {"dadd.", {.t = 1, .a = 2, .b = 3}, {.w1 = 0xc}, {.w1 = 0x2, .w2 = 0x40}},
    {"fadd.", {.t = 1, .a = 2, .b = 3}, {.w1 = 0xc, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x2, .w2 = 0x2, .w3 = kFpscr, .w4 = 0x3800}},
    {"daddq", {.t = 6, .a = 2, .b = 4}, {.w1 = 0x14}, {.w1 = 0x40}},
    {"dquawxq", {.t = 6, .a = 2, .b = 4}, {.w1 = 0x3c}, {.w1 = 0xc0}},
    {"dquawxq", {.t = 31, .a = 30, .b = 31}, {.w1 = 0xc0000001}, {.w1 = 0x80000001}},
    {"dcvqpq", {.t = 4, .a = 0, .b = 6}, {.w1 = 0xc3}, {.w1 = 0x30}},
    {"drdpq.", {.t = 4, .a = 0, .b = 6}, {.w1 = 0xc3}, {.w1 = 0x30, .w2 = 0x40}},
    {"dcvdpq", {.t = 3, .b = 5}, {.w1 = 0x20}, {.w1 = 0x8}},
    {"dscliq", {.t = 2, .a = 4}, {.w1 = 0x30}, {.w1 = 0xc}},
    {"denbcdq.", {.t = 2, .b = 4}, {.w1 = 0x30}, {.w1 = 0xc, .w2 = 0x40}},
    {"dtstdc", {.t = 12, .a = 2}, {.w1 = 0x4}, {}},
    {"dtstdc.", {.t = 12, .a = 2}, {.w1 = 0x4}, {.w2 = 0x40}},
    {"dtstexp", {.t = 12, .a = 2, .b = 4}, {.w1 = 0x14}, {.w2 = 0x8}},
    {"dcmpoq", {.t = 4, .a = 2, .b = 4}, {.w1 = 0x14}, {.w2 = 0x2}},
    // A hand-worked case for each rule the cases above leave out.
    {"fmul.", {.t = 3, .a = 4, .b = 5, .c = 6}, {.w1 = 0x50, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x8, .w2 = 0x2, .w3 = kFpscr, .w4 = 0x3800}},
    {"fcfid", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x400},
     {.w1 = 0x8, .w3 = kFpscr, .w4 = 0x3800}},
    {"fsel", {.t = 3, .a = 4, .b = 5, .c = 6}, {.w1 = 0x70}, {.w1 = 0x8}},
    {"fabs.", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x20}, {.w1 = 0x8, .w2 = 0x2}},
    {"dquaiwx.", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x20}, {.w1 = 0x8, .w2 = 0x40}},
    {"dquaiwxq", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x60}, {.w1 = 0x18}},
    {"dscli", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x10}, {.w1 = 0x8}},
    {"dscli.", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x10}, {.w1 = 0x8, .w2 = 0x40}},
    {"dscliq.", {.t = 3, .a = 4, .b = 5}, {.w1 = 0x30}, {.w1 = 0x18, .w2 = 0x40}},
};

TEST_F(Usage, FloatingPointForms) { check(kFloat); }

TEST_F(Usage, MtfsbGroupsByFpscrBit) {
  const struct {
    std::uint32_t bt, group;
  } bits[] = {{0, 0x2000},  {12, 0x2000}, {13, 0x1000}, {15, 0x1000}, {16, 0x800}, {19, 0x800},
              {20, 0x400},  {21, 0x2000}, {23, 0x2000}, {24, 0x400},  {31, 0x400}};
  for (const char* form : {"mtfsb0", "mtfsb1", "mtfsb0.", "mtfsb1."})
    for (const auto& b : bits) {
      const std::uint32_t word = word_of(form, {.t = b.bt});
      const bool record = form[6] == '.';
      EXPECT_EQ(read_of(word), V{.w3 = kFpscr}) << form << " " << b.bt;
      EXPECT_EQ(written_of(word), (V{.w2 = record ? 0x2u : 0u, .w3 = kFpscr, .w4 = b.group})) << form << " " << b.bt;
    }
}

}  // namespace
}  // namespace usage_test
