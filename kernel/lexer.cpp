/*
 * Turns the text at a cursor into one token per call, using lookup tables built at compile time.
 * After skipping blanks, get_token tries the keywords that share the first character, then the end
 * of the text, the one-character tokens and numbers, and takes what is left as an identifier.
 * Keywords come first so that an operator such as "<=" wins over its first character alone.
 * Nothing is remembered between calls: the caller's cursor carries the position, and outputs that
 * the returned token does not use may keep old contents.
 */
#include "kernel/lexer.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace {

struct TokenName {
  int number;
  const char* name;
};

constexpr TokenName kTokenNames[] = {
#define CORVANE_TOKEN_NAME(name, number) {number, #name},
    CORVANE_TOKENS(CORVANE_TOKEN_NAME)
#undef CORVANE_TOKEN_NAME
};

// token_string finds a name at index number - 1, so a gap or a swap in the token list would return
// wrong names; this check stops the build instead.
constexpr bool names_are_dense() {
  for (int i = 0; i < static_cast<int>(std::size(kTokenNames)); ++i)
    if (kTokenNames[i].number != i + 1) return false;
  return true;
}
static_assert(names_are_dense(), "token numbers must run 1, 2, 3, ... in list order");

struct Keyword {
  std::string_view text;
  Token token;
};

// Compared as prefixes in this order; a keyword needs no word boundary after it.
constexpr Keyword kKeywords[] = {
    {"agent", TOK_AGENT},     {"structure", TOK_STRUCT},
    {"method", TOK_METHOD},   {"bitfield", TOK_BITFIELD},
    {"->", TOK_PTR},          {"group", TOK_GROUP},
    {"time", TOK_TIME},       {"const", TOK_CONST},
    {"data", TOK_DATA},       {"C:", TOK_C_COLON},
    {"call", TOK_CALL},       {"return", TOK_RETURN},
    {"goto", TOK_GOTO},       {"die", TOK_DIE},
    {"wait", TOK_WAIT},       {"need", TOK_NEED},
    {"abort", TOK_ABORT},     {"commit", TOK_COMMIT},
    {"create", TOK_CREATE},   {"cycle_time", TOK_CYCLE_TIME},
    {"enter", TOK_ENTER},     {"exit", TOK_EXIT},
    {"escape", TOK_ESCAPE},   {"order", TOK_ORDER},
    {"with", TOK_BY},         {"seize?", TOK_TESTSEIZE},
    {"busy?", TOK_TESTBUSY},  {"seize", TOK_SEIZE},
    {"release", TOK_RELEASE}, {"busy", TOK_BUSY},
    {"unbusy", TOK_UNBUSY},   {"clock", TOK_CLOCK},
    {"min", TOK_MIN},         {"max", TOK_MAX},
    {"==", TOK_EE},           {"<=", TOK_LE},
    {">=", TOK_GE},           {"!=", TOK_NE},
    {"&&", TOK_AND},          {"||", TOK_OR},
    {"<|", TOK_BRA},          {"|>", TOK_KET},
};

constexpr int kKeywordCount = static_cast<int>(std::size(kKeywords));
// The count itself is stored as the end mark of a chain, so it has to fit in the byte as well.
static_assert(kKeywordCount < 256, "the chains hold keyword numbers in a byte");

// The keywords by first character, each chain in list order: first[c] is the
// first keyword starting with c, next[k] the one after keyword k (both
// kKeywordCount at the end), so a token is compared only with the keywords
// it could be.
struct KeywordChains {
  std::array<std::uint8_t, 256> first{};
  std::array<std::uint8_t, kKeywordCount> next{};
};

// Appends each keyword to the chain of its first character, with last[c] holding the chain's tail.
// For 'a', "agent" is keyword 0 and "abort" is 16, so first['a'] is 0, next[0] is 16 and next[16]
// is the end mark. Keeping list order matters: "seize?" must be tried before "seize", which would
// otherwise match first and leave the "?" behind.
constexpr KeywordChains kKeywordChains = [] {
  KeywordChains chains;
  chains.first.fill(kKeywordCount);
  std::array<int, 256> last{};
  last.fill(-1);
  for (int k = 0; k < kKeywordCount; ++k) {
    const auto c = static_cast<unsigned char>(kKeywords[k].text[0]);
    chains.next[k] = kKeywordCount;
    if (last[c] < 0)
      chains.first[c] = static_cast<std::uint8_t>(k);
    else
      chains.next[last[c]] = static_cast<std::uint8_t>(k);
    last[c] = k;
  }
  return chains;
}();

