// Builds fixed-column lines of map files for the reader tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// A line of blanks in which columns are set one by one.
struct Columns {
  std::string text;
  explicit Columns(std::size_t width = 238) : text(width, ' ') {}
  Columns& at(std::size_t c, const std::string& s) {
    if (text.size() < c + s.size()) text.resize(c + s.size(), ' ');
    text.replace(c, s.size(), s);
    return *this;
  }
  // A form line: the pattern and the names; column 224 '0' unless set later.
  static Columns form(const std::string& pattern, const std::string& names) {
    Columns c;
    c.at(0, pattern).at(224, "0");
    c.text += names;
    return c;
  }
};

// Writes the lines to a scratch file and returns its path.
inline std::string write_lines(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "w");
  for (const std::string& l : lines) std::fprintf(f, "%s\n", l.c_str());
  std::fclose(f);
  return path;
}
