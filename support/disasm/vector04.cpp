// opcd04: the primary-4 vector table. With bit 5 set the low six bits choose a
// four-operand form, otherwise the low eleven bits choose the operation.
#include "support/disasm/fields.hpp"

namespace disasm {
namespace {

// The form names the order in which fields are printed, which can differ from their order in the
// word. Some forms reuse a register field as a plain number.
enum class Form : std::uint8_t {
  TABC,     // V,V,V,V: T, A, B, C
  TABImm,   // V,V,V,%d: T, A, B, C as a number
  TACB,     // V,V,V,V: T, A, C, B
  TAB,      // V,V,V: T, A, B
  TB,       // V,V: T, B
  TBImm,    // V,V,%d: T, B, A as a number
  TSplat,   // V,%d: T, A sign-extended from five bits
  T,        // V: T
  B,        // V: B
};

// Here xo is compared whole, with no mask per row. The dot of a recording compare is part of the
// name, because its record bit lies inside the eleven-bit code: vcmpequb is 6 and vcmpequb. is 6 +
// 1024 = 1030.
struct Row {
  std::uint16_t xo;
  const char* name;
  Form form;
};

// The codes include bit 5, so they run from 32 up: vperm is 32 + 11 = 43. Codes without a row,
// such as 35 and 45, end in the message that opcd04 writes.
constexpr Row kFourOperand[] = {
    {32, "vmhaddshs", Form::TABC}, {33, "vmhraddshs", Form::TABC}, {34, "vmladduhm", Form::TABC},
    {36, "vmsumubm", Form::TABC},  {37, "vmsummbm", Form::TABC},   {38, "vmsumuhm", Form::TABC},
    {39, "vmsumuhs", Form::TABC},  {40, "vmsumshm", Form::TABC},   {41, "vmsumshs", Form::TABC},
    {42, "vsel", Form::TABC},      {43, "vperm", Form::TABC},      {44, "vsldoi", Form::TABImm},
    {46, "vmaddfp", Form::TACB},   {47, "vnmsubfp", Form::TACB},
};

// Each code here has bit 5 clear. A row with that bit set could not be reached, since opcd04 sends
// such words to kFourOperand first. The rows are grouped by form rather than sorted, which is
// harmless because find scans from the start and does not rely on order.
constexpr Row kOperations[] = {
    {0, "vaddubm", Form::TAB}, {2, "vmaxub", Form::TAB}, {4, "vrlb", Form::TAB}, {6, "vcmpequb", Form::TAB},
    {8, "vmuloub", Form::TAB}, {10, "vaddfp", Form::TAB}, {12, "vmrghb", Form::TAB}, {14, "vpkuhum", Form::TAB},
    {64, "vadduhm", Form::TAB}, {66, "vmaxuh", Form::TAB}, {68, "vrlh", Form::TAB}, {70, "vcmpequh", Form::TAB},
    {72, "vmulouh", Form::TAB}, {74, "vsubfp", Form::TAB}, {76, "vmrghh", Form::TAB}, {78, "vpkuwum", Form::TAB},
    {128, "vadduwm", Form::TAB}, {130, "vmaxuw", Form::TAB}, {132, "vrlw", Form::TAB},
    {134, "vcmpequw", Form::TAB}, {140, "vmrghw", Form::TAB}, {142, "vpkuhus", Form::TAB},
    {198, "vcmpeqfp", Form::TAB}, {206, "vpkuwus", Form::TAB}, {258, "vmaxsb", Form::TAB},
    {260, "vslb", Form::TAB}, {264, "vmulosb", Form::TAB}, {268, "vmrglb", Form::TAB},
    {270, "vpkshus", Form::TAB}, {322, "vmaxsh", Form::TAB}, {324, "vslh", Form::TAB},
    {328, "vmulosh", Form::TAB}, {332, "vmrglh", Form::TAB}, {334, "vpkswus", Form::TAB},
    {384, "vaddcuw", Form::TAB}, {386, "vmaxsw", Form::TAB}, {388, "vslw", Form::TAB},
    {396, "vmrglw", Form::TAB}, {398, "vpkshss", Form::TAB}, {452, "vsl", Form::TAB},
    {454, "vcmpgefp", Form::TAB}, {462, "vpkswss", Form::TAB}, {512, "vaddubs", Form::TAB},
    {514, "vminub", Form::TAB}, {516, "vsrb", Form::TAB}, {518, "vcmpgtub", Form::TAB},
    {520, "vmuleub", Form::TAB}, {576, "vadduhs", Form::TAB}, {578, "vminuh", Form::TAB},
    {580, "vsrh", Form::TAB}, {582, "vcmpgtuh", Form::TAB}, {584, "vmuleuh", Form::TAB},
    {640, "vadduws", Form::TAB}, {642, "vminuw", Form::TAB}, {644, "vsrw", Form::TAB},
    {646, "vcmpgtuw", Form::TAB}, {708, "vsr", Form::TAB}, {710, "vcmpgtfp", Form::TAB},
    {768, "vaddsbs", Form::TAB}, {770, "vminsb", Form::TAB}, {772, "vsrab", Form::TAB},
    {774, "vcmpgtsb", Form::TAB}, {776, "vmulesb", Form::TAB}, {782, "vpkpx", Form::TAB},
    {832, "vaddshs", Form::TAB}, {834, "vminsh", Form::TAB}, {836, "vsrah", Form::TAB},
    {838, "vcmpgtsh", Form::TAB}, {840, "vmulesh", Form::TAB}, {896, "vaddsws", Form::TAB},
    {898, "vminsw", Form::TAB}, {900, "vsraw", Form::TAB}, {902, "vcmpgtsw", Form::TAB},
    {966, "vcmpbfp", Form::TAB}, {1024, "vsububm", Form::TAB}, {1026, "vavgub", Form::TAB},
    {1028, "vand", Form::TAB}, {1030, "vcmpequb.", Form::TAB}, {1034, "vmaxfp", Form::TAB},
    {1036, "vslo", Form::TAB}, {1088, "vsubuhm", Form::TAB}, {1090, "vavguh", Form::TAB},
    {1092, "vandc", Form::TAB}, {1094, "vcmpequh.", Form::TAB}, {1098, "vminfp", Form::TAB},
    {1100, "vsro", Form::TAB}, {1152, "vsubuwm", Form::TAB}, {1154, "vavguw", Form::TAB},
    {1158, "vcmpequw.", Form::TAB}, {1220, "vxor", Form::TAB}, {1222, "vcmpeqfp.", Form::TAB},
    {1282, "vavgsb", Form::TAB}, {1284, "vnor", Form::TAB}, {1346, "vavgsh", Form::TAB},
    {1408, "vsubcuw", Form::TAB}, {1410, "vavgsw", Form::TAB}, {1478, "vcmpgefp.", Form::TAB},
    {1536, "vsububs", Form::TAB}, {1542, "vcmpgtub.", Form::TAB}, {1544, "vsum4ubs", Form::TAB},
    {1600, "vsubuhs", Form::TAB}, {1606, "vcmpgtuh.", Form::TAB}, {1608, "vsum4shs", Form::TAB},
    {1664, "vsubuws", Form::TAB}, {1670, "vcmpgtuw.", Form::TAB}, {1672, "vsum2sws", Form::TAB},
    {1734, "vcmpgtfp.", Form::TAB}, {1792, "vsubsbs", Form::TAB}, {1798, "vcmpgtsb.", Form::TAB},
    {1800, "vsum4sbs", Form::TAB}, {1856, "vsubshs", Form::TAB}, {1862, "vcmpgtsh.", Form::TAB},
    {1920, "vsubsws", Form::TAB}, {1926, "vcmpgtsw.", Form::TAB}, {1928, "vsumsws", Form::TAB},
    {1990, "vcmpbfp.", Form::TAB},
    {266, "vrefp", Form::TB}, {330, "vrsqrtefp", Form::TB}, {394, "vexptefp", Form::TB},
    {458, "vlogefp", Form::TB}, {522, "vrfin", Form::TB}, {526, "vupkhsb", Form::TB}, {586, "vrfiz", Form::TB},
    {590, "vupkhsh", Form::TB}, {650, "vrfip", Form::TB}, {654, "vupklsb", Form::TB}, {714, "vrfim", Form::TB},
    {718, "vupklsh", Form::TB}, {846, "vupkhpx", Form::TB}, {974, "vupklpx", Form::TB},
    {524, "vspltb", Form::TBImm}, {588, "vsplth", Form::TBImm}, {652, "vspltw", Form::TBImm},
    {778, "vcfux", Form::TBImm}, {842, "vcfsx", Form::TBImm}, {906, "vctuxs", Form::TBImm},
    {970, "vctsxs", Form::TBImm},
    {780, "vspltisb", Form::TSplat}, {844, "vspltish", Form::TSplat}, {908, "vspltisw", Form::TSplat},
    {1540, "mfvscr", Form::T}, {1604, "mtvscr", Form::B},
};

// Kept out of kOperations because its mnemonic depends on the operands; vector_or handles it.
inline constexpr int kVectorOr = 1156;

// Formats a row that find returned. The dot argument is a constant false, since a dotted name
// already carries its dot and the low bit of the word is part of the opcode.
int render(const Row& r, std::uint32_t w, char* text) {
  const auto line = [&](const char* format, auto... operands) {
    return write_line(text, r.name, false, kVectorColumn, format, operands...);
  };
  switch (r.form) {
    case Form::TABC: return line("V%d,V%d,V%d,V%d", fT(w), fA(w), fB(w), fC(w));
    // The C field is a shift count here, so it is printed as a bare number.
    case Form::TABImm: return line("V%d,V%d,V%d,%d", fT(w), fA(w), fB(w), fC(w));
    // Multiply-add order: A times C comes first and the addend B last.
    case Form::TACB: return line("V%d,V%d,V%d,V%d", fT(w), fA(w), fC(w), fB(w));
    case Form::TAB: return line("V%d,V%d,V%d", fT(w), fA(w), fB(w));
    case Form::TB: return line("V%d,V%d", fT(w), fB(w));
    // The A field holds the element number or scale and is printed after the source register B.
    case Form::TBImm: return line("V%d,V%d,%d", fT(w), fB(w), fA(w));
    // Sign-extends five bits: flipping bit 4 and subtracting 16 leaves 0 to 15 unchanged and maps
    // 16 to 31 onto -16 to -1. For example 5 becomes 21 and then 5, while 31 becomes 15 and then
    // -1.
    case Form::TSplat: return line("V%d,%d", fT(w), (fA(w) ^ 16) - 16);
    case Form::T: return line("V%d", fT(w));
    // The one register of this form is a source, and it sits in the B field rather than in T.
    case Form::B: return line("V%d", fB(w));
  }
  return 0;
}

// Exact linear search. The pointer refers to the static table, so it stays valid, and null means
// that no row has the code, which callers must test before use.
template <std::size_t N>
const Row* find(const Row (&rows)[N], int xo) {
  for (const Row& r : rows)
    if (r.xo == xo) return &r;
  return nullptr;
}

// Chooses the shortest usual spelling of a vector OR. The first two tests cannot both hold,
// because the second needs t and a to differ; whatever they leave is printed in full.
int vector_or(std::uint32_t w, char* text) {
  const int t = fT(w), a = fA(w), b = fB(w);
  // Only an OR of V0 with itself into V0 is shown as vnop; V5,V5,V5 still prints as vor.
  if (t == 0 && a == 0 && b == 0) return std::snprintf(text, kTextSize, "vnop");
  // A register ORed with itself is a plain copy, so vor V3,V7,V7 is shown as vmr V3,V7.
  if (t != a && a == b) return write_line(text, "vmr", false, kVectorColumn, "V%d,V%d", t, a);
  return write_line(text, "vor", false, kVectorColumn, "V%d,V%d,V%d", t, a, b);
}

}  // namespace
}  // namespace disasm

using namespace disasm;

// Decodes by the low bits alone and relies on the caller to have checked the primary opcode. Words
// that match nothing still leave a message in text.
int opcd04(std::uint32_t w, char* text) {
  // Bit 5 must be tested first, because four-operand words keep the C register in bits 6 to 10,
  // where the other words have opcode bits. With low eleven bits 0xAB, the code is 43 (vperm) and
  // C is 2; read as one eleven-bit code it would be 171, which has no row.
  if ((w & 0x20) != 0) {
    const int xo = static_cast<int>(w & 63);
    if (const Row* r = find(kFourOperand, xo)) return render(*r, w, text);
    return std::snprintf(text, kTextSize, "opcode = 01 bit26=1  XE = %d", xo);
  }
  // Nothing is shifted out at the bottom: bit 0 belongs to the code, unlike the Rc bit of the
  // floating-point tables.
  const int xo = static_cast<int>(w & 0x7FF);
  // Must come before the table search, as 1156 has no row and would end in the unknown-code
  // message.
  if (xo == kVectorOr) return vector_or(w, text);
  if (const Row* r = find(kOperations, xo)) return render(*r, w, text);
  return std::snprintf(text, kTextSize, "opcode = 01 bit26=0  XOO = %d", xo);
}
