/*
 * Checks the functions that turn stored cell codes into the single characters of a picture, using
 * tables of codes and expected symbols. Several cases sit at the end of a code range or in a gap,
 * where '?' is the answer for a code without a symbol.
 */
#include "support/scroll_pipe/scroll_symbols.hpp"

#include <gtest/gtest.h>

namespace {

using scroll::CodeRow;

TEST(ScrollSymbols, InstructionCodes) {
  struct Case {
    std::uint64_t code;
    char first, later;  // expand_seq 1, then 2
  };
  // Codes 1, 3, 20 and 21 draw a symbol only for expand_seq 1 and '.' for 2; the other codes
  // listed draw the same for both.
  const Case cases[] = {{0, '.', '.'},   {1, 'F', '.'},   {3, 'D', '.'},    {4, 'M', 'M'},  {9, 'f', 'f'},
                        {10, '?', '?'},  {20, 'b', '.'},  {21, 'B', '.'},   {30, '^', '^'}, {57, '?', '?'},
                        {75, 'T', 'T'},  {88, '9', '9'},  {93, 'v', 'v'},   {101, 'Z', 'Z'}, {150, 'N', 'N'},
                        {214, 'f', 'f'}, {311, 'g', 'g'}, {327, 'h', 'h'},  {3202, 'S', 'S'}, {3203, '?', '?'}};
  for (const Case& c : cases) {
    EXPECT_EQ(scroll::inst_symbol(c.code, 1), c.first) << c.code;
    EXPECT_EQ(scroll::inst_symbol(c.code, 2), c.later) << c.code;
  }
}

TEST(ScrollSymbols, PrefetchAndNestCodes) {
  const std::pair<std::uint64_t, char> prefetch[] = {{0, '.'},  {33, '.'},  {8, 'X'},   {32, 'e'},  {71, '$'},
                                                     {72, '?'}, {89, 'A'},  {103, '+'}, {114, 'F'}, {130, 'P'}};
  for (auto [code, symbol] : prefetch) EXPECT_EQ(scroll::prefetch_symbol(code), symbol) << code;
  // Two letter runs meet here: 26 is 'a' + 25 = 'z', and 27 starts again at 'A'.
  const std::pair<std::uint64_t, char> nest[] = {{0, '.'},  {1, 'a'},  {26, 'z'}, {27, 'A'},
                                                 {52, 'Z'}, {57, '%'}, {69, '9'}, {70, '*'}, {71, '?'}};
  for (auto [code, symbol] : nest) EXPECT_EQ(scroll::nest_symbol(code), symbol) << code;
}

// The Fetch codes have a hole: 17 and 21 have symbols, while 18 between them gives '?'.
TEST(ScrollSymbols, CodeRows) {
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Data, 4), 'p');
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Data, 5), '?');
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Prefetch, 7), 'G');
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Fetch, 17), 'E');
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Fetch, 18), '?');
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Fetch, 21), 'f');
  EXPECT_EQ(scroll::code_row_symbol(CodeRow::Fetch, 37), 'e');
}

}  // namespace
