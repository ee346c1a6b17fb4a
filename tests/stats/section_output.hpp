// The text a report section prints, and a counter that shows what the
// sections' 32-bit views of counters read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "stats/report_sections.hpp"

// A counter whose low 32 bits are 0: printed and gated as 0.
inline constexpr std::int64_t kLow32Zero = std::int64_t{1} << 32;

// What a call writes on standard output.
template <typename Print>
std::string printed(Print print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// What a section printer writes for a report of these figures.
inline std::string section_text(stats::SectionPrinter print, stats::Report report) {
  return printed([&] { print(report); });
}
