// Load and store forms: RA-or-zero bases, update forms, pairs, load and store
// multiple ranges and the string forms.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

constexpr std::uint32_t kAll = 0xffffffff;

const Case kLoadStore[] = {
    {"lbz", {.t = 3, .a = 0}, {}, {.w0 = 0x8}},
    {"lbz", {.t = 3, .a = 4}, {.w0 = 0x10}, {.w0 = 0x8}},
    {"lbzu", {.t = 3, .a = 4}, {.w0 = 0x10}, {.w0 = 0x18}},
    {"lbzu", {.t = 3, .a = 0}, {}, {.w0 = 0x8}},
    {"lwzux", {.t = 3, .a = 3, .b = 5}, {.w0 = 0x28}, {.w0 = 0x8}},
    {"lwzx", {.t = 3, .a = 0, .b = 0}, {.w0 = 0x1}, {.w0 = 0x8}},
    {"ldarx1", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30}, {.w0 = 0x8}},
    {"lfsux", {.t = 1, .a = 4, .b = 5}, {.w0 = 0x30}, {.w0 = 0x10, .w1 = 0x2}},
    {"stfdu", {.t = 1, .a = 4}, {.w0 = 0x10, .w1 = 0x2}, {.w0 = 0x10}},
    {"stwux", {.t = 1, .a = 0, .b = 5}, {.w0 = 0x22}, {}},
    {"lswi", {.t = 5, .a = 0, .b = 4}, {.w0 = 0x1}, {.w0 = 0x20}},
    {"lq", {.t = 2, .a = 0}, {.w0 = 0x1}, {.w0 = 0xc, .w3 = 0x4, .w4 = 0x80}},
    {"lq", {.t = 31, .a = 1}, {.w0 = 0x2}, {.w0 = 0x80000001, .w3 = 0x4, .w4 = 0x80}},
    {"stswi", {.t = 0, .a = 0, .b = 0}, {.w0 = 0xff}, {}},
    {"stq", {.t = 4, .a = 0}, {.w0 = 0x30}, {.w3 = 0x4, .w4 = 0x80}},
    {"lmw", {.t = 0, .a = 5}, {.w0 = 0x20}, {.w0 = kAll}},
    {"lmw", {.t = 28}, {}, {.w0 = 0xf0000000}},
    {"lmd", {.t = 31}, {}, {.w0 = 0x80000000}},
    {"stmw", {.t = 30, .a = 1}, {.w0 = 0xc0000002}, {}},
    {"lswi", {.t = 5, .b = 5}, {.w0 = 0x1}, {.w0 = 0x60}},
    {"lswi", {.t = 5, .b = 0}, {.w0 = 0x1}, {.w0 = 0x1fe0}},
    {"lswi", {.t = 30, .b = 12}, {.w0 = 0x1}, {.w0 = 0xc0000001}},
    {"lsdi", {.t = 31, .b = 0}, {.w0 = 0x1}, {.w0 = 0x8000007f}},
    {"lsdi", {.t = 0, .a = 2, .b = 31}, {.w0 = 0x4}, {.w0 = 0xff}},
    {"stswi", {.t = 30, .a = 3, .b = 12}, {.w0 = 0xc0000009}, {}},
    {"stsdi", {.t = 2, .a = 0, .b = 1}, {.w0 = 0x4}, {}},
    {"lswx", {.t = 3, .b = 5}, {.w0 = kAll, .w3 = 0x4, .w4 = 0x100}, {.w0 = 0xffffffdf}},
    {"lswx", {.t = 5, .b = 5}, {.w0 = kAll, .w3 = 0x4, .w4 = 0x100}, {.w0 = 0xffffffdf}},
    {"lscbx", {.t = 1, .b = 0}, {.w0 = kAll, .w3 = 0x4, .w4 = 0x300}, {.w0 = 0xfffffffe, .w3 = 0x4, .w4 = 0x100}},
    {"lscbx.", {.t = 1, .b = 0}, {.w0 = kAll, .w3 = 0x4, .w4 = 0x302},
     {.w0 = 0xfffffffe, .w2 = 0x1, .w3 = 0x4, .w4 = 0x100}},
    {"stsdx", {.t = 1, .b = 0}, {.w0 = kAll, .w3 = 0x4, .w4 = 0x100}, {}},
    {"lfdp", {.t = 31}, {}, {.w1 = 0x80000001}},
    {"lfdpx", {.t = 4, .a = 1, .b = 2}, {.w0 = 0x6}, {.w1 = 0x30}},
    {"stfdp", {.t = 30}, {.w1 = 0xc0000000}, {}},
    {"stwcx.", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x38, .w3 = 0x4, .w4 = 0x2}, {.w2 = 0x1}},
    {"ltptr", {.t = 3, .a = 2}, {.w0 = 0x4}, {.w1 = 0x8}},
    {"eciwx", {.t = 3, .a = 0, .b = 2}, {.w0 = 0x4}, {.w0 = 0x8}},
    // A hand-worked case for each rule the cases above leave out.
    {"lfd", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x10}, {.w1 = 0x8}},
    {"lfdx", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30}, {.w1 = 0x8}},
    {"lfdu", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x10}, {.w0 = 0x10, .w1 = 0x8}},
    {"stbu", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x18}, {.w0 = 0x10}},
    {"stfd", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x10, .w1 = 0x8}, {}},
    {"stfdux", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30, .w1 = 0x8}, {.w0 = 0x10}},
};

TEST_F(Usage, LoadAndStoreForms) { check(kLoadStore); }

TEST_F(Usage, StoresWithoutUpdateWriteNothing) {
  for (const char* form : {"stb", "sthbrx", "stfdpx", "ecowx", "stmw", "stswi", "stswx", "stfiwx", "stdcix"})
    EXPECT_EQ(written_of(word_of(form, {.t = 3, .a = 4, .b = 5})), V{}) << form;
}

}  // namespace
}  // namespace usage_test
