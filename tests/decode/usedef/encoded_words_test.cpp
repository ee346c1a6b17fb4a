// Real instruction encodings, written out by hand, with their use and def
// vectors worked out by hand: they hold the decode and the tables to words
// that no check built from the form tables' own fixed words can see.
#include "tests/decode/usedef/usedef_fixture.hpp"

namespace usedef_test {
namespace {

struct Encoded {
  std::uint32_t word;
  const char* form;  // what the word must decode to
  V use, def;
};

void check_encoded(std::span<const Encoded> cases, Vectors (*of)(std::uint32_t)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << std::hex << " word 0x" << c.word);
    EXPECT_STREQ(opc_name(0, opc_decode_index(c.word)), c.form);
    const Vectors got = of(c.word);
    EXPECT_EQ(got.use, c.use);
    EXPECT_EQ(got.def, c.def);
    if (of == full_of) EXPECT_EQ(got.full, either(c.use, c.def));
  }
}

constexpr std::uint32_t kXer = 0x4, kFpscr = 0x10;

const Encoded kBoth[] = {
    // Fixed point: record, overflow, carry and MQ additions.
    {0x7c642a15, "add.", {.w0 = 0x30, .w3 = kXer, .w4 = 0x2}, {.w0 = 0x8, .w2 = 0x1}},  // add. 3,4,5
    {0x38800001, "addi", {}, {.w0 = 0x10}},                                             // li 4,1
    {0x30800001, "addic", {.w0 = 0x1}, {.w0 = 0x10, .w3 = kXer, .w4 = 0x8}},            // addic 4,0,1
    {0x7c221d11, "subfeo.", {.w0 = 0xc, .w3 = kXer, .w4 = 0xa}, {.w0 = 0x2, .w2 = 0x1, .w3 = kXer, .w4 = 0xe}},
    {0x7c221e97, "divo.", {.w0 = 0xc, .w3 = 0x24, .w4 = 0x2}, {.w0 = 0x2, .w2 = 0x1, .w3 = 0x24, .w4 = 0x6}},
    {0x7f842800, "cmp", {.w0 = 0x30, .w3 = kXer, .w4 = 0x2}, {.w2 = 0x80}},  // cmpw 7,4,5
    {0x7fe32008, "tw", {.w0 = 0x18}, {}},                                    // trap on r3, r4
    {0x50a51928, "rlwimi", {.w0 = 0x20}, {.w0 = 0x20}},                      // rlwimi 5,5,3,4,20
    {0x7c602671, "srawi.", {.w0 = 0x8, .w3 = kXer, .w4 = 0x2}, {.w0 = 0x1, .w2 = 0x1, .w3 = kXer, .w4 = 0x8}},
    {0x70640007, "andi.", {.w0 = 0x8}, {.w0 = 0x10, .w2 = 0x1}},  // andi. 4,3,7
    // Multiply-accumulate halfword.
    {0x10a52958, "macchw", {.w0 = 0x20}, {.w0 = 0x20}},  // macchw 5,5,5
    {0x10221c59, "machhwo.", {.w0 = 0xe, .w3 = kXer, .w4 = 0x2}, {.w0 = 0x2, .w2 = 0x1, .w3 = kXer, .w4 = 0x6}},
    {0x10e84850, "mulhhw", {.w0 = 0x300}, {.w0 = 0x80}},  // mulhhw 7,8,9
    // Loads and stores.
    {0x80a00008, "lwz", {}, {.w0 = 0x20}},                                                  // lwz 5,8(0)
    {0x84a40008, "lwzu", {.w0 = 0x10}, {.w0 = 0x30}},                                       // lwzu 5,8(4)
    {0x9420fff0, "stwu", {.w0 = 0x2}, {}},                                                  // stwu 1,-16(0)
    {0x7fc085aa, "stswi", {.w0 = 0xc0000003}, {}},                                          // stswi 30,0,16
    {0x7ca22c2a, "lswx", {.w0 = 0xffffffff, .w3 = kXer, .w4 = 0x100}, {.w0 = 0xffffffdf}},  // lswx 5,2,5
    {0x7c22192d, "stwcx.", {.w0 = 0xe, .w3 = kXer, .w4 = 0x2}, {.w2 = 0x1}},                // stwcx. 1,2,3
    {0xe7e00000, "lfdp", {}, {.w1 = 0x80000001}},                                           // lfdp 31,0(0)
    // Storage control.
    {0x7c00206c, "dcbst", {.w0 = 0x10}, {}},       // dcbst 0,4
    {0x7c073fec, "dcbz_00001", {.w0 = 0x80}, {}},  // dcbz 7,7
    {0x7c0004ac, "sync", {}, {}},
    {0x7c602264, "tlbie_11111", {.w0 = 0x10}, {}},  // tlbie 4,3
    // Branches, condition register, special registers.
    {0x41860008, "bc", {.w2 = 0x2}, {}},                                 // bc 12,6
    {0x42060008, "bc", {.w3 = 0x2}, {.w3 = 0x2}},                        // bc 16,6: ctr only
    {0x4e060020, "bclr", {.w2 = 0x2, .w3 = 0xa}, {.w3 = 0x2}},           // bclr 16,6 still reads CR1
    {0x4c9f0421, "bcctrl", {.w2 = 0x80, .w3 = 0x2}, {.w3 = 0x8}},        // bcctrl 4,31
    {0x4c05fa02, "crand", {.w2 = 0x83}, {.w2 = 0x1}},                    // crand 0,5,31
    {0x7c60f120, "mtcrf", {.w0 = 0x8}, {.w2 = 0xf0}},                    // mtcrf 0x0f,3
    {0x7c6102a6, "mfspr", {.w3 = kXer, .w4 = 0xffc00000}, {.w0 = 0x8}},  // mfxer 3
    {0x7c0802a6, "mfspr", {.w3 = 0x8}, {.w0 = 0x1}},                     // mflr 0
    {0x7c6c42e6, "mftb", {.w3 = 0x80000}, {.w0 = 0x8}},                  // mftb 3
    {0x7c6d42e6, "mftb", {.w3 = 0x100000}, {.w0 = 0x8}},                 // mftbu 3
    {0x7c6903a6, "mtspr", {.w0 = 0x8}, {.w3 = 0x2}},                     // mtctr 3
    {0x44000002, "sc", {.w3 = 0x40000}, {.w3 = 0x4c000}},
    // Floating point.
    {0xfc63182b, "fadd.", {.w1 = 0x8, .w3 = kFpscr, .w4 = 0x400}, {.w1 = 0x8, .w2 = 0x2, .w3 = kFpscr, .w4 = 0x3800}},
    {0xfca10132, "fmul", {.w1 = 0x12, .w3 = kFpscr, .w4 = 0x400}, {.w1 = 0x20, .w3 = kFpscr, .w4 = 0x3800}},
    {0xfc083d8e, "mtfsf", {.w1 = 0x80, .w3 = kFpscr, .w4 = 0x2000}, {.w3 = kFpscr, .w4 = 0x2000}},  // field 5
    {0xfe80004c, "mtfsb1", {.w3 = kFpscr}, {.w3 = kFpscr, .w4 = 0x400}},                            // bit 20
    // Vector.
    {0x7c2018ce, "lvx", {.w0 = 0x9}, {.w5 = 0x2}},     // lvx 1,0,3
    {0x7c2019ce, "stvx", {.w0 = 0x8, .w5 = 0x2}, {}},  // stvx 1,0,3
    {0x10432406, "vcmpequb.", {.w5 = 0x18}, {.w2 = 0x40, .w5 = 0x4}},
    {0x108110ee, "vmaddfp", {.w5 = 0xe}, {.w5 = 0x10}},  // vmaddfp 4,1,3,2
    // Decimal floating point.
    {0xef832504, "dcmpu", {.w1 = 0x18}, {.w2 = 0x80}},  // dcmpu 7,3,4
    // VSX.
    {0x7fe01498, "lxsdx_0", {.w0 = 0x5}, {.w1 = 0x80000000, .w6 = 0x80000000}},
    {0xf0a00107, "xsadddp_111", {.w3 = kFpscr, .w4 = 0x400, .w5 = 0x1}, {.w3 = kFpscr, .w4 = 0x3000, .w5 = 0x20}},
    {0xf3e00626,
     "xvcvdpsp_10",
     {.w3 = kFpscr, .w4 = 0x400, .w5 = 0x1},
     {.w1 = 0x80000000, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x80000000}},
    {0xf0432030, "xxsel_0000", {.w1 = 0x19, .w6 = 0x19}, {.w1 = 0x4, .w6 = 0x4}},  // xxsel 2,3,4,0
    // xstsqrtdp_000's pattern with TX set is xxpermdi with DM = 3.
    {0xf0642b51, "xxpermdi_11001", {.w1 = 0x30, .w6 = 0x30}, {.w5 = 0x8}},
};