// Whether `text` begins with `word`; a word holds no NUL, so the compare stops
// at the end of `text`.
bool starts_with(const char* text, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i)
    if (text[i] != word[i]) return false;
  return true;
}

struct SingleChar {
  char c;
  Token token;
};

constexpr SingleChar kSingleChars[] = {
    {'"', TOK_DQUOTE}, {'!', TOK_NOT},    {'~', TOK_LNOT},   {'&', TOK_LAND},   {'|', TOK_LOR},
    {'^', TOK_LXOR},   {'*', TOK_MULT},   {'/', TOK_DIV},    {'%', TOK_MOD},    {'+', TOK_ADD},
    {'-', TOK_SUB},    {'{', TOK_LCURLY}, {'}', TOK_RCURLY}, {'.', TOK_DOT},    {'[', TOK_LBRACK},
    {']', TOK_RBRACK}, {'(', TOK_LPAREN}, {')', TOK_RPAREN}, {'<', TOK_LCARET}, {'>', TOK_RCARET},
    {'=', TOK_EQUAL},  {':', TOK_COLON},  {'@', TOK_AT},     {',', TOK_COMMA},  {'#', TOK_POUND},
};

// Token of each one-character token by character code, 0 for the others.
constexpr std::array<int, 256> kSingleCharTokens = [] {
  // Entries start at 0, which can mean "no token" because token numbers begin at 1.
  std::array<int, 256> table{};
  for (const SingleChar& s : kSingleChars) table[static_cast<unsigned char>(s.c)] = s.token;
  return table;
}();

// Numbers are limited to 56 significant bits of value / 256 before each digit,
// which keeps value * base + digit within 64 bits.
constexpr int kMaxScaledBits = 56;
constexpr int kMaxBinaryDigits = 64;

// Tests the size before the multiplication is done, on a value scaled down by 256 so that the test
// itself cannot overflow. Sixteen hexadecimal f digits pass, since the scaled result then has 56
// bits; a seventeenth would give 60 and is refused.
bool too_large(std::uint64_t value, std::uint64_t base, std::uint64_t digit) {
  return bit_rqmt(value / 256 * base + digit) > kMaxScaledBits;
}

// Returns -1 for a character that is no hexadecimal digit, which lex_hex takes as the end of the
// number.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ident_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
}

// `c` points at the first digit after the "b" of a base-2 number.
int lex_binary(const char* c, const char** cursor, std::uint64_t* ivalue, int* bits) {
  std::uint64_t value = 0;
  int digits = 0;
  for (;; ++c) {
    if (*c == '_') continue;
    if (*c != '0' && *c != '1') break;
    // Leading zeros count as digits and underscores do not, because the count is also the reported
    // width: the digits 00_11 give value 3 and 4 bits. A 65th digit is refused, with the cursor
    // moved past it and the other outputs left alone.
    if (++digits > kMaxBinaryDigits) {
      *cursor = c + 1;
      return TOK_BAD_IVALUE;
    }
    value = value << 1 | static_cast<std::uint64_t>(*c - '0');
  }
  *cursor = c;
  *ivalue = value;
  *bits = digits;
  return TOK_IVALUE;
}

