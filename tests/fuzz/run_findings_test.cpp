/*
 * Gives fuzz::run_finding short error texts and compares the description it returns with the
 * expected one. Each row of the value list runs as a test of its own. Some rows hold a report at
 * the start of a line, which must be found; the others quote such a text in mid-line, cut it short
 * or hold none, and must give nullptr.
 */
#include "tests/fuzz/run_findings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* what;
  const char* err;
  const char* finding;  // nullptr: none
};

class RunFindings : public testing::TestWithParam<Case> {};

TEST_P(RunFindings, OnlyAReportsOwnLinesCount) {
  const char* found = fuzz::run_finding(GetParam().err);
  // Null becomes "none" on both sides, since a std::string cannot be built from a null pointer;
  // the strings then compare by content, not by address.
  EXPECT_EQ(std::string(found ? found : "none"), std::string(GetParam().finding ? GetParam().finding : "none"))
      << GetParam().what;
}

// These repeat the descriptions in run_finding word for word, so a change of wording there must be
// made here too.
constexpr const char* kSanitizers = "the sanitizers report an error";
constexpr const char* kCrash = "the run crashed";
constexpr const char* kRuntime = "the run stops without naming its cause";

// The mark alone is no finding because the patterns also ask for what follows it, such as "code 15
// at line " or "Signal 11 received ".
INSTANTIATE_TEST_SUITE_P(
    Lines, RunFindings,
    testing::Values(
        Case{"address error", "x\n==123==ERROR: AddressSanitizer: heap-buffer-overflow\n", kSanitizers},
        Case{"summary only", "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.cpp:3:4\n", kSanitizers},
        Case{"undefined behaviour", "warm-up\nmodel/a.cpp:12:7: runtime error: signed integer overflow\n", kSanitizers},
        Case{"a report on the last line without its newline", "ok\n==9==ERROR: LeakSanitizer: detected leaks",
             kSanitizers},
        Case{"the crash handler", "FATAL INTERNAL ERROR: zel based segfault time 5.000000.\n\n"
                                  "SEGFAULT: Signal 11 received time 5.000000\n\n",
             kCrash},
        Case{"a runtime code error", "(RUNTIME_CODE_ERROR) code 15 at line 123552\n", kRuntime},
        Case{"the hang detector's error stop", "THREAD 1 is HUNG: last cmpl id 7 last cmpl time 9 current time "
                                               "1000010.000000, thanks for playing ....\n",
             nullptr},
        Case{"an input word quoted mid-line",
             "Parm file p line 7: warning: set_num x names no run parameter of block CtrSanitizerd_type\n", nullptr},
        Case{"a quoted report text mid-line", "unknown word 'x.cpp:1:2: runtime error: ' skipped\n", nullptr},
        Case{"a quoted runtime code error mark",
             "Parm file p line 3: warning: set_num (RUNTIME_CODE_ERROR) names no run parameter; the line is skipped\n",
             nullptr},
        Case{"two quoted words that read as a crash",
             "Parm file p line 4: warning: assign_ptr SEGFAULT: Signal names no pointer variable of x\n", nullptr},
        Case{"a mark alone at a line's start", "(RUNTIME_CODE_ERROR)\nSEGFAULT: Signal\n", nullptr},
        Case{"a summary of no sanitizer", "SUMMARY: 3 lines skipped\n", nullptr},
        Case{"nothing", "", nullptr}));

}  // namespace
