/*
 * Reads the data files into statements and supplies the parsing helpers and error exits used by
 * the rest of the generator. read_statements separates head from body and joins continuation
 * lines, while splitting the body into words and numbers is left to later callers. Errors print a
 * message and exit with status 1, so callers need no error paths.
 */
#include "decode/opcode/gen/statements.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace opcgen {

void fail(const Statement& at, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", at.file.c_str(), at.line, message.c_str());
  std::exit(1);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // Output is buffered, so a write error may appear only at the flush; a failed open is caught
  // here too.
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    std::exit(1);
  }
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  int depth = 0;
  for (char c : text) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if ((c == ' ' || c == '\t') && depth == 0) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<Statement> read_statements(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", path.c_str());
    std::exit(1);
  }
  std::vector<Statement> statements;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const auto first = text.find_first_not_of(" \t");
    // Skipped lines do not end a statement, so a continuation may follow them. An indented line
    // starting with '#' is also a comment, so a "#" selector cannot come first on a continuation
    // line.
    if (first == std::string::npos || text[first] == '#') continue;
    if (first > 0) {
      if (statements.empty() || !statements.back().has_body)
        fail({path, number, {}, {}, false}, "continuation line without a statement");
      // The added blank keeps the words on either side of the join apart. The statement keeps its
      // first line number, which later messages report.
      statements.back().body += ' ';
      statements.back().body += text.substr(first);
      continue;
    }
    Statement s{path, number, {}, {}, false};
    const auto colon = text.find(':');
    // Without a colon the whole line becomes the head.
    s.head = split_words(text.substr(0, colon));
    if (colon != std::string::npos) {
      s.has_body = true;
      s.body = text.substr(colon + 1);
    }
    statements.push_back(std::move(s));
  }
  return statements;
}

std::int64_t parse_number(const Statement& at, std::string_view text) {
  const std::string digits(text);
  char* end = nullptr;
  // Base 0 takes the radix from the prefix: 0x10 is 16, and a leading zero means octal, so 010 is
  // 8.
  const std::int64_t value = std::strtoll(digits.c_str(), &end, 0);
  if (digits.empty() || *end != '\0') fail(at, "bad number '" + digits + "'");
  return value;
}

Range parse_range(const Statement& at, std::string_view text) {
  const auto dots = text.find("..");
  if (dots == std::string_view::npos) {
    const auto value = parse_number(at, text);
    return {value, value};
  }
  Range range{parse_number(at, text.substr(0, dots)), parse_number(at, text.substr(dots + 2))};
  if (range.last < range.first) fail(at, "empty range '" + std::string(text) + "'");
  return range;
}

}  // namespace opcgen
