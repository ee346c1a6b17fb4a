// The model-language lexer: one token per call, used to read variable paths.
#pragma once

#include <cstdint>

enum Token : int {
  TOK_VALID = 1, TOK_AGENT, TOK_STRUCT, TOK_GROUP, TOK_TIME, TOK_CONST, TOK_DATA, TOK_PTR,
  TOK_METHOD, TOK_BITFIELD, TOK_CALL, TOK_RETURN, TOK_GOTO, TOK_DIE, TOK_WAIT, TOK_NEED,
  TOK_ABORT, TOK_COMMIT, TOK_CREATE, TOK_CYCLE_TIME, TOK_ENTER, TOK_EXIT, TOK_ESCAPE, TOK_CLOCK,
  TOK_MIN, TOK_MAX, TOK_TESTSEIZE, TOK_TESTBUSY, TOK_SEIZE, TOK_RELEASE, TOK_BUSY, TOK_UNBUSY,
  TOK_IVALUE, TOK_TVALUE, TOK_IDENT, TOK_EMPTY, TOK_LBRACK, TOK_RBRACK, TOK_LPAREN, TOK_RPAREN,
  TOK_LCARET, TOK_RCARET, TOK_EQUAL, TOK_COLON, TOK_DQUOTE, TOK_EE, TOK_LE, TOK_GE, TOK_NE,
  TOK_AND, TOK_OR, TOK_BRA, TOK_KET, TOK_NOT, TOK_LNOT, TOK_LAND, TOK_LOR, TOK_LXOR, TOK_MULT,
  TOK_DIV, TOK_MOD, TOK_ADD, TOK_SUB, TOK_LCURLY, TOK_RCURLY, TOK_DOT, TOK_AT, TOK_COMMA,
  TOK_POUND, TOK_BAD_ICONST, TOK_BAD_TCONST, TOK_BAD_IVALUE, TOK_BAD_TVALUE, TOK_BAD_DIM,
  TOK_BAD_LOCAL, TOK_BAD_AGENT, TOK_BAD_NEST_P, TOK_BAD_NEST_N, TOK_BAD_NEST_CLOSE,
  TOK_BAD_NEST_DEPTH, TOK_BAD_IN_DQUOTE, TOK_BAD_ALREADY_REPORTED, TOK_BAD_EXP_RETURN_KIND,
  TOK_BAD_DUPLICATE_ICONST, TOK_BAD_DUPLICATE_TCONST, TOK_BAD_LIBRARY_METHOD, TOK_BAD_LIMIT,
  TOK_BLANK_LINE, TOK_C_COLON, TOK_ORDER, TOK_BY, TOK_VALID_BY
};

// Reads one token at *cursor and moves the cursor past it. `ident` receives an
// identifier (at most 63 characters and a terminator; 64 bytes), `ivalue` an
// integer, `bits` the digit count of a base-2 number, `tvalue` a number with a point.
int get_token(const char** cursor, char* ident, std::uint64_t* ivalue, int* bits, double* tvalue);

// The token's name; "TOK_UNKNOWN" outside 1..92.
const char* token_string(int token);

// Number of significant bits of x (0 for 0).
int bit_rqmt(std::uint64_t x);
