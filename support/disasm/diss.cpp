// diss: the primary-opcode switch with the branch, 19 and 30 tables.
#include "support/disasm/fields.hpp"
#include "support/disasm/tables.hpp"

namespace disasm {
namespace {

// Mnemonics by primary opcode for the uniform D-form groups.
constexpr const char* kImmediateArith[] = {"mulli", "subfic", "DOZI", nullptr, nullptr,
                                           "addic", "addic.", "addi", "addis"};  // 7..15
constexpr const char* kLogicalImm[] = {"ori", "oris", "xori", "xoris", "andi.", "andis."};  // 24..29
// The gap is primary 22, which diss does not send here: it falls to its default case and prints as
// an unknown word.
constexpr const char* kRotateWord[] = {"rlwimi", "rlwinm", nullptr, "rlwnm"};                // 20..23
constexpr const char* kIntegerMemory[] = {"lwz", "lwzu", "lbz", "lbzu", "stw", "stwu", "stb", "stbu",
                                          "lhz", "lhzu", "lha", "lhau", "sth", "sthu", "lmw", "stmw"};  // 32..47
constexpr const char* kFloatMemory[] = {"lfs", "lfsu", "lfd", "lfdu", "stfs", "stfsu", "stfd", "stfdu"};  // 48..55
// The two low bits are part of the opcode, not of the displacement, so all four values have an
// entry and the index needs no range check.
constexpr const char* kDoubleLoad[] = {"ld", "ldu", "lwa", "lmd"};   // 58 by the low two bits
constexpr const char* kDoubleStore[] = {"std", "stdu", "stq", "stmd"};  // 62 by the low two bits

// Branch mnemonics by AA and LK, padded to seven.
constexpr const char* kCondBranch[] = {"bc     ", "bcl    ", "bca    ", "bcla   "};
constexpr const char* kBranch[] = {"b      ", "bl     ", "ba     ", "bla    "};

// Handles primary 16 (conditional) and 18. The low two bits, AA and LK, index the name table
// directly: 0 is plain, 1 links, 2 is absolute, 3 is both.
int branch(std::uint32_t w, char* text) {
  const bool conditional = primary(w) == 16;
  const int form = static_cast<int>(w & 3);
  const char* name = (conditional ? kCondBranch : kBranch)[form];  // by AA and LK
  const bool absolute = (w & 2) != 0;
  // Both forms drop AA and LK and extend the sign. The conditional one is a 16-bit value; the
  // other has 26 bits, so it is shifted left by 6 to bring its sign to bit 31 and then back. For
  // 0x4BFFFFFC the masked field 0x3FFFFFC becomes 0xFFFFFF00 and then -4, printed as .-4.
  const std::int32_t disp = conditional ? static_cast<std::int16_t>(w & 0xFFFC)
                                        : static_cast<std::int32_t>((w & 0x3FFFFFC) << 6) >> 6;
  if (conditional) {
    if (absolute) return std::snprintf(text, kTextSize, "%7s %d,%d,0x%x", name, fT(w), fA(w), static_cast<unsigned>(disp));
    // A negative displacement brings its own minus sign; a plus has to come from the format.
    return std::snprintf(text, kTextSize, disp >= 0 ? "%7s %d,%d,.+%d" : "%7s %d,%d,.%d", name, fT(w), fA(w), disp);
  }
  if (absolute) return std::snprintf(text, kTextSize, "%7s 0x%x", name, static_cast<unsigned>(disp));
  return std::snprintf(text, kTextSize, disp >= 0 ? "%7s .+%d" : "%7s .%d", name, disp);
}

// Branch to the link (XO 16) or count (XO 528) register.
int branch_to_register(std::uint32_t w, char* text, bool link_register) {
  const bool link = (w & 1) != 0;
  // With both of these bits set the branch is unconditional, so it gets the short name and no
  // operands: 0x4E800020 has T = 20 and XO 16 and prints as blr.
  if ((fT(w) & 0x14) == 0x14)
    return std::snprintf(text, kTextSize, "%s",
                         link_register ? (link ? "blrl   " : "blr    ") : (link ? "bctrl  " : "bctr   "));
  // Exactly large enough for the longest name, bcctrl+ with its terminating zero.
  char name[8];
  // The sign shown is the lowest bit of the T field, the branch hint.
  std::snprintf(name, sizeof name, "%s%s%s", link_register ? "bclr" : "bcctr", link ? "l" : "",
                (w >> 21) & 1 ? "+" : "-");
  return write_line(text, name, false, kScalarColumn, "%d,%d", fT(w), fA(w));
}

struct CrOperation {
  int xo;
  const char* name;
};
constexpr CrOperation kCrOperations[] = {{33, "crnor"},  {129, "crandc"}, {193, "crxor"}, {225, "crnand"},
                                         {257, "crand"}, {289, "creqv"},  {417, "crorc"}, {449, "cror"}};

int table19(std::uint32_t w, char* text) {
  switch (fXO(w)) {
    // The source CR field is the upper three bits of the A field, so it is cut out separately.
    case 0: return std::snprintf(text, kTextSize, "mcrf    CR%d,CR%d", fBF(w), static_cast<int>((w >> 18) & 7));
    case 16: return branch_to_register(w, text, true);
    case 528: return branch_to_register(w, text, false);
    case 18: return std::snprintf(text, kTextSize, "rfid    ");
    case 50: return std::snprintf(text, kTextSize, "rfi     ");
    case 82: return std::snprintf(text, kTextSize, "rfscv   ");
    case 150: return std::snprintf(text, kTextSize, "isync   ");
    case 274: return std::snprintf(text, kTextSize, "hrfid   ");
    default:
      // The condition register operations share one operand form and are searched by opcode;
      // 0x4CC63182 has XO 193 and prints crxor with 6,6,6. An opcode found nowhere keeps its table
      // number in the text, unlike unknown_word.
      for (const CrOperation& op : kCrOperations)
        if (op.xo == fXO(w)) return write_line(text, op.name, false, kScalarColumn, "%d,%d,%d", fT(w), fA(w), fB(w));
      return std::snprintf(text, kTextSize, "?-19   0x%08x", w);
  }
}

int table30(std::uint32_t w, char* text) {
  const bool dot = fRc(w);
  // Shift and mask are six-bit values whose top bit is stored apart from the other five: bit 1 for
  // the shift, bit 5 for the mask. In 0x78630020 only bit 5 is set, so the text is rldicl
  // R3,R3,0,32.
  const int shift = fB(w) + ((w & 2) != 0 ? 32 : 0);
  const int mask = fC(w) + ((w & 0x20) != 0 ? 32 : 0);
  if ((w & 0x10) == 0) {
    constexpr const char* kNames[] = {"rldicl", "rldicr", "rldic", "rldimi"};
    return write_line(text, kNames[(w >> 2) & 3], dot, kScalarColumn, "R%d,R%d,%d,%d", fA(w), fT(w), shift, mask);
  }
  const int select = static_cast<int>((w >> 7) & 15);
  // Bit 4 is set on this path, so the selector runs from 8 to 15; 10 and 11 have no entry.
  switch (fE(w) & 15) {
    case 8: return write_line(text, "rldcl", dot, kScalarColumn, "R%d,R%d,R%d,%d", fA(w), fT(w), fB(w), mask);
    case 9: return write_line(text, "rldcr", dot, kScalarColumn, "R%d,R%d,R%d,%d", fA(w), fT(w), fB(w), mask);
    case 12: return write_line(text, "selii", dot, kScalarColumn, "R%d,%d,%d,%d", fA(w), fT(w), fB(w), select);
    case 13: return write_line(text, "selir", dot, kScalarColumn, "R%d,%d,R%d,%d", fA(w), fT(w), fB(w), select);
    case 14: return write_line(text, "selri", dot, kScalarColumn, "R%d,R%d,%d,%d", fA(w), fT(w), fB(w), select);
    case 15: return write_line(text, "selrr", dot, kScalarColumn, "R%d,R%d,R%d,%d", fA(w), fT(w), fB(w), select);
    default: return unknown_word(w, text);
  }
}

int memory(const char* name, const char* reg, std::uint32_t w, int disp, char* text) {
  char format[16];
  // Doubled percent signs survive this first pass, so only the register letter is filled in: "F"
  // gives F%d,%d(R%d). The buffer of 16 is sized for such a one-letter prefix.
  std::snprintf(format, sizeof format, "%s%%d,%%d(R%%d)", reg);
  return write_line(text, name, false, kScalarColumn, format, fT(w), disp, fA(w));
}

}  // namespace
}  // namespace disasm

