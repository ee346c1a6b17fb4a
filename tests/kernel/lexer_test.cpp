/*
 * Feeds short literal strings to get_token and checks the token code, how far the cursor moved and
 * the values written through the output pointers. Most cases go through one helper that lexes a
 * single token from a fresh string, with tables of cases for words, operators and numbers. One
 * test instead keeps its cursor across calls and reads a whole path until the end token. The last
 * two tests check token_string and bit_rqmt on their own, without the lexer.
 */
#include "kernel/lexer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The -1 in bits is a value no case expects, so a bits of 0 in a result shows that the lexer wrote
// it.
struct Lexed {
  int token;
  std::ptrdiff_t consumed;
  std::uint64_t ivalue = 0;
  int bits = -1;
  double tvalue = 0.0;
  std::string ident;
};

// The buffer starts as "unset", so a test that expects an empty identifier passes only if
// get_token really cleared it. The text must outlive the call, because the cursor points into it
// and consumed is measured from its start.
Lexed lex_one(const std::string& text) {
  const char* cursor = text.c_str();
  char ident[kIdentBufferSize] = "unset";
  Lexed out{};
  out.token = get_token(&cursor, ident, &out.ivalue, &out.bits, &out.tvalue);
  out.consumed = cursor - text.c_str();
  out.ident = ident;
  return out;
}

struct TokenCase {
  std::string text;
  int token;
  std::ptrdiff_t consumed;
};

// GoogleTest finds this overload through the argument's namespace and prints the input text in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SingleTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(SingleTokenTest, TokenAndCursor) {
  const TokenCase& c = GetParam();
  const Lexed got = lex_one(c.text);
  EXPECT_EQ(got.token, c.token) << token_string(got.token);
  EXPECT_EQ(got.consumed, c.consumed);
}

// The consumed count includes leading blanks: "  agent_x" gives 2 + 5 = 7 and leaves "_x" for the
// next call. In the same way "minmax" stops after 3 characters, with "max" still to be read.
INSTANTIATE_TEST_SUITE_P(
    KeywordsAndPunctuation, SingleTokenTest,
    testing::Values(
        // Keywords are prefixes: no word boundary is needed after them.
        TokenCase{"  agent_x", TOK_AGENT, 7}, TokenCase{"datax", TOK_DATA, 4},
        TokenCase{"structure", TOK_STRUCT, 9}, TokenCase{"cycle_time", TOK_CYCLE_TIME, 10},
        TokenCase{"C:", TOK_C_COLON, 2}, TokenCase{"with", TOK_BY, 4},
        TokenCase{"order", TOK_ORDER, 5}, TokenCase{"timer", TOK_TIME, 4},
        // Longer forms come first where one keyword is a prefix of another.
        TokenCase{"seize?", TOK_TESTSEIZE, 6}, TokenCase{"seize", TOK_SEIZE, 5},
        TokenCase{"busy?", TOK_TESTBUSY, 5}, TokenCase{"busy", TOK_BUSY, 4},
        TokenCase{"unbusy", TOK_UNBUSY, 6},
        // A name that starts as keywords do but is none of them, or is cut short.
        TokenCase{"cat", TOK_IDENT, 3}, TokenCase{"seiz", TOK_IDENT, 4},
        TokenCase{"cycle_tim", TOK_IDENT, 9}, TokenCase{"c:", TOK_IDENT, 1},
        TokenCase{"minmax", TOK_MIN, 3}, TokenCase{"\xe9t", TOK_IDENT, 0},
        // Two-character operators before their one-character prefixes.
        TokenCase{"->", TOK_PTR, 2}, TokenCase{"-", TOK_SUB, 1}, TokenCase{"==", TOK_EE, 2},
        TokenCase{"=", TOK_EQUAL, 1}, TokenCase{"<=", TOK_LE, 2}, TokenCase{"<|", TOK_BRA, 2},
        TokenCase{"<", TOK_LCARET, 1}, TokenCase{">=", TOK_GE, 2}, TokenCase{"!=", TOK_NE, 2},
        TokenCase{"!", TOK_NOT, 1}, TokenCase{"&&", TOK_AND, 2}, TokenCase{"&", TOK_LAND, 1},
        TokenCase{"||", TOK_OR, 2}, TokenCase{"|>", TOK_KET, 2}, TokenCase{"|", TOK_LOR, 1},
        TokenCase{"\"", TOK_DQUOTE, 1}, TokenCase{"~", TOK_LNOT, 1}, TokenCase{"^", TOK_LXOR, 1},
        TokenCase{"*", TOK_MULT, 1}, TokenCase{"/", TOK_DIV, 1}, TokenCase{"%", TOK_MOD, 1},
        TokenCase{"+", TOK_ADD, 1}, TokenCase{"{", TOK_LCURLY, 1}, TokenCase{"}", TOK_RCURLY, 1},
        TokenCase{".", TOK_DOT, 1}, TokenCase{"\t[", TOK_LBRACK, 2}, TokenCase{"]", TOK_RBRACK, 1},
        TokenCase{"(", TOK_LPAREN, 1}, TokenCase{")", TOK_RPAREN, 1}, TokenCase{">", TOK_RCARET, 1},
        TokenCase{":", TOK_COLON, 1}, TokenCase{"@", TOK_AT, 1}, TokenCase{",", TOK_COMMA, 1},
        TokenCase{"#", TOK_POUND, 1},
        // The end of the string: the cursor stays on the terminator.
        TokenCase{"", TOK_EMPTY, 0}, TokenCase{" \t ", TOK_EMPTY, 3}));

