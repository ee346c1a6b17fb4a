// Reader of the opcode library's data files: line-oriented statements
// "<head words>[: <body>]", where indented lines continue the statement above
// and '#' starts a comment line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opcgen {

struct Statement {
  std::string file;
  int line = 0;
  std::vector<std::string> head;  // words before the colon
  std::string body;               // text after the colon, continuation lines joined
  bool has_body = false;          // the statement has a colon
};

std::vector<Statement> read_statements(const std::string& path);

// Stops the generator with "<file>:<line>: <message>".
[[noreturn]] void fail(const Statement& at, const std::string& message);

// Writes a generated file; stops the generator with "<path>: cannot write".
void write_file(const std::string& path, const std::string& text);

// Splits on blanks, keeping "[...]" groups (which may hold blanks) in one word.
std::vector<std::string> split_words(std::string_view text);

// Numbers in decimal or 0x hexadecimal, optionally negative; fails on junk.
std::int64_t parse_number(const Statement& at, std::string_view text);

// "a" or "a..b" as an inclusive range.
struct Range {
  std::int64_t first = 0;
  std::int64_t last = 0;
};
Range parse_range(const Statement& at, std::string_view text);

}  // namespace opcgen
