/*
 * Compares the disassembler's text for single 32-bit instruction words with exact strings, padding
 * included. One table lists complete words, the other mostly builds them from fields with x_form,
 * and both pass through text_of. A last sweep over many words checks the length of the text
 * instead of its content.
 */
#include "support/disasm/disasm.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string text_of(std::uint32_t word) {
  char text[disasm::kTextSize];
  diss(word, text);
  // The return value copies the characters into a string before the local buffer goes out of
  // scope.
  return text;
}

struct Case {
  std::uint32_t word;
  const char* text;
};

// Word builders for the X and A forms.
constexpr std::uint32_t x_form(std::uint32_t primary, std::uint32_t t, std::uint32_t a, std::uint32_t b,
                               std::uint32_t xo, std::uint32_t rc = 0) {
  // Nothing is masked, so a value too wide for its field spills into the one above. For x_form(31,
  // 3, 4, 5, 266) the parts are 0x7C000000, 0x600000, 0x40000, 0x2800 and 0x214, together
  // 0x7C642A14. The A form passes its fourth register in the upper bits of xo, as in 4 << 5 | 29.
  return primary << 26 | t << 21 | a << 16 | b << 11 | xo << 1 | rc;
}

TEST(Diss, PrimaryForms) {
  // Low bits often choose the variant: 0x48000012 has the 2 bit set and gives an absolute target,
  // 0x48000011 has the 1 bit set and gives bl. In 0xF8A3FFF9 the low two bits select stdu and are
  // left out of the offset, 0xFFF8 or -8. The same 0xFFFF prints as 65535 in cmpli and as -1 in
  // cmpi.
  const Case cases[] = {
      {0x38A0FFFF, "addi    R5,R0,-1"},
      {0x4BFFFFF0, "b       .-16"},
      {0x48000012, "ba      0x10"},
      {0x48000011, "bl      .+16"},
      {0x4E800020, "blr    "},
      {0x4E800021, "blrl   "},
      {0x4C000020, "bclr-   0,0"},
      {0x4C230420, "bcctr+  1,3"},
      {0x4E800420, "bctr   "},
      {0x28A3FFFF, "cmpli   CR1,1,R3,65535"},
      {0x2C83FFFF, "cmpi    CR1,0,R3,-1"},
      {0xE8A3FFFE, "lwa     R5,-4(R3)"},
      {0xE8A30008, "ld      R5,8(R3)"},
      {0xF8A3FFF9, "stdu    R5,-8(R3)"},
      {0x80A3FFFC, "lwz     R5,-4(R3)"},
      {0xC8230010, "lfd     F1,16(R3)"},
      {0xE0A30015, "lq      R5,16(R3),0x5"},
      {0x00000000, "????   0x00000000"},
      {0x4C000066, "?-19   0x4c000066"},
      {0x4C000000, "mcrf    CR0,CR0"},
      {0x4C221A02, "crand   1,2,3"},
      {0x4C00012C, "isync   "},
      {0x44000002, "sc      "},
      {0x44000001, "scv     "},
      {0x60A3FFFF, "ori     R3,R5,0xffff"},
      {0x70A30001, "andi.   R3,R5,0x1"},
      {0x54A3103F, "rlwinm. R3,R5,2,0,31"},
      {0x0CA30004, "twi     0x5,R3,0x4"},
      {0x4082FFF8, "bc      4,2,.-8"},
      {0x4082000A, "bca     4,2,0x8"},
      {0x78A30020, "rldicl  R3,R5,0,32"},
      {0x78A31010, "rldcl   R3,R5,R2,0"},
      {0x78A3101F, "selrr.  R3,R5,R2,0"}
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.word), c.text) << std::hex << c.word;
}