TEST_F(UseDef, EncodedWordsOfEveryClassInBothFunctions) {
  check_encoded(kBoth, use_def_of);
  check_encoded(kBoth, full_of);
}

// The words on which the two functions differ, each with its vectors.
TEST_F(UseDef, EncodedWordsOnWhichTheFunctionsDiffer) {
  const Encoded use_def[] = {
      {0xe3e00000, "lq", {.w0 = 0x1}, {.w0 = 0x80000000, .w1 = 0x1, .w3 = kXer, .w4 = 0x80}},  // lq 31,0(0)
      {0xfbe00002, "stq", {.w0 = 0x80000000}, {.w1 = 0x1, .w3 = kXer, .w4 = 0x80}},            // stq 31,0(0)
      {0x7fc084aa, "lswi", {.w0 = 0x1}, {.w0 = 0xc0000000}},                                   // lswi 30,0,16
      {0xfc221810, "fcpsgn", {.w0 = 0xc}, {.w1 = 0x2}},
      {0xfd100080, "mcrfs", {.w2 = 0x10, .w3 = kFpscr, .w4 = 0x800}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x800}},
      {0xfe00010c, "mtfsfi", {}, {.w2 = 0x10, .w3 = kFpscr}},  // mtfsfi 4,0
      {0xefe11005, "dadd.", {.w1 = 0x6}, {.w1 = 0x80000000, .w2 = 0x40}},
      {0xed060184, "dtstdc", {.w1 = 0x40}, {}},  // dtstdc 2,6,0
      {0xf1842be8, "xvtdivdp_000", {.w1 = 0x30, .w6 = 0x30}, {}},
      {0xf3811118, "xscmpudp_000", {.w1 = 0x6, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x6}, {.w3 = kFpscr, .w4 = 0x2800}},
      {0xf0c74108,
       "xsmaddadp_000",
       {.w1 = 0x180, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x180},
       {.w1 = 0x40, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x40}},
  };
  check_encoded(use_def, use_def_of);
  const Encoded full[] = {
      {0xe3e00000, "lq", {.w0 = 0x1}, {.w0 = 0x80000001, .w3 = kXer, .w4 = 0x80}},
      {0xfbe00002, "stq", {.w0 = 0x80000001}, {.w3 = kXer, .w4 = 0x80}},
      {0x7fc084aa, "lswi", {.w0 = 0x1}, {.w0 = 0xc0000003}},
      {0xfc221810, "fcpsgn", {.w1 = 0xc}, {.w1 = 0x2}},
      {0xfd100080, "mcrfs", {.w3 = kFpscr, .w4 = 0x800}, {.w2 = 0x4, .w3 = kFpscr, .w4 = 0x800}},
      {0xfe00010c, "mtfsfi", {}, {.w3 = kFpscr, .w4 = 0x800}},
      {0xefe11005, "dadd.", {.w1 = 0x6}, {.w1 = 0x80000000, .w2 = 0x2}},
      {0xed060184, "dtstdc", {.w1 = 0x40}, {.w2 = 0x4}},
      {0xf1842be8, "xvtdivdp_000", {.w1 = 0x30, .w6 = 0x30}, {.w2 = 0x8}},
      {0xf3811118,
       "xscmpudp_000",
       {.w1 = 0x6, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x6},
       {.w2 = 0x80, .w3 = kFpscr, .w4 = 0x2800}},
      {0xf0c74108,
       "xsmaddadp_000",
       {.w1 = 0x1c0, .w3 = kFpscr, .w4 = 0x400, .w6 = 0x1c0},
       {.w1 = 0x40, .w3 = kFpscr, .w4 = 0x3000, .w6 = 0x40}},
  };
  check_encoded(full, full_of);
}

}  // namespace
}  // namespace usedef_test
