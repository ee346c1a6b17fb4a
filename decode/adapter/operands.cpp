/*
 * Works out which registers an instruction reads and writes, from its word and its decode entry.
 * The entry gives a selector code for each of seven operands; a table turns the code into a rule,
 * and the rule is applied to the fields of the word or to fixed register numbers of the entry.
 * select() does this for all operands and adds the condition register fields, and build_lists()
 * then keeps the operands that the entry's use bits name and writes them to the record. The two
 * must be given the same word and entry. Cracking and decoding differ only in the tables they
 * pass.
 */
#include "decode/adapter/operands.hpp"

#include <cstdio>

namespace operands {

namespace {

constexpr Pick P(Base b) { return Pick{b}; }
// When the condition holds, 32 is added, which moves a 5-bit field into the upper half of 64
// registers: a field of 5 gives 37, and stays 5 otherwise.
constexpr Pick P(Base b, When w, Fix f = Fix::None) { return Pick{b, w, 32, f}; }
// A constant, made as 0 plus an amount that is always added. It has to fit in a signed byte.
constexpr Pick K(int value) { return Pick{Base::Zero, When::Always, static_cast<std::int8_t>(value)}; }
// 32, or 33 when the condition holds.
constexpr Pick K32or33(When w) { return Pick{Base::ThirtyTwo, w, 1}; }

using B = Base;
using W = When;
using F = Fix;

// The destination 2, source 4 and source 5 selectors are the same for cracking and decoding.
constexpr PickTable kD2 = make_table(P(B::T), {{1, P(B::A)}, {2, P(B::Own)}, {3, P(B::T1)}, {6, P(B::B)}, {7, P(B::C)}});
// Code 2 reads s5_hard by name. It is also the own value that select() passes for source 4, which
// shares that field with source 5.
constexpr PickTable kS4 =
    make_table(P(B::A), {{1, P(B::B)}, {2, P(B::S5Hard)}, {3, P(B::T1)}, {4, P(B::T)}, {6, P(B::D1Hard)}});
// Code 7 is the constant 31 and code 5 the constant 0; neither looks at the word.
constexpr PickTable kS5 = make_table(P(B::B), {{1, P(B::C)},
                                               {2, P(B::Own)},
                                               {3, P(B::T1)},
                                               {4, P(B::A)},
                                               {5, P(B::Zero)},
                                               {6, P(B::T)},
                                               {7, K(31)}});

// Cracking.
constexpr PickTable kCrackD1 = make_table(
    P(B::T), {{1, P(B::A)},  {2, P(B::Own)}, {3, P(B::T1)}, {6, P(B::B)}, {7, P(B::C)},
              {8, P(B::T, W::OwnGt0)},  {9, P(B::A, W::OwnGt0)},  {10, P(B::Zero, W::OwnGt0)},
              {11, P(B::T, W::OwnGt0, F::Odd)}, {12, K(33)}, {13, P(B::T, W::Bit1)}, {23, P(B::T, W::Bit1)},
              {14, P(B::B, W::OwnGt0)}, {15, P(B::C, W::OwnGt0)}, {16, P(B::T, W::OwnGt0, F::Even)},
              {18, P(B::T, W::OwnGe32)}, {19, P(B::A, W::OwnGe32)}, {20, P(B::Zero, W::OwnGe32)},
              {21, P(B::T, W::OwnGe32, F::Odd)}, {22, K32or33(W::OwnGe32)}, {24, P(B::B, W::OwnGe32)},
              {25, P(B::C, W::OwnGe32)}, {26, P(B::T, W::OwnGe32, F::Even)}});
// Codes 20 and 23 test the fixed register of another operand. With B = 6 and s2_hard = 33, code 20
// gives 6 + 32 = 38, made odd as 39; code 23 gives 32 when d1_hard is at least 32, and 0
// otherwise.
constexpr PickTable kCrackS1 = make_table(
    P(B::A), {{1, P(B::B)}, {2, P(B::Own)}, {3, P(B::T1)}, {4, P(B::T)}, {6, P(B::D1Hard)},
              {8, P(B::A, W::OwnGt0)}, {9, P(B::B, W::OwnGt0)}, {10, P(B::Zero, W::OwnGt0)},
              {13, P(B::Zero, W::OwnGt0)}, {11, P(B::T, W::OwnGt0)}, {12, P(B::A, W::Bit4)}, {22, P(B::A, W::Bit4)},
              {14, P(B::B, W::OwnGt0, F::Even)}, {15, P(B::T, W::OwnGt0, F::Even)},
              {16, P(B::A, W::OwnGt0, F::Even)}, {18, P(B::A, W::OwnGe32)}, {19, P(B::B, W::OwnGe32)},
              {20, P(B::B, W::S2Ge32, F::Odd)}, {21, P(B::T, W::OwnGe32)}, {23, P(B::Zero, W::D1Ge32)},
              {24, P(B::B, W::OwnGe32, F::Even)}, {25, P(B::Zero, W::OwnGe32)}, {26, P(B::A, W::OwnGe32, F::Even)},
              {27, P(B::T, W::OwnGe32, F::Even)}});
// Many codes come in two kinds that differ in the test on s2_hard: above 0, or at least 32. With
// s2_hard = 5, code 16 gives 33 but code 36 gives 32.
constexpr PickTable kCrackS2 = make_table(
    P(B::B), {{1, P(B::C)}, {2, P(B::Own)}, {3, P(B::T1)}, {4, P(B::A)}, {5, P(B::Zero)}, {10, P(B::Zero)},
              {30, P(B::Zero)}, {6, P(B::T)}, {7, K(31)}, {8, P(B::B, W::OwnGt0)}, {9, P(B::A, W::OwnGt0)},
              {11, P(B::T, W::Bit1)}, {31, P(B::T, W::Bit1)}, {12, P(B::B, W::Bit2)}, {32, P(B::B, W::Bit2)},
              {13, P(B::T, W::OwnGt0)}, {14, P(B::C, W::OwnGt0)}, {15, P(B::Zero, W::OwnGt0)},
              {16, K32or33(W::OwnGt0)}, {17, P(B::T, W::OwnGt0, F::Odd)}, {18, P(B::B, W::OwnGt0, F::Even)},
              {19, P(B::A, W::OwnGt0, F::Even)}, {28, P(B::B, W::OwnGe32)}, {29, P(B::A, W::OwnGe32)},
              {33, P(B::T, W::OwnGe32)}, {34, P(B::C, W::OwnGe32)}, {35, P(B::Zero, W::OwnGe32)},
              {36, K32or33(W::OwnGe32)}, {37, P(B::T, W::OwnGe32, F::Odd)}, {38, P(B::B, W::OwnGe32, F::Odd)},
              {39, P(B::A, W::OwnGe32, F::Odd)}, {40, P(B::B, W::OwnGe32, F::Even)},
              {41, P(B::A, W::OwnGe32, F::Even)}, {42, P(B::T, W::OwnGe32, F::Even)}});
// Some codes take the sixth bit of a register number from the low end of the word: bit 0x1 goes
// with T, 0x2 with B, 0x4 with A and 0x8 with C. With C = 2 and bit 0x8 set, code 14 gives 34.
// Code 6 borrows the fixed register of source 2.
constexpr PickTable kCrackS3 = make_table(
    P(B::C), {{1, P(B::T)}, {2, P(B::Own)}, {3, P(B::T1)}, {4, P(B::B)}, {5, P(B::Zero)}, {6, P(B::S2Hard)},
              {7, K(31)}, {8, P(B::C, W::OwnGt0)}, {9, P(B::T, W::OwnGt0)}, {10, P(B::T, W::Bit1)},
              {30, P(B::T, W::Bit1)}, {11, P(B::T, W::OwnGt0, F::Odd)}, {12, P(B::B, W::OwnGt0)},
              {13, P(B::B, W::Bit2)}, {33, P(B::B, W::Bit2)}, {14, P(B::C, W::Bit8)}, {34, P(B::C, W::Bit8)},
              {15, P(B::A, W::OwnGt0)}, {16, P(B::T, W::OwnGt0, F::Even)}, {28, P(B::C, W::OwnGe32)},
              {29, P(B::T, W::OwnGe32)}, {31, P(B::T, W::OwnGe32, F::Odd)}, {32, P(B::B, W::OwnGe32)},
              {35, P(B::A, W::OwnGe32)}, {36, P(B::T, W::OwnGe32, F::Even)}, {37, P(B::B, W::S2Ge32, F::Odd)},
              {38, P(B::A, W::S2Ge32, F::Odd)}});

// Decoding.
constexpr PickTable kDecodeD1 = make_table(
    P(B::T), {{1, P(B::A)},  {2, P(B::Own)}, {3, P(B::T1)}, {6, P(B::B)}, {7, P(B::C)},
              {8, P(B::T, W::OwnGt0)},  {9, P(B::A, W::OwnGt0)},  {10, P(B::Zero, W::OwnGt0)},
              {11, P(B::T, W::OwnGt0, F::Odd)}, {12, K(33)}, {13, P(B::T, W::Bit1)}, {23, P(B::T, W::Bit1)},
              {14, P(B::B, W::OwnGt0)}, {15, P(B::C, W::OwnGt0)}, {18, P(B::T, W::OwnGe32)},
              {19, P(B::A, W::OwnGe32)}, {20, P(B::Zero, W::OwnGe32)}, {21, P(B::T, W::OwnGe32, F::Odd)},
              {22, K32or33(W::OwnGe32)}, {24, P(B::B, W::OwnGe32)}, {25, P(B::C, W::OwnGe32)},
              {26, P(B::T, W::OwnGe32, F::AndEF)}});
// Matches the cracking table except that codes 14, 15 and 16 have no rows here.
constexpr PickTable kDecodeS1 = make_table(
    P(B::A), {{1, P(B::B)}, {2, P(B::Own)}, {3, P(B::T1)}, {4, P(B::T)}, {6, P(B::D1Hard)},
              {8, P(B::A, W::OwnGt0)}, {9, P(B::B, W::OwnGt0)}, {10, P(B::Zero, W::OwnGt0)},
              {13, P(B::Zero, W::OwnGt0)}, {11, P(B::T, W::OwnGt0)}, {12, P(B::A, W::Bit4)}, {22, P(B::A, W::Bit4)},
              {18, P(B::A, W::OwnGe32)}, {19, P(B::B, W::OwnGe32)}, {20, P(B::B, W::S2Ge32, F::Odd)},
              {21, P(B::T, W::OwnGe32)}, {23, P(B::Zero, W::D1Ge32)}, {24, P(B::B, W::OwnGe32, F::Even)},
              {25, P(B::Zero, W::OwnGe32)}, {26, P(B::A, W::OwnGe32, F::Even)}, {27, P(B::T, W::OwnGe32, F::Even)}});
// Matches the cracking table except that codes 18 and 19 have no rows here. A change to a shared
// code has to be made in both tables.
constexpr PickTable kDecodeS2 = make_table(
    P(B::B), {{1, P(B::C)}, {2, P(B::Own)}, {3, P(B::T1)}, {4, P(B::A)}, {5, P(B::Zero)}, {10, P(B::Zero)},
              {30, P(B::Zero)}, {6, P(B::T)}, {7, K(31)}, {8, P(B::B, W::OwnGt0)}, {9, P(B::A, W::OwnGt0)},
              {11, P(B::T, W::Bit1)}, {31, P(B::T, W::Bit1)}, {12, P(B::B, W::Bit2)}, {32, P(B::B, W::Bit2)},
              {13, P(B::T, W::OwnGt0)}, {14, P(B::C, W::OwnGt0)}, {15, P(B::Zero, W::OwnGt0)},
              {16, K32or33(W::OwnGt0)}, {17, P(B::T, W::OwnGt0, F::Odd)}, {28, P(B::B, W::OwnGe32)},
              {29, P(B::A, W::OwnGe32)}, {33, P(B::T, W::OwnGe32)}, {34, P(B::C, W::OwnGe32)},
              {35, P(B::Zero, W::OwnGe32)}, {36, K32or33(W::OwnGe32)}, {37, P(B::T, W::OwnGe32, F::Odd)},
              {38, P(B::B, W::OwnGe32, F::Odd)}, {39, P(B::A, W::OwnGe32, F::Odd)},
              {40, P(B::B, W::OwnGe32, F::Even)}, {41, P(B::A, W::OwnGe32, F::Even)},
              {42, P(B::T, W::OwnGe32, F::Even)}});
// Matches the cracking table except that codes 15 and 16 have no rows here.
constexpr PickTable kDecodeS3 = make_table(
    P(B::C), {{1, P(B::T)}, {2, P(B::Own)}, {3, P(B::T1)}, {4, P(B::B)}, {5, P(B::Zero)}, {6, P(B::S2Hard)},
              {7, K(31)}, {8, P(B::C, W::OwnGt0)}, {9, P(B::T, W::OwnGt0)}, {10, P(B::T, W::Bit1)},
              {30, P(B::T, W::Bit1)}, {11, P(B::T, W::OwnGt0, F::Odd)}, {12, P(B::B, W::OwnGt0)},
              {13, P(B::B, W::Bit2)}, {33, P(B::B, W::Bit2)}, {14, P(B::C, W::Bit8)}, {34, P(B::C, W::Bit8)},
              {28, P(B::C, W::OwnGe32)}, {29, P(B::T, W::OwnGe32)}, {31, P(B::T, W::OwnGe32, F::Odd)},
              {32, P(B::B, W::OwnGe32)}, {35, P(B::A, W::OwnGe32)}, {36, P(B::T, W::OwnGe32, F::Even)},
              {37, P(B::B, W::S2Ge32, F::Odd)}, {38, P(B::A, W::S2Ge32, F::Odd)}});

// The four 5-bit register fields of one word, each 0 to 31, with the word itself for the rules
// that test its low bits.
struct Fields {
  std::int32_t T, A, B, C;
  std::uint32_t iword;
};

// Applies one rule in three steps: take the base, add the amount if the condition holds, then
// adjust the sum. own is the fixed register of the operand being worked out, which a rule may use
// as the result or just as a switch.
std::int32_t pick(const PickTable& table, std::int32_t code, std::int32_t own, const DecodeEntry& e, const Fields& f) {
  // A negative or too large code uses the last slot of the table, so a bad entry cannot index
  // outside it.
  const Pick& p = table[static_cast<std::size_t>(code >= 0 && code < kCodes ? code : kCodes - 1)];
  std::int32_t v = 0;
  switch (p.base) {
    case Base::T: v = f.T; break;
    case Base::A: v = f.A; break;
    case Base::B: v = f.B; break;
    case Base::C: v = f.C; break;
    // Does not wrap: T = 31 gives 32.
    case Base::T1: v = f.T + 1; break;
    case Base::Own: v = own; break;
    case Base::D1Hard: v = e.d1_hard; break;
    case Base::S2Hard: v = e.s2_hard; break;
    case Base::S5Hard: v = e.s5_hard; break;
    case Base::Zero: v = 0; break;
    case Base::ThirtyTwo: v = 32; break;
  }
  bool holds = false;
  switch (p.when) {
    case When::Never: break;
    case When::Always: holds = true; break;
    case When::OwnGt0: holds = own > 0; break;
    case When::OwnGe32: holds = own >= 32; break;
    case When::S2Ge32: holds = e.s2_hard >= 32; break;
    case When::D1Ge32: holds = e.d1_hard >= 32; break;
    case When::Bit1: holds = f.iword & 0x1; break;
    case When::Bit2: holds = f.iword & 0x2; break;
    case When::Bit4: holds = f.iword & 0x4; break;
    case When::Bit8: holds = f.iword & 0x8; break;
  }
  if (holds) v += p.add;
  switch (p.fix) {
    case Fix::None: break;
    case Fix::Odd: v |= 1; break;
    // Clears bit 0 to get the even register of a pair: 5 + 32 = 37 becomes 36.
    case Fix::Even: v &= 0xFE; break;
    // Clears the bit worth 16 and leaves bit 0 alone: 21 + 32 = 53 becomes 37, where Even would
    // give 52.
    case Fix::AndEF: v &= 0xEF; break;
  }
  return v;
}

}  // namespace

// The order, two destinations and then five sources, must match the codes and owns arrays in
// select(), which are walked with the same index.
const SelectorSet kCrackSelectors = {{&kCrackD1, &kD2, &kCrackS1, &kCrackS2, &kCrackS3, &kS4, &kS5}};
const SelectorSet kDecodeSelectors = {{&kDecodeD1, &kD2, &kDecodeS1, &kDecodeS2, &kDecodeS3, &kS4, &kS5}};

// Computes all operands whether or not the instruction uses them; build_lists() makes the choice
// later. For the word 0x7C642A14 the fields are T = 3, A = 4, B = 5 and C = 8.
Selected select(const SelectorSet& set, const DecodeEntry& e, std::uint32_t iword, std::int32_t cr_a_fallback) {
  const Fields f{static_cast<std::int32_t>((iword >> 21) & 31), static_cast<std::int32_t>((iword >> 16) & 31),
                 static_cast<std::int32_t>((iword >> 11) & 31), static_cast<std::int32_t>((iword >> 6) & 31), iword};
  const std::int32_t codes[7] = {e.mux_d1, e.mux_d2, e.mux_s1, e.mux_s2, e.mux_s3, e.mux_s4, e.mux_s5};
  // s5_hard appears twice because sources 4 and 5 share it.
  const std::int32_t owns[7] = {e.d1_hard, e.d2_hard, e.s1_hard, e.s2_hard, e.s3_hard, e.s5_hard, e.s5_hard};
  std::int32_t v[7];
  for (int k = 0; k < 7; ++k) v[k] = pick(*set.table[k], codes[k], owns[k], e, f);
  Selected out{v[0], v[1], {v[2], v[3], v[4], v[5], v[6]}, 0, 0, 0};
  switch (e.mux_cr_a) {
    case 0:
    // Drops the low two bits of the A field, which turns a condition bit number into its 4-bit
    // field: bit 10 lies in field 2. The other shifts below do the same for T, B and C.
    case 2: out.cra = static_cast<std::int32_t>((iword >> 18) & 7); break;
    case 1: out.cra = e.cr_a_hard; break;
    case 3: out.cra = static_cast<std::int32_t>((iword >> 8) & 7); break;
    default:
      // Reported for any other selector value, even if the instruction does not read this field;
      // the caller's fallback then stands in.
      std::fprintf(stderr, "[QUILLON] no valid mux_cr_a for iop %s\n", e.arch_name.c_str());
      out.cra = cr_a_fallback;
  }
  const auto F1 = static_cast<std::int32_t>((iword >> 23) & 7);
  const auto F2 = static_cast<std::int32_t>((iword >> 13) & 7);
  // A selector other than 1 or 2 falls to the field from B without a message, unlike the first
  // condition field.
  out.crb = e.mux_cr_b == 1 ? e.cr_b_hard : e.mux_cr_b == 2 ? F1 : F2;
  out.crd = e.mux_cr_d == 1 ? e.cr_d_hard : F1;
  return out;
}

// Register kinds share one numbering: general from 0, floating point from 100, condition fields
// from 200, link 300, count 301, XER from 400, FPSCR 500 and vector from 800. The lists follow the
// order of the tests below, a register used twice is listed twice, and the record's arrays must
// have room, since nothing checks their size.
void build_lists(instr_struct_type& rec, const DecodeEntry& e, const Selected& v, std::uint32_t iword) {
  const std::uint32_t u = e.reg_use;
  const std::int32_t A = static_cast<std::int32_t>((iword >> 16) & 31);
  int ns = 0, nd = 0;
  auto src = [&](std::int32_t r) { rec.sources[ns++] = r; };
  auto dst = [&](std::int32_t r) { rec.dests[nd++] = r; };

  // In Power base-address forms a zero in the A field means the value 0 and not register 0, so no
  // source is listed for it. With A = 4 the first source is listed even if its use bit is clear.
  if ((u & use::kGprS1) || ((e.flags & form::kRaZeroIsZero) && A != 0)) src(v.s[0]);
  // Starts at 1 because the first source was handled above. The shift relies on the use bits of
  // the five sources being adjacent and in order, as do the two loops that follow.
  for (int k = 1; k < 5; ++k)
    if (u & (use::kGprS1 << k)) src(v.s[k]);
  for (int k = 0; k < 5; ++k)
    if (u & (use::kFprS1 << k)) src(v.s[k] + 100);
  for (int k = 0; k < 5; ++k)
    if (u & (use::kVmxS1 << k)) src(v.s[k] + 800);
  if (u & use::kCrA) src(v.cra + 200);
  if (u & use::kCrB) src(v.crb + 200);
  if (u & use::kLrR) src(300);
  if (u & use::kCtrR) src(301);
  if (u & use::kXerR) src(e.xer_s_hard + 400);
  if (u & use::kFpscrR) src(500);
  const bool vector_unit = e.flags & form::kVectorUnit;
  // A pseudo register stands for the scoreboard, 698 for the vector unit and 699 otherwise, so
  // that the dependence shows up in the ordinary lists.
  if (e.flags & form::kChecksScoreB) src(vector_unit ? 698 : 699);

  if (u & use::kGprD1) dst(v.d1);
  if (u & use::kGprD2) dst(v.d2);
  if (u & use::kFprD1) dst(v.d1 + 100);
  if (u & use::kFprD2) dst(v.d2 + 100);
  if (u & use::kCrD) dst(v.crd + 200);
  if (u & use::kVmxD1) dst(v.d1 + 800);
  if (u & use::kVmxD2) dst(v.d2 + 800);
  if (u & use::kLrW) dst(300);
  if (u & use::kCtrW) dst(301);
  if (u & use::kXerW) dst(e.xer_d_hard + 400);
  if (u & use::kFpscrW) dst(500);
  // Writing the scoreboard takes two flags, while reading it above takes one: an entry that sets
  // it but is not serialized gets no such destination.
  if ((e.flags & form::kSetsScoreB) && (e.flags & form::kSerialized)) dst(vector_unit ? 698 : 699);
  // The counts replace the old ones, so entries left beyond them from an earlier use of the record
  // no longer matter.
  rec.num_sources = ns;
  rec.num_dests = nd;
}

}  // namespace operands
