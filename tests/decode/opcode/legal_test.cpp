// Legality of instruction words against the form they decode to.
#include "tests/decode/opcode/opcode_fixture.hpp"

namespace {

// One case: a word, the exact result expected of opc_legal, and a description printed on failure,
// since the word alone says little.
struct Legality {
  std::uint32_t word;
  int legal;
  const char* what;
};

// Two kinds of rule are covered. Unused fields must be zero: 0x7c6321d4 is addme with 4 in RB.
// Registers must also fit together: 0x84630004 is lwzu with RT and RA both 3, where the loaded
// value and the updated address would compete for one register. A store has no such conflict, so
// stwu allows RA equal to RS and refuses only RA 0. A word that decodes to no form is not legal
// either.
TEST_F(Opcode, LegalityOfWords) {
  const Legality cases[] = {
      {0x7c000214, 1, "add r0,r0,r0"},
      {0x7c000215, 1, "add. keeps bit 0"},
      {0x7c000014, 1, "addc with RB 0"},
      {0x7c632614, 1, "addo r3,r3,r4"},
      {0x7c000614, 1, "addo"},
      {0x7c6301d4, 1, "addme r3,r3"},
      {0x7c6321d4, 0, "addme with RB set"},
      {0x7c6321d5, 0, "addme. with RB set"},
      {0x7c6301d5, 1, "addme."},
      {0xfc21102a, 1, "fadd with FRC 0"},
      {0xfc21106a, 0, "fadd with FRC 1"},
      {0xfc21106b, 0, "fadd. with FRC 1"},
      {0xfc2220fa, 1, "fmadd with any FRC"},
      {0x84630004, 0, "lwzu RA equal to RT"},
      {0x84600004, 0, "lwzu RA 0"},
      {0x84640004, 1, "lwzu r3,4(r4)"},
      {0x7c63206e, 0, "lwzux RA equal to RT"},
      {0x7c64186e, 1, "lwzux r3,r4,r3"},
      {0x7c64186f, 0, "lwzux with bit 0"},
      {0x94630004, 1, "stwu RA equal to RS"},
      {0x94030004, 1, "stwu r0,4(r3)"},
      {0x94000004, 0, "stwu RA 0"},
      {0x7c0004ac, 1, "sync"},
      {0x7c2004ac, 0, "sync with L set"},
      {0x2f890000, 1, "cmpi cr7"},
      {0x2fc90000, 0, "cmpi with bit 22"},
      {0x7c032000, 1, "cmp"},
      {0x7c032001, 0, "cmp with bit 0"},
      {0x7d8ff120, 1, "mtcrf 255,r12"},
      {0x7d8ff921, 0, "mtcrf with bits 11 and 0"},
      {0x4e800020, 1, "bclr"},
      {0x4e802020, 0, "bclr with RB set"},
      {0x7c001fec, 1, "dcbz 0,r3"},
      {0x7c201fec, 1, "dcbz with a suffix field: no rule"},
      {0x44000002, 1, "sc"},
      {0x44000003, 0, "sc with bit 0"},
      {0x1000002c, 1, "vsldoi"},
      {0x1000042c, 0, "vsldoi with bit 10"},
      {0x7d201828, 1, "lwarx0"},
      {0x7d201829, 1, "lwarx1"},
      {0x00000000, 0, "no form"},
  };
  for (const auto& c : cases) EXPECT_EQ(opc_legal(c.word), c.legal) << c.what;
}

}  // namespace
