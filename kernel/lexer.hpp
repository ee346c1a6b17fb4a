// The model-language lexer: one token per call, used to read variable paths.
#pragma once

#include <cstdint>

// Every token of the model language with its number; the enum and the names of
// `token_string` both come from this list.
#define CORVANE_TOKENS(X)                                                                          \
  X(TOK_VALID, 1)                                                                                  \
  X(TOK_AGENT, 2) X(TOK_STRUCT, 3) X(TOK_GROUP, 4) X(TOK_TIME, 5) X(TOK_CONST, 6) X(TOK_DATA, 7)   \
      X(TOK_PTR, 8) X(TOK_METHOD, 9) X(TOK_BITFIELD, 10) X(TOK_CALL, 11) X(TOK_RETURN, 12)         \
          X(TOK_GOTO, 13) X(TOK_DIE, 14) X(TOK_WAIT, 15) X(TOK_NEED, 16) X(TOK_ABORT, 17)          \
              X(TOK_COMMIT, 18) X(TOK_CREATE, 19) X(TOK_CYCLE_TIME, 20) X(TOK_ENTER, 21) X(        \
                  TOK_EXIT, 22) X(TOK_ESCAPE, 23) X(TOK_CLOCK, 24) X(TOK_MIN, 25) X(TOK_MAX, 26)   \
                  X(TOK_TESTSEIZE, 27) X(TOK_TESTBUSY, 28) X(TOK_SEIZE, 29) X(TOK_RELEASE, 30)     \
                      X(TOK_BUSY, 31) X(TOK_UNBUSY, 32) X(TOK_IVALUE, 33) X(TOK_TVALUE, 34) X(     \
                          TOK_IDENT, 35) X(TOK_EMPTY, 36) X(TOK_LBRACK, 37) X(TOK_RBRACK, 38)      \
                          X(TOK_LPAREN, 39) X(TOK_RPAREN, 40) X(TOK_LCARET, 41) X(TOK_RCARET, 42)  \
                              X(TOK_EQUAL, 43) X(TOK_COLON, 44) X(TOK_DQUOTE, 45) X(TOK_EE, 46)    \
                                  X(TOK_LE, 47) X(TOK_GE, 48) X(TOK_NE, 49) X(TOK_AND, 50) X(      \
                                      TOK_OR, 51) X(TOK_BRA, 52) X(TOK_KET, 53)                    \
                                      X(TOK_NOT, 54) X(TOK_LNOT, 55) X(TOK_LAND, 56) X(            \
                                          TOK_LOR, 57) X(TOK_LXOR, 58) X(TOK_MULT, 59)             \
                                          X(TOK_DIV, 60) X(TOK_MOD, 61) X(TOK_ADD, 62) X(          \
                                              TOK_SUB, 63) X(TOK_LCURLY, 64) X(TOK_RCURLY, 65)     \
                                              X(TOK_DOT, 66) X(TOK_AT, 67) X(TOK_COMMA, 68) X(     \
                                                  TOK_POUND, 69) X(TOK_BAD_ICONST,                 \
                                                                   70) X(TOK_BAD_TCONST,           \
                                                                         71) X(TOK_BAD_IVALUE, 72) \
                                                  X(TOK_BAD_TVALUE, 73) X(TOK_BAD_DIM, 74) X(      \
                                                      TOK_BAD_LOCAL, 75) X(TOK_BAD_AGENT, 76)      \
                                                      X(TOK_BAD_NEST_P, 77) X(                     \
                                                          TOK_BAD_NEST_N,                          \
                                                          78) X(TOK_BAD_NEST_CLOSE, 79)            \
                                                          X(TOK_BAD_NEST_DEPTH, 80) X(             \
                                                              TOK_BAD_IN_DQUOTE,                   \
                                                              81) X(TOK_BAD_ALREADY_REPORTED, 82)  \
                                                              X(TOK_BAD_EXP_RETURN_KIND, 83) X(    \
                                                                  TOK_BAD_DUPLICATE_ICONST, 84)    \
                                                                  X(TOK_BAD_DUPLICATE_TCONST,      \
                                                                    85) X(TOK_BAD_LIBRARY_METHOD,  \
                                                                          86) X(TOK_BAD_LIMIT, 87) \
                                                                      X(TOK_BLANK_LINE, 88) X(     \
                                                                          TOK_C_COLON, 89)         \
                                                                          X(TOK_ORDER, 90) X(      \
                                                                              TOK_BY, 91)          \
                                                                              X(TOK_VALID_BY, 92)

enum Token : int {
#define CORVANE_TOKEN_ENUMERATOR(name, number) name = number,
  CORVANE_TOKENS(CORVANE_TOKEN_ENUMERATOR)
#undef CORVANE_TOKEN_ENUMERATOR
};

// Size of the identifier buffer of `get_token`: 63 characters and a terminator.
inline constexpr int kIdentBufferSize = 64;

// Reads one token at *cursor and moves the cursor past it. `ident` receives an
// identifier (kIdentBufferSize bytes), `ivalue` an integer, `bits` the digit
// count of a base-2 number (0 for other numbers), `tvalue` a number with a point.
int get_token(const char** cursor, char* ident, std::uint64_t* ivalue, int* bits, double* tvalue);

// The token's name; "TOK_UNKNOWN" outside 1..92.
const char* token_string(int token);

// Number of significant bits of x (0 for 0).
int bit_rqmt(std::uint64_t x);