// The expected ivalue and bits count only for TOK_IVALUE and tvalue only for TOK_TVALUE; in other
// rows they are fillers.
struct NumberCase {
  std::string text;
  int token;
  std::ptrdiff_t consumed;
  std::uint64_t ivalue;
  int bits;
  double tvalue;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, ValueBitsAndCursor) {
  const NumberCase& c = GetParam();
  const Lexed got = lex_one(c.text);
  // A wrong token ends the case here, since the token decides which of the values below mean
  // anything.
  ASSERT_EQ(got.token, c.token) << token_string(got.token);
  EXPECT_EQ(got.consumed, c.consumed);
  if (c.token == TOK_IVALUE) {
    EXPECT_EQ(got.ivalue, c.ivalue);
    // For base 2, bits is the number of digits written, leading zeros included and underscores
    // left out: "0b0101" gives 4 and "0b1_1" gives 2. Other bases give 0.
    EXPECT_EQ(got.bits, c.bits);
  }
  if (c.token == TOK_TVALUE) {
    EXPECT_DOUBLE_EQ(got.tvalue, c.tvalue);
    EXPECT_EQ(got.bits, 0);
  }
}

// The parentheses matter: with braces the string would hold just two characters, the one with code
// 64 and '1'.
const std::string kOnes64(64, '1');
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The decimal limit falls on the last digit: 1844674407370955161 * 10 + 5 is 2^64 - 1 and fits,
// while + 6 is refused after 19 characters. Fraction digits meet the same limit, as the last case
// shows, with the point as one more character. In "1.2.3" the digits make 123 and the divisor
// counts from the second point, so the result is 123 / 10 = 12.3.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTest,
    testing::Values(
        NumberCase{"0x1F", TOK_IVALUE, 4, 31, 0, 0},
        NumberCase{"0xa_b]", TOK_IVALUE, 5, 0xab, 0, 0}, NumberCase{"0xg", TOK_IVALUE, 2, 0, 0, 0},
        NumberCase{"0b0101", TOK_IVALUE, 6, 5, 4, 0}, NumberCase{"0b1_1 ", TOK_IVALUE, 5, 3, 2, 0},
        // The character after the first digit picks the base, whatever that digit is.
        NumberCase{"2b11", TOK_IVALUE, 4, 3, 2, 0}, NumberCase{"7x10", TOK_IVALUE, 4, 16, 0, 0},
        NumberCase{"0b2", TOK_IVALUE, 2, 0, 0, 0}, NumberCase{"7", TOK_IVALUE, 1, 7, 0, 0},
        NumberCase{"1_000", TOK_IVALUE, 5, 1000, 0, 0},
        NumberCase{"42abc", TOK_IVALUE, 2, 42, 0, 0}, NumberCase{"3.25", TOK_TVALUE, 4, 0, 0, 3.25},
        NumberCase{"5.", TOK_TVALUE, 2, 0, 0, 5.0},
        // Every point restarts the fraction divisor.
        NumberCase{"1.2.3", TOK_TVALUE, 5, 0, 0, 12.3},
        NumberCase{"0.0000000000000000000001", TOK_TVALUE, 24, 0, 0, 1e-22},
        // 64 base-2 digits fit; the 65th is refused with the cursor just past it.
        NumberCase{"0b" + kOnes64, TOK_IVALUE, 66, kAllOnes, 64, 0},
        NumberCase{"0b" + kOnes64 + "11", TOK_BAD_IVALUE, 67, 0, 0, 0},
        // The 56-bit test lets exactly 2^64 - 1 through, with the cursor at the refused digit.
        NumberCase{"0xFFFFFFFFFFFFFFFF", TOK_IVALUE, 18, kAllOnes, 0, 0},
        NumberCase{"0xFFFFFFFFFFFFFFFFF", TOK_BAD_IVALUE, 18, 0, 0, 0},
        NumberCase{"18446744073709551615", TOK_IVALUE, 20, kAllOnes, 0, 0},
        NumberCase{"18446744073709551616", TOK_BAD_IVALUE, 19, 0, 0, 0},
        NumberCase{"123456789012345678901", TOK_BAD_IVALUE, 20, 0, 0, 0},
        NumberCase{"1.8446744073709551616", TOK_BAD_TVALUE, 20, 0, 0, 0}));

