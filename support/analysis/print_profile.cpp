/*
 * Writes an annotated copy of zel.T and charges its line counts to methods. A line with "method"
 * and "=" adds a record; any other line that contains a known name makes that method current, and
 * counts go to the current method until another name turns up. The table behind
 * profile_line_counts has to be filled before print_profile runs.
 */
#include "support/analysis/print_profile.hpp"

#include <cstdio>
#include <cstring>
#include <list>
#include <string>

namespace {

constexpr int kLineLimit = 510;
constexpr std::size_t kNameLimit = 127;

struct MethodRecord {
  std::string name;
  int line;
  std::int64_t total;
};

std::int64_t count_of(int line) {
  const std::vector<std::int64_t>& counts = profile_line_counts();
  return line >= 0 && static_cast<std::size_t>(line) < counts.size() ? counts[line] : 0;
}

// The word after the "=", blanks skipped, cut to the name limit.
std::string method_name(const char* equals) {
  const char* from = equals + 1;
  while (*from == ' ' || *from == '\t') ++from;
  std::size_t length = std::strcspn(from, " \t\r\n;");
  return std::string(from, std::min(length, kNameLimit));
}

}  // namespace

std::vector<std::int64_t>& profile_line_counts() {
  static std::vector<std::int64_t> counts;
  return counts;
}

void print_profile() {
  std::FILE* in = std::fopen("zel.T", "r");
  if (in == nullptr) {
    std::fprintf(stderr, "Error opening %s\n", "zel.T");
    return;
  }
  std::FILE* out = std::fopen("zel.T.profile", "w");
  if (out == nullptr) {
    std::fprintf(stderr, "Error opening %s\n", "zel.T.profile");
    std::fclose(in);
    return;
  }
  // A list keeps its elements in place, so current stays valid when push_front adds a record.
  std::list<MethodRecord> methods;  // newest first
  MethodRecord* current = nullptr;
  char line[kLineLimit];
  for (int number = 1; std::fgets(line, sizeof line, in) != nullptr; ++number) {
    const std::size_t length = std::strlen(line);
    if (length > 0) line[length - 1] = '\0';  // the line end, or the last character read
    const std::int64_t count = count_of(number);
    const char* equals = std::strchr(line, '=');
    // The count of a defining line is printed but added to no method's total.
    if (std::strstr(line, "method") != nullptr && equals != nullptr) {
      methods.push_front({method_name(equals), number, 0});
    } else {
      // This is a plain substring search that stops at the first hit, so a line holding two known
      // names goes to the one defined later. The record's line moves along with each match, and
      // the summary shows the last one.
      for (MethodRecord& m : methods)
        if (std::strstr(line, m.name.c_str()) != nullptr) {
          m.line = number;
          current = &m;
          break;
        }
      if (current != nullptr) current->total += count;
    }
    std::fprintf(out, " %8d %s\n", static_cast<int>(count), line);
  }
  double sum = 0;
  for (const MethodRecord& m : methods) {
    std::fprintf(out, "%8d %10d %s -\n", m.line, static_cast<int>(m.total), m.name.c_str());
    sum += static_cast<double>(m.total);
  }
  std::fprintf(out, " total = %f \n", sum);
  std::fclose(out);
  std::fclose(in);
}
