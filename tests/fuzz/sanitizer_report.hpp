// Whether a run's standard error holds a sanitizer's report. Only a line's
// start counts: the model's own messages quote the words of their input,
// which may hold a report's texts anywhere else on a line.
#pragma once

#include <cctype>
#include <regex>
#include <string>
#include <string_view>

namespace fuzz {

inline bool sanitizer_report(std::string_view err) {
  // "==<pid>==ERROR: ...", "SUMMARY: <Name>Sanitizer: ..." and UBSan's
  // "<file>:<line>:<column>: runtime error: ...".
  static const std::regex report(R"(^(==[0-9]+==ERROR: |SUMMARY: [A-Za-z]*Sanitizer: |[^ :]+:[0-9]+:[0-9]+: runtime error: ))");
  for (std::size_t start = 0; start < err.size();) {
    std::size_t end = err.find('\n', start);
    if (end == std::string_view::npos) end = err.size();
    const std::string line(err.substr(start, end - start));
    if (std::regex_search(line, report, std::regex_constants::match_continuous)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace fuzz
