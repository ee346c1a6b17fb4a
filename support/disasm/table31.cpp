// The primary-31 table: extended opcode (bits 1 to 10) to mnemonic and operand
// form; the vector part is opcd31.
#include <array>

#include "support/disasm/fields.hpp"
#include "support/disasm/tables.hpp"

namespace disasm {
namespace {

// The operand layouts that rows share; render has one case for each. The letters give the printing
// order, not the order in the word: 0x7C642A14 (add, TAB) prints R3,R4,R5 from T = 3, A = 4, B =
// 5, while 0x7C832378 (or, ATB) has T = 4 and A = 3 and prints R3,R4,R4, its target being in the A
// field. A new value needs its case in render.
enum class Form : std::uint8_t {
  Compare,     // CR%d,0x%x,R%d,R%d: BF, L, A, B
  CompareLa,   // CR%d,R%d,R%d: BF, A, B
  Trap,        // 0x%x,R%d,R%d: T, A, B
  TAB,         // R%d,R%d,R%d: T, A, B
  FloatTAB,    // F%d,R%d,R%d: T, A, B
  ATB,         // R%d,R%d,R%d: A, T, B
  AT,          // R%d,R%d: A, T
  TA,          // R%d,R%d: T, A
  TB,          // R%d,R%d: T, B
  AB,          // R%d,R%d: A, B
  T,           // R%d: T
  A,           // R%d: A
  B,           // R%d: B
  SrT,         // 0x%x,R%d: (w >> 16) & 15, T
  TSr,         // R%d,0x%x: T, (w >> 16) & 15
  CrmT,        // 0x%x,R%d: (w >> 12) & 0xFF, T
  MoveFromSpr, // R%d,%d: T, special register (some by name)
  MoveToSpr,   // %d,R%d: special register, T (some by name)
  StringImm,   // R%d,R%d,%d: T, A, B (32 when 0)
  ShiftImm,    // R%d,R%d,%d: A, T, B
  ShiftImm64,  // R%d,R%d,%d: A, T, B + 32 when bit 1 is set
  FloatFromGpr,// F%d,R%d: T, B
  FloatToGpr,  // F%d,R%d: B, T
  Field,       // %d: BF
  TlbInvalidateLocal,  // tlbiellpg / tlbiel by bit 21
  None,        // fixed text
};

// One opcode's text. Leave rc false for a name that already ends in a dot, such as stwcx., or the
// dot is printed twice when bit 0 is set. Set column when the default of eight is too narrow:
// popcntbd has eight letters and would run into its operands, so its row asks for nine.
struct Row {
  std::uint16_t xo;
  const char* name;
  Form form;
  bool rc = false;                   // a "." form when Rc is set
  std::uint8_t column = kScalarColumn;
};

// Lets a row say in a word that its mnemonic has a dotted form.
constexpr bool kDot = true;

// Rows may stand in any order, since kIndex finds them by opcode; they are grouped by form for
// reading. The opcode is the full ten-bit field, so whatever an instruction keeps in those bits
// needs rows of its own: the overflow forms lie 512 higher (add 266, addo 778), and sradi has both
// 826 and 827 because the lowest opcode bit is the top bit of its shift count. An opcode must stay
// below 1024, the size of kIndex.
constexpr Row kRows[] = {
    {0, "cmp", Form::Compare}, {32, "cmpl", Form::Compare}, {64, "cmpla", Form::CompareLa},
    {4, "tw", Form::Trap}, {68, "td", Form::Trap},
    {8, "subfc", Form::TAB, kDot}, {9, "mulhwu", Form::TAB, kDot}, {10, "addc", Form::TAB, kDot},
    {11, "mulhwu", Form::TAB, kDot}, {20, "lwarx", Form::TAB}, {21, "ldx", Form::TAB}, {23, "lwzx", Form::TAB},
    {40, "subf", Form::TAB, kDot}, {53, "ldux", Form::TAB}, {55, "lwzux", Form::TAB},
    {73, "mulhd", Form::TAB, kDot}, {75, "mulhw", Form::TAB, kDot}, {84, "ldarx", Form::TAB},
    {87, "lbzx", Form::TAB}, {107, "MUL", Form::TAB, kDot}, {119, "lbzux", Form::TAB},
    {136, "subfe", Form::TAB, kDot}, {138, "adde", Form::TAB, kDot}, {149, "stdx", Form::TAB},
    {150, "stwcx.", Form::TAB}, {151, "stwx", Form::TAB}, {181, "stdux", Form::TAB}, {183, "stwux", Form::TAB},
    {214, "stdcx.", Form::TAB}, {215, "stbx", Form::TAB}, {233, "mulld", Form::TAB, kDot},
    {235, "mullw", Form::TAB, kDot}, {247, "stbux", Form::TAB}, {264, "DOZ", Form::TAB, kDot},
    {266, "add", Form::TAB, kDot}, {277, "LSCBX", Form::TAB, kDot}, {279, "lhzx", Form::TAB},
    {310, "eciwx", Form::TAB}, {311, "lhzux", Form::TAB}, {331, "DIV", Form::TAB}, {341, "lwax", Form::TAB},
    {343, "lhax", Form::TAB}, {363, "DIVS", Form::TAB, kDot}, {373, "lwaux", Form::TAB},
    {375, "lhaux", Form::TAB}, {407, "sthx", Form::TAB}, {438, "ecowx", Form::TAB}, {439, "sthux", Form::TAB},
    {457, "divdu", Form::TAB, kDot}, {459, "divwu", Form::TAB, kDot}, {489, "divd", Form::TAB, kDot},
    {491, "divw", Form::TAB, kDot}, {508, "cmpb", Form::TAB}, {520, "subfco", Form::TAB, kDot},
    {522, "addco", Form::TAB, kDot}, {533, "lswx", Form::TAB}, {534, "lwbrx", Form::TAB},
    {552, "subfo", Form::TAB, kDot}, {565, "lsdx", Form::TAB}, {648, "subfeo", Form::TAB, kDot},
    {650, "addeo", Form::TAB, kDot}, {661, "stswx", Form::TAB}, {662, "stwbrx", Form::TAB},
    {693, "stsdx", Form::TAB}, {745, "mulldo", Form::TAB, kDot}, {747, "mullwo", Form::TAB, kDot},
    {778, "addo", Form::TAB, kDot}, {789, "lwzcix", Form::TAB}, {790, "lhbrx", Form::TAB},
    {821, "lhzcix", Form::TAB}, {853, "lbzcix", Form::TAB}, {885, "ldcix", Form::TAB},
    {917, "stwcix", Form::TAB}, {918, "sthbrx", Form::TAB}, {949, "sthcix", Form::TAB},
    {969, "divduo", Form::TAB, kDot}, {971, "divwuo", Form::TAB, kDot}, {981, "stbcix", Form::TAB},
    {1001, "divdo", Form::TAB, kDot}, {1003, "divwo", Form::TAB, kDot}, {1013, "stdcix", Form::TAB},
    {535, "lfsx", Form::FloatTAB}, {567, "lfsux", Form::FloatTAB}, {599, "lfdx", Form::FloatTAB},
    {631, "lfdux", Form::FloatTAB}, {663, "stfsx", Form::FloatTAB}, {695, "stfsux", Form::FloatTAB},
    {727, "stfdx", Form::FloatTAB}, {759, "stfdux", Form::FloatTAB}, {855, "lfiwax", Form::FloatTAB},
    {983, "stfiwx", Form::FloatTAB},
    {24, "slw", Form::ATB, kDot}, {27, "sld", Form::ATB, kDot}, {28, "and", Form::ATB, kDot},
    {60, "andc", Form::ATB, kDot}, {124, "nor", Form::ATB, kDot}, {284, "eqv", Form::ATB, kDot},
    {316, "xor", Form::ATB, kDot}, {412, "orc", Form::ATB, kDot}, {444, "or", Form::ATB, kDot},
    {476, "nand", Form::ATB, kDot}, {536, "srw", Form::ATB, kDot}, {539, "srd", Form::ATB, kDot},
    {792, "sraw", Form::ATB, kDot}, {794, "srad", Form::ATB, kDot},
    {26, "cntlzw", Form::AT, kDot}, {58, "cntlzd", Form::AT, kDot}, {93, "dtcs.", Form::AT},
    {922, "extsh", Form::AT, kDot}, {954, "extsb", Form::AT, kDot}, {986, "extsw", Form::AT, kDot},
    {90, "crtptrt", Form::TA}, {104, "neg", Form::TA, kDot}, {122, "popcntbd", Form::TA, false, 9},
    {200, "subfze", Form::TA, kDot}, {202, "addze", Form::TA, kDot}, {232, "subfme", Form::TA, kDot},
    {234, "addme", Form::TA, kDot}, {360, "ABS", Form::TA, kDot}, {488, "NABS", Form::TA, kDot},
    {616, "nego", Form::TA, kDot}, {712, "subfzeo", Form::TA, kDot}, {714, "addzeo", Form::TA, kDot},
    {744, "subfmeo", Form::TA, kDot}, {746, "addmeo", Form::TA, kDot},
    {114, "mtsrdin", Form::TB}, {242, "mtsrin", Form::TB}, {402, "slbmte", Form::TB}, {659, "mfsrin", Form::TB},
    {851, "slbmfev", Form::TB}, {915, "slbmfee", Form::TB, false, 9}, {979, "slbfee.", Form::TB},
    {54, "dcbst", Form::AB}, {86, "dcbf", Form::AB}, {246, "dcbtst", Form::AB}, {278, "dcbt", Form::AB},
    {470, "dcbi", Form::AB}, {758, "dcba", Form::AB}, {982, "icbi", Form::AB}, {1014, "dcbz", Form::AB},
    {19, "mfcr", Form::T}, {83, "mfmsr", Form::T}, {146, "mtmsr", Form::T}, {178, "mtmsrd", Form::T},
    {61, "dsixes", Form::A},
    {306, "tlbie", Form::B}, {308, "tlbir-M", Form::B}, {434, "slbie", Form::B},
    {978, "tlbld-Yot", Form::B, false, 10}, {1009, "tlbli-Yot", Form::B, false, 10},
    {274, "tlbiel", Form::TlbInvalidateLocal},
    {82, "mtsrd", Form::SrT}, {210, "mtsr", Form::SrT}, {595, "mfsr", Form::TSr}, {144, "mtcrf", Form::CrmT},
    {339, "mfspr", Form::MoveFromSpr}, {371, "mftb", Form::MoveFromSpr}, {467, "mtspr", Form::MoveToSpr},
    {597, "lswi", Form::StringImm}, {629, "lsdi", Form::StringImm}, {725, "stswi", Form::StringImm},
    {757, "stsdi", Form::StringImm},
    {824, "srawi", Form::ShiftImm, kDot}, {826, "sradi", Form::ShiftImm64, kDot},
    {827, "sradi", Form::ShiftImm64, kDot},
    {607, "mffgpr", Form::FloatFromGpr}, {735, "mftgpr", Form::FloatToGpr},
    {512, "mcrxr", Form::Field}, {544, "mcrxrt", Form::Field},
    {370, "tlbia", Form::None}, {498, "slbia", Form::None}, {499, "settag", Form::None},
    {566, "tlbsync", Form::None}, {598, "sync", Form::None}, {854, "eieio", Form::None},
    {886, "vsync", Form::None},
};

// Marks an opcode without a row. The assertion below keeps every row number under this value, so
// the marker cannot be mistaken for a row and the narrowing to eight bits in kIndex loses nothing.
inline constexpr std::uint8_t kNoRow = 0xFF;
static_assert(std::size(kRows) < kNoRow);

// Compares each pair of rows once, at compile time only. Without this check a repeated opcode
// would build silently: the later row would overwrite the earlier one in kIndex, and the earlier
// name would never be printed.
constexpr bool rows_unique() {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    for (std::size_t j = i + 1; j < std::size(kRows); ++j)
      if (kRows[i].xo == kRows[j].xo) return false;
  return true;
}
static_assert(rows_unique(), "two rows with one extended opcode");

// Extended opcode to row, built once at compile time.
constexpr auto kIndex = [] {
  std::array<std::uint8_t, 1024> index{};
  // Zero is a valid row number, that of cmp, so empty entries need the marker; left at zero, every
  // unlisted opcode would print as cmp.
  index.fill(kNoRow);
  for (std::size_t i = 0; i < std::size(kRows); ++i) index[kRows[i].xo] = static_cast<std::uint8_t>(i);
  return index;
}();

// Special registers printed by name.
struct SprName {
  int number;
  const char* name;
};
// The names depend on the direction of the move, hence two lists. PVR is named only when read, and
// HID, SPRG2 and DEC only when written, so mfspr of register 22 prints the number while mtspr
// prints DEC.
constexpr SprName kMoveFromNames[] = {{1, "XER"}, {8, "LR"}, {9, "CTR"}, {287, "PVR"}};
constexpr SprName kMoveToNames[] = {{1, "XER"}, {8, "LR"}, {9, "CTR"}, {1008, "HID"}, {274, "SPRG2"}, {22, "DEC"}};

// Takes either list, its length deduced from the array. A null result means the register has no
// name there and the caller prints its number.
template <std::size_t N>
const char* spr_name(const SprName (&names)[N], int number) {
  for (const SprName& s : names)
    if (s.number == number) return s.name;
  return nullptr;
}

// Turns a row and its word into text. The row decides name, dot, column and layout; the word
// supplies only the operands and, where the row allows it, the dot.
int render(const Row& r, std::uint32_t w, char* text) {
  const bool dot = r.rc && fRc(w);
  const auto line = [&](const char* format, auto... operands) {
    return write_line(text, r.name, dot, r.column, format, operands...);
  };
  // The register number is stored with its two five-bit halves swapped: the low half in the A
  // field, the high half in the B field. A = 18 and B = 8 give 18 + 256 = 274, which mtspr prints
  // as SPRG2. Computed for every row but used by the two special register forms alone.
  const int spr = fA(w) + 32 * fB(w);
  switch (r.form) {
    case Form::Compare: return line("CR%d,0x%x,R%d,R%d", fBF(w), fL(w), fA(w), fB(w));
    case Form::CompareLa: return line("CR%d,R%d,R%d", fBF(w), fA(w), fB(w));
    case Form::Trap: return line("0x%x,R%d,R%d", fT(w), fA(w), fB(w));
    case Form::TAB: return line("R%d,R%d,R%d", fT(w), fA(w), fB(w));
    case Form::FloatTAB: return line("F%d,R%d,R%d", fT(w), fA(w), fB(w));
    case Form::ATB: return line("R%d,R%d,R%d", fA(w), fT(w), fB(w));
    case Form::AT: return line("R%d,R%d", fA(w), fT(w));
    case Form::TA: return line("R%d,R%d", fT(w), fA(w));
    case Form::TB: return line("R%d,R%d", fT(w), fB(w));
    case Form::AB: return line("R%d,R%d", fA(w), fB(w));
    case Form::T: return line("R%d", fT(w));
    case Form::A: return line("R%d", fA(w));
    case Form::B: return line("R%d", fB(w));
    case Form::SrT: return line("0x%x,R%d", static_cast<int>((w >> 16) & 15), fT(w));
    case Form::TSr: return line("R%d,0x%x", fT(w), static_cast<int>((w >> 16) & 15));
    // The mask has eight bits, 12 to 19, and so crosses the borders of the A and B fields; neither
    // accessor would return it.
    case Form::CrmT: return line("0x%x,R%d", static_cast<int>((w >> 12) & 0xFF), fT(w));
    case Form::MoveFromSpr:
      // mftb shares this form but not the names: only opcode 339, mfspr, looks them up.
      if (const char* name = r.xo == 339 ? spr_name(kMoveFromNames, spr) : nullptr) return line("R%d,%s", fT(w), name);
      return line("R%d,%d", fT(w), spr);
    case Form::MoveToSpr:
      if (const char* name = spr_name(kMoveToNames, spr)) return line("%s,R%d", name, fT(w));
      return line("%d,R%d", spr, fT(w));
    // The count field has five bits, so a move of 32 bytes is encoded as 0.
    case Form::StringImm: return line("R%d,R%d,%d", fT(w), fA(w), fB(w) == 0 ? 32 : fB(w));
    case Form::ShiftImm: return line("R%d,R%d,%d", fA(w), fT(w), fB(w));
    // Bit 1 is the sixth bit of the count. With B = 1 and bit 1 set, the opcode reads as 827 and
    // the count printed is 33.
    case Form::ShiftImm64: return line("R%d,R%d,%d", fA(w), fT(w), fB(w) + ((w & 2) != 0 ? 32 : 0));
    case Form::FloatFromGpr: return line("F%d,R%d", fT(w), fB(w));
    // The floating register is the source here and comes from the B field, the reverse of
    // FloatFromGpr, yet it is still printed first.
    case Form::FloatToGpr: return line("F%d,R%d", fB(w), fT(w));
    case Form::Field: return line("%d", fBF(w));
    case Form::TlbInvalidateLocal:
      // One opcode with two names, told apart by bit 21, so the row's own name and column are
      // bypassed. Column 11 clears the nine letters of tlbiellpg and keeps the operand in the same
      // place for both.
      return write_line(text, (w >> 21) & 1 ? "tlbiellpg" : "tlbiel", false, 11, "R%d", fB(w));
    case Form::None: return line("%s", "");
  }
  // Every Form value returns inside the switch, so this is reached only by a value outside the
  // enumeration, and text is then left unwritten. Having no default case lets the compiler warn
  // about a form that was added without one.
  return 0;
}

}  // namespace

// Tries three decoders in turn: the txer pattern, the rows above, then the vector table.
int diss31(std::uint32_t w, char* text) {
  // txer is recognised by the low six opcode bits alone, because the upper four, bits 7 to 10 of
  // the word, carry its last operand. Looked up by the full field it would need sixteen rows: 36,
  // 100, 164 and so on up to 996.
  if (((w >> 1) & 63) == 36)
    return std::snprintf(text, kTextSize, "txer    0x%x,0x%x,%d", fT(w), static_cast<int>((w >> 12) & 0x3FF),
                         static_cast<int>((w >> 7) & 15));
  // fXO masks to ten bits, so the subscript stays within the 1024 entries whatever the word holds.
  const std::uint8_t row = kIndex[static_cast<std::size_t>(fXO(w))];
  // Any opcode without a row goes on to opcd31, undefined ones included, so adding a row here
  // takes that opcode away from the vector table.
  if (row == kNoRow) return opcd31(w, text);
  return render(kRows[row], w, text);
}

}  // namespace disasm