using namespace disasm;

// Every path writes text and returns its character count. Primaries 4, 31, 59 and 63 are handed on
// to their own tables.
int diss(std::uint32_t w, char* text) {
  const int p = primary(w);
  switch (p) {
    case 2:
    case 3:
      return write_line(text, p == 2 ? "tdi" : "twi", false, kScalarColumn, "0x%x,R%d,0x%x", fT(w), fA(w), fD(w));
    case 4: return opcd04(w, text);
    // 10 and 11 are left out of this group because the compares print a CR field and the L bit
    // instead of a target register.
    case 7: case 8: case 9: case 12: case 13: case 14: case 15:
      return write_line(text, kImmediateArith[p - 7], false, kScalarColumn, "R%d,R%d,%d", fT(w), fA(w), fSI(w));
    case 10: return std::snprintf(text, kTextSize, "cmpli   CR%d,%x,R%d,%d", fBF(w), fL(w), fA(w), fD(w));
    case 11: return std::snprintf(text, kTextSize, "cmpi    CR%d,%x,R%d,%d", fBF(w), fL(w), fA(w), fSI(w));
    case 16:
    case 18: return branch(w, text);
    case 17: return std::snprintf(text, kTextSize, "%s", (w & 3) == 1 ? "scv     " : "sc      ");
    case 19: return table19(w, text);
    case 20: case 21: case 23:
      return write_line(text, kRotateWord[p - 20], fRc(w), kScalarColumn, "R%d,R%d,%d,%d,%d", fA(w), fT(w), fB(w),
                        fC(w), fE(w));
    case 24: case 25: case 26: case 27: case 28: case 29:
      return write_line(text, kLogicalImm[p - 24], false, kScalarColumn, "R%d,R%d,0x%x", fA(w), fT(w), fD(w));
    case 30: return table30(w, text);
    case 31: return diss31(w, text);
    case 56:
      return std::snprintf(text, kTextSize, "lq      R%d,%d(R%d),0x%x", fT(w), static_cast<std::int16_t>(w & 0xFFF0),
                           fA(w), static_cast<unsigned>(w & 15));
    case 57: return memory("ltptr", "R", w, fSI(w), text);
    // The bits that chose the mnemonic are cleared from the displacement: 0xE8610009 is ldu
    // R3,8(R1), not 9(R1).
    case 58: return memory(kDoubleLoad[w & 3], "R", w, static_cast<std::int16_t>(w & 0xFFFC), text);
    case 59: return diss59(w, text);
    case 62: return memory(kDoubleStore[w & 3], "R", w, static_cast<std::int16_t>(w & 0xFFFC), text);
    case 63: return diss63(w, text);
    default:
      // Both ranges are complete, so the subtraction stays inside the tables. What remains, 0, 1,
      // 5, 6, 22, 60 and 61, is unknown.
      if (p >= 32 && p <= 47) return memory(kIntegerMemory[p - 32], "R", w, fSI(w), text);
      if (p >= 48 && p <= 55) return memory(kFloatMemory[p - 48], "F", w, fSI(w), text);
      return unknown_word(w, text);
  }
}
