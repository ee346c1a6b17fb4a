// Checks on the text of a report section.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// How often the needle stands in the text.
inline int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Each part stands in the text after the one before it.
inline void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << part;
    at = found + part.size();
  }
}