TEST(LexerIdentifier, StopsAtFirstCharacterOutsideTheSet) {
  const Lexed got = lex_one("abc$");
  EXPECT_EQ(got.token, TOK_IDENT);
  EXPECT_EQ(got.ident, "abc");
  EXPECT_EQ(got.consumed, 3);
  EXPECT_EQ(lex_one("_a9[").ident, "_a9");
}

// The cursor stays on the unknown character, so a caller that loops until TOK_EMPTY has to stop on
// an empty identifier or it will meet the same character again.
TEST(LexerIdentifier, UnknownCharacterGivesEmptyIdentifierAndKeepsCursor) {
  const Lexed got = lex_one("$x");
  EXPECT_EQ(got.token, TOK_IDENT);
  EXPECT_EQ(got.ident, "");
  EXPECT_EQ(got.consumed, 0);
}

// The cursor passes all 70 letters and stops at the point, so the cut-off tail does not come back
// as a second identifier.
TEST(LexerIdentifier, KeepsFirst63CharactersAndSkipsTheRest) {
  const std::string name = std::string(70, 'q') + ".";
  const Lexed got = lex_one(name);
  EXPECT_EQ(got.token, TOK_IDENT);
  EXPECT_EQ(got.ident, std::string(63, 'q'));
  EXPECT_EQ(got.consumed, 70);
}

TEST(LexerSequence, ReadsAVariablePathTokenByToken) {
  const char* cursor = " decode_buf [ 0x1f ].x ";
  char ident[kIdentBufferSize];
  std::uint64_t ivalue = 0;
  int bits = 0;
  double tvalue = 0;
  std::vector<int> tokens;
  std::vector<std::string> idents;
  for (;;) {
    const int token = get_token(&cursor, ident, &ivalue, &bits, &tvalue);
    tokens.push_back(token);
    // The name is copied at once because the next identifier overwrites the same buffer.
    if (token == TOK_IDENT) idents.emplace_back(ident);
    if (token == TOK_IVALUE) {
      EXPECT_EQ(ivalue, 31u);
    }
    // The test comes after the push, so TOK_EMPTY is the last entry of the expected list.
    if (token == TOK_EMPTY) break;
  }
  EXPECT_EQ(tokens, (std::vector<int>{TOK_IDENT, TOK_LBRACK, TOK_IVALUE, TOK_RBRACK, TOK_DOT,
                                      TOK_IDENT, TOK_EMPTY}));
  EXPECT_EQ(idents, (std::vector<std::string>{"decode_buf", "x"}));
  // Reading again at the end is harmless: it gives TOK_EMPTY once more.
  EXPECT_EQ(get_token(&cursor, ident, &ivalue, &bits, &tvalue), TOK_EMPTY);
}

// The plain numbers pin the token codes themselves, so renumbering the tokens fails here. 0 and 93
// lie just outside the named range of 1 to 92.
TEST(TokenString, NamesEveryTokenAndNothingElse) {
  EXPECT_STREQ(token_string(TOK_VALID), "TOK_VALID");
  EXPECT_STREQ(token_string(35), "TOK_IDENT");
  EXPECT_STREQ(token_string(72), "TOK_BAD_IVALUE");
  EXPECT_STREQ(token_string(92), "TOK_VALID_BY");
  for (int outside : {0, 93, -1, 1000}) EXPECT_STREQ(token_string(outside), "TOK_UNKNOWN");
}

// The result is the position of the highest set bit counted from 1, with 0 for zero: 255 needs 8
// bits and 256 needs 9.
TEST(BitRqmt, CountsSignificantBits) {
  const std::pair<std::uint64_t, int> cases[] = {
      {0, 0}, {1, 1}, {255, 8}, {256, 9}, {std::uint64_t{1} << 56, 57}, {kAllOnes, 64}};
  for (const auto& [value, bits] : cases) EXPECT_EQ(bit_rqmt(value), bits) << value;
}

}  // namespace
