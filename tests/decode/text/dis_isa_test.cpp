// opc_dis_isa on hand-checked words: every template at least once, with
// negative and extreme fields, the names of the older columns and the
// memberships that turn a form into "??? ILLEGAL".
#include "decode/text/template_tables.hpp"
#include "tests/decode/text/text_fixture.hpp"

namespace text_test {
namespace {

// The whole text expected when a form is not a member of the column asked for; no name or operands
// come with it.
constexpr const char* kIllegal = "??? ILLEGAL";

// A row gives the form, its fields, the columns to try and the expected text. Fields t, a, b and c
// stand for bits 6-10, 11-15, 16-20 and 21-25, and bits is merged into the word as it stands. The
// name is padded to ten characters, and a name of nine or more is followed by two blanks, as in
// macchwsuo. below. Columns 5 and 6 use the older names, such as cax for add.
TEST_F(Text, FixedPointComputationalForms) {
  // Arithmetic forms print t first, logical and shift forms print a first, so and with t 4 and a 3
  // reads r3,r4. The same 0xffff prints as -1 under addi and 65535 under ori. Bit 30 adds 32 to a
  // doubleword shift: with b 1 it gives 33. For compares t splits up: 29 is 11101, whose top three
  // bits name cr7 and whose last bit is the 1 after it. The select immediates are signed five-bit
  // values, 31 as -1 and 16 as -16, and c prints without its last bit, 30 as 0xf.
  const Row rows[] = {
      {"add", {.t = 3, .a = 4, .b = 5}, {0, 1, 2, 3, 4, 7}, "add       r3,r4,r5"},
      {"add", {.t = 3, .a = 4, .b = 5}, {5, 6}, "cax       r3,r4,r5"},
      {"addo.", {.t = 31, .a = 31, .b = 31}, {0}, "addo.     r31,r31,r31"},
      {"neg", {.t = 3, .a = 4, .b = 7}, {0}, "neg       r3,r4"},
      {"addi", {.t = 3, .bits = 0xffff}, {0}, "addi      r3,r0,-1"},
      {"addi", {.t = 3, .bits = 0xffff}, {5, 6}, "cal       r3,r0,-1"},
      {"addis", {.t = 1, .a = 2, .bits = 0x8000}, {5}, "cau       r1,r2,-32768"},
      {"addic.", {.t = 3, .a = 3, .bits = 0x7fff}, {0}, "addic.    r3,r3,32767"},
      {"and", {.t = 4, .a = 3, .b = 5}, {0}, "and       r3,r4,r5"},
      {"ori", {.t = 4, .a = 3, .bits = 0xffff}, {0}, "ori       r3,r4,65535"},
      {"andis.", {.t = 4, .a = 3, .bits = 0x8000}, {5}, "andiu.    r3,r4,32768"},
      {"crtptr", {.t = 3, .a = 4}, {0}, "crtptr    r4,r3"},
      {"dsixes", {.t = 9, .a = 5}, {0, 7}, "dsixes    r5"},
      {"sliq", {.t = 4, .a = 3, .b = 7}, {0}, "sliq      r3,r4,7"},
      {"srawi", {.t = 4, .a = 3, .b = 31}, {5}, "srai      r3,r4,31"},
      {"sradi0", {.t = 4, .a = 3, .bits = bit(30)}, {0}, "sradi0    r3,r4,32"},
      {"rlwinm", {.t = 4, .a = 3, .b = 2, .bits = 29 << 1}, {0}, "rlwinm    r3,r4,2,0,29"},
      {"rlwinm", {.t = 4, .a = 3, .b = 2, .bits = 29 << 1}, {5}, "rlinm     r3,r4,2,0,29"},
      {"rlmi.", {.t = 31, .a = 31, .b = 31, .c = 31, .bits = 31 << 1}, {0}, "rlmi.     r31,r31,r31,31,31"},
      // The doubleword rotates' mask operand is bits 21-26 as they stand: a
      // mask bound of 32 (bit 26 alone) prints 1.
      {"rldicl", {.t = 4, .a = 3, .b = 1, .c = 1, .bits = bit(30)}, {0}, "rldicl    r3,r4,33,2"},
      {"rldicl", {.t = 4, .a = 3, .bits = bit(26)}, {0}, "rldicl    r3,r4,0,1"},
      {"rldcl", {.t = 4, .a = 3, .b = 5, .c = 31, .bits = bit(26)}, {0}, "rldcl     r3,r4,r5,63"},
      {"cmp", {.t = 31, .a = 3, .b = 4}, {0, 2}, "cmp       cr7,1,r3,r4"},
      {"cmpi", {.t = 29, .a = 5, .bits = 0xfffe}, {0}, "cmpi      cr7,1,r5,-2"},
      {"cmpli", {.t = 29, .a = 5, .bits = 0xfffe}, {0}, "cmpli     cr7,1,r5,65534"},
      {"tw", {.t = 31, .a = 1, .b = 2}, {0}, "tw        0x1f,r1,r2"},
      {"tw", {.t = 31, .a = 1, .b = 2}, {5}, "t         0x1f,r1,r2"},
      {"twi", {.t = 4, .a = 3, .bits = 0xfff8}, {0}, "twi       0x4,r3,-8"},
      {"selii", {.t = 31, .a = 2, .b = 16, .c = 30}, {0, 7}, "selii     r2,-1,-16,0xf"},
      {"selii", {.t = 31, .a = 2, .b = 16, .c = 30}, {1, 2, 3, 4, 5, 6}, kIllegal},
      {"selir", {.t = 16, .a = 5, .b = 7, .c = 30}, {0}, "selir     r5,-16,r7,0xf"},
      {"selri", {.t = 6, .a = 5, .b = 31, .c = 6}, {0}, "selri     r5,r6,-1,0x3"},
      {"selrr.", {.t = 6, .a = 5, .b = 7, .c = 16}, {0}, "selrr.    r5,r6,r7,0x8"},
      {"txer", {.t = 31, .a = 31, .b = 31, .c = 30}, {0}, "txer      0x1f,1023,0xf"},
      {"macchwsuo.", {.t = 1, .a = 2, .b = 3}, {0, 3}, "macchwsuo.  r1,r2,r3"},
      {"macchwsuo.", {.t = 1, .a = 2, .b = 3}, {1, 2, 4, 5, 6, 7}, kIllegal},
      {"doz", {.t = 1, .a = 2, .b = 3}, {0, 4, 5, 6}, "doz       r1,r2,r3"},
      {"doz", {.t = 1, .a = 2, .b = 3}, {1, 2, 3, 7}, kIllegal},
  };
  check(opc_dis_isa, rows);
}

// A field that a form does not use must leave no trace in the text, so several rows fill one on
// purpose: slbmte has 31 in a, slbie has 31 in both t and a.
TEST_F(Text, StorageAccessCacheAndTranslationForms) {
  // For lq the low four bits are an operand of their own: 0x800f splits into -32768 and 15, and 1
  // << 4 | 2 into 16 and 2. mtsr keeps the low four bits of a, so 16 | 7 prints 7. A zero a field
  // prints as r0, as lbzx shows, and lswi prints a zero count as 0. mtsrdin lists a before t,
  // while mfsri keeps t first.
  const Row rows[] = {
      {"lwz", {.t = 3, .a = 1, .bits = 8}, {0}, "lwz       r3,8(r1)"},
      {"lwz", {.t = 3, .a = 1, .bits = 8}, {5}, "l         r3,8(r1)"},
      {"lwz", {.t = 3, .a = 1, .bits = 0xffff}, {0}, "lwz       r3,-1(r1)"},
      {"lwz", {.t = 3, .a = 1, .bits = 0x8000}, {0}, "lwz       r3,-32768(r1)"},
      // DS displacements in bytes; bits 30-31 choose the form.
      {"ld", {.t = 3, .a = 1, .bits = 8}, {0}, "ld        r3,8(r1)"},
      {"ld", {.t = 3, .a = 1, .bits = 0xfffc}, {0}, "ld        r3,-4(r1)"},
      {"lwa", {.t = 3, .a = 1, .bits = 8}, {0}, "lwa       r3,8(r1)"},
      {"std", {.a = 1, .bits = 0x7ffc}, {0}, "std       r0,32764(r1)"},
      {"lq", {.t = 4, .a = 5, .bits = 1 << 4 | 2}, {0}, "lq        r4,r5,16,2"},
      {"lq", {.t = 4, .a = 5, .bits = 1 << 4 | 2}, {1, 2, 3, 4, 5, 6}, kIllegal},
      {"lq", {.t = 31, .a = 31, .bits = 0x800f}, {0}, "lq        r31,r31,-32768,15"},
      {"lbzx", {.t = 3, .b = 9}, {0}, "lbzx      r3,r0,r9"},
      {"stwx", {.t = 3, .a = 4, .b = 5}, {6}, "stx       r3,r4,r5"},
      {"lwarx0", {.t = 3, .a = 4, .b = 5}, {0}, "lwarx0    r3,r4,r5"},
      {"lwarx1", {.t = 3, .a = 4, .b = 5}, {0}, "lwarx1    r3,r4,r5"},
      {"lswi", {.t = 5, .a = 3}, {5}, "lsi       r5,r3,0"},
      {"stswi", {.t = 5, .a = 6, .b = 4}, {0}, "stswi     r5,r6,4"},
      {"tlbre", {.t = 3, .a = 4, .b = 1}, {0, 3}, "tlbre     r3,r4,1"},
      {"tlbre", {.t = 3, .a = 4, .b = 1}, {1, 2, 4, 5, 6, 7}, kIllegal},
      {"mtsr", {.t = 3, .a = 7}, {0}, "mtsr      r3,7"},
      {"mtsr", {.t = 3, .a = 16 | 7}, {0}, "mtsr      r3,7"},
      {"mfsri", {.t = 3, .a = 4, .b = 5}, {0}, "mfsri     r3,r4,r5"},
      {"mtsrdin", {.t = 3, .a = 4, .b = 5}, {0}, "mtsrdin   r4,r3,r5"},
      {"slbmte", {.t = 3, .a = 31, .b = 4}, {0}, "slbmte    r3,r4"},
      {"slbie", {.t = 31, .a = 31, .b = 7}, {0}, "slbie     r7"},
      {"clf", {.a = 3, .b = 4}, {0, 5, 6}, "clf       r3,r4"},
      // Bits 6-10 of the suffixed forms show only in the name.
      {"edcbt_11111", {.t = 8, .a = 3, .b = 4}, {0}, "edcbt_11111  r3,r4"},
      {"dcbz_00001", {.a = 3, .b = 4}, {5}, "dclz_00001  r3,r4"},
      {"slbia", {}, {0, 1, 7}, "slbia     "},
      {"slbia", {}, {2, 3, 4, 5, 6}, kIllegal},
  };
  check(opc_dis_isa, rows);
}

// Forms without operands still print the padding after the name, so the blanks at the end of sync
// and isync belong to the expected text.
TEST_F(Text, BranchConditionRegisterSpecialRegisterAndSystemForms) {
  // The byte offset 0x10 prints as 0x4, and an offset field of all ones is sign-extended to
  // 0xffffffff. Condition fields are the top three bits of their field, so 28 is cr7, while a
  // single condition bit prints whole, as cb2. Special register numbers have their halves swapped:
  // a is the low half and b the high one, so b 1 gives 32, b 4 gives 128, and a 12 with b 8 gives
  // 0x10c. The bit set for bclr lies in the b field and is not printed.
  const Row rows[] = {
      // Displacements in instruction words.
      {"b", {.bits = 0x10}, {0}, "b         0x4"},
      {"b", {.bits = 0x03fffffc}, {0}, "b         0xffffffff"},
      {"bl", {.bits = 0x03ffffc0}, {0}, "bl        0xfffffff0"},
      {"bc", {.t = 12, .a = 2, .bits = 3 << 2}, {0}, "bc        0xc,cb2,0x3"},
      {"bc", {.t = 12, .a = 2, .bits = 0xfffc}, {0}, "bc        0xc,cb2,0xffffffff"},
      {"bclr", {.t = 20, .bits = 1 << 11}, {0}, "bclr      0x14,cb0"},
      {"bclr", {.t = 20, .bits = 1 << 11}, {5}, "bcr       0x14,cb0"},
      {"crxor", {.t = 6, .a = 6, .b = 6}, {0}, "crxor     cb6,cb6,cb6"},
      {"mcrf", {.t = 28, .a = 28}, {0}, "mcrf      cr7,cr7"},
      {"mcrxr", {.t = 28, .a = 31}, {0}, "mcrxr     cr7"},
      {"mtmsr", {.t = 7}, kAllColumns, "mtmsr     r7"},
      {"mtcrf", {.t = 4, .bits = 0xff << 12}, {0}, "mtcrf     0xff,r4"},
      {"mfspr", {.t = 3, .a = 8}, {0}, "mfspr     r3,8"},
      {"mfspr", {.t = 3, .b = 1}, {0}, "mfspr     r3,32"},
      {"mfspr", {.t = 3, .a = 31, .b = 31}, {0}, "mfspr     r3,1023"},
      {"mtspr", {.a = 9}, {0}, "mtspr     9,r0"},
      {"mfdcr", {.t = 3, .b = 4}, {3}, "mfdcr     r3,128"},
      {"mfdcr", {.t = 3, .b = 4}, {1}, kIllegal},
      {"mtdcr", {.t = 3, .b = 4}, {0}, "mtdcr     128,r3"},
      {"mftb", {.t = 5, .a = 12, .b = 8}, {0}, "mftb      r5,0x10c"},
      {"svc", {.bits = 1 << 5}, {0}, "svc       0x1"},
      {"svc", {.bits = 1 << 5}, {1}, kIllegal},
      {"svcl", {.bits = 0x7f << 5}, {6}, "svcl      0x7f"},
      {"hrfid_00000", {}, {0}, "hrfid_00000  r0,r0"},
      {"wrteei", {.bits = bit(16)}, {0}, "wrteei    r0,r0,16"},
      {"sync", {}, {0}, "sync      "},
      {"sync", {}, {5, 6}, "dcs       "},
      {"isync", {}, {5}, "ics       "},
      {"rfsvc", {}, {7}, "rfsc      "},
  };
  check(opc_dis_isa, rows);
}

// Membership goes column by column and does not follow from a neighbour: fctiw is illegal in
// column 5 yet prints as fcir in column 6.
TEST_F(Text, FloatingPointForms) {
  // The multiply-add forms and fsel print c before b, so b 3 and c 4 read fp4,fp3; fmul takes c as
  // its second source and ignores b. Loads and stores mix register files: the target is fp1 while
  // the base stays r2. mtfsf prints its mask from eight bits starting at 1 << 17. mcrfs takes the
  // top three bits of a, so 12 is cr3.
  const Row rows[] = {
      {"fadd", {.t = 1, .a = 2, .b = 3}, {0}, "fadd      fp1,fp2,fp3"},
      {"fadd", {.t = 1, .a = 2, .b = 3}, {5}, "fa        fp1,fp2,fp3"},
      {"fadd", {.t = 1, .a = 2, .b = 3}, {3}, kIllegal},
      {"fmul", {.t = 1, .a = 2, .b = 9, .c = 3}, {0}, "fmul      fp1,fp2,fp3"},
      {"fmadd", {.t = 1, .a = 2, .b = 3, .c = 4}, {5}, "fma       fp1,fp2,fp4,fp3"},
      {"fnamdds", {.t = 1, .a = 2, .b = 3, .c = 4}, {0}, "fnamdds   fp1,fp2,fp4,fp3"},
      {"fsel", {.t = 1, .a = 2, .b = 3, .c = 4}, {0}, "fsel      fp1,fp2,fp4,fp3"},
      {"fneg", {.t = 5, .a = 7, .b = 6}, {0}, "fneg      fp5,fp6"},
      {"frsqrtes.", {.t = 1, .b = 2}, {0}, "frsqrtes.  fp1,fp2"},
      {"fctiw", {.t = 1, .b = 2}, {6}, "fcir      fp1,fp2"},
      {"fctiw", {.t = 1, .b = 2}, {5}, kIllegal},
      {"fcmpu", {.t = 28, .a = 1, .b = 2}, {0}, "fcmpu     cr7,fp1,fp2"},
      {"lfd", {.t = 1, .a = 2, .bits = 0xfff8}, {0}, "lfd       fp1,-8(r2)"},
      {"lfd", {.t = 1, .bits = 8}, {0}, "lfd       fp1,8(r0)"},
      {"stfdu", {.t = 31, .a = 1, .bits = 0x8000}, {0}, "stfdu     fp31,-32768(r1)"},
      {"lfdp", {.t = 2, .a = 3, .bits = 0xfffc}, {0}, "lfdp      fp2,-4(r3)"},
      {"ltptr", {.t = 2, .a = 3, .bits = 0xfffc}, {0}, "ltptr     fp2,-4(r3)"},
      {"stfdx", {.t = 1, .b = 4}, {0}, "stfdx     fp1,r0,r4"},
      // fcpsgn's sources as general registers.
      {"fcpsgn", {.t = 1, .a = 2, .b = 3}, {0}, "fcpsgn    fp1,r2,r3"},
      {"fcpsgn", {.t = 1, .a = 2, .b = 3}, {4}, kIllegal},
      {"mffgpr", {.t = 1, .b = 3}, {0}, "mffgpr    fp1,r0,r3"},
      {"mftgpr", {.t = 3, .b = 1}, {0}, "mftgpr    r3,fp1"},
      {"mffs", {.t = 5, .b = 7}, {0}, "mffs      fp5"},
      {"mtfsf", {.b = 4, .bits = 0xff << 17}, {0}, "mtfsf     0xff,fp4"},
      {"mtfsf", {.b = 4, .bits = 1 << 17}, {0}, "mtfsf     0x1,fp4"},
      {"mtfsfi", {.t = 28, .bits = 15 << 12}, {0}, "mtfsfi    cr7,15"},
      {"mtfsb1", {.t = 31}, {0}, "mtfsb1    cb31"},
      {"mcrfs", {.a = 12}, {0}, "mcrfs     cr0,cr3"},
  };
  check(opc_dis_isa, rows);
}

TEST_F(Text, DecimalFloatingPointForms) {
  // Since the form's own bits are part of the last operand, drrndwx with c 16 prints 17 and
  // dquaiwx with c 24 prints 26. The a field is read in three ways: as a register for dadd, as a
  // plain number for dquaiwx (31) and ddedpd (16), and as a single bit for drintnxq. and denbcd,
  // where 31 prints 1. dcvdpq skips a, but dcvqpq prints it.
  const Row rows[] = {
      {"dadd", {.t = 1, .a = 2, .b = 3}, {0, 7}, "dadd      fp1,fp2,fp3"},
      {"dadd", {.t = 1, .a = 2, .b = 3}, {3, 4, 5, 6}, kIllegal},
      {"daddq.", {.t = 3, .a = 5, .b = 7}, {0}, "daddq.    fp3,fp5,fp7"},
      {"dcmpu", {.t = 31, .b = 31}, {0}, "dcmpu     cr7,fp0,fp31"},
      {"dtstdc", {.t = 8, .a = 4, .b = 12}, {0}, "dtstdc    cr2,fp4,fp12"},
      // The last operand is bits 21-25 whole, the form's own bits 23-25 included.
      {"dquawx", {.t = 1, .a = 2, .b = 3, .c = 8}, {0}, "dquawx    fp1,fp2,fp3,8"},
      {"drrndwx", {.t = 1, .a = 2, .b = 3, .c = 16}, {0}, "drrndwx   fp1,fp2,fp3,17"},
      {"dquaiwx", {.t = 1, .a = 31, .b = 2, .c = 24}, {0}, "dquaiwx   fp1,31,fp2,26"},
      {"drintnxq.", {.t = 4, .a = 31, .b = 6}, {0}, "drintnxq.  fp4,1,fp6,7"},
      {"dcvdpq", {.t = 1, .a = 9, .b = 3}, {0}, "dcvdpq    fp1,fp3"},
      {"dcvqpq", {.t = 2, .a = 9, .b = 4}, {0}, "dcvqpq    fp2,fp9,fp4"},
      {"dscli", {.t = 1, .a = 2, .b = 17}, {0}, "dscli     fp1,fp2,17"},
      {"ddedpd", {.t = 1, .a = 16, .b = 3}, {0}, "ddedpd    fp1,16,fp3"},
      {"denbcd", {.t = 2, .a = 31, .b = 4}, {0}, "denbcd    fp2,1,fp4"},
  };
  check(opc_dis_isa, rows);
}

TEST_F(Text, VectorForms) {
  // vperm prints c before b, as the multiply-add forms do. vsldoi keeps four bits of c, so 31
  // gives 15. The vspltisb immediate is a signed five-bit value: 15 stays 15, 16 is -16 and 31 is
  // -1. For dst the top bit of t and its low two bits are separate operands: 19 is 10011, printed
  // as 1,3. vrefp and mtvscr print their unused fields as v0.
  const Row rows[] = {
      {"vaddubm", {.t = 1, .a = 2, .b = 3}, {0, 1, 2}, "vaddubm   v1,v2,v3"},
      {"vaddubm", {.t = 1, .a = 2, .b = 3}, {3, 4, 5, 6, 7}, kIllegal},
      {"vrefp", {.t = 4, .b = 5}, {0}, "vrefp     v4,v0,v5"},
      {"mtvscr", {.b = 7}, {0}, "mtvscr    v0,v0,v7"},
      {"vperm", {.t = 1, .a = 2, .b = 3, .c = 4}, {0}, "vperm     v1,v2,v4,v3"},
      {"vmhraddshs", {.t = 31, .a = 31, .b = 31, .c = 31}, {0}, "vmhraddshs  v31,v31,v31,v31"},
      {"vsldoi", {.t = 1, .a = 2, .b = 3, .c = 31}, {0}, "vsldoi    v1,v2,v3,15"},
      // The immediate of the convert and splat forms last.
      {"vspltw", {.t = 1, .a = 3, .b = 2}, {0}, "vspltw    v1,v2,3"},
      {"vcfsx", {.t = 1, .a = 31, .b = 2}, {0}, "vcfsx     v1,v2,31"},
      {"vspltisb", {.t = 2, .a = 16, .b = 31}, {0}, "vspltisb  v2,-16"},
      {"vspltisb", {.t = 2, .a = 15}, {0}, "vspltisb  v2,15"},
      {"vspltisb", {.t = 2, .a = 31}, {0}, "vspltisb  v2,-1"},
      {"dst", {.t = 19, .a = 4, .b = 5}, {0}, "dst       1,3,r4,r5"},
      {"dss", {.t = 18}, {0}, "dss       1,2,r0,r0"},
      {"lvx", {.t = 31, .b = 9}, {1}, "lvx       v31,r0,r9"},
      {"lvx", {.t = 31, .b = 9}, {7}, kIllegal},
      {"lvlx", {.t = 31, .b = 9}, {7}, "lvlx      v31,r0,r9"},
      {"vsync", {}, {0, 7}, "vsync     "},
      {"vsync", {}, {1}, kIllegal},
  };
  check(opc_dis_isa, rows);
}

// The digits after the underscore belong to the form and supply the high bit of the register
// numbers, in the order a, b, t where all three are present. A 1 adds 32: xsadddp_101 turns t 1
// into vsr33 and a 2 into vsr34 but leaves b 3 as vsr3.
TEST_F(Text, VsxForms) {
  // xxpermdi and xxsldwi put a two-digit immediate before those digits, so 11001 prints 3 at the
  // end and raises t alone. The first digit of xxsel belongs to c, which is why its last operand
  // is vsr32 although c is 0. xxspltw keeps the low two bits of a, 31 as 3. Some conversions print
  // a as a plain number, such as 17 for xscvdpsxds_01, while xscvdpsp_11 leaves it out.
  const Row rows[] = {
      {"lxsdx_0", {.t = 5, .b = 9}, {0, 1, 2}, "lxsdx_0   vsr5,r0,r9"},
      {"lxsdx_1", {.t = 5, .b = 9}, {0}, "lxsdx_1   vsr37,r0,r9"},
      {"lxsdx_1", {.t = 5, .b = 9}, {3, 4, 5, 6, 7}, kIllegal},
      {"stxvw4x_1", {.t = 31, .a = 1, .b = 2}, {0}, "stxvw4x_1  vsr63,r1,r2"},
      {"xsadddp_101", {.t = 1, .a = 2, .b = 3}, {0}, "xsadddp_101  vsr33,vsr34,vsr3"},
      {"xsnmaddadp_111", {.t = 31, .a = 31, .b = 31}, {0}, "xsnmaddadp_111  vsr63,vsr63,vsr63"},
      {"xscmpudp_110", {.t = 31, .a = 4, .b = 5}, {0}, "xscmpudp_110  cr7,vsr36,vsr37"},
      {"xstsqrtdp_100", {.t = 8, .b = 8}, {0}, "xstsqrtdp_100  cr2,vsr32,vsr8"},
      {"xscvdpsxds_01", {.t = 2, .a = 17, .b = 4}, {0}, "xscvdpsxds_01  vsr34,17,vsr4"},
      {"xscvsxddp_10", {}, {0}, "xscvsxddp_10  vsr0,0,vsr32"},
      {"xscvdpsp_11", {.t = 3, .a = 9, .b = 4}, {0}, "xscvdpsp_11  vsr35,vsr36"},
      {"xvtdivdp_100", {.t = 31, .a = 31}, {0}, "xvtdivdp_100  cr7,vsr63,vsr0"},
      {"xvrdpi_11", {.t = 4, .a = 9, .b = 5}, {0}, "xvrdpi_11  vsr36,vsr37"},
      {"xvcvsxwdp_10", {.t = 4, .a = 9, .b = 5}, {0}, "xvcvsxwdp_10  vsr4,9,vsr37"},
      {"xxland_010", {.t = 7, .a = 8, .b = 9}, {0}, "xxland_010  vsr7,vsr8,vsr41"},
      {"xxpermdi_11001", {.t = 4, .a = 3, .b = 4}, {0}, "xxpermdi_11001  vsr36,vsr3,vsr4,3"},
      {"xxpermdi_11111", {.t = 31, .a = 31, .b = 31}, {0, 1, 2}, "xxpermdi_11111  vsr63,vsr63,vsr63,3"},
      {"xxpermdi_11111", {.t = 31, .a = 31, .b = 31}, {3, 4, 5, 6, 7}, kIllegal},
      {"xxsldwi_10111", {}, {0}, "xxsldwi_10111  vsr32,vsr32,vsr32,2"},
      {"xxsel_1001", {.t = 1, .a = 2, .b = 3}, {0}, "xxsel_1001  vsr33,vsr2,vsr3,vsr32"},
      {"xxsel_1111", {.t = 31, .a = 31, .b = 31}, {0}, "xxsel_1111  vsr63,vsr63,vsr63,vsr32"},
      {"xxspltw_01", {.t = 5, .a = 31, .b = 6}, {0}, "xxspltw_01  vsr37,3,vsr6"},
  };
  check(opc_dis_isa, rows);
}

// No word reaches these forms; their rows still print their own operands.
TEST_F(Text, FormsNoWordReachesKeepTheirRows) {
  // These rows have no column list: the name is given and no membership is checked.
  struct Case {
    const char* form;
    F fields;
    const char* text;
  };
  const Case cases[] = {
      {"seliin", {.t = 31, .a = 2, .b = 16, .c = 31}, "seliin    r2,-1,-16,cb31"},
      {"selirn.", {.t = 16, .a = 2, .b = 16, .c = 5}, "selirn.   r2,-16,r16,cb5"},
      {"selrin", {.t = 1, .a = 2, .b = 15, .c = 0}, "selrin    r2,r1,15,cb0"},
      {"selrrn", {.t = 1, .a = 2, .b = 3, .c = 4}, "selrrn    r2,r1,r3,cb4"},
      {"mtsri", {.t = 3, .a = 4, .b = 5}, "mtsri     r4,r3,r5"},
      {"dcbt_01000", {.t = 8, .a = 3, .b = 4}, "dcbt_01000  r3,r4"},
  };
  for (const Case& c : cases) {
    // The form is found by its name, because decoding a word would not lead to it.
    const std::uint16_t index = opc_index_for_name(c.form);
    const std::uint32_t word = opcode_test::with_fields(index, c.fields);
    char text[OPC_TEXT_BYTES];
    // Calls the formatter directly with the template that dis_templates assigns to the form, so a
    // wrong row in that table shows up here although opc_dis_isa would not get to it.
    opc_text_tables::format_text(opc_text_tables::templates[opc_text_tables::dis_templates[index]], c.form, word, text);
    EXPECT_STREQ(text, c.text) << c.form;
  }
}

}  // namespace
}  // namespace text_test
