// Vector (VMX) forms, vector loads and stores and the data-stream forms.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

const Case kVector[] = {
    {"vaddubm", {.t = 1, .a = 2, .b = 3}, {.w5 = 0xc}, {.w5 = 0x2}},
    {"vaddubm", {.t = 1, .a = 4, .b = 4}, {.w5 = 0x10}, {.w5 = 0x2}},
    {"vcmpequb.", {.t = 2, .a = 3, .b = 4}, {.w5 = 0x18}, {.w2 = 0x40, .w5 = 0x4}},
    {"vcmpequb", {.t = 2, .a = 3, .b = 4}, {.w5 = 0x18}, {.w5 = 0x4}},
    {"vmaddfp", {.t = 0, .a = 1, .b = 2, .c = 3}, {.w5 = 0xe}, {.w5 = 0x1}},
    {"vsel", {.t = 31, .a = 1, .b = 2, .c = 31}, {.w5 = 0x80000006}, {.w5 = 0x80000000}},
    {"vsldoi", {.t = 1, .a = 2, .b = 3, .c = 4}, {.w5 = 0xc}, {.w5 = 0x2}},
    {"vspltw", {.t = 1, .a = 3, .b = 2}, {.w5 = 0x4}, {.w5 = 0x2}},
    {"vcfsx", {.t = 1, .a = 7, .b = 2}, {.w5 = 0x4}, {.w5 = 0x2}},
    {"vexptefp", {.t = 1, .a = 0, .b = 2}, {.w5 = 0x5}, {.w5 = 0x2}},
    {"vlogefp", {.t = 1, .a = 0, .b = 2}, {.w5 = 0x4}, {.w5 = 0x2}},
    {"vspltisb", {.t = 7, .a = 9}, {}, {.w5 = 0x80}},
    {"lvx", {.t = 1, .a = 0, .b = 5}, {.w0 = 0x21}, {.w5 = 0x2}},
    {"lvsl", {.t = 1, .a = 2, .b = 5}, {.w0 = 0x24}, {.w5 = 0x2}},
    {"stvx", {.t = 1, .a = 0, .b = 5}, {.w0 = 0x20, .w5 = 0x2}, {}},
    {"stvx", {.t = 1, .a = 3, .b = 5}, {.w0 = 0x28, .w5 = 0x2}, {}},
    {"dst", {.t = 1, .a = 3, .b = 4}, {.w0 = 0x18}, {}},
    {"dss", {}, {.w0 = 0x1}, {}},
    {"mtvscr", {.b = 7}, {.w5 = 0x80}, {}},
    {"mfvscr", {.t = 7}, {}, {.w5 = 0x80}},
};

TEST_F(Usage, VectorForms) { check(kVector); }

}  // namespace
}  // namespace usage_test