TEST(Diss, ExtendedOpcodeTables) {
  // Special register numbers have their five-bit halves swapped: a = 16 and b = 8 give 8 * 32 + 16
  // = 272. For sradi the lowest xo bit is the high bit of the shift, so 827 with b = 5 means 32 +
  // 5 = 37, and lswi prints a zero count as 32. Vector words put their selector in the low bits
  // unshifted, hence xo = 0 and a separate OR.
  const Case cases[] = {
      {x_form(31, 3, 4, 5, 266), "add     R3,R4,R5"},
      {x_form(31, 3, 4, 5, 266, 1), "add.    R3,R4,R5"},
      {x_form(31, 3, 4, 5, 9), "mulhwu  R3,R4,R5"},
      {x_form(31, 3, 4, 5, 11), "mulhwu  R3,R4,R5"},
      {x_form(31, 3, 4, 5, 100), "txer    0x3,0x242,1"},  // low six XO bits 36
      {x_form(31, 3, 4, 5, 444), "or      R4,R3,R5"},
      {x_form(31, 3, 4, 5, 826), "sradi   R4,R3,5"},
      {x_form(31, 3, 4, 5, 827), "sradi   R4,R3,37"},
      {x_form(31, 3, 4, 0, 597), "lswi    R3,R4,32"},
      {x_form(31, 3, 1, 0, 339), "mfspr   R3,XER"},
      {x_form(31, 3, 0, 9, 339), "mfspr   R3,288"},
      {x_form(31, 3, 8, 0, 467), "mtspr   LR,R3"},
      {x_form(31, 3, 16, 8, 467), "mtspr   272,R3"},
      {x_form(31, 0, 0, 0, 598), "sync    "},
      {x_form(31, 0, 4, 5, 122), "popcntbd R0,R4"},
      {x_form(31, 0, 0, 5, 274) | 1u << 21, "tlbiellpg  R5"},
      {x_form(31, 0, 0, 5, 274), "tlbiel     R5"},
      {x_form(31, 2, 0, 0, 0), "cmp     CR0,0x0,R0,R0"},
      {x_form(31, 3, 4, 5, 103), "lvx         V3,R4,R5"},
      {x_form(31, 3, 4, 5, 647), "stvlx   V3,R4,R5"},
      {x_form(31, 0x11, 4, 5, 342), "dstt        R4,R5,1"},
      {x_form(31, 0x10, 0, 0, 822), "dssall"},
      {x_form(31, 2, 0, 0, 822), "dss         2"},
      {0x7C600426, "opcode = 31   XOO = 531"},
      {x_form(63, 1, 2, 3, 21), "fadd    F1,F2,F3"},
      {x_form(63, 1, 2, 3, 21, 1), "fadd.   F1,F2,F3"},
      {x_form(63, 1, 2, 3, 4 << 5 | 29), "fmadd   F1,F2,F4,F3"},
      {x_form(59, 1, 2, 3, 4 << 5 | 30, 1), "fnmsubs.F1,F2,F4,F3"},
      {x_form(63, 1 << 2, 2, 3, 0), "fcmpu   F4,F2,F3"},
      {x_form(63, 1, 0, 3, 72), "fmr     F1,F3"},
      {x_form(59, 1, 2, 0, 66), "dscli   F1,F2"},
      {x_form(59, 1, 2, 0, 66, 1), "dscli   F1,F2"},
      {x_form(63, 1, 2, 0, 1000), "????   0xfc2207d0"},
      {x_form(4, 1, 2, 2, 0) | 1156, "vmr         V1,V2"},
      {x_form(4, 0, 0, 0, 0) | 1156, "vnop"},
      {x_form(4, 1, 2, 3, 0) | 1156, "vor         V1,V2,V3"},
      {x_form(4, 1, 2, 3, 0) | 0, "vaddubm     V1,V2,V3"},
      {x_form(4, 1, 0x1F, 0, 0) | 780, "vspltisb    V1,-1"},
      {x_form(4, 1, 2, 3, 0) | 4 << 6 | 43, "vperm       V1,V2,V3,V4"},
      {x_form(4, 1, 2, 3, 0) | 4 << 6 | 46, "vmaddfp     V1,V2,V4,V3"},
      {x_form(4, 1, 2, 3, 0) | 45, "opcode = 01 bit26=1  XE = 45"},
      {x_form(4, 1, 2, 3, 0) | 1, "opcode = 01 bit26=0  XOO = 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.word), c.text) << std::hex << c.word;
}

// The longest texts still fit the caller's buffer with their terminator.
TEST(Diss, EveryWordFitsTheBuffer) {
  char text[disasm::kTextSize + 8];
  // 0x03E00000 sets the t field to 31, a two-digit register number. The step of 7 is odd, so the
  // 9363 values of low still pass through each pattern of the low 11 bits, where extended opcodes
  // lie, without trying all 65536.
  for (std::uint32_t primary = 0; primary < 64; ++primary)
    for (std::uint32_t low = 0; low < 0x10000; low += 7) {
      // The guard is set again before each call, so a failure names the word that overran the
      // buffer.
      text[disasm::kTextSize] = 'x';
      const std::uint32_t w = primary << 26 | 0x03E00000 | low;
      diss(w, text);
      ASSERT_EQ(text[disasm::kTextSize], 'x') << std::hex << w;
      // A size below kTextSize leaves room for the terminator inside the buffer.
      ASSERT_LT(std::string(text).size(), std::size_t{disasm::kTextSize});
    }
}

}  // namespace
