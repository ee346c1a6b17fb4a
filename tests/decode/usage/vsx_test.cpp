// VSX forms: the register split over words 1, 6 and 5 at the 31/32 boundary,
// the floating-point status of each kind of form, loads and stores.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

constexpr std::uint32_t kFpscr = 0x10;

const Case kVsx[] = {
    {"xsadddp_000", {.t = 1, .a = 2, .b = 3}, {.w1 = 0xc, .w3 = kFpscr, .w4 = 0x400, .w6 = 0xc},
     {.w1 = 0x2, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x2}},
    {"xsadddp_111", {.t = 1, .a = 2, .b = 3}, {.w3 = kFpscr, .w4 = 0x400, .w5 = 0xc},
     {.w3 = kFpscr, .w4 = 0x3000, .w5 = 0x2}},
    {"xsadddp_100", {.t = 1, .a = 2, .b = 2}, {.w1 = 0x4, .w3 = kFpscr, .w4 = 0x400, .w5 = 0x4, .w6 = 0x4},
     {.w1 = 0x2, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x2}},
    {"xsadddp_000", {.t = 5, .a = 5, .b = 5}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x20},
     {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x20}},
    {"xsmaddadp_000", {.t = 4, .a = 1, .b = 2}, {.w1 = 0x6, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x6},
     {.w1 = 0x10, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x10}},
    {"xscmpudp_000", {.t = 28, .a = 1, .b = 2}, {.w1 = 0x6, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x6},
     {.w3 = kFpscr, .w4 = 0x2800}},
    {"xstdivdp_000", {.t = 28, .a = 1, .b = 2}, {.w1 = 0x6, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x6},
     {.w3 = kFpscr, .w4 = 0x2800}},
    {"xstsqrtdp_000", {.t = 4, .a = 0, .b = 2}, {.w1 = 0x5, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x5},
     {.w3 = kFpscr, .w4 = 0x2800}},
    {"xvtdivdp_000", {.t = 28, .a = 1, .b = 2}, {.w1 = 0x6, .w6 = 0x6}, {}},
    {"xvcmpeqdp._000", {.t = 1, .a = 2, .b = 3}, {.w1 = 0xc, .w3 = kFpscr, .w4 = 0x400, .w6 = 0xc},
     {.w1 = 0x2, .w2 = 0x40, .w3 = kFpscr, .w4 = 0x2000, .w6 = 0x2}},
    {"xvcmpeqdp_001", {.t = 1, .a = 2, .b = 3}, {.w1 = 0xc, .w3 = kFpscr, .w4 = 0x400, .w6 = 0xc},
     {.w3 = kFpscr, .w4 = 0x2000, .w5 = 0x2}},
    {"xsnegdp_00", {.t = 1, .b = 3}, {.w1 = 0x8, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x8},
     {.w1 = 0x2, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x2}},
    {"xvnegdp_00", {.t = 1, .b = 3}, {.w1 = 0x8, .w6 = 0x8}, {.w1 = 0x2, .w6 = 0x2}},
    {"xxspltw_01", {.t = 4, .a = 3, .b = 6}, {.w1 = 0x40, .w6 = 0x40}, {.w5 = 0x10}},
    {"xxpermdi_10111", {.t = 1, .a = 2, .b = 3}, {.w5 = 0xc}, {.w5 = 0x2}},
    {"xxsel_1111", {.t = 0, .a = 1, .b = 2, .c = 0}, {.w5 = 0x7}, {.w5 = 0x1}},
    {"xxland_000", {.t = 0, .a = 31, .b = 0}, {.w1 = 0x80000001, .w6 = 0x80000001}, {.w1 = 0x1, .w6 = 0x1}},
    {"xxland_000", {.t = 31, .a = 1, .b = 1}, {.w1 = 0x2, .w6 = 0x2}, {.w1 = 0x80000000, .w6 = 0x80000000}},
    {"xxland_001", {.t = 0, .a = 1, .b = 1}, {.w1 = 0x2, .w6 = 0x2}, {.w5 = 0x1}},
    {"lxvd2x_0", {.t = 3, .a = 0, .b = 5}, {.w0 = 0x21}, {.w1 = 0x8, .w6 = 0x8}},
    {"lxvd2ux_1", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x30}, {.w5 = 0x8}},
    {"lxsdx_1", {.t = 31, .a = 0, .b = 0}, {.w0 = 0x1}, {.w5 = 0x80000000}},
    {"stxvw4x_1", {.t = 2, .a = 0, .b = 0}, {.w0 = 0x1, .w5 = 0x4}, {}},
    {"stxsdux_0", {.t = 2, .a = 4, .b = 5}, {.w0 = 0x30, .w1 = 0x4, .w6 = 0x4}, {}},
};

TEST_F(Usage, VsxForms) { check(kVsx); }

}  // namespace
}  // namespace usage_test