// `c` points at the first digit after the "x" of a hexadecimal number.
int lex_hex(const char* c, const char** cursor, std::uint64_t* ivalue, int* bits) {
  std::uint64_t value = 0;
  for (;; ++c) {
    if (*c == '_') continue;
    const int d = hex_digit(*c);
    if (d < 0) break;
    if (too_large(value, 16, static_cast<std::uint64_t>(d))) {
      *cursor = c;
      // The cursor stays on the digit that did not fit, unlike in lex_binary, and neither output
      // is written.
      return TOK_BAD_IVALUE;
    }
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  *cursor = c;
  *ivalue = value;
  *bits = 0;
  return TOK_IVALUE;
}

// `c` points at the first digit; every '.' restarts the fraction divisor at 1.
int lex_decimal(const char* c, const char** cursor, std::uint64_t* ivalue, int* bits,
                double* tvalue) {
  // The first digit is taken unchecked, so the caller must have tested it.
  std::uint64_t value = static_cast<std::uint64_t>(*c - '0');
  // Zero means that no point has been seen. Multiplying it by ten for each digit leaves it zero,
  // so digits before the point need no separate case.
  double divisor = 0.0;
  for (++c;; ++c) {
    if (*c == '_') continue;
    if (*c == '.') {
      divisor = 1.0;
      continue;
    }
    if (!is_digit(*c)) break;
    const auto d = static_cast<std::uint64_t>(*c - '0');
    if (too_large(value, 10, d)) {
      *cursor = c;
      return divisor != 0.0 ? TOK_BAD_TVALUE : TOK_BAD_IVALUE;
    }
    value = value * 10 + d;
    divisor *= 10.0;
  }
  *cursor = c;
  *bits = 0;
  // Digits on both sides of the point are gathered in one integer and scaled once here: 12.50
  // gives value 1250 and divisor 100, hence 12.5. ivalue is not written in this case.
  if (divisor != 0.0) {
    *tvalue = static_cast<double>(value) / divisor;
    return TOK_TVALUE;
  }
  *ivalue = value;
  return TOK_IVALUE;
}

int lex_number(const char** cursor, std::uint64_t* ivalue, int* bits, double* tvalue) {
  const char* c = *cursor;
  // Reading c[1] is in bounds because *c is a digit, so the next character is at worst the
  // terminator.
  if (c[1] == 'b') return lex_binary(c + 2, cursor, ivalue, bits);
  if (c[1] == 'x') return lex_hex(c + 2, cursor, ivalue, bits);
  return lex_decimal(c, cursor, ivalue, bits, tvalue);
}

int lex_identifier(const char** cursor, char* ident) {
  const char* c = *cursor;
  int length = 0;
  // Characters beyond the 63rd are dropped but still consumed, so the rest of a long name does not
  // come back as another token. Two names that differ only after that point read the same.
  for (; is_ident_char(*c); ++c)
    if (length < kIdentBufferSize - 1) ident[length++] = *c;
  ident[length] = '\0';
  *cursor = c;
  return TOK_IDENT;
}

}  // namespace

int get_token(const char** cursor, char* ident, std::uint64_t* ivalue, int* bits, double* tvalue) {
  const char* c = *cursor;
  while (*c == ' ' || *c == '\t') ++c;
  *cursor = c;

  for (int i = kKeywordChains.first[static_cast<unsigned char>(*c)]; i != kKeywordCount; i = kKeywordChains.next[i]) {
    const Keyword& k = kKeywords[i];
    // A keyword also matches at the start of a longer word: "minimum" gives TOK_MIN, and the next
    // call starts at "imum".
    if (starts_with(c, k.text)) {
      *cursor = c + k.text.size();
      return k.token;
    }
  }
  // The cursor stays on the terminator, so further calls return TOK_EMPTY again. No keyword starts
  // with NUL, so the loop above has nothing to compare here.
  if (*c == '\0') return TOK_EMPTY;
  if (const int token = kSingleCharTokens[static_cast<unsigned char>(*c)]; token != 0) {
    *cursor = c + 1;
    return token;
  }
  // Must come before the identifier case, because is_ident_char accepts digits too.
  if (is_digit(*c)) return lex_number(cursor, ivalue, bits, tvalue);
  return lex_identifier(cursor, ident);
}

const char* token_string(int token) {
  if (token < 1 || token > static_cast<int>(std::size(kTokenNames))) return "TOK_UNKNOWN";
  return kTokenNames[token - 1].name;
}

int bit_rqmt(std::uint64_t x) { return std::bit_width(x); }
