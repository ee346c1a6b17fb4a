// The primary-59 (single precision, decimal floating point) and primary-63
// (double precision, quad decimal) tables. An entry matches the extended opcode
// bits under its width; entries with a "." form print it when Rc is set.
#include "support/disasm/fields.hpp"
#include "support/disasm/tables.hpp"

namespace disasm {
namespace {

// Extended-opcode widths: the bits (w >> 1) & mask must equal the entry's value.
enum Width : std::uint16_t { X5 = 31, X10 = 1023, X8 = 255, X9 = 511 };

// A form settles only which operand fields are printed, in what order and with which prefixes. The
// mnemonic, the dot and the column are handled apart from it in render, so rows of any width can
// share a form. A new form needs its own case in render, or its words fall through to the closing
// return 0.
enum class Form : std::uint8_t {
  TAB,      // F%d,F%d,F%d: T, A, B
  TB,       // F%d,F%d: T, B
  TA,       // F%d,F%d: T, A
  TAC,      // F%d,F%d,F%d: T, A, C
  TACB,     // F%d,F%d,F%d,F%d: T, A, C, B
  CrAB,     // CR%d,F%d,F%d: BF, A, B
  CrA,      // CR%d,F%d: BF, A
  CrField,  // CR%d,%d: BF, (w >> 18) & 7
  Bit,      // %d: T
  FieldImm, // %d,0x%x: BF, (w >> 12) & 15
  Fields,   // 0x%x,F%d: (w >> 17) & 0xFF, B
  T,        // F%d: T
};

// A row matches when the ten extended opcode bits, masked with width, equal xo. So xo must have no
// bit outside width, or the row can never match. Bits that the mask drops are free to hold
// operands: an X5 row with xo 18 matches 18, 50, 82 and so on, because the upper five bits carry
// the C register.
struct Row {
  Width width;
  std::uint16_t xo;
  const char* name;
  Form form;
  // When false, a set Rc bit in the word does not add the dot to the name.
  bool rc;
};

constexpr bool kDot = true;
constexpr bool kNoDot = false;

// Row order carries no meaning, since no_overlap proves that at most one row fits a word. A narrow
// row claims several ten-bit codes: the X8 row with xo 3 takes 3, 259, 515 and 771, so an X10 row
// with one of those values would stop the build.
constexpr Row k59[] = {
    {X5, 18, "fdivs", Form::TAB, kDot}, {X5, 20, "fsubs", Form::TAB, kDot}, {X5, 21, "fadds", Form::TAB, kDot},
    {X5, 22, "fsqrts", Form::TB, kDot}, {X5, 24, "fres", Form::TB, kDot}, {X5, 25, "fmuls", Form::TAC, kDot},
    {X5, 26, "frsqrtes", Form::TB, kDot}, {X5, 28, "fmsubs", Form::TACB, kDot},
    {X5, 29, "fmadds", Form::TACB, kDot}, {X5, 30, "fnmsubs", Form::TACB, kDot},
    {X5, 31, "fnmadds", Form::TACB, kDot},
    {X10, 2, "dadd", Form::TAB, kDot}, {X10, 34, "dmul", Form::TAB, kDot}, {X10, 131, "dquan", Form::TAB, kDot},
    {X10, 258, "dctdp", Form::TB, kDot}, {X10, 290, "dctfix", Form::TB, kDot},
    {X10, 322, "ddedpd", Form::TB, kDot}, {X10, 354, "dxex", Form::TB, kDot}, {X10, 514, "dsub", Form::TAB, kDot},
    {X10, 546, "ddiv", Form::TAB, kDot}, {X10, 770, "drsp", Form::TB, kDot}, {X10, 802, "dcffix", Form::TB, kDot},
    {X10, 834, "denbcd", Form::TB, kDot}, {X10, 866, "diex", Form::TAB, kDot},
    {X8, 3, "dquax", Form::TAB, kDot}, {X8, 35, "drrnd", Form::TAB, kDot}, {X8, 67, "dquaix", Form::TB, kDot},
    {X8, 99, "drintx", Form::TB, kDot}, {X8, 195, "dquain", Form::TB, kDot}, {X8, 227, "drintn", Form::TB, kDot},
    {X9, 66, "dscli", Form::TA, kNoDot}, {X9, 98, "dscri", Form::TA, kDot},
    {X10, 130, "dcmpo", Form::CrAB, kNoDot}, {X10, 162, "dtstex", Form::CrAB, kNoDot},
    {X10, 194, "dtstdc", Form::CrA, kNoDot}, {X10, 642, "dcmpu", Form::CrAB, kNoDot},
    {X10, 674, "dtstsf", Form::CrAB, kNoDot}, {X8, 226, "dtstdg", Form::CrA, kNoDot},
};

// The same rules hold as for k59, but the two tables are checked apart, so they may reuse each
// other's codes. The X9 row with xo 67 takes 67 and 579, while the X10 rows 64 and 583 lie beside
// them without a clash.
constexpr Row k63[] = {
    {X5, 18, "fdiv", Form::TAB, kDot}, {X5, 20, "fsub", Form::TAB, kDot}, {X5, 21, "fadd", Form::TAB, kDot},
    {X5, 22, "fsqrt", Form::TB, kDot}, {X5, 23, "fsel", Form::TB, kDot}, {X5, 24, "fre", Form::TB, kDot},
    {X5, 25, "fmul", Form::TAC, kDot}, {X5, 26, "frsqrte", Form::TB, kDot}, {X5, 28, "fmsub", Form::TACB, kDot},
    {X5, 29, "fmadd", Form::TACB, kDot}, {X5, 30, "fnmsub", Form::TACB, kDot},
    {X5, 31, "fnmadd", Form::TACB, kDot},
    {X10, 2, "daddq", Form::TAB, kDot}, {X10, 3, "dquaxq", Form::TAB, kDot}, {X10, 8, "fcpsgn", Form::TAB, kDot},
    {X10, 12, "frsp", Form::TB, kDot}, {X10, 14, "fctiw", Form::TB, kDot}, {X10, 15, "fctiwz", Form::TB, kDot},
    {X10, 34, "dmulq", Form::TAB, kDot}, {X10, 38, "mtfsb1", Form::Bit, kDot}, {X10, 40, "fneg", Form::TB, kDot},
    {X10, 70, "mtfsb0", Form::Bit, kDot}, {X10, 72, "fmr", Form::TB, kDot},
    {X10, 134, "mtfsfi", Form::FieldImm, kDot}, {X10, 136, "fnabs", Form::TB, kDot},
    {X10, 258, "dctqpq", Form::TB, kDot}, {X10, 264, "fabs", Form::TB, kDot},
    {X10, 290, "dctfixq", Form::TB, kDot}, {X10, 322, "ddedpdq", Form::TB, kDot},
    {X10, 354, "dxexq", Form::TB, kDot}, {X10, 392, "frin", Form::TB, kDot}, {X10, 424, "friz", Form::TB, kDot},
    {X10, 456, "frip", Form::TB, kDot}, {X10, 488, "frim", Form::TB, kDot}, {X10, 514, "dsubq", Form::TAB, kDot},
    {X10, 546, "ddivq", Form::TAB, kDot}, {X10, 583, "mffs", Form::T, kDot}, {X10, 711, "mtfsf", Form::Fields, kDot},
    {X10, 770, "drdpq", Form::TB, kDot}, {X10, 802, "dcffixq", Form::TB, kDot},
    {X10, 814, "fctid", Form::TB, kDot}, {X10, 815, "fctidz", Form::TB, kDot},
    {X10, 834, "denbcdq", Form::TB, kDot}, {X10, 846, "fcfid", Form::TB, kDot},
    {X10, 866, "diexq", Form::TAB, kDot},
    {X8, 35, "drrndq", Form::TAB, kDot}, {X8, 99, "drintxq", Form::TB, kDot}, {X8, 131, "dquanq", Form::TAB, kDot},
    {X8, 195, "dquainq", Form::TB, kDot}, {X8, 227, "drintnq", Form::TB, kDot},
    {X9, 66, "dscliq", Form::TA, kDot}, {X9, 67, "dquaixq", Form::TB, kDot}, {X9, 98, "dscriq", Form::TA, kDot},
    {X10, 0, "fcmpu", Form::TAB, kNoDot}, {X10, 32, "fcmpo", Form::TAB, kNoDot},
    {X10, 64, "mcrfs", Form::CrField, kNoDot}, {X10, 130, "dcmpoq", Form::CrAB, kNoDot},
    {X10, 162, "dtstexq", Form::CrAB, kNoDot}, {X10, 642, "dcmpuq", Form::CrAB, kNoDot},
    {X10, 674, "dtstsfq", Form::CrA, kNoDot}, {X8, 194, "dtstdcq", Form::CrAB, kNoDot},
    {X9, 226, "dtstdgq", Form::CrAB, kNoDot},
};

// Tries each possible ten-bit code against the whole table at compile time, which is cheap and
// covers mixed widths that comparing xo values alone would miss. A code with no match is accepted,
// so gaps in a table are fine.
template <std::size_t N>
constexpr bool no_overlap(const Row (&rows)[N]) {
  // 1024 values are enough because find_and_render masks the code with 1023 before it compares.
  for (std::uint32_t x = 0; x < 1024; ++x) {
    int matches = 0;
    // The comparison gives 0 or 1, so the sum counts matching rows. It must stay the same test as
    // in find_and_render, or the proof no longer covers the real lookup.
    for (const Row& r : rows) matches += (x & r.width) == r.xo;
    if (matches > 1) return false;
  }
  return true;
}
// This lets find_and_render stop at the first match without depending on the order of the rows.
static_assert(no_overlap(k59) && no_overlap(k63), "two entries match one word");

// Turns a matched row into text. The row must already fit the word, as nothing is checked again
// here.
int render(const Row& r, std::uint32_t w, char* text) {
  // Binds the buffer, name, dot and column once, so each case gives only its format and operands.
  // The operand count and types must agree with the format, as the lambda passes both straight on.
  const auto line = [&](const char* format, auto... operands) {
    return write_line(text, r.name, r.rc && fRc(w), kScalarColumn, format, operands...);
  };
  switch (r.form) {
    case Form::TAB: return line("F%d,F%d,F%d", fT(w), fA(w), fB(w));
    case Form::TB: return line("F%d,F%d", fT(w), fB(w));
    case Form::TA: return line("F%d,F%d", fT(w), fA(w));
    case Form::TAC: return line("F%d,F%d,F%d", fT(w), fA(w), fC(w));
    // C goes before B, the assembler order for multiply-add, where the result is A times C plus or
    // minus B.
    case Form::TACB: return line("F%d,F%d,F%d,F%d", fT(w), fA(w), fC(w), fB(w));
    case Form::CrAB: return line("CR%d,F%d,F%d", fBF(w), fA(w), fB(w));
    case Form::CrA: return line("CR%d,F%d", fBF(w), fA(w));
    // These are the upper three bits of the five-bit A field: an A field of 12 gives condition
    // field 3.
    case Form::CrField: return line("CR%d,%d", fBF(w), static_cast<int>((w >> 18) & 7));
    // The T field is a bit number here, not a register, so it is printed without the F.
    case Form::Bit: return line("%d", fT(w));
    // The four bits sit just above bit 11, so they are the B field without its lowest bit: a B
    // field of 20 gives 0xa.
    case Form::FieldImm: return line("%d,0x%x", fBF(w), static_cast<int>((w >> 12) & 15));
    case Form::Fields: return line("0x%x,F%d", static_cast<int>((w >> 17) & 0xFF), fB(w));
    case Form::T: return line("F%d", fT(w));
  }
  // Reached only if form holds a value outside the enumerators.
  return 0;
}

// The array size is a template parameter, so one search serves both tables and the loop bound
// follows the table.
template <std::size_t N>
int find_and_render(const Row (&rows)[N], std::uint32_t w, char* text) {
  // The shift drops the Rc bit and the mask keeps the ten bits above it. If the low eleven bits of
  // the word are 43, x is 21, which selects fadds in k59, and the dropped bit 1 then asks for the
  // dot.
  const std::uint32_t x = (w >> 1) & 1023;
  for (const Row& r : rows)
    if ((x & r.width) == r.xo) return render(r, w, text);
  return unknown_word(w, text);
}

}  // namespace

// Neither entry point tests the primary opcode, so the caller must have chosen by it already; any
// other word would be decoded as if it belonged to the table.
int diss59(std::uint32_t w, char* text) { return find_and_render(k59, w, text); }
int diss63(std::uint32_t w, char* text) { return find_and_render(k63, w, text); }

}  // namespace disasm
