/*
 * Turns numeric event codes into the single characters of the scroll grids. Each grid or code row
 * has its own table of runs, and one shared search over the runs serves them all, giving '?' where
 * no run holds the code. Instruction codes first pass a test on the operation's place in its
 * expansion.
 */
#include "support/scroll_pipe/scroll_symbols.hpp"

#include <cstdio>
#include <string_view>

namespace scroll {
namespace {

// Consecutive codes from `first`, one character each.
struct CodeRun {
  std::uint64_t first;
  std::string_view chars;
};

constexpr CodeRun kInstCodes[] = {
    {0, "."},        {1, "FVD"},     {4, "MIEWCf"},     {20, "bB"},  {30, "^"},
    {40, "#qh*ir"},  {50, "gnsuaSA"}, {58, "dbtlhcLrmiRG!$@e/T"}, {80, "123456789"},
    {90, "xyzv"},    {99, "wzZ"},    {150, "N"},        {200, "0123456789"}, {210, "spxcf"},
    {301, "LGIiAhmwtKg"}, {320, "qlspiygh"}, {3200, "QLS"},
};

constexpr CodeRun kPrefetchCodes[] = {
    {0, "."},       {1, "F1DMIEWX"}, {31, "de"}, {33, "."},   {50, "gnsuaSA"}, {59, "btlhcLrmiRG!$"},
    {80, "123456789"}, {89, "A"},    {90, "xyz"}, {100, "23O+"}, {110, "BCDEF"}, {130, "P"},
};

constexpr CodeRun kNestCodes[] = {
    {0, "."}, {1, "abcdefghijklmnopqrstuvwxyz"}, {27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {53, "!@#$%^&"}, {60, "0123456789"}, {70, "*"},
};

constexpr CodeRun kDataRow[] = {{0, ".cdop"}};
constexpr CodeRun kPrefetchRow[] = {{0, ".gp1LdcG"}};
// The second run repeats the first one's letters in lower case, 20 codes higher: 1 gives F and 21
// gives f, while 18 to 20 give '?'.
constexpr CodeRun kFetchRow[] = {{0, ".FWLOTMBHXGSPNDCZE"}, {21, "fwlotmbhxgspndcze"}};

// Codes shown only on the first internal operation of an instruction.
constexpr bool first_member_only(std::uint64_t code) { return (code >= 1 && code <= 3) || code == 20 || code == 21; }

template <std::size_t N>
char lookup(const CodeRun (&runs)[N], std::uint64_t code) {
  // With the instruction table, code 21 is 1 past the run at 20 and gives B; 22 lies beyond its
  // two characters and matches no later run.
  for (const CodeRun& run : runs)
    if (code >= run.first && code - run.first < run.chars.size()) return run.chars[code - run.first];
  return '?';
}

}  // namespace

char inst_symbol(std::uint64_t code, std::int64_t expand_seq) {
  // Such a code gets the same dot as code 0: 20 gives b at expand_seq 1 and a dot at 2.
  if (first_member_only(code) && expand_seq != 1) return '.';
  return lookup(kInstCodes, code);
}

char prefetch_symbol(std::uint64_t code) { return lookup(kPrefetchCodes, code); }
char nest_symbol(std::uint64_t code) { return lookup(kNestCodes, code); }

char code_row_symbol(CodeRow row, std::uint64_t code) {
  switch (row) {
    case CodeRow::Data: return lookup(kDataRow, code);
    case CodeRow::Prefetch: return lookup(kPrefetchRow, code);
    case CodeRow::Fetch: return lookup(kFetchRow, code);
  }
  return '?';
}

}  // namespace scroll

void print_symbol_core(const model::Inst_tag& inst, std::uint64_t code) {
  std::putchar(scroll::inst_symbol(code, inst.expand_seq));
}
