/*
 * Runs fuzz::sanitizer_report on short error texts, one test for each row, and checks its yes or
 * no: a report counts at the start of a line, even an unfinished last one, but not when quoted
 * further along.
 */
#include "tests/fuzz/sanitizer_report.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* what;
  const char* err;
  bool report;
};

class SanitizerReport : public testing::TestWithParam<Case> {};

TEST_P(SanitizerReport, OnlyAReportsOwnLinesCount) {
  EXPECT_EQ(fuzz::sanitizer_report(GetParam().err), GetParam().report) << GetParam().what;
}

// "SUMMARY: 3 lines skipped" fails because only letters ending in "Sanitizer: " may follow the
// mark; the empty text never enters the line loop.
INSTANTIATE_TEST_SUITE_P(
    Lines, SanitizerReport,
    testing::Values(
        Case{"address error", "x\n==123==ERROR: AddressSanitizer: heap-buffer-overflow\n", true},
        Case{"summary only", "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.cpp:3:4\n", true},
        Case{"undefined behaviour", "warm-up\nmodel/a.cpp:12:7: runtime error: signed integer overflow\n", true},
        Case{"a report on the last line without its newline", "ok\n==9==ERROR: LeakSanitizer: detected leaks", true},
        Case{"an input word quoted mid-line",
             "Parm file p line 7: warning: set_num x names no run parameter of block CtrSanitizerd_type\n", false},
        Case{"a quoted report text mid-line", "unknown word 'x.cpp:1:2: runtime error: ' skipped\n", false},
        Case{"a summary of no sanitizer", "SUMMARY: 3 lines skipped\n", false},
        Case{"nothing", "", false}));

}  // namespace
