// Operand selection from a decode map entry: register numbers picked from the
// instruction word, the entry's hard-wired values or constants by the entry's
// selector codes, and the source and destination lists they give.
#pragma once

#include <array>
#include <cstdint>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

namespace operands {

// The value a selector code picks: a base, plus `add` when a condition holds,
// then a final adjustment.
enum class Base : std::uint8_t { T, A, B, C, T1, Own, D1Hard, S2Hard, S5Hard, Zero, ThirtyTwo };
enum class When : std::uint8_t { Never, Always, OwnGt0, OwnGe32, S2Ge32, D1Ge32, Bit1, Bit2, Bit4, Bit8 };
enum class Fix : std::uint8_t { None, Odd, Even, AndEF };

struct Pick {
  Base base;
  When when = When::Never;
  std::int8_t add = 32;
  Fix fix = Fix::None;
};

inline constexpr int kCodes = 64;
using PickTable = std::array<Pick, kCodes>;

struct Coded {
  int code;
  Pick pick;
};

// A dense table: every code not listed takes the default.
template <std::size_t N>
constexpr PickTable make_table(Pick dflt, const Coded (&listed)[N]) {
  PickTable t{};
  for (Pick& p : t) p = dflt;
  for (const Coded& c : listed) t[static_cast<std::size_t>(c.code)] = c.pick;
  return t;
}

// One selector table per operand: destinations 1 and 2, sources 1 to 5.
struct SelectorSet {
  const PickTable* table[7];
};
extern const SelectorSet kCrackSelectors;
extern const SelectorSet kDecodeSelectors;

struct Selected {
  std::int32_t d1, d2, s[5];
  std::int32_t cra, crb, crd;
};

// Operand values of the entry for the word. `cr_a_fallback` is taken for a
// CR-A selector code outside 0 to 3 (after its message).
Selected select(const SelectorSet& set, const DecodeEntry& e, std::uint32_t iword, std::int32_t cr_a_fallback);

// Fills the record's source and destination lists from the entry's register use.
void build_lists(instr_struct_type& rec, const DecodeEntry& e, const Selected& v, std::uint32_t iword);

}  // namespace operands
