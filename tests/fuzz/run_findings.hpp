// What a run's standard error holds that a fuzz target counts as a finding:
// a sanitizer's report, the crash handler's line or a runtime code error. The
// hang detector's stop is none: a parameter file may describe a core that
// cannot go on (two fetch units of one thread, say), and the detector ends
// its run as an error stop. Only a line's start counts: the model's own
// messages quote the words of their input, which may hold these texts
// anywhere else on a line.
#pragma once

#include <regex>
#include <string>
#include <string_view>

namespace fuzz {

// The finding's description, or nullptr when the run reported none.
inline const char* run_finding(std::string_view err) {
  struct Kind {
    const char* what;
    std::regex line;
  };
  static const Kind kinds[] = {
      // "==<pid>==ERROR: ...", "SUMMARY: <Name>Sanitizer: ..." and UBSan's
      // "<file>:<line>:<column>: runtime error: ...".
      {"the sanitizers report an error",
       std::regex(R"(==[0-9]+==ERROR: |SUMMARY: [A-Za-z]*Sanitizer: |[^ :]+:[0-9]+:[0-9]+: runtime error: )")},
      {"the run crashed", std::regex(R"(SEGFAULT: Signal [0-9]+ received )")},
      {"the run stops without naming its cause", std::regex(R"(\(RUNTIME_CODE_ERROR\) code -?[0-9]+ at line )")},
  };
  for (std::size_t start = 0; start < err.size();) {
    std::size_t end = err.find('\n', start);
    if (end == std::string_view::npos) end = err.size();
    const std::string line(err.substr(start, end - start));
    for (const Kind& kind : kinds)
      if (std::regex_search(line, kind.line, std::regex_constants::match_continuous)) return kind.what;
    start = end + 1;
  }
  return nullptr;
}

}  // namespace fuzz
